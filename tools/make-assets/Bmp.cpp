/*
 * Writes uncompressed BMP files with 1, 8, 24 or 32 bits per pixel from top-down pixel arrays.
 * Each writer checks the pixel count, then packs the pixels into a zero-filled buffer of padded
 * rows in bottom-up order. WriteFile puts the headers and any colour table in front of that buffer
 * and saves it all in one write. The 24 and 32 bit forms share WriteTrueColour and have no table.
 */
#include "Bmp.h"

#include <fstream>
#include <stdexcept>

#include "LittleEndian.h"

namespace kvvn::assets {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

using bytes::Put16;
using bytes::Put32;

// BMP rows are padded to a multiple of 4 bytes, so the bits are rounded up to whole 32-bit words.
// Three pixels at 24 bits are 72 bits, which gives 3 words or 12 bytes: 9 of pixels and 3 of
// padding.
uint32_t RowBytes(int Width, int Bits) {
  return ((static_cast<uint32_t>(Width) * static_cast<uint32_t>(Bits) + 31) / 32) * 4;
}

// Headers plus colour table; Rows is the bottom-up pixel data.
void WriteFile(const std::string& Path, int Width, int Height, int Bits,
               const std::vector<TRgb>& Table, const std::vector<uint8_t>& Rows) {
  const uint32_t tableBytes = static_cast<uint32_t>(Table.size()) * 4;
  // Where the pixel data starts: 54 with no table, 62 with the two colours of a 1-bit file, 1078
  // with 256 colours.
  const uint32_t offset = kFileHeaderSize + kInfoHeaderSize + tableBytes;
  std::vector<uint8_t> out;
  out.reserve(offset + Rows.size());
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + static_cast<uint32_t>(Rows.size()));
  Put32(out, 0);  // two reserved words
  Put32(out, offset);
  Put32(out, kInfoHeaderSize);
  Put32(out, static_cast<uint32_t>(Width));
  Put32(out, static_cast<uint32_t>(Height));  // positive: bottom-up
  Put16(out, 1);                              // planes
  Put16(out, static_cast<uint16_t>(Bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, static_cast<uint32_t>(Rows.size()));
  Put32(out, static_cast<uint32_t>(kPixelsPerMetre));
  Put32(out, static_cast<uint32_t>(kPixelsPerMetre));
  Put32(out, static_cast<uint32_t>(Table.size()));  // colours used
  Put32(out, 0);                                    // all colours important
  // Table entries are stored blue first, with a fourth byte that is zero.
  for (const TRgb& colour : Table) {
    out.push_back(colour.B);
    out.push_back(colour.G);
    out.push_back(colour.R);
    out.push_back(0);
  }
  out.insert(out.end(), Rows.begin(), Rows.end());
  // A failed open sets the stream's fail state, so the check after the write reports that too.
  std::ofstream file(Path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) throw std::runtime_error("cannot write " + Path);
}

// The sign tests come first because a negative size cast to size_t would become huge. Zero sizes
// are refused even with an empty array.
void CheckSize(int Width, int Height, size_t Count) {
  if (Width <= 0 || Height <= 0 || Count != static_cast<size_t>(Width) * static_cast<size_t>(Height))
    throw std::invalid_argument("pixel count does not match the bitmap size");
}

}  // namespace

void WriteBmp8(const std::string& Path, int Width, int Height,
               const std::vector<uint8_t>& Indices, const std::array<TRgb, 256>& Palette) {
  CheckSize(Width, Height, Indices.size());
  const uint32_t stride = RowBytes(Width, 8);
  // Starting from zeros means the padding at the end of each row needs no code of its own.
  std::vector<uint8_t> rows(stride * static_cast<uint32_t>(Height), 0);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      rows[static_cast<size_t>(Height - 1 - y) * stride + static_cast<size_t>(x)] =
          Indices[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  WriteFile(Path, Width, Height, 8, std::vector<TRgb>(Palette.begin(), Palette.end()), rows);
}

// Any nonzero entry sets its bit, which picks white from the table; zero stays black. Pixel x = 10
// goes to byte 1 of its row with mask 0x80 >> 2 = 0x20.
void WriteBmp1(const std::string& Path, int Width, int Height, const std::vector<uint8_t>& Bits) {
  CheckSize(Width, Height, Bits.size());
  const uint32_t stride = RowBytes(Width, 1);
  std::vector<uint8_t> rows(stride * static_cast<uint32_t>(Height), 0);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      if (Bits[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)] != 0)
        rows[static_cast<size_t>(Height - 1 - y) * stride + static_cast<size_t>(x / 8)] |=
            static_cast<uint8_t>(0x80u >> (x % 8));  // leftmost pixel in the high bit
  WriteFile(Path, Width, Height, 1, {TRgb{0, 0, 0}, TRgb{255, 255, 255}}, rows);
}

namespace {
void WriteTrueColour(const std::string& Path, int Width, int Height,
                     const std::vector<uint32_t>& Pixels, int Bits) {
  CheckSize(Width, Height, Pixels.size());
  const uint32_t stride = RowBytes(Width, Bits);
  const size_t bytes = static_cast<size_t>(Bits / 8);
  std::vector<uint8_t> rows(stride * static_cast<uint32_t>(Height), 0);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const uint32_t p =
          Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
      // Row 0 of the input lands in the last row of the buffer. Only three bytes are written,
      // lowest first, so 0xE0A020 becomes 20 A0 E0; at 32 bits the fourth byte keeps its zero and
      // the pixel's top byte is dropped.
      uint8_t* dest = &rows[static_cast<size_t>(Height - 1 - y) * stride + static_cast<size_t>(x) * bytes];
      dest[0] = static_cast<uint8_t>(p & 0xFF);
      dest[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
      dest[2] = static_cast<uint8_t>((p >> 16) & 0xFF);
    }
  WriteFile(Path, Width, Height, Bits, {}, rows);
}
}  // namespace

void WriteBmp24(const std::string& Path, int Width, int Height,
                const std::vector<uint32_t>& Pixels) {
  WriteTrueColour(Path, Width, Height, Pixels, 24);
}

void WriteBmp32(const std::string& Path, int Width, int Height,
                const std::vector<uint32_t>& Pixels) {
  WriteTrueColour(Path, Width, Height, Pixels, 32);
}

}  // namespace kvvn::assets
