// dos-device: adds or removes a drive letter of the running Wine session.
//   dos-device define|remove <letter:> <target path>
// Wine resolves a letter through its prefix's dosdevices links, but reports
// in GetLogicalDrives only the letters its session knows; a link made while
// the session runs needs this definition too.

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: dos-device define|remove <letter:> <target path>\n", stderr);
    return 2;
  }
  const std::wstring action = argv[1];
  const std::wstring target = std::wstring(L"\\??\\") + argv[3];
  DWORD flags = DDD_RAW_TARGET_PATH;
  if (action == L"remove")
    flags |= DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE;
  else if (action != L"define")
    return 2;
  if (!DefineDosDeviceW(flags, argv[2], target.c_str())) {
    std::fprintf(stderr, "DefineDosDeviceW failed: %lu\n", GetLastError());
    return 1;
  }
  return 0;
}
