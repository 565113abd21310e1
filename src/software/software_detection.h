#pragma once

// Which of the nine applications this machine has, found on the file system
// only: the Program Files folders, a few vendor folders below them and, for
// Clip Studio Paint, the user's local programs folder.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/answer_records.h"

namespace varneo::platform {
class Environment;
}

namespace varneo::software {

using records::SoftwareInfo;

// Nine entries, in the catalog's order; never fails.
std::vector<SoftwareInfo> detect_software(platform::Environment& env);

SoftwareInfo missing_software_info(std::string_view id, std::string_view name);
SoftwareInfo installed_software_info(std::string_view id, std::string_view name,
                                     const std::filesystem::path& executable,
                                     std::optional<std::string> label, std::vector<std::string> versions);

// The sub-folders of each root's "Adobe" folder that begin with prefix, tried
// in install-folder order for the executable below them.
SoftwareInfo find_adobe_application(platform::Environment& env, std::string_view id, std::string_view name,
                                    std::string_view prefix,
                                    std::initializer_list<std::string_view> executable_components);

}  // namespace varneo::software
