// argv-echo: appends its arguments, as it received them, to the file named by
// VARNEO_ARGV_ECHO_LOG: the count, then each argument's UTF-8 bytes in hex,
// one per line (on Windows as CommandLineToArgvW splits the command line).
// Placed at an application's install path, it shows what a start passes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/hex.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <shellapi.h>
#endif

namespace {

std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc, (void)argv;
  int n = 0;
  wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, w[i], -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w[i], -1, out.data(), size, nullptr, nullptr);
    args.push_back(out);
  }
  LocalFree(w);
  return args;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const char* log = std::getenv("VARNEO_ARGV_ECHO_LOG");
  if (!log) return 2;
  const std::vector<std::string> args = arguments(argc, argv);
  std::string text = std::to_string(args.empty() ? 0 : args.size() - 1) + "\n";
  for (std::size_t i = 1; i < args.size(); ++i) text += varneo::testing::to_hex(args[i]) + "\n";
  // Written whole under a temporary name, then renamed, so a reader never
  // sees a part.
  const std::string partial = std::string(log) + ".part";
  FILE* f = std::fopen(partial.c_str(), "wb");
  if (!f) return 3;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  std::remove(log);
  return std::rename(partial.c_str(), log) == 0 ? 0 : 4;
}
