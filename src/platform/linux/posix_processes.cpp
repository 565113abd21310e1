#include "platform/linux/posix_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "common/text.h"
#include "platform/os_error.h"

extern char** environ;

namespace varneo::platform {

namespace {

class FdPipeReader : public PipeReader {
 public:
  explicit FdPipeReader(int fd) : fd_(fd) {}
  ~FdPipeReader() override { ::close(fd_); }
  Result<std::size_t> read(char* buf, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buf, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return fail(os_error_text(errno));
    }
  }

 private:
  int fd_;
};

ExitStatus exit_status_of(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) s.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) s.signal = WTERMSIG(raw);
  return s;
}

class PosixChild : public ChildProcess {
 public:
  PosixChild(pid_t pid, int out_fd, int err_fd) : pid_(pid) {
    if (out_fd >= 0) out_ = std::make_unique<FdPipeReader>(out_fd);
    if (err_fd >= 0) err_ = std::make_unique<FdPipeReader>(err_fd);
  }

  ~PosixChild() override {
    if (status_) return;
    const pid_t pid = pid_;
    try {
      std::thread([pid] {
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (...) {
      // No thread to spare: the child is left for init to reap.
    }
  }

  std::uint32_t id() const override { return static_cast<std::uint32_t>(pid_); }
  std::unique_ptr<PipeReader> take_stdout() override { return std::move(out_); }
  std::unique_ptr<PipeReader> take_stderr() override { return std::move(err_); }

  Result<std::optional<ExitStatus>> try_wait() override {
    if (status_) return status_;
    int raw = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail(os_error_text(errno));
    if (r == 0) return std::optional<ExitStatus>{};
    status_ = exit_status_of(raw);
    return status_;
  }

  Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto s = try_wait();
      if (!s || *s) return s;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return std::optional<ExitStatus>{};
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
    }
  }

  Result<ExitStatus> wait() override {
    if (status_) return *status_;
    int raw = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &raw, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail(os_error_text(errno));
    status_ = exit_status_of(raw);
    return *status_;
  }

  Result<void> terminate() override {
    // Until it is reaped the pid stays ours, even after the child has ended.
    if (status_) return {};
    if (::kill(pid_, SIGKILL) != 0) return fail(os_error_text(errno));
    return {};
  }

 private:
  pid_t pid_;
  std::optional<ExitStatus> status_;
  std::unique_ptr<PipeReader> out_, err_;
};

// Owns the descriptors and the spawn objects until the child has started.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int pipes[2][2] = {{-1, -1}, {-1, -1}};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (auto& p : pipes)
      for (int& fd : p)
        if (fd >= 0) ::close(fd);
  }
  int take(int& fd) {
    const int r = fd;
    fd = -1;
    return r;
  }
};

std::vector<std::string> environment_with(const std::vector<EnvVar>& additions) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& add : additions) replaced = replaced || add.name == name;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& add : additions) env.push_back(add.name + "=" + add.value);
  return env;
}

int setup_output(SpawnSetup& s, int slot, OutputMode mode, int target_fd) {
  if (mode == OutputMode::Null)
    return posix_spawn_file_actions_addopen(&s.actions, target_fd, "/dev/null", O_WRONLY, 0);
  if (mode != OutputMode::Pipe) return 0;
  if (::pipe2(s.pipes[slot], O_CLOEXEC) != 0) return errno;
  // dup2 in the child clears close-on-exec on the target only.
  return posix_spawn_file_actions_adddup2(&s.actions, s.pipes[slot][1], target_fd);
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> PosixProcesses::start(const ProcessSpec& launch) {
  const std::string& program = launch.program.native();
  if (program.empty()) return fail(os_error_text(ENOENT));
  SpawnSetup s;
  int rc = 0;
  if (launch.stdin_mode == InputMode::Null)
    rc = posix_spawn_file_actions_addopen(&s.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!rc) rc = setup_output(s, 0, launch.stdout_mode, STDOUT_FILENO);
  if (!rc) rc = setup_output(s, 1, launch.stderr_mode, STDERR_FILENO);
  // Only the three standard streams reach the child: descriptors opened
  // without close-on-exec here or by a library (the web engine's sockets and
  // shared memory, database locks) stay with this process.
  if (!rc) rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, STDERR_FILENO + 1);
  if (rc) return fail(os_error_text(rc));

  // Signals this process ignores or blocks must not reach the child that way.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = environment_with(launch.env_additions);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  rc = posix_spawnp(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), envp.data());
  if (rc) return fail(os_error_text(rc));
  return std::make_unique<PosixChild>(pid, s.take(s.pipes[0][0]), s.take(s.pipes[1][0]));
}

std::expected<bool, ImageCheckError> PosixProcesses::is_image_running(std::string_view image_name) {
  constexpr std::size_t kCommLength = 15;
  DIR* proc = ::opendir("/proc");
  if (!proc)
    return std::unexpected(ImageCheckError{ImageCheckError::Kind::CannotCheck, os_error_text(errno)});
  const auto read_file = [](const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
    ::close(fd);
    return out;
  };
  bool found = false;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string_view name(entry->d_name);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string dir = "/proc/" + std::string(name);
    // "pid (comm) S ...": comm may itself hold blanks and parentheses.
    const std::string stat = read_file(dir + "/stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat.size())
      continue;
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X') continue;
    const std::string_view comm = std::string_view(stat).substr(open + 1, close - open - 1);
    if (image_name.size() <= kCommLength) {
      found = text::iequals_ascii(comm, image_name);
    } else if (text::iequals_ascii(comm, image_name.substr(0, kCommLength))) {
      const std::string cmdline = read_file(dir + "/cmdline");
      const std::string_view argv0 = std::string_view(cmdline).substr(0, cmdline.find('\0'));
      const auto slash = argv0.rfind('/');
      found =
          text::iequals_ascii(slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1), image_name);
    }
    if (found) break;
  }
  ::closedir(proc);
  return found;
}

}  // namespace varneo::platform
