#include "software/blender_version.h"

#include "common/text.h"

namespace varneo::software {

namespace {

bool all_ascii_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits only; a value that does not fit in 32 bits reads as 0.
std::uint32_t read_u32_or_zero(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> read_u32(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (!all_ascii_digits(part)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Result<std::optional<std::string>> parse_required_blender_version(const std::optional<std::string>& text) {
  if (!text) return std::optional<std::string>{};
  const std::string_view trimmed = text::trim(*text);
  if (trimmed.empty()) return std::optional<std::string>{};
  const std::size_t dot = trimmed.find('.');
  if (dot == std::string_view::npos) return fail(std::string(kRequiredVersionFormatText));
  const std::string_view major = trimmed.substr(0, dot), minor = trimmed.substr(dot + 1);
  if (!all_ascii_digits(major) || !all_ascii_digits(minor))
    return fail(std::string(kRequiredVersionFormatText));
  return std::optional<std::string>{std::to_string(read_u32_or_zero(major)) + "." +
                                    std::to_string(read_u32_or_zero(minor))};
}

std::string leading_version_text(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
  return std::string(text.substr(0, n));
}

std::optional<std::uint32_t> next_version_part(VersionWalk& walk) {
  while (!walk.done) {
    const std::size_t dot = walk.rest.find('.');
    const std::string_view part = walk.rest.substr(0, dot);
    if (dot == std::string_view::npos) {
      walk.done = true;
      walk.rest = {};
    } else {
      walk.rest.remove_prefix(dot + 1);
    }
    if (auto value = read_u32(part)) return value;
  }
  return std::nullopt;
}

VersionKey version_key(std::string_view version_text) {
  VersionWalk walk{version_text};
  VersionKey key;
  for (std::uint32_t* slot : {&key.major, &key.minor, &key.patch}) {
    const auto part = next_version_part(walk);
    if (!part) break;
    *slot = *part;
  }
  return key;
}

}  // namespace varneo::software
