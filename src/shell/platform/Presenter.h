// TPresenter: puts the 800 x 600 frame on the window, scaled the sharp way
// (display/Scale.h) into the largest centred rectangle with black bars.
//
// Two paths:
//  - CPU: the window surface (X shared memory on X11). The bars are painted
//    when the surface is new, resized or exposed; each tick only the parts of
//    the frame rectangle whose frame pixels changed are rescaled, and only
//    the band of rows they lie in is sent to the window system.
//  - GPU: an SDL renderer. The frame goes up as one streaming texture per
//    tick. Whole-number factors are drawn nearest-pixel. Other factors give
//    the CPU path's area sampling with the GPU's linear filter, in two
//    passes (across, then down): strips of geometry hold the texture
//    coordinate on a pixel's centre inside each frame pixel and ramp it to
//    the next centre over the one screen pixel that straddles the edge, so
//    the filter blends only there, by that pixel's coverage.
// The GPU path runs with a hardware renderer; the CPU path without one or
// with a software rasteriser (llvmpipe, softpipe, swrast). On Wayland SDL
// has no window surface, so there the CPU path scales into a texture of the
// rectangle's size and the renderer only shows it 1:1. The environment
// variable KVVN_PRESENT=cpu or =gpu forces a path (tests).
// Platform-internal: Platform.cpp uses it, and bench/bench_present.cpp
// measures it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Scale.h"

namespace kvvn::platform {

class TPresenter {
 public:
  enum class TPath { Unset, Cpu, Gpu };

  TPresenter() = default;
  ~TPresenter() { Close(); }
  TPresenter(const TPresenter&) = delete;
  TPresenter& operator=(const TPresenter&) = delete;

  // Chooses the path for Window (hidden, not yet shown). A hardware
  // renderer recreates an X11 window, so call it before anything else is
  // set on the window. Never fails: the CPU path is the fallback.
  void Open(SDL_Window* Window);
  void Close();

  // Shows a Width x Height frame of 0x00RRGGBB pixels. No allocation unless
  // the window's size changed.
  // Changes (optional) names the pixels that may differ from the last frame.
  void Present(const uint32_t* Pixels, int Width, int Height,
               const pixels::TFrameChanges* Changes = nullptr);
  void PresentBlack();
  // CPU path on a window surface of exactly Width x Height (1:1, no bars,
  // rows packed, 0x00RRGGBB): the surface's pixels, for the frame to be
  // composed in; Present then only sends them. Else null. Disturbed is set
  // when the surface is new or was painted over since the last frame.
  uint32_t* FrameTarget(int Width, int Height, bool& Disturbed);
  // The window was exposed or resized: the next frame repaints everything.
  void Invalidate() { Stale = true; }
  // CPU path on a window surface: makes the surface (if it is not made yet)
  // and maps all of its memory in, contents kept, so that the first frame
  // does not stop on a page fault for every 4 KiB of it (on a virtual
  // machine 10 µs or more each; 470 of them at 800 x 600, 8,100 at
  // 3840 x 2160). Nothing on the other paths.
  void PrepareSurface();


 private:
  bool OpenRenderer(bool AcceptSoftware);
  void PresentCpu(const uint32_t* Pixels, int Width, int Height, const pixels::TFrameChanges* Changes);
  void PresentGpu(const uint32_t* Pixels, int Width, int Height);
  void PresentCpuTexture(const uint32_t* Pixels, int Width, int Height,
                         const pixels::TFrameChanges* Changes);

  SDL_Window* Window = nullptr;
  TPath Chosen = TPath::Unset;
  const uint32_t* LastFrame = nullptr;  // the pixels presented last
  bool CpuThroughRenderer = false;  // CPU path on a renderer (no window surface)
  bool Stale = true;
  // The surface pixels last handed out by FrameTarget, and whether anything
  // but the frame has drawn on them since.
  uint32_t* HandedOut = nullptr;
  bool HandedOutDisturbed = true;

  // CPU path.
  display::TSharpScaler Scaler;
  SDL_Surface* LastSurface = nullptr;
  void* LastSurfacePixels = nullptr;
  int LastSurfaceW = 0, LastSurfaceH = 0;
  display::TRect Fit;

  // GPU path.
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Stream = nullptr;   // the frame, uploaded each tick
  SDL_Texture* Across = nullptr;  // the frame scaled across only: fit width x frame height
  int AcrossW = 0, AcrossH = 0;
  bool TargetsSupported = false;
  bool IsHardware = false;
  std::vector<SDL_Vertex> Vertices;  // the strips of both passes, rebuilt on resize
  std::vector<int> Indices;
  int StripsFor = -1, StripsForW = 0, StripsForH = 0;  // the sizes Vertices were built for
  int AcrossCount = 0;  // vertices of the first pass; the second's follow
  // CPU path through a renderer: the scaled rectangle, and its texture.
  std::vector<uint32_t> Scaled;
  SDL_Texture* ScaledTexture = nullptr;
};

}  // namespace kvvn::platform
