#pragma once

#include <string>
#include <string_view>

namespace varneo::text {

// Full Unicode lower-casing of UTF-8 text, the same on every build: the
// default (language-independent) mappings, U+0130 to "i̇", and the final-sigma
// rule (Σ at the end of a word becomes ς). Invalid bytes become U+FFFD.
std::string unicode_lower(std::string_view s);

}  // namespace varneo::text
