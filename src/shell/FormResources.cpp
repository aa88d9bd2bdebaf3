// Creating the form: its components are loaded from the resources, as the
// framework would stream them from the stored form (the information picture
// for Image1, the glyph strip and its mask for the font image list, and the
// window's icon), then the set-up sequence runs.
#include <new>
#include <stdexcept>

#include "Resources.h"
#include "Unit1.h"

namespace kvvn::shell {

namespace {

constexpr int kGlyphWidthPx = 32;
constexpr int kGlyphHeightPx = 33;
constexpr int kGlyphCount = 50;
constexpr int kGlyphColumns = 4;

render::TImage Decode(std::string_view Type, std::string_view Name) {
  render::TImage image;
  std::string error;
  if (!render::DecodeBmp(resources::FindResource(Type, Name), image, error)) {
    throw std::runtime_error("Resource " + std::string(Name) + " cannot be read: " + error);
  }
  return image;
}

// Loads Image1's picture and the font glyph list into Form and returns the
// icon. Throws EResNotFound or std::runtime_error naming the resource that
// cannot be read.
render::TImage LoadFormResources(TForm1& Form) {
  render::TImage picture = Decode("TFORM1", "IMAGE1");
  Form.Image1.Assign(picture.Width, picture.Height, std::move(picture.Pixels));

  const render::TImage strip = Decode("TFORM1", "FONT");
  const render::TImage mask = Decode("TFORM1", "FONTMASK");
  if (mask.Indices.empty() || mask.Width != strip.Width || mask.Height != strip.Height) {
    throw std::runtime_error("Resource FONTMASK does not match the glyph strip");
  }
  // Mask bit 1 marks a transparent pixel, 0 an opaque one.
  std::vector<uint8_t> opaque(mask.Indices.size());
  for (std::size_t i = 0; i < opaque.size(); ++i) opaque[i] = mask.Indices[i] == 0 ? 1 : 0;
  if (!Form.font.Assign(kGlyphWidthPx, kGlyphHeightPx, kGlyphCount, kGlyphColumns, strip.Width,
                        strip.Height, strip.Pixels, opaque)) {
    throw std::runtime_error("Resource FONT is too small for the glyph list");
  }
  return Decode("ICON", "MAINICON");
}

}  // namespace

void TForm1::Create() {
  try {
    Host.SetIcon(LoadFormResources(*this));
  } catch (const std::bad_alloc&) {
    Host.Abandon(kOutOfMemory);
  } catch (const std::exception& e) {
    Host.ShowError(e.what());
  }
  if (!Host.QuitRequested()) FormCreate();
}

}  // namespace kvvn::shell
