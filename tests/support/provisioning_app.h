#pragma once

// An application whose Project "P-1" has its Drive folder in the test's own
// folder, whose Program Files folder is there too (applications are installed
// by making their executables), and whose processes are the build's real ones.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "common/paths.h"
#include "platform/known_folders.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "records/registry_records.h"
#include "unit/workspace/workspace_fixture.h"
#include "workspace/registry_files.h"

namespace varneo::testing {

class MapEnvironment : public platform::Environment {
 public:
  std::map<std::string, std::string> values;
  std::optional<std::string> get(std::string_view name) override {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

struct ProvisioningApp : TestApp {
  static constexpr std::string_view kProject = "P-1";
  MapEnvironment env;
  std::unique_ptr<platform::NativePlatform> native = platform::make_native_platform();

  ProvisioningApp() {
    env.values["PROGRAMFILES"] = path_to_utf8(program_files());
    ports.env = &env;
    ports.processes = native->ports().processes;
    fs::create_directories(drive_root());
    records::ProjectDriveRootRegistry roots;
    roots.roots.push_back({std::string(kProject), path_to_utf8(drive_root())});
    if (auto saved = workspace::save_project_drive_root_registry(handle, roots); !saved)
      ADD_FAILURE() << saved.error();
  }
  fs::path drive_root() const { return temp.path() / "Drive" / "Film"; }
  fs::path program_files() const { return temp.path() / "Program Files"; }

  // An empty executable is enough for detection.
  void install(const fs::path& relative_executable) const {
    write_bytes(program_files() / relative_executable, "");
  }

  // "Blender Foundation/<folder>/blender.exe": a link to a real program or a
  // stub shell script, on Windows a copy of a test program.
  fs::path install_blender(std::string_view folder, const fs::path& program) const {
    const fs::path exe = program_files() / "Blender Foundation" / folder / "blender.exe";
    fs::create_directories(exe.parent_path());
#ifdef _WIN32
    fs::copy_file(program, exe);
#else
    fs::create_symlink(program, exe);
#endif
    return exe;
  }

#ifndef _WIN32
  fs::path write_stub(std::string_view name, std::string_view body) const {
    const fs::path stub = temp.path() / "stubs" / name;
    write_bytes(stub, "#!/bin/sh\n" + std::string(body) + "\n");
    fs::permissions(stub, fs::perms::owner_all);
    return stub;
  }
  // A real background Blender started as `blender`, sleeping for a minute so
  // that the running-Blender guard sees it; the test ends it.
  std::unique_ptr<platform::ChildProcess> start_sleeping_blender(const fs::path& blender) {
    platform::ProcessSpec launch;
    launch.program = blender;
    launch.args = {"--background", "--factory-startup", "--python-expr", "import time; time.sleep(60)"};
    launch.stdin_mode = platform::InputMode::Null;
    launch.stdout_mode = platform::OutputMode::Null;
    launch.stderr_mode = platform::OutputMode::Null;
    auto child = ports.processes->start(launch);
    if (!child) {
      ADD_FAILURE() << "starting Blender: " << child.error();
      return nullptr;
    }
    return std::move(*child);
  }
#endif

  // The running-Blender guard sees every blender.exe on the machine. The
  // tests of this tree that start one hold a ctest lock; a session of some
  // other program is waited for a while, then the test is skipped.
  bool wait_until_no_blender_session() {
    for (int i = 0; i < 600; ++i) {
      const auto running = ports.processes->is_image_running("blender.exe");
      if (running && !*running) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  records::TaskFileRegistry links() {
    auto registry = workspace::load_task_file_registry(handle);
    if (!registry) ADD_FAILURE() << registry.error();
    return registry.value_or(records::TaskFileRegistry{});
  }
};

}  // namespace varneo::testing
