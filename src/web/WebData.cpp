/*
 * Turns a TWebData into one flat run of bytes and back. The encoder appends four magic bytes, then
 * numbers and length-prefixed arrays in a fixed order; the decoder walks the same order through a
 * bounds-checked reader. Both sequences must change together, since nothing in the bytes names a
 * field. Once all is read, the decoder compares the stated dimensions with the array lengths.
 */
#include "WebData.h"

#include <cstring>

namespace kvvn::web {

namespace {

constexpr char kMagic[4] = {'K', 'V', 'W', 'D'};

// Lowest byte first whatever the host's byte order: 800 (0x320) becomes 20 03 00 00.
void Put(std::vector<uint8_t>& Out, uint32_t V) {
  for (int shift = 0; shift < 32; shift += 8) Out.push_back(static_cast<uint8_t>(V >> shift));
}

template <typename T>
void PutArray(std::vector<uint8_t>& Out, const std::vector<T>& A) {
  Put(Out, static_cast<uint32_t>(A.size()));
  for (const T v : A) {
    if constexpr (sizeof(T) == 1) {
      Out.push_back(v);
    } else {
      Put(Out, v);
    }
  }
}

class TReader {
 public:
  explicit TReader(std::span<const uint8_t> From) : Bytes(From) {}
  bool Get(uint32_t& V) {
    if (Bytes.size() - Pos < 4) return false;
    V = 0;
    for (int i = 0; i < 4; ++i) V |= static_cast<uint32_t>(Bytes[Pos + i]) << (8 * i);
    Pos += 4;
    return true;
  }
  bool Get(int32_t& V) {
    uint32_t u = 0;
    if (!Get(u)) return false;
    V = static_cast<int32_t>(u);
    return true;
  }
  template <typename T>
  bool GetArray(std::vector<T>& A) {
    uint32_t n = 0;
    // Dividing the bytes left, rather than multiplying n, cannot overflow, and a false count is
    // refused before resize allocates: with 10 bytes left, a uint32_t array may claim at most 2
    // elements.
    if (!Get(n) || (Bytes.size() - Pos) / sizeof(T) < n) return false;
    A.resize(n);
    if constexpr (sizeof(T) == 1) {
      std::memcpy(A.data(), Bytes.data() + Pos, n);
      Pos += n;
    } else {
      // The count check has already guaranteed these bytes, so the results go untested.
      for (T& v : A) Get(v);
    }
    return true;
  }
  bool AtEnd() const { return Pos == Bytes.size(); }

 private:
  std::span<const uint8_t> Bytes;
  std::size_t Pos = 0;
};

}  // namespace

std::vector<uint8_t> EncodeWebData(const TWebData& Data) {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  Put(out, static_cast<uint32_t>(Data.PictureWidth));
  Put(out, static_cast<uint32_t>(Data.PictureHeight));
  PutArray(out, Data.Picture);
  Put(out, static_cast<uint32_t>(Data.GlyphWidth));
  Put(out, static_cast<uint32_t>(Data.GlyphHeight));
  Put(out, static_cast<uint32_t>(Data.GlyphCount));
  PutArray(out, Data.GlyphPixels);
  PutArray(out, Data.GlyphMasks);
  PutArray(out, Data.Face);
  PutArray(out, Data.Tune);
  return out;
}

// Fields are read straight into Data, so a failure can leave it partly overwritten.
bool DecodeWebData(std::span<const uint8_t> Bytes, TWebData& Data, std::string& Error) {
  if (Bytes.size() < 4 || std::memcmp(Bytes.data(), kMagic, 4) != 0) {
    Error = "not a kvvn data file";
    return false;
  }
  TReader r(Bytes.subspan(4));
  const bool read = r.Get(Data.PictureWidth) && r.Get(Data.PictureHeight) && r.GetArray(Data.Picture) &&
                    r.Get(Data.GlyphWidth) && r.Get(Data.GlyphHeight) && r.Get(Data.GlyphCount) &&
                    r.GetArray(Data.GlyphPixels) && r.GetArray(Data.GlyphMasks) && r.GetArray(Data.Face) &&
                    r.GetArray(Data.Tune) && r.AtEnd();
  if (!read) {
    Error = "kvvn data file is cut short or has bytes left over";
    return false;
  }
  // The caps keep the product within 2^34, so 64 bits hold it. Dimensions out of range give 0,
  // which an empty array would match; hence the separate test for an empty picture.
  const auto area = [](int32_t W, int32_t H, int32_t N) {
    return W > 0 && H > 0 && N > 0 && W <= 4096 && H <= 4096 && N <= 1024
               ? static_cast<uint64_t>(W) * H * N
               : 0;
  };
  if (area(Data.PictureWidth, Data.PictureHeight, 1) != Data.Picture.size() ||
      area(Data.GlyphWidth, Data.GlyphHeight, Data.GlyphCount) != Data.GlyphPixels.size() ||
      Data.GlyphMasks.size() != Data.GlyphPixels.size() || Data.Picture.empty()) {
    Error = "kvvn data file's sizes do not match its pixels";
    return false;
  }
  return true;
}

}  // namespace kvvn::web
