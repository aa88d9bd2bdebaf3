// The browser build's host: the intro's set-up, frame tick, presenting and
// music core behind a few plain C functions that the page (site/kvvn.js) and
// its audio worklet (site/kvvn-audio.js) call. It stands where the shell and
// the SDL platform layer stand natively, and runs the same frame, effects,
// render, display and player code, so frames and samples are those of the
// native intro.
//
// There is no file system, no clock and no thread here: the page passes the
// data file in (WebData.h), asks for a tick when the audio clock says one is
// due, and asks for the frame scaled to the canvas's size in device pixels.
// Every function reports failure through its result; kvvn_error() tells why.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Bassmod.h"
#include "Bitmap.h"
#include "Demo.h"
#include "Frame.h"
#include "ImageList.h"
#include "ModPlayer.h"
#include "Picture.h"
#include "PixelOps.h"
#include "Random.h"
#include "RasterBar.h"
#include "Scale.h"
#include "Scroller.h"
#include "Starfield.h"
#include "Text.h"
#include "TuneRender.h"
#include "UnitTamo_DIB.h"
#include "WebData.h"

#define KVVN_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

using namespace kvvn;

constexpr int kFrameWidthPx = 800;
constexpr int kFrameHeightPx = 600;
constexpr const char* kCreditLine = "kVVN - code, graphics and music by team drovanquist - Esc quits";
// The start prompt, in the scroller's glyphs (lower-case letters and gaps).
constexpr std::string_view kPrompt = "press a key or click";
constexpr int kGlyphAdvancePx = 32;

std::string Error;

// The intro's state, as the shell keeps it natively.
struct TIntro {
  render::TDIB DIB;
  render::TBitmap BackBuffer;
  render::TPicture Image1;
  render::TImageList Font;
  effects::TDemo Demo;
  effects::TRandom Random;
  double SwirlAngle = 0;
  frame::TFrameTrail Trail;
  pixels::TFrameChanges Changes;
  frame::TFrameState State;
  std::vector<uint8_t> Tune;
  long Ticks = 0;
};
std::unique_ptr<TIntro> Intro;

// The screen the page shows: the frame fitted and sharply scaled into
// 0x00RRGGBB pixels, then the same in the canvas's RGBA byte order.
struct TScreen {
  int Width = 0, Height = 0;
  display::TRect Fit;
  display::TSharpScaler Scaler;
  std::vector<uint32_t> Pixels;
  std::vector<uint32_t> Rgba;
};
TScreen Screen;

// The music core for the audio worklet.
std::unique_ptr<music::player::TModPlayer> Player;
std::vector<int16_t> AudioBlock;
std::vector<int16_t> Rendered;

int Fail(std::string Message) {
  Error = std::move(Message);
  return 0;
}

}  // namespace

KVVN_EXPORT void* kvvn_alloc(uint32_t Bytes) { return std::malloc(Bytes == 0 ? 1 : Bytes); }
KVVN_EXPORT void kvvn_free(void* Pointer) { std::free(Pointer); }
KVVN_EXPORT const char* kvvn_error() { return Error.c_str(); }

// Set-up from the data file's bytes, in the native set-up's order (frame
// buffer and back buffer, scroller, stars and swirl angle, the picture's
// transparent colour). Returns 1, or 0 with the reason in kvvn_error().
KVVN_EXPORT int kvvn_start(const uint8_t* Bytes, uint32_t Size) {
  web::TWebData data;
  if (!web::DecodeWebData({Bytes, Size}, data, Error)) return 0;
  auto intro = std::make_unique<TIntro>();
  intro->Image1.Assign(data.PictureWidth, data.PictureHeight, std::move(data.Picture));
  if (!intro->Font.Assign(data.GlyphWidth, data.GlyphHeight, data.GlyphCount, 1, data.GlyphWidth,
                          data.GlyphHeight * data.GlyphCount, data.GlyphPixels, data.GlyphMasks)) {
    return Fail("the glyph list does not fit its pixels");
  }
  std::unique_ptr<render::TTextFace> face = render::TTextFace::Deserialize(data.Face, Error);
  if (!face) return 0;
  intro->Tune = std::move(data.Tune);

  intro->DIB.SetSize(kFrameWidthPx, kFrameHeightPx);
  intro->DIB.Fill(0);
  intro->BackBuffer.SetWidth(kFrameWidthPx);
  intro->BackBuffer.SetHeight(kFrameHeightPx);
  intro->BackBuffer.Canvas.Font.Name = frame::kCreditFace;
  intro->BackBuffer.Canvas.UseFace(std::move(face));
  intro->State = {.DIB = &intro->DIB,
                  .BackBuffer = &intro->BackBuffer,
                  .Picture = &intro->Image1,
                  .Font = &intro->Font,
                  .Demo = &intro->Demo,
                  .Random = &intro->Random,
                  .SwirlAngle = &intro->SwirlAngle,
                  .CreditLine = kCreditLine,
                  .Trail = &intro->Trail,
                  .Changes = &intro->Changes};
  effects::SetupScroller(intro->Demo.Scroller);
  effects::SetupStars(intro->Demo, intro->Random, intro->SwirlAngle);
  intro->Image1.SetTransparentColor(frame::kFrameBackground);
  Intro = std::move(intro);
  Screen.Scaler.Invalidate();
  return 1;
}

// One frame tick. Returns the number of ticks so far.
KVVN_EXPORT long kvvn_tick() {
  if (!Intro || !frame::ComposeFrame(Intro->State)) return 0;
  return ++Intro->Ticks;
}

// The start prompt in the intro's own look: the background, the raster bar
// and the words in the scroller's gold glyphs, centred. The frame state is
// left alone; the next tick draws the whole frame again.
KVVN_EXPORT int kvvn_prompt() {
  if (!Intro) return 0;
  render::TBitmap& back = Intro->BackBuffer;
  const pixels::TPixels target = frame::PixelsOf(back);
  std::fill(back.Pixels(), back.Pixels() + static_cast<std::size_t>(back.Width()) * back.Height(),
            frame::kFrameBackground);
  effects::DrawHRasterBar(target, 1, 20, 0x646464, 0x020202);
  const effects::TGlyphAtlas atlas = frame::GlyphAtlasOf(Intro->Font);
  int x = (kFrameWidthPx - static_cast<int>(kPrompt.size()) * kGlyphAdvancePx) / 2;
  const int y = (kFrameHeightPx - Intro->Font.Height) / 2;
  for (std::size_t i = 0; i < kPrompt.size(); ++i, x += kGlyphAdvancePx) {
    const int32_t id = effects::GetFontID(kPrompt.substr(i, 1));
    if (id < 0 || id >= atlas.Count) continue;
    const std::size_t cell = static_cast<std::size_t>(atlas.CellWidth) * atlas.CellHeight * id;
    pixels::BlitMasked(atlas.Images + cell, atlas.Masks + cell, atlas.CellWidth, atlas.CellHeight, x, y,
                       target);
  }
  Intro->Trail.Forget();
  Intro->Changes = {};
  return 1;
}

// The back buffer as 800 x 600 0x00RRGGBB pixels (for the tests).
KVVN_EXPORT const uint32_t* kvvn_frame() { return Intro ? Intro->BackBuffer.Pixels() : nullptr; }

// The frame on a Width x Height screen (the canvas in device pixels):
// fitted, centred and sharply scaled as the native intro shows it, black
// around it. Returns Width x Height pixels in RGBA byte order, or null.
KVVN_EXPORT const uint32_t* kvvn_present(int Width, int Height) {
  if (!Intro || Width <= 0 || Height <= 0 || Width > 16384 || Height > 16384) return nullptr;
  if (Width != Screen.Width || Height != Screen.Height) {
    Screen.Width = Width;
    Screen.Height = Height;
    Screen.Fit = display::FitRect(kFrameWidthPx, kFrameHeightPx, Width, Height);
    Screen.Pixels.assign(static_cast<std::size_t>(Width) * Height, 0u);
    Screen.Rgba.assign(Screen.Pixels.size(), 0xFF000000u);
    Screen.Scaler.Prepare(kFrameWidthPx, kFrameHeightPx, Screen.Fit.Width, Screen.Fit.Height);
  }
  const display::TRect& fit = Screen.Fit;
  if (fit.Width <= 0 || fit.Height <= 0) return Screen.Rgba.data();
  Screen.Scaler.Scale(Intro->BackBuffer.Pixels(),
                      Screen.Pixels.data() + static_cast<std::size_t>(fit.Y) * Width + fit.X, Width,
                      &Intro->Changes);
  // 0x00RRGGBB to the bytes R, G, B, 255, for the rows the scaler wrote.
  const int top = fit.Y + Screen.Scaler.WrittenTop(), bottom = fit.Y + Screen.Scaler.WrittenBottom();
  for (int y = top; y < bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * Width;
    for (int x = fit.X; x < fit.X + fit.Width; ++x) {
      const uint32_t p = Screen.Pixels[row + x];
      Screen.Rgba[row + x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
  }
  return Screen.Rgba.data();
}

// The tune, for the audio worklet's copy of this module.
KVVN_EXPORT const uint8_t* kvvn_tune() { return Intro ? Intro->Tune.data() : nullptr; }
KVVN_EXPORT uint32_t kvvn_tune_size() { return Intro ? static_cast<uint32_t>(Intro->Tune.size()) : 0; }

// Opens the music core on Tune (copied) at Rate Hz, stereo, looping with the
// intro's flags, playing. Returns 1, or 0 with the reason in kvvn_error().
KVVN_EXPORT int kvvn_audio_open(const uint8_t* Tune, uint32_t Size, int32_t Rate) {
  int32_t error = BASSMOD_OK;
  music::player::TModulePtr module = music::player::CreateModule({Tune, Size}, error);
  if (!module) return Fail("the tune is not a playable module (error " + std::to_string(error) + ")");
  Player = std::make_unique<music::player::TModPlayer>(Rate, 2);
  Player->Attach(std::move(module), music::kTuneLoadFlags);
  Player->Play();
  return 1;
}

// Renders the next Frames stereo frames; returns Frames * 2 interleaved
// 16-bit samples, or null when no tune is open.
KVVN_EXPORT const int16_t* kvvn_audio_render(uint32_t Frames) {
  if (!Player) return nullptr;
  AudioBlock.resize(static_cast<std::size_t>(Frames) * 2);
  Player->Render(AudioBlock.data(), Frames);
  return AudioBlock.data();
}

// The tune's length in ticks (one pass through its orders), and Ticks ticks
// of it rendered offline exactly as the native capture tool renders them
// (for the tests). kvvn_rendered_size is the sample count.
KVVN_EXPORT uint32_t kvvn_tune_ticks() {
  if (!Intro) return 0;
  int32_t error = BASSMOD_OK;
  music::player::TModulePtr module = music::player::CreateModule(Intro->Tune, error);
  if (!module) return 0;
  music::player::TModPlayer player(music::kTuneRate, 2);
  player.Attach(std::move(module), music::kTuneLoadFlags);
  return static_cast<uint32_t>((static_cast<uint64_t>(player.LengthMs()) * music::kTicksPerSecond + 999) / 1000);
}
KVVN_EXPORT const int16_t* kvvn_render_tune(uint32_t Ticks) {
  if (!Intro) return nullptr;
  Rendered = music::RenderTuneSamples(Intro->Tune, Ticks);
  return Rendered.data();
}
KVVN_EXPORT uint32_t kvvn_rendered_size() { return static_cast<uint32_t>(Rendered.size()); }
