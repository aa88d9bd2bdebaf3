// kvvn-capture: runs the intro's own set-up and frame tick headless (no
// window, no display change, no cursor, no audio device) and writes the
// back buffer as PNG files, so frames can be checked, compared and turned
// into a video.
//
//   kvvn-capture --ticks N --out DIR [--every K | --at T,T,...] [--audio FILE.wav]
//   kvvn-capture --help | --version
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "MemoryHost.h"
#include "PngFile.h"
#include "Resources.h"
#include "TuneRender.h"
#include "Unit1.h"

namespace {

using namespace kvvn::shell;

constexpr const char* kUsage =
    "usage: kvvn-capture --ticks N --out DIR [--every K | --at T,T,...] [--audio FILE.wav]\n"
    "       kvvn-capture --help | --version\n"
    "  Runs N frame ticks headless and writes DIR/tick-NNNNNN.png after ticks\n"
    "  K, 2K, ... up to N (K defaults to 1), or after the listed ticks T.\n"
    "  --audio also writes the tune for the same span as 16-bit stereo WAV at\n"
    "  44,100 Hz.\n";

bool ParseCount(std::string_view Text, long& Value) {
  const char* end = Text.data() + Text.size();
  auto [ptr, ec] = std::from_chars(Text.data(), end, Value);
  return ec == std::errc() && ptr == end && Value >= 1 && Value <= 99'999'999;
}

// A comma-separated list of ticks, each a count as above.
bool ParseTicks(std::string_view Text, std::vector<long>& Ticks) {
  Ticks.clear();
  for (;;) {
    const auto comma = Text.find(',');
    long tick = 0;
    if (!ParseCount(Text.substr(0, comma), tick)) return false;
    Ticks.push_back(tick);
    if (comma == std::string_view::npos) return true;
    Text.remove_prefix(comma + 1);
  }
}

// A command-line mistake: one line saying what is wrong, then the usage.
int Usage(const std::string& Problem) {
  std::fprintf(stderr, "kvvn-capture: %s\n%s", Problem.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long ticks = 0, every = 1;
  bool everyGiven = false;
  std::vector<long> at;
  std::string out, audio;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kvvn-capture %s\n", KVVN_VERSION);
      return 0;
    }
    if (arg != "--ticks" && arg != "--every" && arg != "--at" && arg != "--out" && arg != "--audio") {
      return Usage("unknown argument '" + arg + "'");
    }
    if (i + 1 >= argc) return Usage(arg + " needs a value");
    const std::string_view value = argv[++i];
    if (arg == "--ticks") {
      if (!ParseCount(value, ticks)) return Usage("--ticks needs a whole number from 1 to 99999999");
    } else if (arg == "--every") {
      if (!ParseCount(value, every)) return Usage("--every needs a whole number from 1 to 99999999");
      everyGiven = true;
    } else if (arg == "--at") {
      if (!ParseTicks(value, at)) return Usage("--at needs ticks from 1 to 99999999, separated by commas");
    } else if (arg == "--out") {
      out = value;
    } else {
      audio = value;
    }
  }
  if (ticks == 0) return Usage("--ticks is required");
  if (out.empty()) return Usage("--out is required");
  if (everyGiven && !at.empty()) return Usage("--every and --at cannot both be given");
  if (!at.empty() && *std::max_element(at.begin(), at.end()) > ticks) return Usage("--at names a tick after --ticks");

  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec || !std::filesystem::is_directory(out)) {
    std::fprintf(stderr, "kvvn-capture: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }

  TMemoryHost host("kvvn-capture");
  TForm1 form(host);
  Form1 = &form;
  form.Create();
  if (host.Failed) return 1;

  char name[32];
  try {
    for (long tick = 1; tick <= ticks; ++tick) {
      form.Timer1Timer();
      const bool wanted = at.empty() ? tick % every == 0 : std::find(at.begin(), at.end(), tick) != at.end();
      if (!wanted) continue;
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
