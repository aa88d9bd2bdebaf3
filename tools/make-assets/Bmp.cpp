#include "Bmp.h"

#include <fstream>
#include <stdexcept>

namespace kvvn::assets {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 dots per inch

void Put16(std::vector<uint8_t>& Out, uint16_t V) {
  Out.push_back(static_cast<uint8_t>(V & 0xFF));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}

void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int Shift = 0; Shift < 32; Shift += 8) Out.push_back(static_cast<uint8_t>((V >> Shift) & 0xFF));
}

uint32_t RowBytes(int Width, int Bits) {
  return ((static_cast<uint32_t>(Width) * static_cast<uint32_t>(Bits) + 31) / 32) * 4;
}

// Headers plus colour table; Rows is the bottom-up pixel data.
void WriteFile(const std::string& Path, int Width, int Height, int Bits,
               const std::vector<TRgb>& Table, const std::vector<uint8_t>& Rows) {
  const uint32_t TableBytes = static_cast<uint32_t>(Table.size()) * 4;
  const uint32_t Offset = kFileHeaderSize + kInfoHeaderSize + TableBytes;
  std::vector<uint8_t> Out;
  Out.reserve(Offset + Rows.size());
  Out.push_back('B');
  Out.push_back('M');
  Put32(Out, Offset + static_cast<uint32_t>(Rows.size()));
  Put32(Out, 0);  // two reserved words
  Put32(Out, Offset);
  Put32(Out, kInfoHeaderSize);
  Put32(Out, static_cast<uint32_t>(Width));
  Put32(Out, static_cast<uint32_t>(Height));  // positive: bottom-up
  Put16(Out, 1);                              // planes
  Put16(Out, static_cast<uint16_t>(Bits));
  Put32(Out, 0);  // BI_RGB
  Put32(Out, static_cast<uint32_t>(Rows.size()));
  Put32(Out, static_cast<uint32_t>(kPixelsPerMetre));
  Put32(Out, static_cast<uint32_t>(kPixelsPerMetre));
  Put32(Out, static_cast<uint32_t>(Table.size()));  // colours used
  Put32(Out, 0);                                    // all colours important
  for (const TRgb& C : Table) {
    Out.push_back(C.B);
    Out.push_back(C.G);
    Out.push_back(C.R);
    Out.push_back(0);
  }
  Out.insert(Out.end(), Rows.begin(), Rows.end());
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char*>(Out.data()), static_cast<std::streamsize>(Out.size()));
  if (!File) throw std::runtime_error("cannot write " + Path);
}

void CheckSize(int Width, int Height, size_t Count) {
  if (Width <= 0 || Height <= 0 || Count != static_cast<size_t>(Width) * static_cast<size_t>(Height))
    throw std::invalid_argument("pixel count does not match the bitmap size");
}

}  // namespace

void WriteBmp8(const std::string& Path, int Width, int Height,
               const std::vector<uint8_t>& Indices, const std::array<TRgb, 256>& Palette) {
  CheckSize(Width, Height, Indices.size());
  const uint32_t Stride = RowBytes(Width, 8);
  std::vector<uint8_t> Rows(Stride * static_cast<uint32_t>(Height), 0);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Rows[static_cast<size_t>(Height - 1 - Y) * Stride + static_cast<size_t>(X)] =
          Indices[static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X)];
  WriteFile(Path, Width, Height, 8, std::vector<TRgb>(Palette.begin(), Palette.end()), Rows);
}

void WriteBmp1(const std::string& Path, int Width, int Height, const std::vector<uint8_t>& Bits) {
  CheckSize(Width, Height, Bits.size());
  const uint32_t Stride = RowBytes(Width, 1);
  std::vector<uint8_t> Rows(Stride * static_cast<uint32_t>(Height), 0);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      if (Bits[static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X)] != 0)
        Rows[static_cast<size_t>(Height - 1 - Y) * Stride + static_cast<size_t>(X / 8)] |=
            static_cast<uint8_t>(0x80u >> (X % 8));  // leftmost pixel in the high bit
  WriteFile(Path, Width, Height, 1, {TRgb{0, 0, 0}, TRgb{255, 255, 255}}, Rows);
}

namespace {
void WriteTrueColour(const std::string& Path, int Width, int Height,
                     const std::vector<uint32_t>& Pixels, int Bits) {
  CheckSize(Width, Height, Pixels.size());
  const uint32_t Stride = RowBytes(Width, Bits);
  const size_t Bytes = static_cast<size_t>(Bits / 8);
  std::vector<uint8_t> Rows(Stride * static_cast<uint32_t>(Height), 0);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const uint32_t P =
          Pixels[static_cast<size_t>(Y) * static_cast<size_t>(Width) + static_cast<size_t>(X)];
      uint8_t* D = &Rows[static_cast<size_t>(Height - 1 - Y) * Stride + static_cast<size_t>(X) * Bytes];
      D[0] = static_cast<uint8_t>(P & 0xFF);
      D[1] = static_cast<uint8_t>((P >> 8) & 0xFF);
      D[2] = static_cast<uint8_t>((P >> 16) & 0xFF);
    }
  WriteFile(Path, Width, Height, Bits, {}, Rows);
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
