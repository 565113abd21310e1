#include "platform/win32/win32_processes.h"

#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "common/text.h"
#include "platform/os_error.h"
#include "platform/tasklist.h"
#include "platform/win32/wide.h"
#include "platform/windows_command_line.h"

namespace varneo::platform {

namespace {

std::string last_error_text() {
  return os_error_text(static_cast<int>(GetLastError()));
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& o) noexcept : h_(o.release()) {}
  Handle& operator=(Handle&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

class HandlePipeReader : public PipeReader {
 public:
  explicit HandlePipeReader(HANDLE h) : h_(h) {}
  Result<std::size_t> read(char* buf, std::size_t size) override {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (ReadFile(h_.get(), buf, want, &got, nullptr)) return static_cast<std::size_t>(got);
    const DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE) return std::size_t{0};
    return fail(os_error_text(static_cast<int>(e)));
  }

 private:
  Handle h_;
};

ExitStatus exit_status_of(HANDLE process) {
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return ExitStatus{static_cast<int>(code), 0};
}

class Win32Child : public ChildProcess {
 public:
  Win32Child(HANDLE process, DWORD id, HANDLE out, HANDLE err) : process_(process), id_(id) {
    if (out) out_ = std::make_unique<HandlePipeReader>(out);
    if (err) err_ = std::make_unique<HandlePipeReader>(err);
  }
  std::uint32_t id() const override { return id_; }
  std::unique_ptr<PipeReader> take_stdout() override { return std::move(out_); }
  std::unique_ptr<PipeReader> take_stderr() override { return std::move(err_); }

  Result<std::optional<ExitStatus>> try_wait() override { return wait_ms(0); }

  Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds timeout) override {
    const auto ms = std::clamp<long long>(timeout.count(), 0, INFINITE - 1);
    return wait_ms(static_cast<DWORD>(ms));
  }

  Result<ExitStatus> wait() override {
    auto s = wait_ms(INFINITE);
    if (!s) return fail(s.error());
    return **s;
  }

  Result<void> terminate() override {
    if (TerminateProcess(process_.get(), 1)) return {};
    const DWORD e = GetLastError();
    if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return {};  // it had ended already
    return fail(os_error_text(static_cast<int>(e)));
  }

 private:
  Result<std::optional<ExitStatus>> wait_ms(DWORD ms) {
    switch (WaitForSingleObject(process_.get(), ms)) {
      case WAIT_OBJECT_0:
        return std::optional<ExitStatus>(exit_status_of(process_.get()));
      case WAIT_TIMEOUT:
        return std::optional<ExitStatus>{};
      default:
        return fail(last_error_text());
    }
  }

  Handle process_;
  DWORD id_;
  std::unique_ptr<PipeReader> out_, err_;
};

bool names_equal(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

std::wstring_view entry_name(std::wstring_view entry) {
  // "=C:=C:\dir" entries start with '='; the name ends at the next one.
  return entry.substr(0, entry.find(L'=', 1));
}

// The program's environment with the additions, sorted by name without regard
// to case, as CreateProcessW expects.
std::wstring environment_block(const std::vector<EnvVar>& additions) {
  std::vector<std::wstring> entries;
  std::vector<std::wstring> added;
  for (const auto& a : additions) added.push_back(win32::to_wide(a.name + "=" + a.value));
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
      const std::wstring_view entry(p);
      bool replaced = false;
      for (const auto& a : added) replaced = replaced || names_equal(entry_name(entry), entry_name(a));
      if (!replaced) entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(block);
  }
  entries.insert(entries.end(), added.begin(), added.end());
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    const auto na = entry_name(a), nb = entry_name(b);
    return CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(),
                                static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring out;
  for (const auto& e : entries) {
    out += e;
    out += L'\0';
  }
  out += L'\0';
  return out;
}

std::mutex& creation_lock() {
  static std::mutex m;
  return m;
}

// An inheritable copy of one of this process's standard handles (none when
// it has none).
Handle inheritable_std_handle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (!h || h == INVALID_HANDLE_VALUE) return Handle();
  HANDLE dup = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return Handle();
  return Handle(dup);
}

Result<Handle> null_device(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(last_error_text());
  return Handle(h);
}

// The child's end of an output stream, and our end when it is a pipe.
Result<std::pair<Handle, Handle>> output_handles(OutputMode mode, DWORD which) {
  if (mode == OutputMode::Inherit) return std::pair(inheritable_std_handle(which), Handle());
  if (mode == OutputMode::Null) {
    auto h = null_device(GENERIC_WRITE);
    if (!h) return fail(h.error());
    return std::pair(std::move(*h), Handle());
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &sa, 0)) return fail(last_error_text());
  Handle ours(read), theirs(write);
  if (!SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0)) return fail(last_error_text());
  return std::pair(std::move(theirs), std::move(ours));
}

}  // namespace

std::filesystem::path system_program(const wchar_t* file_name) {
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  return std::filesystem::path(std::wstring(dir, n < MAX_PATH ? n : 0)) / file_name;
}

std::filesystem::path windows_program(const wchar_t* file_name) {
  wchar_t dir[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
  return std::filesystem::path(std::wstring(dir, n < MAX_PATH ? n : 0)) / file_name;
}

Result<std::unique_ptr<ChildProcess>> Win32Processes::start(const ProcessSpec& launch) {
  const std::wstring& program = launch.program.native();
  if (program.empty()) return fail(os_error_text(ERROR_FILE_NOT_FOUND));
  const bool has_folder = program.find_first_of(L"\\/:") != std::wstring::npos;
  std::wstring command_line = win32::to_wide(windows_command_line(win32::from_wide(program), launch.args));
  std::wstring env;
  DWORD flags = launch.no_window ? CREATE_NO_WINDOW : 0;
  if (!launch.env_additions.empty()) {
    env = environment_block(launch.env_additions);
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }

  std::lock_guard lock(creation_lock());
  Handle child_in;
  if (launch.stdin_mode == InputMode::Null) {
    auto h = null_device(GENERIC_READ);
    if (!h) return fail(h.error());
    child_in = std::move(*h);
  } else {
    child_in = inheritable_std_handle(STD_INPUT_HANDLE);
  }
  auto out = output_handles(launch.stdout_mode, STD_OUTPUT_HANDLE);
  if (!out) return fail(out.error());
  auto err = output_handles(launch.stderr_mode, STD_ERROR_HANDLE);
  if (!err) return fail(err.error());

  // Only the handles of the three standard streams are inherited, never the
  // rest this process holds open (files, sections, sockets): the attribute
  // list names them, and with none there is no inheritance at all.
  std::vector<HANDLE> inherited;
  for (HANDLE h : {child_in.get(), out->first.get(), err->first.get()})
    if (h && std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_storage(list_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) return fail(last_error_text());
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { DeleteProcThreadAttributeList(list); }
  } guard{attributes};
  if (!inherited.empty() &&
      !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr))
    return fail(last_error_text());

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = child_in.get();
  si.StartupInfo.hStdOutput = out->first.get();
  si.StartupInfo.hStdError = err->first.get();
  si.lpAttributeList = attributes;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(has_folder ? program.c_str() : nullptr, command_line.data(), nullptr, nullptr,
                      inherited.empty() ? FALSE : TRUE, flags | EXTENDED_STARTUPINFO_PRESENT,
                      env.empty() ? nullptr : env.data(), nullptr, &si.StartupInfo, &pi))
    return fail(last_error_text());
  CloseHandle(pi.hThread);
  return std::make_unique<Win32Child>(pi.hProcess, pi.dwProcessId, out->second.release(),
                                      err->second.release());
}

std::expected<bool, ImageCheckError> Win32Processes::is_image_running(std::string_view image_name) {
  using Kind = ImageCheckError::Kind;
  ProcessSpec launch;
  launch.program = system_program(L"tasklist.exe");
  launch.args = tasklist_arguments(image_name);
  launch.stdin_mode = InputMode::Null;
  launch.stdout_mode = OutputMode::Pipe;
  launch.stderr_mode = OutputMode::Pipe;
  launch.no_window = true;
  auto child = start(launch);
  if (!child) return std::unexpected(ImageCheckError{Kind::CannotCheck, child.error()});
  auto out = (*child)->take_stdout();
  auto err = (*child)->take_stderr();
  std::string output;
  {
    // Both pipes drain at once so tasklist never blocks on a full one.
    std::jthread drain_err([&err] { read_pipe_to_end(*err); });
    output = read_pipe_to_end(*out);
  }
  auto status = (*child)->wait();
  if (!status) return std::unexpected(ImageCheckError{Kind::CannotCheck, status.error()});
  if (!status->success()) return std::unexpected(ImageCheckError{Kind::ToolFailed, {}});
  if (text::is_blank(output)) return image_in_process_snapshot(image_name);
  return tasklist_lists_image(output, image_name);
}

std::expected<bool, ImageCheckError> image_in_process_snapshot(std::string_view image_name) {
  const auto cannot = [] {
    return std::unexpected(ImageCheckError{ImageCheckError::Kind::CannotCheck, last_error_text()});
  };
  Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return cannot();
  const std::string wanted = image_name_lower(image_name);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!Process32FirstW(snapshot.get(), &entry)) {
    if (GetLastError() == ERROR_NO_MORE_FILES) return false;
    return cannot();
  }
  do {
    if (image_name_lower(win32::from_wide(entry.szExeFile)) == wanted) return true;
  } while (Process32NextW(snapshot.get(), &entry));
  return false;
}

}  // namespace varneo::platform
