#include "common/unicode_lower.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/text.h"

namespace varneo::text {

namespace {

struct LowerPair {
  char32_t from;
  char32_t to;
};
struct FullLower {
  char32_t from;
  char32_t to[3];  // unused places are 0
};
struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "common/unicode_lower_table.inc"

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t c) {
  const auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                   [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

bool is_cased(char32_t c) {
  return in_ranges(kCased, c);
}
bool is_case_ignorable(char32_t c) {
  return in_ranges(kCaseIgnorable, c);
}

char32_t simple_lower(char32_t c) {
  const auto it = std::lower_bound(std::begin(kSimpleLower), std::end(kSimpleLower), c,
                                   [](const LowerPair& p, char32_t v) { return p.from < v; });
  return it != std::end(kSimpleLower) && it->from == c ? it->to : c;
}

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

// Final_Sigma: a cased letter before (case-ignorable ones skipped), and none
// after.
bool is_final_sigma(const std::vector<char32_t>& chars, std::size_t i) {
  std::size_t j = i;
  while (j > 0 && is_case_ignorable(chars[j - 1])) --j;
  if (j == 0 || !is_cased(chars[j - 1])) return false;
  std::size_t k = i + 1;
  while (k < chars.size() && is_case_ignorable(chars[k])) ++k;
  return k == chars.size() || !is_cased(chars[k]);
}

}  // namespace

std::string unicode_lower(std::string_view s) {
  std::vector<char32_t> chars;
  chars.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) chars.push_back(decode_utf8(s, i));
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      continue;
    }
    if (c == kCapitalSigma) {
      append_utf8(out, is_final_sigma(chars, i) ? kFinalSigma : kSmallSigma);
      continue;
    }
    const auto full = std::lower_bound(std::begin(kFullLower), std::end(kFullLower), c,
                                       [](const FullLower& f, char32_t v) { return f.from < v; });
    if (full != std::end(kFullLower) && full->from == c) {
      for (char32_t t : full->to)
        if (t) append_utf8(out, t);
      continue;
    }
    append_utf8(out, simple_lower(c));
  }
  return out;
}

}  // namespace varneo::text
