#pragma once

// Moving a file without ever replacing one that is already at the target, for
// moves that must not lose a file someone put there meanwhile.

#include <filesystem>

#include "common/result.h"

namespace varneo::workspace {

// Moves the file to the target path within one file system. Fails, leaving
// both files as they are, when anything exists at the target, even if it
// appeared just before the call. The error is the OS error text (EEXIST,
// or ERROR_ALREADY_EXISTS / ERROR_FILE_EXISTS on Windows, for a taken target).
Result<void> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

#ifndef _WIN32
// The way the move goes where the file system refuses the no-replace rename:
// a hard link at the target (which fails on a taken target), then the source
// link removed. Declared so that it is tested where the rename is supported.
Result<void> move_file_by_link(const std::filesystem::path& from, const std::filesystem::path& to);
#endif

}  // namespace varneo::workspace
