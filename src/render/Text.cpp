/*
 * Measures and draws text from stored glyph coverage, and turns a face into bytes and back.
 * TextWidth, InkRows and Draw walk the string with the same character test and metrics, so a
 * change to glyph placement in one must be matched in the others. Serialize and Deserialize must
 * likewise agree on the order of fields. FilePath and FaceName are not serialized and stay empty
 * in a restored face.
 */
#include "Text.h"

#include <algorithm>
#include <cstring>

#include "PixelOps.h"

namespace kvvn::render {

int TTextFace::TextWidth(std::string_view Text) const {
  int width = 0;
  for (const char c : Text) {
    // Where char is signed, a byte such as 0xC3 would be negative; as unsigned it is 195 and fails
    // the range test.
    const auto ch = static_cast<unsigned char>(c);
    width += (ch >= 32 && ch < 127) ? Glyphs[ch].Advance : Glyphs[' '].Advance;
  }
  return width;
}

void TTextFace::InkRows(int Y, std::string_view Text, int& Top, int& Bottom) const {
  // The same glyph placement as Draw, rows only.
  const int baseline = Y + Ascent;
  Top = Bottom = 0;
  bool any = false;
  for (const char c : Text) {
    const auto ch = static_cast<unsigned char>(c);
    if (ch < 32 || ch >= 127) continue;
    const TGlyph& g = Glyphs[ch];
    if (g.W <= 0 || g.H <= 0) continue;
    // Top counts upwards from the baseline: Y = 5, Ascent = 9 and Top = 6 put the first row at 8.
    const int gy = baseline - g.Top;
    Top = any ? std::min(Top, gy) : gy;
    Bottom = any ? std::max(Bottom, gy + g.H) : gy + g.H;
    any = true;
  }
}

void TTextFace::Draw(uint32_t* Dest, int DestW, int DestH, int X, int Y, std::string_view Text,
                     uint32_t Colour) const {
  if (Dest == nullptr) return;
  const uint32_t cr = (Colour >> 16) & 0xFF, cg = (Colour >> 8) & 0xFF, cb = Colour & 0xFF;
  const int baseline = Y + Ascent;
  int penX = X;
  for (const char c : Text) {
    const auto ch = static_cast<unsigned char>(c);
    if (ch < 32 || ch >= 127) {
      penX += Glyphs[' '].Advance;
      continue;
    }
    const TGlyph& g = Glyphs[ch];
    const int gx = penX + g.Left, gy = baseline - g.Top;
    // Only the loop bounds and starting points are clipped; g.W and DestW remain the row strides.
    const pixels::TClip clip = pixels::ClipRect(gx, gy, g.W, g.H, DestW, DestH);
    for (int row = 0; row < clip.H; ++row) {
      const uint8_t* cov = g.Coverage.data() + static_cast<std::size_t>(clip.SrcY + row) * g.W + clip.SrcX;
      uint32_t* d = Dest + static_cast<std::size_t>(clip.DestY + row) * DestW + clip.DestX;
      for (int x = 0; x < clip.W; ++x) {
        const uint32_t a = cov[x];
        if (a == 0) continue;
        const uint32_t p = d[x], ia = 255 - a;
        // Adding 127 rounds to nearest. Coverage 255 gives exactly the text colour; white at 128
        // over black gives 32767 / 255 = 128.
        const uint32_t r = (cr * a + ((p >> 16) & 0xFF) * ia + 127) / 255;
        const uint32_t gg = (cg * a + ((p >> 8) & 0xFF) * ia + 127) / 255;
        const uint32_t b = (cb * a + (p & 0xFF) * ia + 127) / 255;
        d[x] = (r << 16) | (gg << 8) | b;
      }
    }
    penX += g.Advance;
  }
}

namespace {

// Serialized face: "KVTF", version 1, then 32-bit little-endian signed
// integers: Ascent, Descent, and for each of the 128 glyph slots Left, Top,
// W, H, Advance followed by W * H coverage bytes.
constexpr char kFaceMagic[4] = {'K', 'V', 'T', 'F'};
constexpr int32_t kFaceVersion = 1;
// Limits one glyph to 1 Mi coverage bytes.
constexpr int32_t kMaxGlyphSide = 1024;

void PutInt(std::vector<uint8_t>& Out, int32_t V) {
  const auto u = static_cast<uint32_t>(V);
  for (int shift = 0; shift < 32; shift += 8) Out.push_back(static_cast<uint8_t>(u >> shift));
}

bool GetInt(std::span<const uint8_t> Bytes, std::size_t& Pos, int32_t& V) {
  // Needs Pos <= Bytes.size(), or the subtraction wraps. On failure Pos and V are left as they
  // were.
  if (Bytes.size() - Pos < 4) return false;
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(Bytes[Pos + i]) << (8 * i);
  Pos += 4;
  V = static_cast<int32_t>(u);
  return true;
}

}  // namespace

std::vector<uint8_t> TTextFace::Serialize() const {
  std::vector<uint8_t> out(kFaceMagic, kFaceMagic + 4);
  PutInt(out, kFaceVersion);
  PutInt(out, Ascent);
  PutInt(out, Descent);
  for (const TGlyph& g : Glyphs) {
    for (const int32_t v : {g.Left, g.Top, g.W, g.H, g.Advance}) PutInt(out, v);
    out.insert(out.end(), g.Coverage.begin(), g.Coverage.end());
  }
  return out;
}

std::unique_ptr<TTextFace> TTextFace::Deserialize(std::span<const uint8_t> Bytes, std::string& Error) {
  auto face = std::unique_ptr<TTextFace>(new TTextFace());
  // Starts just past the magic; the size test below runs before GetInt uses it.
  std::size_t pos = 4;
  int32_t version = 0;
  if (Bytes.size() < 4 || std::memcmp(Bytes.data(), kFaceMagic, 4) != 0 || !GetInt(Bytes, pos, version) ||
      version != kFaceVersion) {
    Error = "not a serialized text face";
    return nullptr;
  }
  bool ok = GetInt(Bytes, pos, face->Ascent) && GetInt(Bytes, pos, face->Descent);
  for (TGlyph& g : face->Glyphs) {
    if (!ok) break;
    // The order matters: W and H are known to be non-negative and within the limit before their
    // product is compared with the bytes left.
    ok = GetInt(Bytes, pos, g.Left) && GetInt(Bytes, pos, g.Top) && GetInt(Bytes, pos, g.W) &&
         GetInt(Bytes, pos, g.H) && GetInt(Bytes, pos, g.Advance) && g.W >= 0 && g.H >= 0 &&
         g.W <= kMaxGlyphSide && g.H <= kMaxGlyphSide &&
         Bytes.size() - pos >= static_cast<std::size_t>(g.W) * g.H;
    if (!ok) break;
    const std::size_t n = static_cast<std::size_t>(g.W) * g.H;
    g.Coverage.assign(Bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                      Bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  }
  // A surplus byte is refused as well as a missing one, and the partly filled face is freed on
  // return.
  if (!ok || pos != Bytes.size()) {
    Error = "serialized text face is cut short or has bytes left over";
    return nullptr;
  }
  return face;
}

}  // namespace kvvn::render
