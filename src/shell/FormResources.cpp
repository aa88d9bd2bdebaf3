// Creating the form: its components are loaded from the resources, as the
// framework would stream them from the stored form (the information picture
// for Image1, the glyph strip and its mask for the font image list, and the
// window's icon), then the set-up sequence runs.
#include <new>
#include <stdexcept>
#include <utility>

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

}  // namespace

TFormResources ReadFormResources() {
  TFormResources read;
  read.Picture = Decode("TFORM1", "IMAGE1");
  read.Strip = Decode("TFORM1", "FONT");
  const render::TImage mask = Decode("TFORM1", "FONTMASK");
  if (mask.Indices.empty() || mask.Width != read.Strip.Width || mask.Height != read.Strip.Height) {
    throw std::runtime_error("Resource FONTMASK does not match the glyph strip");
  }
  // Mask bit 1 marks a transparent pixel, 0 an opaque one.
  read.Opaque.resize(mask.Indices.size());
  for (std::size_t i = 0; i < read.Opaque.size(); ++i) read.Opaque[i] = mask.Indices[i] == 0 ? 1 : 0;
  read.Icon = Decode("ICON", "MAINICON");
  return read;
}

void TForm1::Create(const std::function<TFormResources()>& Read) {
  try {
    TFormResources read = Read();
    Image1.Assign(read.Picture.Width, read.Picture.Height, std::move(read.Picture.Pixels));
    if (!font.Assign(kGlyphWidthPx, kGlyphHeightPx, kGlyphCount, kGlyphColumns, read.Strip.Width,
                     read.Strip.Height, read.Strip.Pixels, read.Opaque)) {
      throw std::runtime_error("Resource FONT is too small for the glyph list");
    }
    Host.SetIcon(read.Icon);
  } catch (const std::bad_alloc&) {
    Host.Abandon(kOutOfMemory);
  } catch (const std::exception& e) {
    Host.ShowError(e.what());
  }
  if (!Host.QuitRequested()) FormCreate();
}

}  // namespace kvvn::shell
