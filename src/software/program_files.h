#pragma once

// Where installed applications are looked for: the Program Files folders the
// environment names, and the sub-folders of a folder that begin with a prefix.

#include <filesystem>
#include <string_view>
#include <vector>

namespace varneo::platform {
class Environment;
}

namespace varneo::software {

// PROGRAMFILES then PROGRAMFILES(X86), trimmed; a value equal to an earlier
// one once ASCII case is ignored counts once. Roots are not tested.
std::vector<std::filesystem::path> program_files_roots(platform::Environment& env);

// Appends the sub-folders of folder (links followed) whose names, lower-cased
// in ASCII, begin with the lower-cased prefix, in listing order.
void collect_prefixed_dirs(const std::filesystem::path& folder, std::string_view prefix,
                           std::vector<std::filesystem::path>& candidates);

}  // namespace varneo::software
