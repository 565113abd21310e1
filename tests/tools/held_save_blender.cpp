// A blender.exe for the Work File tests on Windows: it saves "BLENDER" to
// $VARNEO_WORK_FILE_SAVE as Blender does, then stays until another program
// holds the saved file without delete sharing, as a sync client or a scanner
// opens a new file in a watched folder (20 s at most), and exits 0.
#include <windows.h>

#include <cstdio>

int main() {
  wchar_t save[32768];
  const DWORD n = GetEnvironmentVariableW(L"VARNEO_WORK_FILE_SAVE", save, 32768);
  if (n == 0 || n >= 32768) return 3;
  HANDLE out = CreateFileW(save, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  const bool ok = WriteFile(out, "BLENDER", 7, &written, nullptr) && written == 7;
  CloseHandle(out);
  if (!ok) return 5;
  for (int i = 0; i < 400; ++i) {
    // Asking for delete access fails once a holder does not share it.
    HANDLE probe = CreateFileW(save, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 6;
    CloseHandle(probe);
    Sleep(50);
  }
  std::fputs("nobody held the saved file\n", stderr);
  return 7;
}
