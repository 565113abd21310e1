#pragma once

// Folder listing for the detection: entries in the order the platform lists
// them, typed with links followed, and the depth-limited executable search.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varneo::software {

enum class EntryKind { File, Folder, Other };

struct FolderEntry {
  // The name's native text: its bytes on POSIX, WTF-8 on Windows (so a name
  // that is not valid Unicode is not valid UTF-8 either).
  std::string name;
  std::filesystem::path path;  // the listed folder joined with the name
  EntryKind kind = EntryKind::Other;
};

// Calls visit for each entry but "." and ".."; visit returns false to stop.
// False when the folder cannot be listed.
bool list_folder(const std::filesystem::path& folder, const std::function<bool(const FolderEntry&)>& visit);

// The first file named like wanted (same byte length, equal once ASCII letters
// are lower-cased) in start or up to depth_limit folder levels below it. The
// sub-folder listed last is searched first.
std::optional<std::filesystem::path> find_executable_below(const std::filesystem::path& start,
                                                           std::string_view wanted,
                                                           std::uint32_t depth_limit);

}  // namespace varneo::software
