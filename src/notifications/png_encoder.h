#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varneo::notifications {

// An 8-bit RGBA PNG (colour type 6, not interlaced) with the chunks IHDR, one
// IDAT and IEND. The zlib stream is one fixed-Huffman deflate block whose
// matches repeat the previous pixel or the row above, which is all a picture
// of flat colours needs.
std::string encode_rgba_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba);

std::uint32_t crc32(std::string_view bytes);
std::uint32_t adler32(std::string_view bytes);

}  // namespace varneo::notifications
