// Video export for the capture tool: the intro's frames and its tune
// encoded with FFmpeg's libraries into one finished file.
//
// The 800 x 600 frames go through the intro's own sharp scaler
// (display::TSharpScaler) into a screen-sized picture, centred with black
// bars: the video shows exactly what a screen of that size shows. The
// container follows the file's extension:
//   .mp4   H.264 High, yuv420p, BT.709 limited range, CRF 18, preset medium,
//          closed GOPs of 20 with 2 B-frames; AAC-LC 48 kHz 256 kb/s;
//          index at the front (faststart)
//   .webm  VP9 (yuv420p, BT.709 limited range); Opus 48 kHz
//   .mkv   lossless FFV1 in RGB; FLAC 44.1 kHz: every frame and every sample
//          as the PNG and WAV captures have them
// Frames are 1/40 s each (frame rate exactly 40/1, every packet's duration
// set), so N ticks last N/40 s.
//
// The file is written through a descriptor the caller opened (see
// output/OutputFile.h); only the MP4 muxer reads it back, by ReadBackPath,
// to move its index to the front.
//
// This module is the only user of FFmpeg's libraries, which Debian builds
// under GPL-2+; only kvvn-capture links it, never the intro.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Pixels.h"

struct AVCodecContext;
struct AVFrame;

namespace kvvn::video {

enum class TContainer { Mp4, Webm, Mkv };

// The container for Path's extension (.mp4, .webm, .mkv; lower case), or
// none.
std::optional<TContainer> ContainerForPath(const std::string& Path);

// The smallest size accepted; sizes must be even (4:2:0 chroma).
constexpr int kMinWidth = 320;
constexpr int kMinHeight = 240;
constexpr int kMaxSide = 8192;

// Empty when Width x Height is a size the export takes, else the reason.
std::string CheckSize(int Width, int Height);

struct TVideoSettings {
  TContainer Container = TContainer::Mp4;
  int Width = 1920;
  int Height = 1080;
};

// The video encoder as the export sets it up, opened (for the benchmark,
// which times the encoder alone on the same frames). Throws
// std::runtime_error.
struct TCodecContextDeleter {
  void operator()(AVCodecContext* Context) const;
};
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextDeleter>;
TCodecContextPtr OpenVideoEncoder(const TVideoSettings& Settings, bool GlobalHeader);

class TVideoExport {
 public:
  // Sets up the encoders and writes the container's header to Fd. Throws
  // std::runtime_error naming FinalPath and the cause.
  TVideoExport(const TVideoSettings& Settings, int Fd, const std::string& ReadBackPath,
               const std::string& FinalPath);
  ~TVideoExport();
  TVideoExport(const TVideoExport&) = delete;
  TVideoExport& operator=(const TVideoExport&) = delete;

  // One tick: the 800 x 600 frame (0x00RRGGBB, rows packed), what changed
  // since the last one (or null: compare), and the tick's sound, 44,100 Hz
  // interleaved stereo.
  void AddTick(const uint32_t* Frame, const pixels::TFrameChanges* Changes, std::span<const int16_t> Sound);
  // Drains the encoders and finishes the file. Throws std::runtime_error.
  void Finish();

  // Called with every converted picture just before the encoder gets it.
  void SetFrameTap(void (*Tap)(void* User, const AVFrame* Frame), void* User) {
    TapFn = Tap;
    TapUser = User;
  }

  struct TState;

 private:
  std::unique_ptr<TState> State;
  void (*TapFn)(void*, const AVFrame*) = nullptr;
  void* TapUser = nullptr;
};

}  // namespace kvvn::video
