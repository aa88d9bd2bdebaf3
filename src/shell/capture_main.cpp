// kvvn-capture: runs the intro's own set-up and frame tick headless (no
// window, no display change, no cursor, no audio device) and writes the
// back buffer as PNG files, the tune as WAV, or both as one finished video.
//
//   kvvn-capture --ticks N --out DIR [--every K | --at T,T,...] [--audio FILE.wav]
//   kvvn-capture --video FILE [--ticks N] [--size WxH] [--audio FILE.wav]
//   kvvn-capture --help | --version
//
// Every folder written into must be the user's own and writable by nobody
// else, and every file appears under its final name only when complete
// (output/OutputFile.h). Everything that can be checked before the first
// frame is: the arguments, the folders, the names, the WAV size limit.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MemoryHost.h"
#include "OutputFile.h"
#include "PngFile.h"
#include "Resources.h"
#include "Signals.h"
#include "TuneRender.h"
#include "Unit1.h"
#ifdef KVVN_HAVE_VIDEO
#include "VideoExport.h"
#endif

namespace {

using namespace kvvn::shell;
using kvvn::output::TOutputDir;
using kvvn::output::TOutputFile;
using kvvn::output::TPlaceError;

constexpr const char* kUsage =
    "usage: kvvn-capture --ticks N --out DIR [--every K | --at T,T,...] [--audio FILE.wav]\n"
    "       kvvn-capture --video FILE [--ticks N] [--size WxH] [--audio FILE.wav]\n"
    "       kvvn-capture --help | --version\n"
    "  Runs N frame ticks headless and writes DIR/tick-NNNNNN.png after ticks\n"
    "  K, 2K, ... up to N (K defaults to 1), or after the listed ticks T.\n"
    "  --audio also writes the tune for the same span as 16-bit stereo WAV at\n"
    "  44,100 Hz.\n"
    "  --video writes the frames, scaled sharply to WxH (default 1920x1080),\n"
    "  and the tune as one video: .mp4 (H.264, AAC), .webm (VP9, Opus) or\n"
    "  .mkv (lossless FFV1, FLAC). N defaults to 3997, the tune's first play.\n";

// The ticks of the tune's first play, 99.9 s: the default video length.
constexpr long kFirstPlayTicks = 3997;

volatile sig_atomic_t StopSignal = 0;

void OnStopSignal(int Signal) { StopSignal = Signal; }

// SIGINT and SIGTERM end the run between ticks (the partial files are then
// removed). Write errors come back as errors with their cause, not as a
// silent death by SIGPIPE or SIGXFSZ (a file-size limit).
void InstallSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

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

bool ParseSize(std::string_view Text, int& Width, int& Height) {
  const std::size_t x = Text.find('x');
  if (x == std::string_view::npos) return false;
  const char* end = Text.data() + Text.size();
  auto [wEnd, wEc] = std::from_chars(Text.data(), Text.data() + x, Width);
  auto [hEnd, hEc] = std::from_chars(Text.data() + x + 1, end, Height);
  return wEc == std::errc() && wEnd == Text.data() + x && hEc == std::errc() && hEnd == end && Width > 0 &&
         Height > 0;
}

// A command-line mistake: one line saying what is wrong, then the usage.
int Usage(const std::string& Problem) {
  std::fprintf(stderr, "kvvn-capture: %s\n%s", Problem.c_str(), kUsage);
  return 2;
}

// A place that cannot be written, found before the first frame: one line.
int Refuse(const std::string& Problem) {
  std::fprintf(stderr, "kvvn-capture: %s\n", Problem.c_str());
  return 2;
}

// Opens File's folder (which must exist) and makes a temporary file there
// for it. Throws TPlaceError.
void PrepareFile(const std::string& File, TOutputDir& Dir, TOutputFile& Out) {
  std::string folder, name;
  kvvn::output::SplitPath(File, folder, name);
  if (name.empty() || name == "." || name == "..") throw TPlaceError("\"" + File + "\" is not a file name");
  Dir.Open(folder, false);
  Dir.CheckTarget(name);
  Out.Create(Dir, name);
}

std::string Clock(double Seconds) {
  const long s = static_cast<long>(Seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed stdout or stderr must not become the number of a written file.
  kvvn::shell::OpenMissingStandardStreams();
  long ticks = 0, every = 0;
  std::vector<long> at;
  int width = 1920, height = 1080;
  bool sizeGiven = false;
  std::string out, audio, video;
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
    if (arg != "--ticks" && arg != "--every" && arg != "--at" && arg != "--out" && arg != "--audio" &&
        arg != "--video" && arg != "--size") {
      return Usage("unknown argument '" + arg + "'");
    }
    if (i + 1 >= argc) return Usage(arg + " needs a value");
    const std::string_view value = argv[++i];
    if (arg == "--ticks") {
      if (!ParseCount(value, ticks)) return Usage("--ticks needs a whole number from 1 to 99999999");
    } else if (arg == "--every") {
      if (!ParseCount(value, every)) return Usage("--every needs a whole number from 1 to 99999999");
    } else if (arg == "--at") {
      if (!ParseTicks(value, at)) return Usage("--at needs ticks from 1 to 99999999, separated by commas");
    } else if (arg == "--size") {
      if (!ParseSize(value, width, height)) return Usage("--size needs a size such as 1920x1080");
      sizeGiven = true;
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--video") {
      video = value;
    } else {
      audio = value;
    }
    if (value.empty()) return Usage(arg + " needs a value");
  }

#ifdef KVVN_HAVE_VIDEO
  std::optional<kvvn::video::TContainer> container;
#endif
  if (!video.empty()) {
#ifndef KVVN_HAVE_VIDEO
    return Usage("this kvvn-capture was built without video export");
#else
    if (!out.empty()) return Usage("--video and --out cannot be used together");
    if (every != 0) return Usage("--every goes with --out, not with --video");
    if (!at.empty()) return Usage("--at goes with --out, not with --video");
    container = kvvn::video::ContainerForPath(video);
    if (!container) return Usage("--video needs a file name ending in .mp4, .webm or .mkv");
    if (const std::string why = kvvn::video::CheckSize(width, height); !why.empty()) return Usage("--size: " + why);
    if (ticks == 0) ticks = kFirstPlayTicks;
#endif
  } else {
    if (sizeGiven) return Usage("--size goes with --video");
    if (ticks == 0) return Usage("--ticks is required");
    if (out.empty()) return Usage("--out is required");
    if (every != 0 && !at.empty()) return Usage("--every and --at cannot both be given");
    if (!at.empty() && *std::max_element(at.begin(), at.end()) > ticks) return Usage("--at names a tick after --ticks");
    if (every == 0) every = 1;
    if (every > ticks) return Usage("--every is larger than --ticks: no frame would be written");
  }
  if (!audio.empty() && ticks > kvvn::music::kMaxWavTicks) {
    return Usage("--ticks is too large for a WAV file (at most " + std::to_string(kvvn::music::kMaxWavTicks) + ")");
  }

  InstallSignals();
  const bool terminal = isatty(STDERR_FILENO) == 1;

  // Every place is checked, and every file made, before the first frame.
  // The files are declared before the exporter, which is therefore freed
  // before they are closed (and, unfinished, removed).
  TOutputDir outDir, audioDir, videoDir;
  TOutputFile wav, videoFile;
  const bool outExisted = !out.empty() && access(out.c_str(), F_OK) == 0;
  try {
    if (!out.empty()) outDir.Open(out, true);
    if (!audio.empty()) {
      PrepareFile(audio, audioDir, wav);
      const auto header = kvvn::music::WavHeader(ticks);
      wav.Write(header.data(), header.size());
    }
    if (!video.empty()) PrepareFile(video, videoDir, videoFile);
  } catch (const TPlaceError& e) {
    // A refused run leaves no new empty folder behind.
    if (!out.empty() && !outExisted) rmdir(out.c_str());
    return Refuse(e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvvn-capture: %s\n", e.what());
    return 1;
  }

  TMemoryHost host("kvvn-capture");
  TForm1 form(host);
  Form1 = &form;
  form.Create();
  if (host.Failed) return 1;

#ifdef KVVN_HAVE_VIDEO
  std::unique_ptr<kvvn::video::TVideoExport> exporter;
#endif
  std::vector<uint8_t> bytes;
  const auto start = std::chrono::steady_clock::now();
  auto lastShown = start;
  long tick = 0;
  int stopped = 0;  // a signal that came before the files were finished
  try {
    std::optional<kvvn::music::TTuneRenderer> tune;
    if (!audio.empty() || !video.empty()) tune.emplace(kvvn::resources::FindResource("TUNE", "MOD"));
#ifdef KVVN_HAVE_VIDEO
    if (!video.empty()) {
      exporter = std::make_unique<kvvn::video::TVideoExport>(kvvn::video::TVideoSettings{*container, width, height},
                                                             videoFile.Fd(), videoFile.TempPath(),
                                                             videoFile.FinalPath());
    }
#endif
    char name[32];
    for (tick = 1; tick <= ticks && StopSignal == 0; ++tick) {
      form.Timer1Timer();
      std::span<const int16_t> sound;
      if (tune) sound = tune->NextTick();
      if (!audio.empty()) {
        kvvn::music::WavBytes(sound, bytes);
        wav.Write(bytes.data(), bytes.size());
      }
#ifdef KVVN_HAVE_VIDEO
      if (exporter) {
        exporter->AddTick(BackBuffer->Pixels(), &host.LastChanges, sound);
        const auto now = std::chrono::steady_clock::now();
        if (terminal && (now - lastShown > std::chrono::milliseconds(250) || tick == ticks)) {
          lastShown = now;
          const double took = std::chrono::duration<double>(now - start).count();
          const double rate = static_cast<double>(tick) / std::max(took, 1e-6);
          std::fprintf(stderr, "\rkvvn-capture: tick %ld/%ld  %3ld%%  %.1f frames/s  %s left\033[K", tick, ticks,
                       tick * 100 / ticks, rate, Clock(static_cast<double>(ticks - tick) / rate).c_str());
          std::fflush(stderr);
        }
      }
#endif
      if (!out.empty() && (at.empty() ? tick % every == 0 : std::find(at.begin(), at.end(), tick) != at.end())) {
        std::snprintf(name, sizeof name, "tick-%06ld.png", tick);
        const std::vector<uint8_t> png =
            kvvn::render::EncodePng(BackBuffer->Width(), BackBuffer->Height(), BackBuffer->Pixels());
        TOutputFile file;
        file.Create(outDir, name);
        file.Write(png.data(), png.size());
        file.Commit();
      }
    }
    stopped = StopSignal;
    if (stopped == 0) {
#ifdef KVVN_HAVE_VIDEO
      if (exporter) {
        exporter->Finish();
        exporter.reset();
        videoFile.Commit();
      }
#endif
      if (wav.IsOpen()) wav.Commit();
    }
  } catch (const std::exception& e) {
    if (terminal && !video.empty()) std::fputc('\n', stderr);
    std::fprintf(stderr, "kvvn-capture: %s\n", e.what());
    return 1;
  }
  if (stopped != 0) {
#ifdef KVVN_HAVE_VIDEO
    exporter.reset();
#endif
    videoFile.Discard();
    wav.Discard();
    if (terminal && !video.empty()) std::fputc('\n', stderr);
    std::fprintf(stderr, "kvvn-capture: stopped by signal %d; unfinished files removed\n", stopped);
    return 128 + stopped;
  }
  if (!video.empty()) {
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (terminal) std::fputc('\n', stderr);
    std::fprintf(stderr, "kvvn-capture: wrote %s: %ld ticks (%.3f s) at %dx%d in %.1f s, %.1f frames/s\n",
                 video.c_str(), ticks, static_cast<double>(ticks) / 40.0, width, height, took,
                 static_cast<double>(ticks) / std::max(took, 1e-6));
  }
  form.FormDestroy();
  return 0;
}
