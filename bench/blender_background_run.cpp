// The background runner's own cost over Blender's: the same Blender command
// (Debian's Blender printing one result line with the run's token) run through
// BlenderScriptRunner::run_inputs_script_background and under /usr/bin/time, rounds
// interleaved; prints the median wall times and their ratio (target <= 1.05).
//
//   bench_blender_runs [rounds] [blender]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blender_inputs/blender_script_runs.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace {

namespace fs = std::filesystem;
using namespace varneo;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kScript =
    "import os; print('VARNEO_RESULT::' + os.environ['VARNEO_RESULT_TOKEN'] + "
    "'::{\"ok\":true,\"data\":null}')";

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const fs::path blender = argc > 2 ? argv[2] : "/usr/bin/blender";
  auto native = platform::make_native_platform();
  platform::Processes& processes = *native->ports().processes;
  const blender_inputs::BlenderInputConfig config{{"action", json::Value("inspect")}};
  const fs::path time_file = fs::temp_directory_path() / "varneo-bench-blender-time.txt";

  std::vector<double> ours, peer;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    auto answer = blender_inputs::BlenderScriptRunner().run_inputs_script_background(processes, blender,
                                                                                     config, kScript);
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!answer) {
      std::fprintf(stderr, "runner: %s\n", answer.error().c_str());
      return 1;
    }

    // The same switches, script and variable, timed by /usr/bin/time.
    platform::ProcessSpec launch;
    launch.program = "/usr/bin/time";
    launch.args = {"-f",
                   "%e",
                   "-o",
                   time_file.string(),
                   blender.string(),
                   "--background",
                   "--factory-startup",
                   "--disable-autoexec",
                   "--python-exit-code",
                   "1",
                   "--python-expr",
                   std::string(kScript)};
    launch.env_additions = {{"VARNEO_INPUT_CONFIG", blender_inputs::encode_blender_input_config(config)},
                            {"VARNEO_RESULT_TOKEN", std::string(32, '0')}};
    launch.stdin_mode = platform::InputMode::Null;
    launch.stdout_mode = platform::OutputMode::Null;
    launch.stderr_mode = platform::OutputMode::Null;
    auto child = processes.start(launch);
    if (!child || !(*child)->wait()) {
      std::fprintf(stderr, "/usr/bin/time could not run\n");
      return 1;
    }
    double seconds = 0;
    std::ifstream(time_file) >> seconds;
    peer.push_back(seconds);
  }
  fs::remove(time_file);
  const double a = median(ours), b = median(peer);
  std::printf(
      "background run, median of %d: runner %.3f s, /usr/bin/time %.3f s, ratio %.3f (target <= 1.05)\n",
      rounds, a, b, a / b);
  return 0;
}
