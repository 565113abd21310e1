// detect_software on a Program Files root whose Maxon, Pixologic and CELSYS
// trees hold 10 000 folders and no ZBrush.exe or clipstudiopaint.exe, so both
// depth-limited searches walk everything within their limits. The peer is
// find with the same limits (a limit of N lists folders N levels down, so its
// walk is -maxdepth N+1), one process per tree as a shell would start it:
//   find ROOT/Maxon ROOT/Pixologic -maxdepth 5 -iname ZBrush.exe -print -quit
//   find ROOT/CELSYS -maxdepth 6 -iname clipstudiopaint.exe -print -quit
// Prints the medians and ours / (both finds together); target within 1.5x.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "software/software_detection.h"
#include "support/fixed_environment.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 10'000;
constexpr int kRuns = 41;

// A tree of `budget` folders made level by level, five sub-folders each, no
// deeper than `levels` below dir: with levels one past a search's limit, the
// search lists every folder but the deepest level, as find does.
int make_tree(const fs::path& dir, int budget, int levels) {
  std::vector<fs::path> level = {dir};
  int made = 0;
  for (int depth = 1; depth <= levels && made < budget; ++depth) {
    std::vector<fs::path> next;
    for (const auto& parent : level)
      for (int i = 0; i < 5 && made < budget; ++i, ++made) {
        next.push_back(parent / ("Folder " + std::to_string(i)));
        fs::create_directory(next.back());
        if (i == 0) std::ofstream(next.back() / "notes.txt") << "x";
      }
    level = std::move(next);
  }
  return made;
}

void run_find(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("find");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
}

double median_ms(const std::function<void()>& work) {
  work();  // warm the caches
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  char dir_template[] = "/tmp/varneo-bench-software-XXXXXX";
  const fs::path root = mkdtemp(dir_template);
  for (const char* vendor : {"Maxon", "Pixologic", "CELSYS"}) fs::create_directory(root / vendor);
  int made = make_tree(root / "Maxon", 3'500, 5) + make_tree(root / "Pixologic", 1'500, 5);
  made += make_tree(root / "CELSYS", kFolders - made, 6);

  varneo::testing::FixedEnvironment env;
  env.vars["PROGRAMFILES"] = varneo::path_to_utf8(root);
  bool installed = false;
  const double ours = median_ms([&] {
    for (const auto& info : varneo::software::detect_software(env)) installed = installed || info.installed;
  });
  const std::string r = root.string();
  const double find_zbrush = median_ms([&] {
    run_find({"find", r + "/Maxon", r + "/Pixologic", "-maxdepth", "5", "-iname", "ZBrush.exe", "-print",
              "-quit"});
  });
  const double find_clip = median_ms([&] {
    run_find({"find", r + "/CELSYS", "-maxdepth", "6", "-iname", "clipstudiopaint.exe", "-print", "-quit"});
  });
  fs::remove_all(root);
  if (installed) {
    std::fprintf(stderr, "the fixture was meant to hold no application\n");
    return 1;
  }

  const double peer = find_zbrush + find_clip;
  std::printf("folders below the vendor trees: %d (median of %d runs)\n", made, kRuns);
  std::printf("detect_software                         %8.2f ms\n", ours);
  std::printf("find Maxon+Pixologic -maxdepth 5        %8.2f ms\n", find_zbrush);
  std::printf("find CELSYS -maxdepth 6                 %8.2f ms\n", find_clip);
  std::printf("ratio detect_software / finds together  %8.2f (target <= 1.50)\n", ours / peer);
  return 0;
}
