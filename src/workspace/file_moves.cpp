#include "workspace/file_moves.h"

#include <thread>

#include "platform/os_error.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace varneo::workspace {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// 0 or the system's error code.
DWORD move_no_replace(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the rename itself refuses a taken
  // target; without MOVEFILE_COPY_ALLOWED it stays on one volume, as on Linux.
  return MoveFileExW(from.c_str(), to.c_str(), 0) ? 0 : GetLastError();
}

DWORD remove_file(const fs::path& path) {
  return DeleteFileW(path.c_str()) ? 0 : GetLastError();
}

// What a move or a removal fails with while another program has the file
// open (access is denied while a scanner's deletion or handle is pending).
bool held_by_another_program(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// Sleeps before another try, 50 ms after the first and 100 ms after later
// ones; false once the deadline has passed.
bool wait_to_retry(std::chrono::steady_clock::time_point deadline, int& tries) {
  using namespace std::chrono_literals;
  const auto now = std::chrono::steady_clock::now();
  if (now >= deadline) return false;
  std::this_thread::sleep_for(
      std::min<std::chrono::steady_clock::duration>(tries++ ? 100ms : 50ms, deadline - now));
  return true;
}

bool anything_at(const fs::path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

Result<void> move_file_no_replace(const fs::path& from, const fs::path& to) {
  if (const DWORD code = move_no_replace(from, to))
    return fail(platform::os_error_text(static_cast<int>(code)));
  return {};
}

Result<void> move_new_file_into_place(const fs::path& from, const fs::path& to,
                                      std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int tries = 0;
  DWORD code = 0;
  // Access is denied for a folder at the target too: no wait helps a taken target.
  while ((code = move_no_replace(from, to)) && held_by_another_program(code) && !anything_at(to) &&
         wait_to_retry(deadline, tries)) {
  }
  if (code == 0) return {};
  while (held_by_another_program(remove_file(from)) && wait_to_retry(deadline, tries)) {
  }
  return fail(platform::os_error_text(static_cast<int>(code)));
}

#else

Result<void> move_file_by_link(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return fail(platform::os_error_text(errno));
  if (::unlink(from.c_str()) != 0) {
    const int code = errno;
    // One file, not two names for it: the move did not happen.
    ::unlink(to.c_str());
    return fail(platform::os_error_text(code));
  }
  return {};
}

Result<void> move_file_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int code = errno;
  // Some file systems (and older kernels) do not take the flag at all.
  if (code == EINVAL || code == ENOSYS || code == ENOTSUP) return move_file_by_link(from, to);
  return fail(platform::os_error_text(code));
}

Result<void> move_new_file_into_place(const fs::path& from, const fs::path& to, std::chrono::milliseconds) {
  auto moved = move_file_no_replace(from, to);
  if (!moved) {
    std::error_code ignored;
    fs::remove(from, ignored);
  }
  return moved;
}

#endif

}  // namespace varneo::workspace
