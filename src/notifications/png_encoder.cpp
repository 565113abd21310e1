/*
 * Encodes an RGBA image as a PNG. Each row gets a zero filter byte, and the rows are compressed
 * into a zlib stream by a single fixed-Huffman deflate block. The stream is then wrapped in IHDR,
 * IDAT and IEND chunks, each closed by a CRC-32. At each position the compressor tries only three
 * back-reference distances (the previous pixel, the row above and the previous byte) and takes the
 * longest match of at least three bytes. BitWriter packs the deflate bits into bytes, while
 * put_symbol and put_match map literals, lengths and distances onto the fixed codes.
 */
#include "notifications/png_encoder.h"

#include <array>
#include <cstddef>

namespace varneo::notifications {
namespace {

constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Deflate packs bits from the least significant end; Huffman codes go in
// most significant bit first.
class BitWriter {
 public:
  // Used for header fields and extra bits, least significant bit first; for example, bits(1, 2)
  // emits 1 then 0.
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) put((value >> i) & 1u);
  }
  // Used for Huffman codes, most significant bit first.
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) put((value >> i) & 1u);
  }
  // A partial last byte is flushed with its unused high bits left zero.
  std::string finish() {
    if (used_) out_.push_back(static_cast<char>(current_));
    return std::move(out_);
  }

 private:
  void put(std::uint32_t bit) {
    current_ |= static_cast<std::uint8_t>(bit << used_);
    if (++used_ == 8) {
      out_.push_back(static_cast<char>(current_));
      current_ = 0;
      used_ = 0;
    }
  }
  std::string out_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of deflate.
void put_symbol(BitWriter& w, std::uint32_t symbol) {
  // Example: 'A' (65) becomes code 0x71 in 8 bits, and end of block (256) becomes 0 in 7 bits.
  if (symbol < 144) {
    w.code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    w.code(0x190 + (symbol - 144), 9);
  } else if (symbol < 280) {
    w.code(symbol - 256, 7);
  } else {
    w.code(0xC0 + (symbol - 280), 8);
  }
}

void put_match(BitWriter& w, std::size_t length, std::size_t distance) {
  // Picks the last length base not above the length. Length 10 gives index 7, so symbol 264 with
  // no extra bits; length 257 gives index 27 (base 227), so symbol 284 with extra value 30 in 5
  // bits.
  std::size_t li = kLengthBase.size() - 1;
  while (kLengthBase[li] > length) --li;
  put_symbol(w, static_cast<std::uint32_t>(257 + li));
  w.bits(static_cast<std::uint32_t>(length - kLengthBase[li]), kLengthExtra[li]);
  std::size_t di = kDistanceBase.size() - 1;
  while (kDistanceBase[di] > distance) --di;
  // The fixed distance codes are plain 5-bit codes: distance 5 gives code 4 plus one extra bit
  // holding 0.
  w.code(static_cast<std::uint32_t>(di), 5);
  w.bits(static_cast<std::uint32_t>(distance - kDistanceBase[di]), kDistanceExtra[di]);
}

std::size_t match_length(std::string_view data, std::size_t at, std::size_t distance) {
  // No match may reach before the start of the data. The compare may run into bytes the match
  // itself covers, so distance 1 can copy a run of one byte.
  if (distance > at) return 0;
  std::size_t n = 0;
  while (at + n < data.size() && n < kMaxMatch && data[at + n] == data[at + n - distance]) ++n;
  return n;
}

std::string deflate_fixed(std::string_view data, std::size_t row_bytes) {
  BitWriter w;
  w.bits(1, 1);  // final block
  w.bits(1, 2);  // fixed Huffman codes
  // The row above is row_bytes back because every row, filter byte included, has that size. On
  // equal lengths the earlier distance in this list wins, since only a strictly longer match
  // replaces the best.
  const std::array<std::size_t, 3> distances = {4, row_bytes, 1};
  for (std::size_t at = 0; at < data.size();) {
    std::size_t best = 0, best_distance = 0;
    for (std::size_t d : distances) {
      if (std::size_t n = match_length(data, at, d); n > best) {
        best = n;
        best_distance = d;
      }
    }
    if (best >= kMinMatch) {
      put_match(w, best, best_distance);
      at += best;
    } else {
      put_symbol(w, static_cast<std::uint8_t>(data[at]));
      ++at;
    }
  }
  put_symbol(w, 256);
  return w.finish();
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  // The CRC covers the type and the data but not the length.
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  put_u32(out, crc32(typed));
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // This is the reflected CRC-32 polynomial 0xEDB88320; the table is built once, on the first
      // call.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::string_view bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : bytes) {
    // Example: the single byte 'a' (97) gives a = 98 and b = 98, so the result is 0x00620062.
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::string encode_rgba_png(std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& rgba) {
  // Precondition: rgba holds width * height * 4 bytes. Example: width 2 gives row_bytes 9, which
  // is one filter byte plus 8 pixel bytes.
  const std::size_t row_bytes = 1 + std::size_t{width} * 4;
  std::string raw;
  raw.reserve(row_bytes * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back('\0');  // filter: none
    raw.append(reinterpret_cast<const char*>(rgba.data()) + std::size_t{y} * width * 4,
               std::size_t{width} * 4);
  }

  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header += std::string_view("\x08\x06\x00\x00\x00", 5);  // depth 8, RGBA, deflate, adaptive, no interlace

  // The zlib header comes first, then the deflate data, then the Adler-32 of the uncompressed
  // bytes.
  std::string zlib("\x78\x01", 2);
  zlib += deflate_fixed(raw, row_bytes);
  put_u32(zlib, adler32(raw));

  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", zlib);
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace varneo::notifications
