// kvvn-web-bake: what the browser build needs from the native intro.
//
//   kvvn-web-bake --data FILE --icon FILE.png
//     FILE: the intro's picture and glyph list as decoded at set-up, the
//     credit line's face as rendered by FreeType, and the tune (the format
//     is in WebData.h); FILE.png: the window icon.
//   kvvn-web-bake --scaled TICK WIDTH HEIGHT FILE.png
//     Frame TICK on a WIDTH x HEIGHT screen: fitted, centred and sharply
//     scaled as the intro shows it full screen, black bars around it.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "MemoryHost.h"
#include "PngFile.h"
#include "Resources.h"
#include "Scale.h"
#include "Text.h"
#include "Unit1.h"
#include "WebData.h"

namespace {

using namespace kvvn;
using namespace kvvn::shell;

constexpr const char* kUsage =
    "usage: kvvn-web-bake --data FILE --icon FILE.png\n"
    "       kvvn-web-bake --scaled TICK WIDTH HEIGHT FILE.png\n";

// The icon as the window gets it, for the page's favicon.
class TIconHost : public TMemoryHost {
 public:
  using TMemoryHost::TMemoryHost;
  void SetIcon(const render::TImage& Image) override { Icon = Image; }
  render::TImage Icon;
};

bool ParseInt(std::string_view Text, int& Value, int Max) {
  auto [ptr, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return ec == std::errc() && ptr == Text.data() + Text.size() && Value >= 1 && Value <= Max;
}

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + Path);
}

int Bake(const std::string& DataPath, const std::string& IconPath) {
  TIconHost host("kvvn-web-bake");
  TForm1 form(host);
  Form1 = &form;
  form.Create();
  if (host.Failed) return 1;
  const render::TTextFace* face = BackBuffer->Canvas.Face();
  if (face == nullptr) throw std::runtime_error("no font for the credit line");
  if (host.Icon.Pixels.empty()) throw std::runtime_error("the intro has no icon");

  web::TWebData data;
  data.PictureWidth = form.Image1.Width;
  data.PictureHeight = form.Image1.Height;
  data.Picture = form.Image1.Pixels;
  data.GlyphWidth = form.font.Width;
  data.GlyphHeight = form.font.Height;
  data.GlyphCount = form.font.Count;
  const std::size_t cell = static_cast<std::size_t>(form.font.Width) * form.font.Height;
  for (int i = 0; i < form.font.Count; ++i) {
    data.GlyphPixels.insert(data.GlyphPixels.end(), form.font.ImagePixels(i), form.font.ImagePixels(i) + cell);
    data.GlyphMasks.insert(data.GlyphMasks.end(), form.font.ImageMask(i), form.font.ImageMask(i) + cell);
  }
  data.Face = face->Serialize();
  const std::span<const uint8_t> tune = resources::FindResource("TUNE", "MOD");
  data.Tune.assign(tune.begin(), tune.end());
  WriteFile(DataPath, web::EncodeWebData(data));
  render::WritePng(IconPath, host.Icon.Width, host.Icon.Height, host.Icon.Pixels.data());
  form.FormDestroy();
  std::printf("kvvn-web-bake: %s (credit line face from %s), %s\n", DataPath.c_str(), face->FilePath.c_str(),
              IconPath.c_str());
  return 0;
}

int Scaled(int Tick, int Width, int Height, const std::string& Path) {
  TMemoryHost host("kvvn-web-bake");
  TForm1 form(host);
  Form1 = &form;
  form.Create();
  if (host.Failed) return 1;
  for (int t = 1; t <= Tick; ++t) form.Timer1Timer();
  const display::TRect fit = display::FitRect(kFrameWidthPx, kFrameHeightPx, Width, Height);
  std::vector<uint32_t> screen(static_cast<std::size_t>(Width) * Height, 0u);
  display::TSharpScaler scaler;
  scaler.Prepare(kFrameWidthPx, kFrameHeightPx, fit.Width, fit.Height);
  scaler.Scale(BackBuffer->Pixels(), screen.data() + static_cast<std::size_t>(fit.Y) * Width + fit.X, Width);
  render::WritePng(Path, Width, Height, screen.data());
  form.FormDestroy();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "--data" && args[2] == "--icon") return Bake(args[1], args[3]);
    int tick = 0, width = 0, height = 0;
    if (args.size() == 5 && args[0] == "--scaled" && ParseInt(args[1], tick, 1'000'000) &&
        ParseInt(args[2], width, 16384) && ParseInt(args[3], height, 16384)) {
      return Scaled(tick, width, height, args[4]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvvn-web-bake: %s\n", e.what());
    return 1;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
