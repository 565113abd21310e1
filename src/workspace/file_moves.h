#pragma once

// Moving a file without ever replacing one that is already at the target, for
// moves that must not lose a file someone put there meanwhile.

#include <chrono>
#include <filesystem>

#include "common/result.h"

namespace varneo::workspace {

// Moves the file to the target path within one file system. Fails, leaving
// both files as they are, when anything exists at the target, even if it
// appeared just before the call. The error is the OS error text (EEXIST,
// or ERROR_ALREADY_EXISTS / ERROR_FILE_EXISTS on Windows, for a taken target).
Result<void> move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// How long a new file's move into place waits for another program to let go
// of it. On Windows a sync client, an indexer or a scanner opens each new file
// in a watched folder for a moment, often without delete sharing, and the move
// fails meanwhile.
inline constexpr std::chrono::milliseconds kHeldFileBound{5000};

// Puts a new file in place as move_file_no_replace does. On Windows it tries
// again, every 50 to 100 ms for up to bound in all, while the failure says
// another program holds the file. On failure the source is removed, retried
// within what is left of the bound, and the move's last error is returned.
// Retries sleep: never call it holding a lock that other commands wait for.
Result<void> move_new_file_into_place(const std::filesystem::path& from, const std::filesystem::path& to,
                                      std::chrono::milliseconds bound = kHeldFileBound);

#ifndef _WIN32
// The way the move goes where the file system refuses the no-replace rename:
// a hard link at the target (which fails on a taken target), then the source
// link removed. Declared so that it is tested where the rename is supported.
Result<void> move_file_by_link(const std::filesystem::path& from, const std::filesystem::path& to);
#endif

}  // namespace varneo::workspace
