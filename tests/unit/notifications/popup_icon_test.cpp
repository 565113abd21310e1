/*
 * Checks that the built-in pop-up icon is a well-formed PNG and that the PNG encoder's output can
 * be decoded by an independent decoder. `be32` and `chunks_of` split a PNG into its chunks and
 * check each chunk's CRC while doing so. The icon test then checks the chunk sequence and the
 * header bytes. When zlib is available, the encoder test inflates the IDAT chunk of several
 * pictures with zlib and compares the result byte for byte with rows built by `unfiltered_rows`.
 */
#include "notifications/popup_icon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/base64.h"
#include "config/window_icon.h"
#include "notifications/png_encoder.h"

#ifdef VARNEO_HAVE_ZLIB
#include <zlib.h>
#endif

namespace varneo::notifications {
namespace {

// Reads four bytes as a big-endian unsigned integer; for example, bytes 00 00 01 00 give 256. Each
// char is cast to uint8_t before widening, so bytes of 0x80 and above do not sign-extend into the
// upper bits.
std::uint32_t be32(const std::string& s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

struct Chunk {
  std::string type;
  std::string data;
};

// The first 8 bytes are the PNG signature. After that, each chunk is a 4-byte length, a 4-byte
// type, the data and a 4-byte CRC over type plus data, which is 12 bytes on top of the data. The
// loop stops once fewer than 12 bytes remain, and every chunk's CRC is checked on the way.
std::vector<Chunk> chunks_of(const std::string& png) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    Chunk c{png.substr(at + 4, 4), png.substr(at + 8, length)};
    EXPECT_EQ(be32(png, at + 8 + length), crc32(c.type + c.data)) << c.type;
    chunks.push_back(std::move(c));
    at += 12 + length;
  }
  return chunks;
}

TEST(PopupIcon, IsA256SquareRgbaPngWithOneIdat) {
  const std::string& png = popup_icon_png();
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const auto chunks = chunks_of(png);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  // Width 256 and height 256 as big-endian 32-bit values, then bit depth 8, colour type 6 (RGBA),
  // and compression, filter and interlace all set to 0.
  EXPECT_EQ(chunks[0].data, std::string("\0\0\1\0\0\0\1\0\x08\x06\0\0\0", 13));
  EXPECT_TRUE(chunks[2].data.empty());
  EXPECT_LT(png.size(), 40000u) << "flat colours compress";
  // The data URL must be exactly the media-type prefix followed by the base64 of the same bytes
  // that were checked above.
  EXPECT_EQ(popup_icon_data_url(), "data:image/png;base64," + base64_encode(png));
}

TEST(PngEncoder, ChecksumsMatchPublishedValues) {
  // IEND has no data, so its CRC is taken over the type alone; this value therefore ends every
  // PNG.
  EXPECT_EQ(crc32("IEND"), 0xAE426082u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(adler32("Wikipedia"), 0x11E60398u);
}

#ifdef VARNEO_HAVE_ZLIB
// zlib, a decoder we did not write, reads back exactly the rows we encoded.
std::string inflate_all(const std::string& z, std::size_t expected) {
  // The buffer is one byte larger than expected. An inflated stream longer than `expected` then
  // either fails with a buffer error or yields a size that no longer matches, instead of being
  // silently cut down to a match.
  std::string out(expected + 1, '\0');
  uLongf size = out.size();
  const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                            reinterpret_cast<const Bytef*>(z.data()), z.size());
  EXPECT_EQ(rc, Z_OK);
  out.resize(size);
  return out;
}

// Puts a 0 filter byte (filter type None) before each row of w*4 RGBA bytes, so the comparison
// passes only if the encoder leaves every row unfiltered. For example, the 1x1 picture becomes
// 0,1,2,3,4.
std::string unfiltered_rows(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
  std::string raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(rgba.data()) + y * w * 4, w * 4);
  }
  return raw;
}

TEST(PngEncoder, ZlibDecodesTheIconAndAwkwardPictures) {
  const config::RgbaImage logo = config::default_window_icon();
  struct Picture {
    const char* what;
    std::uint32_t w, h;
    std::vector<std::uint8_t> rgba;
  };
  std::vector<Picture> pictures = {{"the logo", logo.width, logo.height, logo.rgba},
                                   {"one pixel", 1, 1, {1, 2, 3, 4}}};
  Picture noise{"noise", 37, 29, {}};
  std::uint32_t seed = 12345;
  // 37*29*4 = 4292 bytes, each taken from a linear congruential sequence reduced mod 3, so only
  // the values 0, 1 and 2 appear.
  for (std::size_t i = 0; i < 37u * 29u * 4u; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise.rgba.push_back(static_cast<std::uint8_t>((seed >> 16) % 3));  // short runs, many match lengths
  }
  pictures.push_back(noise);
  // Each row is 2800 identical bytes plus its filter byte, so long runs of repeated bytes get
  // tested.
  Picture wide{"one long flat row", 700, 2, std::vector<std::uint8_t>(700 * 2 * 4, 0x7F)};
  pictures.push_back(wide);

  for (const auto& p : pictures) {
    const std::string png = encode_rgba_png(p.w, p.h, p.rgba);
    const auto chunks = chunks_of(png);
    ASSERT_EQ(chunks.size(), 3u) << p.what;
    const std::string expected = unfiltered_rows(p.w, p.h, p.rgba);
    EXPECT_EQ(inflate_all(chunks[1].data, expected.size()), expected) << p.what;
  }
}
#endif

}  // namespace
}  // namespace varneo::notifications
