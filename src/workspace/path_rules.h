#pragma once

// Path rules as pure text functions, so that the Windows rules (drive letters,
// both separators, UNC and verbatim prefixes) are tested on every build.
// std::filesystem::path alone does not give these answers ("a/b/" has an
// empty file name there, "a/.." a file name of "..").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace varneo::workspace {

enum class PathFlavour { Windows, Posix };

#ifdef _WIN32
inline constexpr PathFlavour kNativeFlavour = PathFlavour::Windows;
#else
inline constexpr PathFlavour kNativeFlavour = PathFlavour::Posix;
#endif

// A path split into its head (prefix and root: "C:\\", "\\\\server\\share\\",
// "/", or empty for a relative path) and its components. Separators repeated
// or at the end and "." components other than a leading one are dropped; ".."
// stays. Views point into the text that was split.
struct PathParts {
  std::string_view head;
  std::vector<std::string_view> components;
  // Where each component ends in the text, for slicing ancestors.
  std::vector<std::size_t> ends;
};

PathParts split_path(std::string_view path, PathFlavour flavour);

// The final name component, trailing separators ignored; none for a root, a
// bare drive, a path ending in "..", "." or an empty text.
std::optional<std::string_view> final_component(std::string_view path, PathFlavour flavour);

// The path itself and then each ancestor, nearest first, as slices of the
// text, down to the head (the head itself last, when there is one).
std::vector<std::string_view> self_and_ancestors(std::string_view path, PathFlavour flavour);

// The root joined with relative segments, with the flavour's separator; no
// separator is added after one that ends the root or after a bare drive ("C:").
std::string join_path(std::string_view root, const std::vector<std::string>& segments, PathFlavour flavour);

// The relative text ("/"-separated) of a canonical file under a canonical
// root, compared by whole components; none when the file is outside the root,
// is the root itself, or a remaining segment is empty, "." or "..". On POSIX a
// name holding "\\" has no relative text that would resolve back to it.
std::optional<std::string> relative_text_under(std::string_view root, std::string_view file,
                                               PathFlavour flavour);

// The plain form of an extended-length Windows path, for programs that do not
// take "\\?\" (Explorer among them): "\\?\X:\rest" becomes "X:\rest" and
// "\\?\UNC\server\share\rest" becomes "\\server\share\rest", but only
// where the plain form names the same file: shorter than MAX_PATH, and no
// component that the plain form's parsing would change ("." or "..", a
// trailing dot or blank, a device name such as "NUL.txt") or refuse
// ("<>:\"/|?*", a control character). Any other text comes back as it is.
std::string plain_windows_path(std::string_view path);

// A page's relative Work File path: trimmed, "/" then "\\" stripped at both
// ends, 1 to 1600 bytes, split at "/" and "\\" into trimmed segments, none
// empty, "." or "..", or holding ":" or NUL.
struct WorkFileRelativePath {
  std::vector<std::string> segments;
  std::string text() const;  // the segments joined by "/"
};

inline constexpr std::string_view kInvalidRelativePathText = "Chemin relatif Work File invalide.";

Result<WorkFileRelativePath> validate_work_file_relative_path(std::string_view text);

}  // namespace varneo::workspace
