#pragma once

// How a Project's required Blender version and an install's version text are
// read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varneo::software {

inline constexpr std::string_view kRequiredVersionFormatText =
    "La version Blender du projet doit être au format major.minor, par exemple 5.2.";

// None for an absent or blank text; otherwise "major.minor" without leading
// zeros (a number beyond 32 bits reads as 0), or the format text.
Result<std::optional<std::string>> parse_required_blender_version(const std::optional<std::string>& text);

// The longest leading run of ASCII digits and '.'.
std::string leading_version_text(std::string_view text);

// Walks the '.'-separated parts of a version text, yielding those that read
// as unsigned 32-bit numbers (optional '+', digits, no overflow).
struct VersionWalk {
  std::string_view rest;
  bool done = false;
};
std::optional<std::uint32_t> next_version_part(VersionWalk& walk);

// (major, minor, patch): the first three readable parts, missing ones 0.
struct VersionKey {
  std::uint32_t major = 0, minor = 0, patch = 0;
  auto operator<=>(const VersionKey&) const = default;
};
VersionKey version_key(std::string_view version_text);

}  // namespace varneo::software
