#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "save_loop_registries.h"
#include "workspace/registry_files.h"
#include "workspace/task_file_links.h"
#include "workspace_fixture.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace varneo::workspace {
namespace {

using varneo::testing::TestApp;
namespace fs = std::filesystem;

TEST(RegistryConcurrency, ConcurrentLinksAreNeverLost) {
  TestApp app;
  const fs::path file = app.make_file("Drive/Film/shot.blend");
  constexpr int kThreads = 8, kPerThread = 100;
  std::vector<std::thread> threads;
  std::vector<std::string> errors(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string task = "T" + std::to_string(t) + "-" + std::to_string(i);
        auto info = upsert_task_file_link(app.handle, task, "P-1", "blender", "Blender", file, "shot.blend");
        if (!info && errors[t].empty()) errors[t] = info.error();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
  const auto registry = load_task_file_registry(app.handle);
  ASSERT_TRUE(registry) << registry.error();
  std::set<std::string> ids;
  for (const auto& l : registry->links) ids.insert(l.task_id);
  EXPECT_EQ(registry->links.size(), 800u);
  EXPECT_EQ(ids.size(), 800u);
  EXPECT_TRUE(std::is_sorted(registry->links.begin(), registry->links.end(),
                             [](const auto& a, const auto& b) { return a.task_id < b.task_id; }));
}

TEST(RegistryConcurrency, ListsBesideLinksAlwaysReadAWholeFile) {
  TestApp app;
  const fs::path file = app.make_file("Drive/Film/shot.blend");
  std::atomic<bool> done{false};
  std::string writer_error;
  std::thread writer([&] {
    for (int i = 0; i < 200 && writer_error.empty(); ++i) {
      auto info = upsert_task_file_link(app.handle, "T-" + std::to_string(1000 + i), "P-1", "blender",
                                        "Blender", file, "shot.blend");
      if (!info) writer_error = info.error();
    }
    done = true;
  });
  std::size_t reads = 0, last_size = 0;
  std::string reader_error;
  while (!done && reader_error.empty()) {
    auto links = list_task_file_links(app.handle);
    if (!links) {
      reader_error = links.error();
    } else if (links->size() < last_size) {
      reader_error = "a list went back in time";
    } else {
      last_size = links->size();
      ++reads;
    }
  }
  writer.join();
  EXPECT_EQ(writer_error, "");
  EXPECT_EQ(reader_error, "");
  EXPECT_GT(reads, 0u);
}

// The save loop sits next to this test's executable.
fs::path save_loop_program() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH];
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return fs::path(buffer).parent_path() / "registry_save_loop.exe";
#else
  return fs::read_symlink("/proc/self/exe").parent_path() / "registry_save_loop";
#endif
}

#ifdef _WIN32
// Wine now and then ends a new process before it has reported that it
// started, and the start then fails with ERROR_INTERNAL_ERROR; starting and
// killing 200 processes in a row meets it. Windows does not fail a valid start
// that way, so only that error is tried again, a few times; any other error,
// or the last try's, is the test's failure.
DWORD start_process(const fs::path& program, const std::wstring& command, PROCESS_INFORMATION& pi) {
  constexpr int kTries = 5;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    std::wstring line = command;  // CreateProcessW may write into it
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return ERROR_SUCCESS;
    error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR) break;
    std::printf("start %d of %d failed with error %lu, which Wine gives for a process it ended early\n",
                attempt, kTries, static_cast<unsigned long>(error));
  }
  return error;
}
#endif

// How long a save loop may take to save once, and to end once killed.
constexpr auto kProcessBound = std::chrono::seconds(30);

// Starts the loop, waits until it has saved once, lets it run for a random
// while and kills it.
void run_and_kill(const fs::path& roaming, std::chrono::microseconds run_for) {
  using clock = std::chrono::steady_clock;
  const fs::path program = save_loop_program();
  const fs::path started = roaming / "started";
  fs::remove(started);
  bool ended = false;
#ifdef _WIN32
  const std::wstring command = L"\"" + program.wstring() + L"\" \"" + roaming.wstring() + L"\"";
  PROCESS_INFORMATION pi{};
  const DWORD error = start_process(program, command, pi);
  ASSERT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS)) << "starting the save loop: error " << error;
  const auto ends_within = [&](DWORD ms) { return WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0; };
  for (const auto deadline = clock::now() + kProcessBound;
       !fs::exists(started) && !(ended = ends_within(0)) && clock::now() < deadline;)
    Sleep(1);
  const bool saved = fs::exists(started), ended_by_itself = ended;
  std::this_thread::sleep_for(run_for);
  TerminateProcess(pi.hProcess, 9);
  ended = ended || ends_within(static_cast<DWORD>(std::chrono::milliseconds(kProcessBound).count()));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
#else
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), roaming.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto ends_within = [&](clock::duration bound) {
    for (const auto deadline = clock::now() + bound;; usleep(200)) {
      if (waitpid(pid, nullptr, WNOHANG) != 0) return true;
      if (clock::now() >= deadline) return false;
    }
  };
  for (const auto deadline = clock::now() + kProcessBound;
       !fs::exists(started) && !(ended = ends_within({})) && clock::now() < deadline;)
    usleep(200);
  const bool saved = fs::exists(started), ended_by_itself = ended;
  std::this_thread::sleep_for(run_for);
  if (!ended) {
    kill(pid, SIGKILL);
    ended = ends_within(kProcessBound);
  }
#endif
  // A loop that ended by itself before saving leaves the old file, which the
  // caller checks; one that neither saved nor ended is stuck.
  ASSERT_TRUE(saved || ended_by_itself)
      << "the save loop did not save once within " << kProcessBound.count() << " s";
  ASSERT_TRUE(ended) << "the killed save loop did not end within " << kProcessBound.count() << " s";
}

TEST(RegistryConcurrency, AKilledSaveLeavesTheOldOrTheNewFile) {
  TestApp app;
  const auto old_registry = varneo::testing::save_loop_old();
  const auto new_registry = varneo::testing::save_loop_new();
  ASSERT_TRUE(fs::exists(save_loop_program())) << save_loop_program();
  std::mt19937 random(12345);
  // Kill points spread over a few saves' time, measured here, so that they
  // land inside saves however loaded the machine is.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(save_task_file_registry(app.handle, i % 2 ? old_registry : new_registry));
  const auto save_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
          .count() /
      4;
  std::uniform_int_distribution<long long> pause_us(0, 4 * save_us + 200);
  int saw_old = 0, saw_new = 0;
  for (int round = 0; round < 200; ++round) {
    ASSERT_NO_FATAL_FAILURE(
        run_and_kill(app.temp.path() / "roaming", std::chrono::microseconds(pause_us(random))))
        << "round " << round;
    const auto registry = load_task_file_registry(app.handle);
    ASSERT_TRUE(registry) << "round " << round << ": " << registry.error();
    if (*registry == old_registry)
      ++saw_old;
    else if (*registry == new_registry)
      ++saw_new;
    else
      FAIL() << "round " << round << ": " << registry->links.size() << " links";
  }
  // Both contents were seen, so the kills did land during saves.
  EXPECT_GT(saw_old, 0);
  EXPECT_GT(saw_new, 0);
}

}  // namespace
}  // namespace varneo::workspace
