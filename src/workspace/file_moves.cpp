#include "workspace/file_moves.h"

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

Result<void> move_file_no_replace(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the rename itself refuses a taken
  // target; without MOVEFILE_COPY_ALLOWED it stays on one volume, as on Linux.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0))
    return fail(platform::os_error_text(static_cast<int>(GetLastError())));
  return {};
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

#endif

}  // namespace varneo::workspace
