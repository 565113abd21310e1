#include "platform/win32/drive_bases_win32.h"

#include <windows.h>

namespace varneo::platform {

namespace {

// Switches the thread's critical-error prompts off for its lifetime, so that
// a drive without medium answers "not ready" instead of asking the user.
class QuietCriticalErrors {
 public:
  QuietCriticalErrors() : set_(SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_) != 0) {}
  ~QuietCriticalErrors() {
    if (set_) SetThreadErrorMode(old_, nullptr);
  }
  QuietCriticalErrors(const QuietCriticalErrors&) = delete;
  QuietCriticalErrors& operator=(const QuietCriticalErrors&) = delete;

 private:
  DWORD old_ = 0;
  bool set_;
};

}  // namespace

std::vector<std::filesystem::path> Win32DriveBases::drive_roots() {
  QuietCriticalErrors quiet;
  std::vector<std::filesystem::path> roots;
  const DWORD letters = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(letters & (1u << i))) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
    const DWORD attributes = GetFileAttributesW(root);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      roots.emplace_back(root);
  }
  return roots;
}

}  // namespace varneo::platform
