#include "software/program_files.h"

#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "platform/known_folders.h"
#include "software/folder_listing.h"

namespace varneo::software {

namespace {

// Names converted to text with U+FFFD for what is not valid Unicode.
std::string lossy_lower(std::string_view native_name) {
  if (text::is_valid_utf8(native_name)) return text::ascii_lower(native_name);
  std::string out;
  for (std::size_t i = 0; i < native_name.size();) text::append_utf8(out, text::decode_utf8(native_name, i));
  return text::ascii_lower(out);
}

}  // namespace

std::vector<std::filesystem::path> program_files_roots(platform::Environment& env) {
  std::vector<std::filesystem::path> roots;
  std::vector<std::string> keys;
  for (const char* name : {"PROGRAMFILES", "PROGRAMFILES(X86)"}) {
    const auto value = env.get(name);
    if (!value) continue;
    const std::string_view trimmed = text::trim(*value);
    if (trimmed.empty()) continue;
    std::string key = text::ascii_lower(trimmed);
    bool seen = false;
    for (const auto& k : keys) seen = seen || k == key;
    if (seen) continue;
    keys.push_back(std::move(key));
    roots.push_back(utf8_to_path(trimmed));
  }
  return roots;
}

void collect_prefixed_dirs(const std::filesystem::path& folder, std::string_view prefix,
                           std::vector<std::filesystem::path>& candidates) {
  const std::string wanted = text::ascii_lower(prefix);
  list_folder(folder, [&](const FolderEntry& entry) {
    if (entry.kind == EntryKind::Folder && lossy_lower(entry.name).starts_with(wanted))
      candidates.push_back(entry.path);
    return true;
  });
}

}  // namespace varneo::software
