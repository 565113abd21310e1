// A child for the process tests: "echo ARGS..." prints each argument as it
// arrived (hex of its UTF-8 bytes, one per line; on Windows as
// CommandLineToArgvW splits the command line), "sleep MS", "env NAME" prints a
// variable (hex, or "-" when absent), "print OUT ERR CODE" writes both streams
// and exits with CODE, "pid-file PATH MS" writes its process id then sleeps,
// "handles" lists what it was handed: one line per open descriptor (Linux:
// "N TARGET") or per open file handle (Windows: "H PATH").
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/hex.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <shellapi.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::string utf8(const wchar_t* w, int n = -1) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), size, nullptr, nullptr);
  if (n == -1 && !out.empty()) out.pop_back();
  return out;
}
#endif

std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc, (void)argv;
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(utf8(w[i]));
  LocalFree(w);
  return args;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

std::string environment(const std::string& name) {
#ifdef _WIN32
  std::wstring wname(name.begin(), name.end());
  wchar_t buf[32768];
  const DWORD n = GetEnvironmentVariableW(wname.c_str(), buf, 32768);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return "-";
  return varneo::testing::to_hex(utf8(buf, static_cast<int>(n)));
#else
  const char* v = std::getenv(name.c_str());
  return v ? varneo::testing::to_hex(v) : "-";
#endif
}

long process_id() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

void list_handles() {
#ifdef _WIN32
  // Handle values are multiples of 4; only files have a path to show.
  for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
    HANDLE h = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (!GetHandleInformation(h, &flags) || GetFileType(h) != FILE_TYPE_DISK) continue;
    wchar_t path[1024];
    const DWORD n = GetFinalPathNameByHandleW(h, path, 1024, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= 1024) continue;
    std::printf("%lu %s\n", static_cast<unsigned long>(value), utf8(path, static_cast<int>(n)).c_str());
  }
#else
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    target[n < 0 ? 0 : n] = '\0';
    std::printf("%s %s\n", entry->d_name, target);
  }
  ::closedir(dir);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = arguments(argc, argv);
  if (args.size() < 2) return 2;
  const std::string& mode = args[1];
  if (mode == "echo") {
    for (std::size_t i = 2; i < args.size(); ++i)
      std::printf("%s\n", varneo::testing::to_hex(args[i]).c_str());
    return 0;
  }
  if (mode == "sleep" && args.size() == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(args[2].c_str())));
    return 0;
  }
  if (mode == "env" && args.size() == 3) {
    std::printf("%s\n", environment(args[2]).c_str());
    return 0;
  }
  if (mode == "print" && args.size() == 5) {
    std::fputs(args[2].c_str(), stdout);
    std::fputs(args[3].c_str(), stderr);
    return std::atoi(args[4].c_str());
  }
  if (mode == "handles") {
    list_handles();
    return 0;
  }
  if (mode == "pid-file" && args.size() == 4) {
    if (FILE* f = std::fopen(args[2].c_str(), "w")) {
      std::fprintf(f, "%ld\n", process_id());
      std::fclose(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(args[3].c_str())));
    return 0;
  }
  return 2;
}
