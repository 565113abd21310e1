#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace varneo::platform {

// The single-instance guard's lock file: "<folder>/<instance name>.lock" in
// the user's own folder when it is known and absolute, else in the temporary
// folder. Never relative to the current folder: a start from the Run key has
// the system folder there, where the user cannot write, and two starts from
// different folders would not exclude each other.
Result<std::filesystem::path> single_instance_lock_path(
    std::string_view instance_name, const std::optional<std::filesystem::path>& own_folder,
    const std::filesystem::path& temp_folder);

// The same for the running program: the own folder is the local app-data
// folder on Windows and the session's runtime folder (XDG_RUNTIME_DIR) on
// Linux.
Result<std::filesystem::path> single_instance_lock_path(std::string_view instance_name, Platform& ports);

}  // namespace varneo::platform
