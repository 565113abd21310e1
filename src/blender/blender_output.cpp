#include "blender/blender_output.h"

#include <vector>

#include "common/text.h"
#include "platform/system_random.h"

namespace varneo::blender {

std::string summarize_blender_output(std::string_view bytes) {
  std::vector<char32_t> chars;
  chars.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) chars.push_back(text::decode_utf8(bytes, i));
  const std::size_t first =
      chars.size() > kBlenderOutputTailChars ? chars.size() - kBlenderOutputTailChars : 0;

  std::string out;
  bool pending_blank = false;
  for (std::size_t i = first; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    // CR and LF are White_Space themselves, so the blank they become collapses
    // with its neighbours like any other run.
    if (text::is_unicode_whitespace(c)) {
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out += ' ';
    pending_blank = false;
    text::append_utf8(out, c);
  }
  if (out.empty()) return std::string(kNoBlenderDetailText);
  return out;
}

Result<std::string> new_run_token() {
  return platform::random_hex(kRunTokenBytes);
}

}  // namespace varneo::blender
