// The frame buffer, the back buffer's drawing operations, BMP decoding and
// PNG files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "BmpFile.h"
#include "ImageList.h"
#include "LittleEndian.h"
#include "Picture.h"
#include "PngFile.h"
#include "Text.h"
#include "UnitTamo_DIB.h"

namespace kvvn::render {
namespace {

// A destination filled with this value shows what a draw left alone: the tests using it draw other
// colours, so a pixel still holding it was not written.
constexpr uint32_t kSentinel = 0x00ABCDEF;

// The size goes first, because Pixels() must hold w * h values before the fill. Rows are taken to
// follow each other without padding.
void FillBitmap(TBitmap& b, int w, int h, uint32_t value) {
  b.SetWidth(w);
  b.SetHeight(h);
  std::fill(b.Pixels(), b.Pixels() + w * h, value);
}

// Frame buffers come zeroed and page-aligned; from a megabyte on they sit on
// huge-page boundaries (so the kernel can back them with one huge page).
TEST(PixelBlock, IsZeroAlignedAndWritableToItsLastPixelAndGoesWithItsOwner) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // The counts sit around the limits checked below. 1,025 pixels are 4,100 bytes, just over one
  // 4,096-byte page; 262,144 pixels are exactly 1 MiB, and 262,143 fall 4 bytes short of it.
  for (const std::size_t count : {std::size_t{1}, std::size_t{1025}, std::size_t{262143}, std::size_t{262144},
                                  std::size_t{800 * 600}, std::size_t{3840 * 2160}}) {
    SCOPED_TRACE(count);
    // Live() is compared with its value at the start of each round, not with zero, so a block held
    // elsewhere does not upset the test.
    const int before = pixels::TPixelBlock::Live();
    {
      pixels::TPixelBlock block(count);
      ASSERT_TRUE(block);
      EXPECT_EQ(block.Size(), count);
      EXPECT_EQ(pixels::TPixelBlock::Live(), before + 1);
      const auto address = reinterpret_cast<std::uintptr_t>(block.Data());
      EXPECT_EQ(address % 4096, 0u);
      if (count * 4 >= (std::size_t{1} << 20)) {
        EXPECT_EQ(address % kHugePage, 0u);
      }
      EXPECT_EQ(block.Data()[0], 0u);
      EXPECT_EQ(block.Data()[count / 2], 0u);
      EXPECT_EQ(block.Data()[count - 1], 0u);
      // Written before the move and read back through the new owner, which shows that the contents
      // go along with the block.
      block.Data()[count - 1] = 0x123456;
      pixels::TPixelBlock moved(std::move(block));
      EXPECT_FALSE(block);
      EXPECT_EQ(moved.Data()[count - 1], 0x123456u);
      EXPECT_EQ(pixels::TPixelBlock::Live(), before + 1);
      // Assigning an empty block over a full one must release the full one at once, so the count
      // falls before the scope ends.
      moved = pixels::TPixelBlock();
      EXPECT_EQ(pixels::TPixelBlock::Live(), before);
    }
    // Both objects are empty when the scope ends. A destructor that counted a moved-from block
    // again would take the count below its start.
    EXPECT_EQ(pixels::TPixelBlock::Live(), before);
  }
  EXPECT_FALSE(pixels::TPixelBlock(0));
}

TEST(DIB, FillAndDrawBeforeSetSizeDoNothing) {
  TDIB dib;
  EXPECT_EQ(dib.Bits, nullptr);
  dib.Fill(0x123456);
  TBitmap dest;
  FillBitmap(dest, 4, 4, kSentinel);
  dib.Draw(0, 0, dest);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dest.Pixels()[i], kSentinel);
}

TEST(DIB, SetSizeReleasesThePreviousBlockAndTheDestructorTheLast) {
  const int before = pixels::TPixelBlock::Live();
  {
    TDIB dib;
    dib.SetSize(800, 600);
    EXPECT_EQ(pixels::TPixelBlock::Live(), before + 1);
    // The 800 x 600 block must go when the new one comes; if both were kept, the count would be
    // two above the start.
    dib.SetSize(320, 200);
    EXPECT_EQ(pixels::TPixelBlock::Live(), before + 1);
    EXPECT_EQ(dib.PixelCount, 320 * 200);
    EXPECT_EQ(dib.Width, 320);
    EXPECT_EQ(dib.Height, 200);
  }
  EXPECT_EQ(pixels::TPixelBlock::Live(), before);
}

// 65,537 x 65,537 pixels do not fit PixelCount's 32 bits; multiplied in
// 32 bits they wrap round to 131,073, a block far too small for the rows.
TEST(DIB, ASizeBeyondThePixelCountGetsNoBlock) {
  const int before = pixels::TPixelBlock::Live();
  TDIB dib;
  dib.SetSize(65537, 65537);
  EXPECT_EQ(dib.Bits, nullptr);
  EXPECT_EQ(dib.PixelCount, 0);
  EXPECT_EQ(pixels::TPixelBlock::Live(), before);
  dib.Fill(0x123456);  // writes nothing
  // A refused size must not spoil the object: the next size that fits gets its block as usual.
  dib.SetSize(2, 3);
  EXPECT_NE(dib.Bits, nullptr);
  EXPECT_EQ(dib.PixelCount, 6);
}

// Pixel (x, y) is at index y * Width + x, so (2, 1) is 802 and the last pixel 479,999. Marks in
// two corners and one off-centre pixel would show a draw that turned the rows upside down or
// shifted them.
TEST(DIB, LayoutIsTopDownRowsOfWidthPixels) {
  TDIB dib;
  dib.SetSize(800, 600);
  dib.Fill(0x0F0F0F);
  EXPECT_EQ(dib.Bits[599 * 800 + 799], 0x0F0F0Fu);
  dib.Bits[0] = 0x111111;              // top-left
  dib.Bits[1 * 800 + 2] = 0x222222;    // (2, 1)
  dib.Bits[599 * 800 + 799] = 0x333333;  // bottom-right
  TBitmap back;
  back.SetWidth(800);
  back.SetHeight(600);
  dib.Draw(0, 0, back);
  EXPECT_EQ(back.Pixel(0, 0), 0x111111u);
  EXPECT_EQ(back.Pixel(2, 1), 0x222222u);
  EXPECT_EQ(back.Pixel(799, 599), 0x333333u);
  EXPECT_EQ(back.Pixel(400, 300), 0x0F0F0Fu);
}

TEST(DIB, FillCoversEveryPixelWhateverTheCount) {
  // With 3 rows these widths give 3, 9, 45, 48, 51, 99 and 2,400 pixels. 48 and 2,400 divide by 16
  // and the others leave a remainder, so a fill working in groups must also get its tail right.
  for (const int width : {1, 3, 15, 16, 17, 33, 800}) {
    TDIB dib;
    dib.SetSize(width, 3);
    dib.Fill(0x0F0F0F);
    for (int i = 0; i < dib.PixelCount; ++i) ASSERT_EQ(dib.Bits[i], 0x0F0F0Fu) << width << " " << i;
  }
}

TEST(DIB, DrawIsClippedToTheDestination) {
  TDIB dib;
  dib.SetSize(3, 2);
  // Each pixel holds its index plus one: the top row is 1, 2, 3 and the bottom row 4, 5, 6. The
  // value found in the destination thus tells which source pixel landed there.
  for (int i = 0; i < 6; ++i) dib.Bits[i] = static_cast<uint32_t>(i + 1);
  TBitmap dest;
  FillBitmap(dest, 4, 3, kSentinel);
  dib.Draw(-1, 2, dest);  // only source row 0, columns 1 and 2 land, at (0,2) and (1,2)
  EXPECT_EQ(dest.Pixel(0, 2), 2u);
  EXPECT_EQ(dest.Pixel(1, 2), 3u);
  // The picture ends before x = 2, since -1 + 3 = 2, and starts at y = 2, so this pixel and the
  // one checked next lie just outside it.
  EXPECT_EQ(dest.Pixel(2, 2), kSentinel);
  EXPECT_EQ(dest.Pixel(0, 1), kSentinel);
}

TEST(Picture, TransparentColourIsLeftOutAndTheRestCoversTheDestination) {
  constexpr uint32_t T = 0x0F0F0F, W = 0xFFFFFF, G = 0xC8C8C8;
  TPicture pic;
  pic.Assign(4, 2, {T, W, W, T,
                    G, T, T, W});
  pic.SetTransparentColor(T);
  TBitmap dest;
  FillBitmap(dest, 5, 3, kSentinel);
  dest.Canvas.Draw(-1, 1, pic);  // the first column falls off the left edge
  // Source columns 1 to 3 land on x = 0 to 2. The top row W, W, T gives two white pixels and a
  // gap; the second row T, T, W gives two gaps and a white one. G would fall at x = -1, and
  // without clipping it would show up at the end of the row above.
  const std::vector<uint32_t> want = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel,
                                      W,         W,         kSentinel, kSentinel, kSentinel,
                                      kSentinel, kSentinel, W,         kSentinel, kSentinel};
  EXPECT_EQ(std::vector<uint32_t>(dest.Pixels(), dest.Pixels() + 15), want);
}

TEST(ImageList, CutsImagesAndMasksOutOfTheStripAndNoneOutsideTheList) {
  // Two 2x2 images side by side in a 4x2 strip.
  const std::vector<uint32_t> strip = {1, 2, 5, 6,
                                       3, 4, 7, 8};
  const std::vector<uint8_t> opaque = {1, 0, 1, 1,
                                       0, 1, 1, 1};
  TImageList list;
  ASSERT_TRUE(list.Assign(2, 2, 2, 2, 4, 2, strip, opaque));
  // An image takes its columns from each strip row in turn: image 0 gets 1, 2 from the first row
  // and 3, 4 from the second. The mask is cut the same way.
  EXPECT_EQ(std::vector<uint32_t>(list.ImagePixels(0), list.ImagePixels(0) + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<uint8_t>(list.ImageMask(0), list.ImageMask(0) + 4), (std::vector<uint8_t>{1, 0, 0, 1}));
  EXPECT_EQ(std::vector<uint32_t>(list.ImagePixels(1), list.ImagePixels(1) + 4), (std::vector<uint32_t>{5, 6, 7, 8}));
  EXPECT_EQ(std::vector<uint8_t>(list.ImageMask(1), list.ImageMask(1) + 4), (std::vector<uint8_t>{1, 1, 1, 1}));
  // 2 is the first index past the end. Callers get null for an index outside the list, so they
  // must check before reading.
  for (const int index : {2, 60, -1}) {
    EXPECT_EQ(list.ImagePixels(index), nullptr) << index;
    EXPECT_EQ(list.ImageMask(index), nullptr) << index;
  }
  EXPECT_FALSE(list.Assign(2, 2, 5, 2, 4, 2, strip, opaque));  // the strip holds only 4
}

TEST(Text, VerdanaResolvesToAnInstalledFaceAndDrawsInsideItsLineBox) {
  std::string error;
  const auto face = TTextFace::Open("Verdana", 8, error);
  ASSERT_NE(face, nullptr) << error;
  EXPECT_FALSE(face->FilePath.empty());
  // 8 points at 96 dpi is about 11 pixels: the line box is of that order.
  EXPECT_GE(face->LineHeight(), 10);
  EXPECT_LE(face->LineHeight(), 16);

  TBitmap dest;
  FillBitmap(dest, 200, 30, 0);
  // With a clear brush the line box is not filled, so a pixel that is not black was touched by a
  // glyph.
  dest.Canvas.Brush.Style = TBrushStyle::bsClear;
  dest.Canvas.Font.Color = 0xFFFFFF;
  dest.Canvas.TextOut(5, 5, "kVVN - Esc");
  // The box is measured with the face opened above, while the canvas draws with its own. The
  // bounds hold as long as the canvas starts out with the same face.
  const int right = 5 + face->TextWidth("kVVN - Esc"), bottom = 5 + face->LineHeight();
  int white = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 200; ++x) {
      const uint32_t p = dest.Pixel(x, y);
      if (p == 0) continue;
      EXPECT_TRUE(x >= 5 && x < right && y >= 5 && y < bottom) << x << "," << y;
      // Anti-aliasing may mix white into black only by the same amount in each channel; coverage
      // per colour channel would leave coloured edges.
      const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
      EXPECT_TRUE(r == g && g == b) << "white text on black stays grey";
      white += p == 0xFFFFFF;
    }
  }
  // The checks in the loop also pass when nothing is drawn, so a minimum of fully white pixels is
  // asked for.
  EXPECT_GT(white, 20);

  // Characters outside printable ASCII draw nothing but keep their place.
  EXPECT_EQ(face->TextWidth("a\x01" "b"), face->TextWidth("a b"));
}

// The browser build draws the credit line with a face serialized at build
// time: it must draw exactly what the face it came from draws, and refuse
// bytes that are not a whole face.
TEST(Text, ASerializedFaceDrawsTheSamePixelsAndCutBytesAreRefused) {
  std::string error;
  const auto face = TTextFace::Open("Verdana", 8, error);
  ASSERT_NE(face, nullptr) << error;
  const std::vector<uint8_t> bytes = face->Serialize();
  // This copy is kept for the measurements further down; the canvas gets a second one decoded from
  // the same bytes.
  const auto copy = TTextFace::Deserialize(bytes, error);
  ASSERT_NE(copy, nullptr) << error;

  const std::string_view line = "kVVN - code, graphics and music by team drovanquist - Esc quits";
  TBitmap original, baked;
  // The backgrounds must be equal, because the edge pixels of the text are blended with what lies
  // beneath them.
  FillBitmap(original, 420, 24, 0x0F0F0F);
  FillBitmap(baked, 420, 24, 0x0F0F0F);
  original.Canvas.Brush.Style = baked.Canvas.Brush.Style = TBrushStyle::bsClear;
  original.Canvas.Font.Color = baked.Canvas.Font.Color = 0xFFFFFF;
  original.Canvas.TextOut(5, 5, line);
  baked.Canvas.UseFace(TTextFace::Deserialize(bytes, error));
  baked.Canvas.TextOut(5, 5, line);
  EXPECT_EQ(std::vector<uint32_t>(original.Pixels(), original.Pixels() + 420 * 24),
            std::vector<uint32_t>(baked.Pixels(), baked.Pixels() + 420 * 24));
  // Two blank bitmaps would be equal too. Three untouched pixels combine to the background colour
  // again, so a different result means that at least one of them was drawn on.
  EXPECT_NE(original.Pixel(7, 10) | original.Pixel(8, 10) | original.Pixel(9, 10), 0x0F0F0Fu)
      << "the line was drawn at all";
  int top = 0, bottom = 0, copyTop = 0, copyBottom = 0;
  face->InkRows(5, line, top, bottom);
  copy->InkRows(5, line, copyTop, copyBottom);
  EXPECT_EQ(std::pair(top, bottom), std::pair(copyTop, copyBottom));
  EXPECT_EQ(copy->TextWidth(line), face->TextWidth(line));

  // Cuts at nothing, inside the magic, right after the version, halfway, and one byte before the
  // end.
  for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{8}, bytes.size() / 2,
                                 bytes.size() - 1}) {
    EXPECT_EQ(TTextFace::Deserialize(std::span(bytes).first(size), error), nullptr) << size;
  }
  // One byte too many is refused as well: the data must end exactly where the face does.
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_EQ(TTextFace::Deserialize(longer, error), nullptr);
  std::vector<uint8_t> huge = bytes;
  // The first glyph (after magic, version, ascent, descent, left and top) made
  // 1000 x 1000: far more coverage than there are bytes.
  for (const std::size_t at : {std::size_t{24}, std::size_t{28}}) {
    // E8 03 is 1,000 with the low byte first. The offsets 24 and 28 follow six fields of four
    // bytes each.
    huge[at] = 0xE8;
    huge[at + 1] = 0x03;
  }
  EXPECT_EQ(TTextFace::Deserialize(huge, error), nullptr);
}

TEST(Text, SolidBrushFillsTheLineBoxFirst) {
  TBitmap dest;
  FillBitmap(dest, 100, 20, 0);
  dest.Canvas.Brush.Style = TBrushStyle::bsSolid;
  dest.Canvas.Brush.Color = 0x0000FF;
  dest.Canvas.Font.Color = 0xFFFFFF;
  ASSERT_NE(dest.Canvas.Face(), nullptr);
  // Spaces leave no ink, so the colour found at (1, 1) can only come from the brush. The far
  // corner lies outside the box of three spaces and must stay black.
  dest.Canvas.TextOut(0, 0, "   ");
  EXPECT_EQ(dest.Pixel(1, 1), 0x0000FFu);
  EXPECT_EQ(dest.Pixel(99, 19), 0u);
}

// A 3 x 2 BMP with a 40-byte header: 8 bits per pixel with a 4-entry colour
// table, or 24. Height negative for top-down rows.
std::vector<uint8_t> SmallBmp(int Bits, int32_t Height) {
  std::vector<uint8_t> b;
  // Appends the low Bytes bytes of V, lowest first; widths other than 2, 3 and 4 append nothing.
  auto put = [&b](uint32_t V, int Bytes) {
    if (Bytes == 2) bytes::Put16(b, V);
    if (Bytes == 3) bytes::Put16(b, V), bytes::Put8(b, V >> 16);
    if (Bytes == 4) bytes::Put32(b, V);
  };
  // BMP rows are padded to a multiple of 4 bytes: 3 bytes become 4 at 8 bits per pixel, and 9
  // become 12 at 24 bits.
  const uint32_t table = Bits == 8 ? 4 : 0, stride = Bits == 8 ? 4 : 12;
  // 54 is the 14-byte file header plus the 40-byte info header. The pixels start at 70 with the
  // colour table and at 54 without it; the file is 78 bytes long either way.
  const uint32_t offset = 54 + table * 4;
  b = {'B', 'M'};
  put(offset + 2 * stride, 4), put(0, 4), put(offset, 4);
  // The cast keeps the bit pattern of a negative height: -2 is stored as 0xFFFFFFFE.
  put(40, 4), put(3, 4), put(static_cast<uint32_t>(Height), 4), put(1, 2), put(static_cast<uint32_t>(Bits), 2);
  put(0, 4), put(2 * stride, 4), put(2835, 4), put(2835, 4), put(table, 4), put(0, 4);
  for (uint32_t i = 0; i < table; ++i) put(0x111111u * (i + 1), 4);
  // Stored row 0, then row 1; each pixel's value says where it is stored.
  for (int row = 0; row < 2; ++row) {
    // At 8 bits the stored rows are 0, 0, 1 and 2, 2, 3. At 24 bits the six pixels are 0x010203
    // times 1 to 6, with three different channels, so a swapped byte order would show.
    for (int x = 0; x < 3; ++x) {
      if (Bits == 8) b.push_back(static_cast<uint8_t>(row * 2 + (x == 2)));
      else put(static_cast<uint32_t>(0x010203 * (row * 3 + x + 1)), 3);
    }
    while ((b.size() - offset) % 4 != 0) b.push_back(0);
  }
  return b;
}

TEST(Bmp, DecodesIndexedAndTrueColourRowsInEitherOrder) {
  TImage image;
  std::string error;
  // Bottom-up: the last stored row is the top one.
  ASSERT_TRUE(DecodeBmp(SmallBmp(8, 2), image, error)) << error;
  EXPECT_EQ(image.Width, 3);
  EXPECT_EQ(image.Height, 2);
  // The second stored row, 2, 2, 3, comes out on top. Index 2 is the third table entry, 0x333333.
  EXPECT_EQ(image.Indices, (std::vector<uint8_t>{2, 2, 3, 0, 0, 1}));
  EXPECT_EQ(image.Pixels, (std::vector<uint32_t>{0x333333, 0x333333, 0x444444, 0x111111, 0x111111, 0x222222}));
  ASSERT_TRUE(DecodeBmp(SmallBmp(24, -2), image, error)) << error;
  // The image still held the indices of the first file, so decoding a true-colour file into it
  // must clear them.
  EXPECT_TRUE(image.Indices.empty());
  EXPECT_EQ(image.Pixels, (std::vector<uint32_t>{0x010203, 0x020406, 0x030609, 0x04080C, 0x050A0F, 0x060C12}));
}

TEST(Bmp, RefusesWhatItCannotReadWithAReasonAndAnEmptyImage) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Says;
  };
  std::vector<TCase> cases = {{"not a BMP", {'P', 'K', 3, 4}, "not a BMP"}};
  // A good file with a single byte replaced, so that each refusal has one cause. Bytes 18, 28 and
  // 30 are the low bytes of the width, the bits per pixel and the compression.
  auto changed = [](std::size_t At, uint8_t Value) {
    std::vector<uint8_t> b = SmallBmp(8, 2);
    b[At] = Value;
    return b;
  };
  cases.push_back({"run-length compressed", changed(30, 1), "unsupported BMP format"});
  cases.push_back({"16 bits per pixel", changed(28, 16), "unsupported BMP format"});
  cases.push_back({"zero width", changed(18, 0), "size out of range"});
  // Byte 70 is the first pixel; the table has entries 0 to 3, so index 9 has no colour.
  cases.push_back({"index beyond the table", changed(54 + 16, 9), "beyond the colour table"});
  // Cut short anywhere: in the headers, the colour table or the pixels.
  const std::vector<uint8_t> whole = SmallBmp(8, 2);
  for (std::size_t size = 1; size < whole.size(); ++size) {
    // The expected text is empty, which find() matches at position 0: any reason will do for a cut
    // file, and the separate check below asks that there is one.
    cases.push_back({"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size)), ""});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(c.Bytes.size()) + " bytes");
    TImage image;
    // A stale width, so the test can tell an image that was emptied from one that was left as it
    // was.
    image.Width = 5;
    std::string error;
    EXPECT_FALSE(DecodeBmp(c.Bytes, image, error));
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(image.Width, 0);
    EXPECT_TRUE(image.Pixels.empty());
  }
}

TEST(Png, WritesAndReadsBackTheSamePixels) {
  const auto path = std::filesystem::temp_directory_path() / "kvvn-render-test.png";
  // 0x123456 and 0xABCDEF differ in each channel, so swapped red and blue would not go unnoticed.
  // The comparison is of whole 32-bit values, so the top byte must read back as zero.
  const std::vector<uint32_t> pixels = {0x000000, 0xFFFFFF, 0x0F0F0F, 0x123456, 0xABCDEF, 0x640000};
  WritePng(path.string(), 3, 2, pixels.data());
  int w = 0, h = 0;
  // ReadPng also fills in w and h, so it has to run before the two checks after it.
  EXPECT_EQ(ReadPng(path.string(), w, h), pixels);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  std::filesystem::remove(path);
}

TEST(Png, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
  const uint32_t pixel = 0;
  try {
    WritePng("/nonexistent-folder/x.png", 1, 1, &pixel);
    // Reached when WritePng returns without throwing, which would hide a lost file from its
    // caller.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/x.png"), std::string::npos);
  }
}

}  // namespace
}  // namespace kvvn::render
