#pragma once

// Runs a real program (Blender, identify, xmllint) through the build's own
// process provider and collects its exit code and both output streams.

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/processes.h"

namespace varneo::testing {

struct ToolRun {
  int exit_code = -1;  // -1: not started, or ended by a signal
  std::string out;
  std::string err;
  std::string start_error;
};

inline ToolRun run_tool(const std::filesystem::path& program, std::vector<std::string> args,
                        std::vector<platform::EnvVar> env = {}) {
  static const auto native = platform::make_native_platform();
  platform::ProcessSpec launch;
  launch.program = program;
  launch.args = std::move(args);
  launch.env_additions = std::move(env);
  launch.stdin_mode = platform::InputMode::Null;
  launch.stdout_mode = platform::OutputMode::Pipe;
  launch.stderr_mode = platform::OutputMode::Pipe;
  ToolRun run;
  auto child = native->ports().processes->start(launch);
  if (!child) {
    run.start_error = child.error();
    return run;
  }
  auto out = (*child)->take_stdout();
  auto err = (*child)->take_stderr();
  std::thread reader([&] { run.out = platform::read_pipe_to_end(*out); });
  run.err = platform::read_pipe_to_end(*err);
  reader.join();
  auto status = (*child)->wait();
  if (status && status->code) run.exit_code = *status->code;
  return run;
}

// Debian's Blender, which the native tests use as the real reader and maker
// of .blend files.
inline const std::filesystem::path kSystemBlender = "/usr/bin/blender";

// Runs a Python text in a background Blender with factory settings; the
// script's exceptions end Blender with code 3.
inline ToolRun run_blender_python(const std::string& script, std::vector<std::string> blend_file = {},
                                  std::vector<platform::EnvVar> env = {}) {
  std::vector<std::string> args = {"--background", "--factory-startup"};
  args.insert(args.end(), blend_file.begin(), blend_file.end());
  args.insert(args.end(), {"--python-exit-code", "3", "--python-expr", script});
  return run_tool(kSystemBlender, std::move(args), std::move(env));
}

}  // namespace varneo::testing
