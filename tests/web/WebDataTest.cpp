// The browser build's data file: what kvvn-web-bake writes, the page's
// module reads back whole, and anything cut short, padded or inconsistent
// is refused with a reason rather than read past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "WebData.h"

namespace {

using kvvn::web::DecodeWebData;
using kvvn::web::EncodeWebData;
using kvvn::web::TWebData;

// The smallest consistent data the tests start from: 3 x 2 gives 6 picture pixels, and 2 glyphs of
// 2 x 1 give 4 glyph pixels and 4 masks. Changing a size here also means changing the matching
// arrays.
TWebData Small() {
  TWebData d;
  d.PictureWidth = 3;
  d.PictureHeight = 2;
  d.Picture = {0x0F0F0F, 0xFFFFFF, 0x123456, 0x0F0F0F, 0xABCDEF, 0x000001};
  d.GlyphWidth = 2;
  d.GlyphHeight = 1;
  d.GlyphCount = 2;
  d.GlyphPixels = {0xC0A040, 0x806020, 0x102030, 0x405060};
  d.GlyphMasks = {1, 0, 0, 1};
  d.Face = {'K', 'V', 'T', 'F', 9};
  d.Tune = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd'};
  return d;
}

TEST(WebData, ReadsBackWhatWasWritten) {
  const TWebData in = Small();
  TWebData out;
  std::string error;
  ASSERT_TRUE(DecodeWebData(EncodeWebData(in), out, error)) << error;
  EXPECT_EQ(out.PictureWidth, 3);
  EXPECT_EQ(out.PictureHeight, 2);
  EXPECT_EQ(out.Picture, in.Picture);
  EXPECT_EQ(out.GlyphCount, 2);
  EXPECT_EQ(out.GlyphPixels, in.GlyphPixels);
  EXPECT_EQ(out.GlyphMasks, in.GlyphMasks);
  EXPECT_EQ(out.Face, in.Face);
  EXPECT_EQ(out.Tune, in.Tune);
}

// Tries each proper prefix, from zero bytes to one short of the whole, then the whole with one
// extra zero byte.
TEST(WebData, EveryCutAndAnyPaddingIsRefused) {
  const std::vector<uint8_t> bytes = EncodeWebData(Small());
  TWebData out;
  std::string error;
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    // Cleared each round so that a message left by the previous size can't pass for this one's.
    error.clear();
    EXPECT_FALSE(DecodeWebData(std::span(bytes).first(size), out, error)) << size;
    EXPECT_FALSE(error.empty()) << size;
  }
  std::vector<uint8_t> padded = bytes;
  padded.push_back(0);
  EXPECT_FALSE(DecodeWebData(padded, out, error));
}

// The inconsistent data goes through EncodeWebData first, so the refusal under test is the
// decoder's. A width of 4 claims 8 pixels where 6 exist, and 3 glyphs claim 6 where 4 exist. The
// empty picture is different: 0 x 0 agrees with no pixels, yet must still be refused.
TEST(WebData, SizesThatDoNotMatchThePixelsAreRefused) {
  struct TCase {
    const char* What;
    void (*Change)(TWebData&);
  };
  const TCase cases[] = {
      {"picture wider than its pixels", [](TWebData& d) { d.PictureWidth = 4; }},
      {"no picture", [](TWebData& d) { d.PictureWidth = 0; d.PictureHeight = 0; d.Picture.clear(); }},
      {"negative height", [](TWebData& d) { d.PictureHeight = -2; }},
      {"a glyph more than there are", [](TWebData& d) { d.GlyphCount = 3; }},
      {"masks missing", [](TWebData& d) { d.GlyphMasks.pop_back(); }},
  };
  for (const TCase& c : cases) {
    TWebData d = Small();
    c.Change(d);
    TWebData out;
    std::string error;
    EXPECT_FALSE(DecodeWebData(EncodeWebData(d), out, error)) << c.What;
    // Looking for "sizes" ties the refusal to the dimensions, not to some other complaint.
    EXPECT_NE(error.find("sizes"), std::string::npos) << c.What << ": " << error;
  }
}

}  // namespace
