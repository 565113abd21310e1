#include "workspace/file_system.h"

#include "common/text.h"
#include "platform/os_error.h"
#include "platform/system_random.h"
#include "workspace/path_rules.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace varneo::workspace {

namespace fs = std::filesystem;

namespace {

std::string os_error(int code) {
  return platform::os_error_text(code);
}

#ifdef _WIN32

int last_error() {
  return static_cast<int>(GetLastError());
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD or, when keep is set, its
// generalized three-byte form.
std::string from_utf16(const std::wstring& w, bool keep_lone_surrogates) {
  std::string out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t c = static_cast<char16_t>(w[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size()) {
      const char32_t low = static_cast<char16_t>(w[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        text::append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (keep_lone_surrogates) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        text::append_utf8(out, 0xFFFD);
      }
      continue;
    }
    text::append_utf8(out, c);
  }
  return out;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Closes now, reporting a failure.
  bool close() {
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opened without access rights and with backup semantics: works for folders
// and follows links, as a metadata read or a canonicalisation needs.
HANDLE open_for_query(const fs::path& path) {
  return CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

#else

int last_error() {
  return errno;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  bool close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

#endif

}  // namespace

std::string native_path_text(const fs::path& path) {
#ifdef _WIN32
  return from_utf16(path.native(), true);
#else
  return path.native();
#endif
}

std::string path_text(const fs::path& path) {
#ifdef _WIN32
  return from_utf16(path.native(), false);
#else
  const std::string& bytes = path.native();
  if (text::is_valid_utf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) text::append_utf8(out, text::decode_utf8(bytes, i));
  return out;
#endif
}

fs::path path_for_other_programs(const fs::path& path) {
#ifdef _WIN32
  const std::string text = native_path_text(path);
  const std::string plain = plain_windows_path(text);
  if (plain == text) return path;
  // Only the ASCII prefix differs: "\\?\" is gone, or "\\?\UNC\" became "\\".
  const std::wstring& wide = path.native();
  return plain.starts_with("\\\\") ? fs::path(L"\\\\" + wide.substr(8)) : fs::path(wide.substr(4));
#else
  return path;
#endif
}

std::optional<std::string> final_component_text(const fs::path& path) {
  const std::string native = native_path_text(path);
  const auto name = final_component(native, kNativeFlavour);
  if (!name || !text::is_valid_utf8(*name)) return std::nullopt;
  return std::string(*name);
}

std::uint64_t FileMetadata::modified_unix_ms() const {
  if (modified_seconds < 0) return 0;
  return static_cast<std::uint64_t>(modified_seconds) * 1000 + modified_nanos / 1'000'000;
}

namespace {

// Follows links; on failure code holds the OS error.
std::optional<FileMetadata> query_metadata(const fs::path& path, int& code) {
  FileMetadata meta;
#ifdef _WIN32
  Handle h(open_for_query(path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) {
    code = last_error();
    return std::nullopt;
  }
  meta.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
  meta.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // FILETIME counts 100 ns intervals since 1601-01-01.
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  const std::int64_t unix_ticks = ticks - 116444736000000000LL;
  std::int64_t seconds = unix_ticks / 10'000'000;
  std::int64_t rest = unix_ticks % 10'000'000;
  if (rest < 0) rest += 10'000'000, --seconds;
  meta.modified_seconds = seconds;
  meta.modified_nanos = static_cast<std::uint32_t>(rest * 100);
#else
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    code = last_error();
    return std::nullopt;
  }
  meta.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
              : S_ISDIR(st.st_mode) ? FileKind::Directory
                                    : FileKind::Other;
  meta.size = static_cast<std::uint64_t>(st.st_size);
  meta.modified_seconds = st.st_mtim.tv_sec;
  meta.modified_nanos = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
#endif
  return meta;
}

bool is_not_found(int code) {
#ifdef _WIN32
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
#else
  return code == ENOENT || code == ENOTDIR;
#endif
}

}  // namespace

Result<FileMetadata> file_metadata(const fs::path& path) {
  int code = 0;
  auto meta = query_metadata(path, code);
  if (!meta) return fail(os_error(code));
  return *meta;
}

Result<std::optional<FileMetadata>> file_metadata_if_present(const fs::path& path) {
  int code = 0;
  auto meta = query_metadata(path, code);
  if (!meta && !is_not_found(code)) return fail(os_error(code));
  return meta;
}

bool directory_exists(const fs::path& path) {
  const auto meta = file_metadata(path);
  return meta && meta->kind == FileKind::Directory;
}

bool regular_file_exists(const fs::path& path) {
  const auto meta = file_metadata(path);
  return meta && meta->kind == FileKind::Regular;
}

bool non_directory_exists(const fs::path& path) {
  const auto meta = file_metadata(path);
  return meta && meta->kind != FileKind::Directory;
}

Result<fs::path> canonical_path(const fs::path& path) {
#ifdef _WIN32
  Handle h(open_for_query(path));
  if (!h.valid()) return fail(os_error(last_error()));
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetFinalPathNameByHandleW(h.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return fail(os_error(last_error()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(buffer);
    }
    buffer.assign(n, L'\0');
  }
#else
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return fail(os_error(last_error()));
  fs::path out(resolved);
  std::free(resolved);
  return out;
#endif
}

Result<void> create_folder_with_parents(const fs::path& path, Access access) {
  if (directory_exists(path)) return {};
  const fs::path parent = path.parent_path();
  if (!parent.empty() && parent != path) {
    if (auto r = create_folder_with_parents(parent); !r) return r;
  }
#ifdef _WIN32
  (void)access;
  const bool made = CreateDirectoryW(path.c_str(), nullptr) != 0;
#else
  const bool made = ::mkdir(path.c_str(), access == Access::OwnerOnly ? 0700 : 0777) == 0;
#endif
  if (made) return {};
  const int code = last_error();
  if (directory_exists(path)) return {};  // made meanwhile by someone else
  return fail(os_error(code));
}

Result<void> remove_empty_folder(const fs::path& path) {
#ifdef _WIN32
  if (!RemoveDirectoryW(path.c_str())) return fail(os_error(last_error()));
#else
  if (::rmdir(path.c_str()) != 0) return fail(os_error(last_error()));
#endif
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  std::string out;
#ifdef _WIN32
  Handle h(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr));
  if (!h.valid()) return fail(os_error(last_error()));
  char buffer[64 * 1024];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr)) return fail(os_error(last_error()));
    if (got == 0) break;
    out.append(buffer, got);
  }
#else
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(os_error(last_error()));
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(last_error()));
    }
    if (got == 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
#endif
  return out;
}

Result<void> write_new_file(const fs::path& path, std::string_view contents, Access access) {
#ifdef _WIN32
  (void)access;
  // CREATE_NEW fails on anything at the name, a link included, so nothing is
  // opened through one.
  Handle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return fail(os_error(last_error()));
  const auto abandon = [&](int code) {
    h.close();
    DeleteFileW(path.c_str());
    return fail(os_error(code));
  };
  std::size_t done = 0;
  while (done < contents.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1 << 30));
    DWORD wrote = 0;
    if (!WriteFile(h.get(), contents.data() + done, chunk, &wrote, nullptr)) return abandon(last_error());
    done += wrote;
  }
  if (!FlushFileBuffers(h.get())) return abandon(last_error());
  if (!h.close()) {
    const int code = last_error();
    DeleteFileW(path.c_str());
    return fail(os_error(code));
  }
#else
  // O_EXCL fails on any name that exists, a dangling link included;
  // O_NOFOLLOW keeps it so on systems that would otherwise resolve one.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               access == Access::OwnerOnly ? 0600 : 0666));
  if (!fd.valid()) return fail(os_error(last_error()));
  const auto abandon = [&](int code) {
    fd.close();
    ::unlink(path.c_str());
    return fail(os_error(code));
  };
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t wrote = ::write(fd.get(), contents.data() + done, contents.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return abandon(last_error());
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::fsync(fd.get()) != 0) return abandon(last_error());
  if (!fd.close()) {
    const int code = last_error();
    ::unlink(path.c_str());
    return fail(os_error(code));
  }
#endif
  return {};
}

Result<fs::path> temporary_sibling(const fs::path& target, std::string_view suffix) {
  auto random = platform::random_hex(kTemporaryNameRandomBytes);
  if (!random) return fail(random.error());
  return target.parent_path() / fs::path(".varneo-" + *random + std::string(suffix));
}

Result<void> replace_file(const fs::path& path, std::string_view contents, Access access) {
  auto temp_name = temporary_sibling(path);
  if (!temp_name) return fail(temp_name.error());
  const fs::path& temp = *temp_name;
  if (auto written = write_new_file(temp, contents, access); !written) return written;
#ifdef _WIN32
  if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const int code = last_error();
    DeleteFileW(temp.c_str());
    return fail(os_error(code));
  }
#else
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int code = last_error();
    ::unlink(temp.c_str());
    return fail(os_error(code));
  }
#endif
  return {};
}

}  // namespace varneo::workspace
