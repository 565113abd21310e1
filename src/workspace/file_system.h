#pragma once

// The local file system as the workspace needs it, with the OS's own error
// codes (std::filesystem reports C runtime codes on Windows, which would give
// the wrong "<message> (os error N)").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varneo::workspace {

// Lossless text of a native path: its bytes on POSIX, WTF-8 on Windows (a lone
// surrogate keeps its three-byte form, which is not valid UTF-8). The path
// rules work on this text, so separators and names are never altered.
std::string native_path_text(const std::filesystem::path& path);

// The path as stored and answered: UTF-8, every part that is not valid
// Unicode replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The final name component (trailing separators ignored) as UTF-8; none when
// there is none or it is not valid Unicode.
std::optional<std::string> final_component_text(const std::filesystem::path& path);

// The path to hand to another program (Explorer, an application): on Windows
// its plain form where it has one (plain_windows_path), else the path itself.
std::filesystem::path path_for_other_programs(const std::filesystem::path& path);

enum class FileKind { Regular, Directory, Other };

struct FileMetadata {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;  // since 1970-01-01 00:00 UTC, may be negative
  std::uint32_t modified_nanos = 0;

  // Whole milliseconds since 1970, rounded down; 0 for a time before 1970.
  std::uint64_t modified_unix_ms() const;
};

// Follows links; the error is the OS error text.
Result<FileMetadata> file_metadata(const std::filesystem::path& path);
// None when nothing is at the path; an error when something is there that
// cannot be examined.
Result<std::optional<FileMetadata>> file_metadata_if_present(const std::filesystem::path& path);
bool directory_exists(const std::filesystem::path& path);
bool regular_file_exists(const std::filesystem::path& path);
// Something that is not a directory (links followed).
bool non_directory_exists(const std::filesystem::path& path);

// The final path the file system reports (links resolved; on Windows the
// extended-length form GetFinalPathNameByHandleW gives).
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Who may read what the program creates. Usual follows the user's umask (a
// Drive folder or a Work File is shared as the user shares the rest);
// OwnerOnly is for the program's own data (POSIX 0700 folders, 0600 files).
// On Windows both inherit the folder's access list, which the user profile
// already keeps private.
enum class Access { Usual, OwnerOnly };

// Creates the folder and its missing parents; an existing folder is no error
// and keeps its mode. access applies to the folder itself; parents that have
// to be made get the usual mode.
Result<void> create_folder_with_parents(const std::filesystem::path& path, Access access = Access::Usual);

// Removes a folder only when it is empty (the system's remove-directory call).
Result<void> remove_empty_folder(const std::filesystem::path& path);

Result<std::string> read_file(const std::filesystem::path& path);

// A name beside the target for a file that is moved there later: hidden,
// short and not made from the target's name (one name holds at most 255
// bytes, and the target's may use them all), and drawn from the system's
// random source, so no other write meets it and nobody can plant a link there
// beforehand. Its form is ".varneo-" + 16 hex digits + suffix.
inline constexpr std::size_t kTemporaryNameRandomBytes = 8;
Result<std::filesystem::path> temporary_sibling(const std::filesystem::path& target,
                                                std::string_view suffix = ".tmp");

// Replaces the whole content: written and flushed to a temporary file in the
// same folder, then renamed over the target, so a reader or a crash sees the
// old content or the new, never a part. The temporary file is new: made
// exclusively under an unpredictable name, never through a link or over a
// file left there. The target gets access's mode.
Result<void> replace_file(const std::filesystem::path& path, std::string_view contents,
                          Access access = Access::Usual);

// Writes a new file and flushes it to disk. Fails with the OS's "file exists"
// error when anything, a dangling link included, is at the path: a link is
// never followed and an existing file never truncated. A failed write leaves
// nothing behind.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view contents,
                            Access access = Access::Usual);

}  // namespace varneo::workspace
