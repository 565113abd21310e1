// argv-echo: appends one line to the file named by VARNEO_ARGV_ECHO_LOG: the
// number of arguments it received, then each argument's UTF-8 bytes in hex,
// blank-separated (on Windows as CommandLineToArgvW splits the command line).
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
  std::string line = std::to_string(args.empty() ? 0 : args.size() - 1);
  for (std::size_t i = 1; i < args.size(); ++i) line += " " + varneo::testing::to_hex(args[i]);
  line += "\n";
  // One write of the whole line, so lines of several runs never mix.
  FILE* f = std::fopen(log, "ab");
  if (!f) return 3;
  std::setvbuf(f, nullptr, _IOFBF, line.size() + 1);
  std::fwrite(line.data(), 1, line.size(), f);
  return std::fclose(f) == 0 ? 0 : 4;
}
