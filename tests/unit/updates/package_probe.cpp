// Stands in for an update package in the Windows installer tests: when the
// shell starts it, it writes its own path and its arguments to the file named
// by VARNEO_PROBE_REPORT, one per line (UTF-8), then "pid N".
#include <windows.h>

#include <string>

namespace {

std::string utf8(const wchar_t* s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t report[MAX_PATH];
  if (!GetEnvironmentVariableW(L"VARNEO_PROBE_REPORT", report, MAX_PATH)) return 2;
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string text = utf8(self) + "\n";
  for (int i = 1; i < argc; ++i) text += utf8(argv[i]) + "\n";
  text += "pid " + std::to_string(GetCurrentProcessId()) + "\n";
  // Written under another name first, so the test never reads half a report.
  std::wstring partial = std::wstring(report) + L".part";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return MoveFileW(partial.c_str(), report) ? 0 : 4;
}
