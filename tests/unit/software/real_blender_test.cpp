// Debian's Blender 3.4 installed the Windows way: a blender.exe link in
// "Blender Foundation/Blender 3.4" under a fake Program Files root.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/platform.h"
#include "platform/processes.h"
#include "software/software_launch.h"
#include "software/software_resolution.h"
#include "software_fixture.h"

namespace varneo::software {
namespace {

using testing::error_of;
namespace fs = std::filesystem;

constexpr const char* kDebianBlender = "/usr/bin/blender";

struct RealBlender : testing::SoftwareMachine {
  RealBlender() {
    const fs::path folder = dir(pf1, "Blender Foundation/Blender 3.4");
    fs::create_symlink(kDebianBlender, folder / "blender.exe");
  }
};

// Children of this process whose image is blender.exe.
std::vector<pid_t> blender_children() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    const auto open = line.find('(');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    char state = 0;
    long ppid = 0;
    std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid);
    if (comm == "blender.exe" && ppid == getpid() && state != 'Z') found.push_back(std::stoi(name));
  }
  return found;
}

TEST(RealBlender, RequirementCheckReadsTheInstallFolder) {
  if (!fs::exists(kDebianBlender)) GTEST_SKIP() << "no Blender on this machine";
  RealBlender m;
  auto check = check_software_requirement(m.env, "blender", std::string("03.4"));
  ASSERT_TRUE(check) << check.error();
  EXPECT_TRUE(check->compatible);
  EXPECT_EQ(check->required_version, "3.4");
  EXPECT_EQ(check->detected_versions, std::vector<std::string>{"3.4"});
  EXPECT_EQ(check->selected_version, "3.4");
  check = check_software_requirement(m.env, "blender", std::string("3.5"));
  ASSERT_TRUE(check);
  EXPECT_FALSE(check->compatible);
  EXPECT_FALSE(check->selected_version);
}

TEST(RealBlender, LaunchStartsBlenderAndLetsItRun) {
  if (!fs::exists(kDebianBlender)) GTEST_SKIP() << "no Blender on this machine";
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "Blender's window needs an X display (scripts/test starts Xvfb)";
  RealBlender m;
  // Blender's user files go to this test's folder.
  ::setenv("HOME", m.temp.path().c_str(), 1);
  auto native = platform::make_native_platform();
  platform::Platform ports = native->ports();
  ports.env = &m.env;
  ASSERT_EQ(error_of(launch_software(ports, "blender", std::string("3.4"))), "");

  std::vector<pid_t> running;
  for (int i = 0; i < 200 && running.empty(); ++i) {
    running = blender_children();
    if (running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(running.size(), 1u) << "Blender was not seen in the process list";
  // Still running a moment later: nobody waits for it or stops it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(blender_children(), running);
  auto seen = ports.processes->is_image_running("blender.exe");
  ASSERT_TRUE(seen);
  EXPECT_TRUE(*seen);
  for (pid_t pid : running) ::kill(pid, SIGKILL);
  for (int i = 0; i < 200 && !blender_children().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(blender_children().empty()) << "the ended Blender was not reaped";
}

}  // namespace
}  // namespace varneo::software
