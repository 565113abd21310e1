#include "workspace/path_rules.h"

#include <algorithm>

#include "common/text.h"

namespace varneo::workspace {

namespace {

bool is_separator(char c, PathFlavour flavour, bool verbatim) {
  if (flavour == PathFlavour::Posix) return c == '/';
  return c == '\\' || (!verbatim && c == '/');
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// End of the component that starts at i (the next separator or the end).
std::size_t component_end(std::string_view s, std::size_t i, bool verbatim) {
  while (i < s.size() && !is_separator(s[i], PathFlavour::Windows, verbatim)) ++i;
  return i;
}

struct Prefix {
  std::size_t length = 0;
  bool verbatim = false;
  bool bare_drive = false;  // "C:" with nothing that makes it rooted
};

constexpr std::string_view kVerbatim = "\\\\?\\";
constexpr std::string_view kVerbatimUnc = "\\\\?\\UNC\\";

// Windows prefixes: \\?\UNC\server\share, \\?\C:, \\?\name, \\.\device,
// \\server\share and C:.
Prefix windows_prefix(std::string_view s) {
  Prefix p;
  const auto sep = [&](std::size_t i) { return i < s.size() && (s[i] == '\\' || s[i] == '/'); };
  if (sep(0) && sep(1)) {
    if (s.starts_with(kVerbatim)) {
      p.verbatim = true;
      std::size_t i = kVerbatim.size();
      if (s.starts_with(kVerbatimUnc)) {
        i = component_end(s, kVerbatimUnc.size(), true);      // server
        if (i < s.size()) i = component_end(s, i + 1, true);  // share
      } else if (s.size() >= i + 2 && is_ascii_letter(s[i]) && s[i + 1] == ':' &&
                 (s.size() == i + 2 || s[i + 2] == '\\')) {
        i += 2;
      } else {
        i = component_end(s, i, true);
      }
      p.length = i;
      return p;
    }
    if (s.size() >= 4 && s[2] == '.' && sep(3)) {
      p.length = component_end(s, 4, false);
      return p;
    }
    const std::size_t server_end = component_end(s, 2, false);
    if (server_end > 2 && server_end < s.size()) {
      const std::size_t share_end = component_end(s, server_end + 1, false);
      if (share_end > server_end + 1) {
        p.length = share_end;
        return p;
      }
    }
    return p;
  }
  if (s.size() >= 2 && is_ascii_letter(s[0]) && s[1] == ':') {
    p.length = 2;
    p.bare_drive = true;
  }
  return p;
}

bool is_disk_prefix_only(std::string_view s) {
  return s.size() == 2 && is_ascii_letter(s[0]) && s[1] == ':';
}

}  // namespace

PathParts split_path(std::string_view path, PathFlavour flavour) {
  PathParts parts;
  Prefix prefix;
  if (flavour == PathFlavour::Windows) prefix = windows_prefix(path);
  std::size_t i = prefix.length;
  while (i < path.size() && is_separator(path[i], flavour, prefix.verbatim)) ++i;
  parts.head = path.substr(0, i);
  while (i < path.size()) {
    std::size_t end = i;
    while (end < path.size() && !is_separator(path[end], flavour, prefix.verbatim)) ++end;
    const std::string_view name = path.substr(i, end - i);
    // "." means nothing except as the first component of a relative path.
    const bool keep = !name.empty() && (name != "." || (parts.head.empty() && parts.components.empty()));
    if (keep) {
      parts.components.push_back(name);
      parts.ends.push_back(end);
    }
    i = end;
    while (i < path.size() && is_separator(path[i], flavour, prefix.verbatim)) ++i;
  }
  return parts;
}

std::optional<std::string_view> final_component(std::string_view path, PathFlavour flavour) {
  const PathParts parts = split_path(path, flavour);
  if (parts.components.empty()) return std::nullopt;
  const std::string_view last = parts.components.back();
  if (last == "." || last == "..") return std::nullopt;
  return last;
}

std::vector<std::string_view> self_and_ancestors(std::string_view path, PathFlavour flavour) {
  const PathParts parts = split_path(path, flavour);
  std::vector<std::string_view> out;
  for (std::size_t k = parts.components.size(); k > 0; --k) out.push_back(path.substr(0, parts.ends[k - 1]));
  if (!parts.head.empty()) out.push_back(parts.head);
  return out;
}

std::string join_path(std::string_view root, const std::vector<std::string>& segments, PathFlavour flavour) {
  const char sep = flavour == PathFlavour::Windows ? '\\' : '/';
  std::string out(root);
  bool need_sep = !root.empty() && !is_separator(root.back(), flavour, false);
  if (flavour == PathFlavour::Windows && is_disk_prefix_only(root)) need_sep = false;
  for (const auto& segment : segments) {
    if (need_sep) out += sep;
    out += segment;
    need_sep = true;
  }
  return out;
}

std::optional<std::string> relative_text_under(std::string_view root, std::string_view file,
                                               PathFlavour flavour) {
  const PathParts r = split_path(root, flavour);
  const PathParts f = split_path(file, flavour);
  if (flavour == PathFlavour::Windows) {
    // Prefixes and roots name volumes, which Windows matches without regard
    // to case or separator.
    std::string a = text::ascii_lower(r.head), b = text::ascii_lower(f.head);
    for (auto* s : {&a, &b})
      for (auto& c : *s)
        if (c == '/') c = '\\';
    if (a != b) return std::nullopt;
  } else if (r.head != f.head) {
    return std::nullopt;
  }
  if (r.components.size() > f.components.size()) return std::nullopt;
  for (std::size_t k = 0; k < r.components.size(); ++k)
    if (r.components[k] != f.components[k]) return std::nullopt;
  if (r.components.size() == f.components.size()) return std::nullopt;

  const std::size_t start = r.components.empty() ? f.head.size() : f.ends[r.components.size() - 1];
  std::string rest(file.substr(start));
  for (auto& c : rest) {
    if (c != '\\') continue;
    if (flavour == PathFlavour::Posix) return std::nullopt;
    c = '/';
  }
  std::string_view view = rest;
  while (!view.empty() && view.front() == '/') view.remove_prefix(1);
  while (!view.empty() && view.back() == '/') view.remove_suffix(1);
  if (view.empty()) return std::nullopt;
  std::size_t i = 0;
  while (true) {
    const std::size_t end = std::min(view.find('/', i), view.size());
    const std::string_view segment = view.substr(i, end - i);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (end == view.size()) break;
    i = end + 1;
  }
  return std::string(view);
}

std::string WorkFileRelativePath::text() const {
  std::string out;
  for (const auto& segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

namespace {

constexpr std::size_t kMaxPlainPath = 260;  // MAX_PATH, its terminating NUL included

bool is_device_name(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string upper = text::ascii_upper(base);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

bool plain_component(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("<>:\"/|?*").find(c) != std::string_view::npos)
      return false;
  return !is_device_name(name);
}

// Every component from start on is plain; one trailing separator is allowed.
bool plain_components(std::string_view s, std::size_t start) {
  while (start < s.size()) {
    const std::size_t end = std::min(s.find('\\', start), s.size());
    if (!plain_component(s.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string plain_windows_path(std::string_view path) {
  if (!path.starts_with(kVerbatim)) return std::string(path);
  std::string plain;
  std::size_t components = 0;  // where the components start in the plain form
  if (path.starts_with(kVerbatimUnc)) {
    plain = "\\\\" + std::string(path.substr(kVerbatimUnc.size()));
    // A server and a share.
    const std::size_t server_end = plain.find('\\', 2);
    if (server_end == std::string::npos || server_end + 1 >= plain.size()) return std::string(path);
    components = 2;
  } else {
    const std::string_view rest = path.substr(kVerbatim.size());
    if (rest.size() < 3 || !is_ascii_letter(rest[0]) || rest[1] != ':' || rest[2] != '\\')
      return std::string(path);
    plain = std::string(rest);
    components = 3;
  }
  if (text::utf16_length(plain) >= kMaxPlainPath || !plain_components(plain, components))
    return std::string(path);
  return plain;
}

Result<WorkFileRelativePath> validate_work_file_relative_path(std::string_view text) {
  std::string_view rest = text::trim(text);
  for (const char strip : {'/', '\\'}) {
    while (!rest.empty() && rest.front() == strip) rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == strip) rest.remove_suffix(1);
  }
  if (rest.empty() || rest.size() > 1600) return fail(std::string(kInvalidRelativePathText));
  WorkFileRelativePath path;
  std::size_t i = 0;
  while (true) {
    std::size_t end = i;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '\\') ++end;
    const std::string_view segment = text::trim(rest.substr(i, end - i));
    if (segment.empty() || segment == "." || segment == ".." || segment.find(':') != std::string_view::npos ||
        segment.find('\0') != std::string_view::npos)
      return fail(std::string(kInvalidRelativePathText));
    path.segments.emplace_back(segment);
    if (end == rest.size()) break;
    i = end + 1;
  }
  return path;
}

}  // namespace varneo::workspace
