/*
 * Turns a BMP held in memory into top-down pixels. DecodeBmp has ReadHeader check the headers and
 * fill a THeader, compares the extent of the pixel data with the byte count, then has DecodeRow
 * expand the rows one by one. The readers and DecodeRow check no bounds on the input bytes, so the
 * size tests must stay ahead of the reads they cover. The result is built in a local image and
 * moved out last, which keeps the caller's image empty on failure.
 */
#include "BmpFile.h"

#include <cstdlib>
#include <utility>

namespace kvvn::render {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kUncompressed = 0;  // BI_RGB
// Larger than any picture of the intro by far; keeps a broken header from
// asking for gigabytes.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

// Little-endian; the caller must already know that B[At + 1] exists.
uint32_t Read16(std::span<const uint8_t> B, std::size_t At) {
  return uint32_t{B[At]} | uint32_t{B[At + 1]} << 8;
}

uint32_t Read32(std::span<const uint8_t> B, std::size_t At) {
  return Read16(B, At) | Read16(B, At + 2) << 16;
}

struct THeader {
  int64_t Width = 0, Height = 0;
  bool TopDown = false;
  uint32_t Bits = 0;
  uint32_t PixelsAt = 0;
  std::vector<uint32_t> Palette;
};

// Reads and checks the headers and the colour table.
bool ReadHeader(std::span<const uint8_t> B, THeader& H, std::string& Error) {
  // These 54 bytes cover the fixed offsets read below, the furthest being the four bytes at 46.
  if (B.size() < kFileHeaderBytes + kInfoHeaderBytes || B[0] != 'B' || B[1] != 'M') {
    Error = "not a BMP file";
    return false;
  }
  const uint32_t infoBytes = Read32(B, 14);
  H.PixelsAt = Read32(B, 10);
  H.Width = static_cast<int32_t>(Read32(B, 18));
  // Signed, since a negative height marks top-down rows; widened to 64 bits so that even -2^31 can
  // be negated.
  const int64_t height = static_cast<int32_t>(Read32(B, 22));
  H.TopDown = height < 0;
  H.Height = std::llabs(height);
  H.Bits = Read16(B, 28);
  if (infoBytes < kInfoHeaderBytes || infoBytes > B.size() - kFileHeaderBytes) {
    Error = "unsupported BMP header";
    return false;
  }
  if (Read16(B, 26) != 1 || Read32(B, 30) != kUncompressed ||
      (H.Bits != 1 && H.Bits != 4 && H.Bits != 8 && H.Bits != 24 && H.Bits != 32)) {
    Error = "unsupported BMP format (" + std::to_string(H.Bits) + " bits per pixel, compression " +
            std::to_string(Read32(B, 30)) + ")";
    return false;
  }
  // Both sides are at most 2^31, so the 64-bit product cannot overflow.
  if (H.Width <= 0 || H.Height <= 0 || H.Width * H.Height > kMaxPixels) {
    Error = "BMP size out of range";
    return false;
  }
  if (H.Bits <= 8) {
    const uint32_t used = Read32(B, 46);
    // Zero stands for a full table, and a larger count is cut to one: at 4 bits per pixel, 0 and
    // 300 both give 16.
    const uint32_t count = used == 0 || used > (1u << H.Bits) ? 1u << H.Bits : used;
    const std::size_t at = kFileHeaderBytes + infoBytes;
    if (at + std::size_t{count} * 4 > B.size()) {
      Error = "BMP colour table cut short";
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) H.Palette.push_back(Read32(B, at + i * 4) & 0x00FFFFFFu);
  }
  return true;
}

// Decodes the Width pixels of one stored row.
bool DecodeRow(const uint8_t* Row, const THeader& H, uint32_t* Pixels, uint8_t* Indices) {
  for (int64_t x = 0; x < H.Width; ++x) {
    if (H.Bits >= 24) {
      const uint8_t* p = Row + x * (H.Bits / 8);
      // Stored as blue, green, red; the fourth byte of a 32-bit pixel is skipped.
      Pixels[x] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
      continue;
    }
    const int64_t bit = x * H.Bits;
    // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0,
    // both from byte 0.
    const uint32_t index = (Row[bit / 8] >> (8 - H.Bits - bit % 8)) & ((1u << H.Bits) - 1);
    if (index >= H.Palette.size()) return false;
    Indices[x] = static_cast<uint8_t>(index);
    Pixels[x] = H.Palette[index];
  }
  return true;
}

}  // namespace

bool DecodeBmp(std::span<const uint8_t> Bytes, TImage& Image, std::string& Error) {
  Image = {};
  THeader h;
  if (!ReadHeader(Bytes, h, Error)) return false;
  // Rows are padded to whole 32-bit words.
  const std::size_t rowBytes = static_cast<std::size_t>((h.Width * h.Bits + 31) / 32 * 4);
  // PixelsAt is tested first so that the subtraction cannot wrap.
  if (h.PixelsAt > Bytes.size() || rowBytes * static_cast<std::size_t>(h.Height) > Bytes.size() - h.PixelsAt) {
    Error = "BMP pixel data cut short";
    return false;
  }
  TImage image;
  image.Width = static_cast<int>(h.Width);
  image.Height = static_cast<int>(h.Height);
  const auto count = static_cast<std::size_t>(h.Width * h.Height);
  image.Pixels.resize(count);
  if (h.Bits <= 8) image.Indices.resize(count);
  for (int64_t y = 0; y < h.Height; ++y) {
    const int64_t stored = h.TopDown ? y : h.Height - 1 - y;
    const std::size_t at = static_cast<std::size_t>(y * h.Width);
    if (!DecodeRow(Bytes.data() + h.PixelsAt + static_cast<std::size_t>(stored) * rowBytes, h,
                   image.Pixels.data() + at, image.Indices.empty() ? nullptr : image.Indices.data() + at)) {
      Error = "BMP pixel beyond the colour table";
      return false;
    }
  }
  Image = std::move(image);
  return true;
}

}  // namespace kvvn::render
