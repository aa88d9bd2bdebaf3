// kvvn-capture: runs the intro's own set-up and frame tick headless (no
// window, no display change, no cursor, no audio device) and writes the
// back buffer as PNG files, so frames can be checked, compared and turned
// into a video.
//
//   kvvn-capture --ticks N --out DIR [--every K] [--audio FILE.wav]
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "Forms.h"
#include "PngFile.h"
#include "Resources.h"
#include "TuneRender.h"

namespace {

using namespace kvvn::shell;

constexpr const char* kUsage =
    "usage: kvvn-capture --ticks N --out DIR [--every K] [--audio FILE.wav]\n"
    "  Runs N frame ticks headless and writes DIR/tick-NNNNNN.png after ticks\n"
    "  K, 2K, ... up to N (K defaults to 1). --audio also writes the tune for\n"
    "  the same span as 16-bit stereo WAV at 44,100 Hz.\n";

// The window's view of the platform when there is no window.
class THeadlessHost final : public TFormHost {
 public:
  void ScreenSize(int32_t& Width, int32_t& Height) override {
    Width = kFrameWidth;
    Height = kFrameHeight;
  }
  void SetResolution(int32_t, int32_t) override {}
  void HideCursor() override {}
  void Present(const kvvn::render::TBitmap&) override {}
  void ShowError(const std::string& Message) override {
    std::fprintf(stderr, "kvvn-capture: %s\n", Message.c_str());
    Failed = true;
  }
  bool AudioEnabled() const override { return false; }
  void Terminate() override {}
  bool Failed = false;
};

bool ParseCount(std::string_view Text, long& Value) {
  const char* end = Text.data() + Text.size();
  auto [ptr, ec] = std::from_chars(Text.data(), end, Value);
  return ec == std::errc() && ptr == end && Value >= 1 && Value <= 99'999'999;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long ticks = 0, every = 1;
  std::string out, audio;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string_view value = argv[++i];
    if (arg == "--ticks") {
      if (!ParseCount(value, ticks)) return Usage();
    } else if (arg == "--every") {
      if (!ParseCount(value, every)) return Usage();
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--audio") {
      audio = value;
    } else {
      return Usage();
    }
  }
  if (ticks == 0 || out.empty()) return Usage();

  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec || !std::filesystem::is_directory(out)) {
    std::fprintf(stderr, "kvvn-capture: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }

  THeadlessHost host;
  TForm1 form(host);
  Form1 = &form;
  try {
    LoadFormResources(form);
  } catch (const std::exception& e) {
    host.ShowError(e.what());
  }
  form.FormCreate();
  if (host.Failed) return 1;

  char name[32];
  try {
    for (long tick = 1; tick <= ticks; ++tick) {
      form.Timer1Timer();
      if (tick % every != 0) continue;
      std::snprintf(name, sizeof name, "tick-%06ld.png", tick);
      kvvn::render::WritePng((std::filesystem::path(out) / name).string(), BackBuffer->Width(),
                             BackBuffer->Height(), BackBuffer->Pixels());
    }
    if (!audio.empty()) kvvn::music::RenderTuneWav(audio, kvvn::resources::FindResource("TUNE", "MOD"), ticks);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvvn-capture: %s\n", e.what());
    return 1;
  }
  form.FormDestroy();
  return 0;
}
