// Starts a verified update package through the Windows shell: the package is
// written to a fresh folder under the user's temporary folder, held open
// against changes, then opened in passive mode (progress shown, no questions
// asked).
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "common/text.h"
#include "platform/os_error.h"
#include "updates/installer.h"

namespace varneo::updates {
namespace {

constexpr std::string_view kUnknownPackage =
    "the update package is neither a Windows Installer package nor a Windows program";
constexpr std::string_view kUnsupportedMode = "the install mode `{}` is not supported";
constexpr std::string_view kPassive = "passive";
constexpr std::string_view kChangedPackage = "the update package was changed on disk before it could start";

enum class PackageKind { Msi, Exe };

std::optional<PackageKind> kind_of(std::string_view package) {
  // Windows Installer packages are OLE compound files; programs start with "MZ".
  if (package.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return PackageKind::Msi;
  if (package.starts_with("MZ")) return PackageKind::Exe;
  return std::nullopt;
}

std::unexpected<std::string> last_error() {
  return fail(platform::os_error_text(static_cast<int>(GetLastError())));
}

std::wstring temp_folder() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  return n == 0 || n > MAX_PATH ? std::wstring() : std::wstring(buffer, n);
}

// A folder of our own, so no other file of that name can be opened instead.
Result<std::wstring> make_private_folder() {
  std::wstring base = temp_folder();
  if (base.empty()) return last_error();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring folder = base + L"varneo-update-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return last_error();
  }
  return last_error();
}

class FileHandle {
 public:
  explicit FileHandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  FileHandle(FileHandle&& o) noexcept : h_(std::exchange(o.h_, INVALID_HANDLE_VALUE)) {}
  FileHandle& operator=(FileHandle&& o) noexcept {
    if (this != &o) {
      close();
      h_ = std::exchange(o.h_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~FileHandle() { close(); }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  bool close() {
    if (!valid()) return true;
    return CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE)) != 0;
  }

 private:
  HANDLE h_;
};

Result<void> write_new_file(const std::wstring& path, std::string_view data) {
  FileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_error();
  while (!data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.get(), data.data(), chunk, &written, nullptr)) return last_error();
    data.remove_prefix(written);
  }
  if (!file.close()) return last_error();
  return {};
}

// Reopens the written package so that nobody can change, replace or delete it
// until the handle is closed (others may only read it, as the installer
// does), and checks through that handle that it holds the verified bytes.
Result<FileHandle> hold_verified(const std::wstring& path, std::string_view package) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_error();
  std::string buffer(64 * 1024, '\0');
  std::size_t done = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return last_error();
    if (got == 0) break;
    if (got > package.size() - done || package.compare(done, got, buffer.data(), got) != 0)
      return fail(std::string(kChangedPackage));
    done += got;
  }
  if (done != package.size()) return fail(std::string(kChangedPackage));
  return file;
}

std::wstring system_program(const wchar_t* name) {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return name;
  return std::wstring(buffer, n) + L"\\" + name;
}

// Waits, a few seconds at most, until a started installer with a window is
// ready for input, by which time it has read its package.
constexpr DWORD kInstallerSettleMs = 5000;

Result<void> shell_open(const std::wstring& file, const std::wstring& parameters,
                        const std::wstring& folder) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return last_error();
  if (info.hProcess) {
    WaitForInputIdle(info.hProcess, kInstallerSettleMs);
    CloseHandle(info.hProcess);
  }
  return {};
}

class Win32Installer final : public Installer {
 public:
  Result<void> start(std::string_view package, std::string_view install_mode) override {
    if (install_mode != kPassive) return fail(text::fill(kUnsupportedMode, {install_mode}));
    auto kind = kind_of(package);
    if (!kind) return fail(std::string(kUnknownPackage));
    auto folder = make_private_folder();
    if (!folder) return fail(folder.error());
    const std::wstring file =
        *folder + (*kind == PackageKind::Msi ? L"\\Varneo-setup.msi" : L"\\Varneo-setup.exe");
    auto started = write_new_file(file, package);
    Result<FileHandle> held = fail(std::string());
    if (started) {
      held = hold_verified(file, package);
      if (!held) started = fail(held.error());
    }
    if (started) {
      started = *kind == PackageKind::Msi
                    ? shell_open(system_program(L"msiexec.exe"), L"/i \"" + file + L"\" /passive", *folder)
                    : shell_open(file, L"/passive", *folder);
    }
    if (!started) {
      if (held) held->close();
      DeleteFileW(file.c_str());
      RemoveDirectoryW(folder->c_str());
      return started;
    }
    // Kept until this installer object goes (the program ends right after a
    // start): the installer may open its package again once it runs.
    held_ = std::move(*held);
    return started;
  }

 private:
  FileHandle held_;
};

}  // namespace

std::unique_ptr<Installer> make_native_installer() {
  return std::make_unique<Win32Installer>();
}

}  // namespace varneo::updates
