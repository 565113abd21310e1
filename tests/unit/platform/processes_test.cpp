// The process provider of the build, driven with the test child program.
#include "platform/processes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/platform.h"
#include "platform_test_support.h"
#include "support/hex.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varneo::platform {
namespace {

using namespace std::chrono_literals;
using testing::build_path;

std::filesystem::path child_program() {
  return build_path(VARNEO_TEST_CHILD);
}

class ProcessesTest : public ::testing::Test {
 protected:
  ProcessSpec child(std::vector<std::string> args) {
    ProcessSpec launch;
    launch.program = child_program();
    launch.args = std::move(args);
    launch.stdin_mode = InputMode::Null;
    launch.stdout_mode = OutputMode::Pipe;
    launch.no_window = true;
    return launch;
  }

  struct Run {
    std::string out, err;
    ExitStatus status;
  };
  Run run(const ProcessSpec& launch) {
    auto started = processes().start(launch);
    EXPECT_TRUE(started) << started.error();
    if (!started) return {};
    auto& c = **started;
    auto out = c.take_stdout();
    auto err = c.take_stderr();
    Run r;
    std::thread drain([&] {
      if (err) r.err = read_pipe_to_end(*err);
    });
    if (out) r.out = read_pipe_to_end(*out);
    drain.join();
    auto status = c.wait();
    EXPECT_TRUE(status) << status.error();
    if (status) r.status = *status;
    return r;
  }

  static std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> result;
    std::string line;
    for (const char c : out) {
      if (c == '\n') {
        result.push_back(line);
        line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    return result;
  }

  Processes& processes() { return *native_->ports().processes; }

  std::unique_ptr<NativePlatform> native_ = make_native_platform();
};

// Each argument reaches the child unchanged, however it must be quoted.
TEST_F(ProcessesTest, ArgumentsArriveIntact) {
  const std::vector<std::string> args = {"plain",
                                         "",
                                         "with blank",
                                         "tab\there",
                                         "a\"b",
                                         "\"",
                                         "C:\\Program Files\\",
                                         "trailing\\",
                                         "back\\\\\"quote",
                                         "\\\\server\\share",
                                         "/select,C:\\a b\\c.txt",
                                         "IMAGENAME eq blender.exe",
                                         "d\xC3\xA9j\xC3\xA0 vu \xF0\x9F\x8E\xAC",
                                         "a\\\\b c\\",
                                         "{\"ok\":true}"};
  std::vector<std::string> echo = {"echo"};
  echo.insert(echo.end(), args.begin(), args.end());
  const Run r = run(child(echo));
  EXPECT_TRUE(r.status.success());
  std::vector<std::string> expected;
  for (const auto& a : args) expected.push_back(varneo::testing::to_hex(a));
  EXPECT_EQ(lines(r.out), expected);
}

TEST_F(ProcessesTest, CapturesBothStreamsAndTheExitCode) {
  ProcessSpec launch = child({"print", "to out", "to err", "7"});
  launch.stderr_mode = OutputMode::Pipe;
  const Run r = run(launch);
  EXPECT_EQ(r.out, "to out");
  EXPECT_EQ(r.err, "to err");
  EXPECT_EQ(r.status.code, 7);
  EXPECT_FALSE(r.status.success());
}

TEST_F(ProcessesTest, EnvironmentAdditionsOverTheOwnEnvironment) {
  ProcessSpec launch = child({"env", "VARNEO_INPUT_CONFIG"});
  launch.env_additions = {{"VARNEO_INPUT_CONFIG", "eyJhY3Rpb24iOiJpbnNwZWN0In0="}};
  EXPECT_EQ(lines(run(launch).out),
            std::vector<std::string>{varneo::testing::to_hex("eyJhY3Rpb24iOiJpbnNwZWN0In0=")});
  // The rest of the environment is still there.
#ifdef _WIN32
  const char* inherited = "SystemRoot";
#else
  const char* inherited = "PATH";
#endif
  launch.args = {"env", inherited};
  EXPECT_NE(lines(run(launch).out), std::vector<std::string>{"-"});
  launch.env_additions.clear();
  launch.args = {"env", "VARNEO_INPUT_CONFIG"};
  EXPECT_EQ(lines(run(launch).out), std::vector<std::string>{"-"});
}

TEST_F(ProcessesTest, WaitWithTimeOutTerminatesASleepingChild) {
  auto started = processes().start(child({"sleep", "60000"}));
  ASSERT_TRUE(started) << started.error();
  auto outcome = wait_or_terminate(**started, 1s);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(outcome->timed_out);
  EXPECT_FALSE(outcome->status.success());
  auto again = (*started)->try_wait();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->has_value());

  // A child that ends in time is waited for, not terminated.
  auto quick = processes().start(child({"sleep", "10"}));
  ASSERT_TRUE(quick);
  auto ended = wait_or_terminate(**quick, 30s);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->timed_out);
  EXPECT_EQ(ended->status.code, 0);
}

TEST_F(ProcessesTest, TryWaitReportsARunningChildThenItsEnd) {
  auto started = processes().start(child({"sleep", "300"}));
  ASSERT_TRUE(started);
  auto running = (*started)->try_wait();
  ASSERT_TRUE(running);
  EXPECT_FALSE(running->has_value());
  auto ended = (*started)->wait_for(30s);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(ended->has_value());
  EXPECT_EQ((**ended).code, 0);
}

TEST_F(ProcessesTest, AMissingProgramIsAnOsErrorText) {
  ProcessSpec launch = child({});
  launch.program = child_program().parent_path() / "no-such-program.exe";
  auto started = processes().start(launch);
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().ends_with(" (os error 2)")) << started.error();
  EXPECT_FALSE(processes().start_detached(launch));
}

TEST_F(ProcessesTest, ImageCheckSeesARunningChildUntilItEnds) {
  // A copy under a name of its own, so that other tests' children don't count.
  testing::ScratchDir dir;
  for (const std::string& base : {"vimg" + std::to_string(testing::current_pid()),
                                  "varneo-image-check-" + std::to_string(testing::current_pid())}) {
#ifdef _WIN32
    const std::string image = base + ".exe";
#else
    const std::string image = base;
#endif
    const auto copy = dir.path() / image;
    std::filesystem::copy_file(child_program(), copy);
    EXPECT_EQ(processes().is_image_running(image), false) << image;

    ProcessSpec launch = child({"sleep", "60000"});
    launch.program = copy;
    auto started = processes().start(launch);
    ASSERT_TRUE(started) << started.error();
    // A loaded machine may take a moment to show the new process.
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
      seen = processes().is_image_running(image).value_or(false);
      if (!seen) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(seen) << image;
    std::string upper = image;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(processes().is_image_running(upper), true) << upper;

    ASSERT_TRUE((*started)->terminate());
    ASSERT_TRUE((*started)->wait());
    started->reset();
    EXPECT_EQ(processes().is_image_running(image), false) << image;
  }
}

// An inheritable handle of this process (here a file of a name of its own)
// stays here: the child holds its three standard streams and nothing else.
TEST_F(ProcessesTest, ChildHoldsOnlyItsStandardStreams) {
  testing::ScratchDir dir;
  const auto held = dir.path() / ("held-open-" + std::to_string(testing::current_pid()));
  std::ofstream(held) << "x";
#ifdef _WIN32
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         &sa, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
#else
  const int fd = ::open(held.c_str(), O_RDONLY);  // no close-on-exec
  ASSERT_GE(fd, 0);
#endif
  for (const OutputMode err_mode : {OutputMode::Inherit, OutputMode::Pipe}) {
    ProcessSpec launch = child({"handles"});
    launch.stderr_mode = err_mode;
    const Run r = run(launch);
    EXPECT_TRUE(r.status.success());
    EXPECT_EQ(r.out.find(held.filename().string()), std::string::npos) << r.out;
#ifndef _WIN32
    std::vector<std::string> numbers;
    for (const auto& line : lines(r.out)) numbers.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", "2"})) << r.out;
#endif
  }
#ifdef _WIN32
  CloseHandle(h);
#else
  ::close(fd);
#endif
}

#ifndef _WIN32
bool in_proc(long pid) {
  struct stat st {};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0;
}

// Started without waiting, the child is still reaped: nothing stays in /proc.
TEST_F(ProcessesTest, ADetachedChildIsReaped) {
  testing::ScratchDir dir;
  const auto pid_file = dir.path() / "pid";
  ProcessSpec launch = child({"pid-file", pid_file.string(), "100"});
  launch.stdout_mode = OutputMode::Inherit;
  ASSERT_TRUE(processes().start_detached(launch));
  long pid = 0;
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::ifstream(pid_file) >> pid;
    if (pid == 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 500 && in_proc(pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(in_proc(pid)) << "pid " << pid << " still listed (a zombie?)";
}

TEST_F(ProcessesTest, ImageCheckSkipsZombies) {
  testing::ScratchDir dir;
  const std::string image = "vzmb" + std::to_string(testing::current_pid());
  std::filesystem::copy_file(child_program(), dir.path() / image);
  ProcessSpec launch = child({"sleep", "0"});
  launch.program = dir.path() / image;
  auto started = processes().start(launch);
  ASSERT_TRUE(started);
  // Not waited for yet: once it has ended it is a zombie.
  std::string stat;
  for (int i = 0; i < 500; ++i) {
    std::ifstream f("/proc/" + std::to_string((*started)->id()) + "/stat");
    std::getline(f, stat);
    if (stat.find(") Z") != std::string::npos) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(stat.find(") Z"), std::string::npos) << stat;
  EXPECT_EQ(processes().is_image_running(image), false);
}
#endif

}  // namespace
}  // namespace varneo::platform
