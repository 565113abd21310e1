#include "platform/system_random.h"

namespace varneo::platform {

Result<std::string> random_hex(std::size_t count) {
  auto bytes = system_random_bytes(count);
  if (!bytes) return fail(bytes.error());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * count);
  for (unsigned char b : *bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace varneo::platform
