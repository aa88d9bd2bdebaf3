#include "Presenter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "PathChoice.h"
#include "X11Window.h"

namespace kvvn::platform {

namespace {

// The OpenGL renderer string of the current context, or "".
std::string GlRendererName() {
  using TGetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  auto getString = reinterpret_cast<TGetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

// The OpenGL renderer's name, read through a hidden window of its own so
// that the intro's window is left alone when the answer is "no GPU". ""
// when there is no OpenGL at all.
std::string ProbeGlRenderer() {
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (probe == nullptr) return "";
  std::string name;
  if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
    name = GlRendererName();
    SDL_GL_MakeCurrent(probe, nullptr);
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(probe);
  return name;
}

}  // namespace

void TPresenter::Open(SDL_Window* TheWindow) {
  Close();
  Window = TheWindow;
  TPathFacts facts;
  facts.Force = std::getenv("KVVN_PRESENT");
  const char* driver = SDL_GetCurrentVideoDriver();
  facts.Wayland = driver != nullptr && std::strcmp(driver, "wayland") == 0;
  X11DirectRendering(Window, facts.ServerOffersDri, facts.ServerOffersNvGlx);
  facts.RenderNode = HasRenderNode();
  const TPathPlan plan = ChoosePath(facts, ProbeGlRenderer);
  switch (plan) {
    case TPathPlan::Gpu:
      if (OpenRenderer(true)) return;
      break;
    case TPathPlan::HardwareGpu:
      if (OpenRenderer(false)) return;
      break;
    case TPathPlan::WaylandAuto:
    case TPathPlan::WaylandCpu:
      // No window surface: a renderer either way; the CPU path scales into
      // a texture and the renderer shows it 1:1.
      if (OpenRenderer(true)) {
        const bool hardware = IsHardware && plan == TPathPlan::WaylandAuto;
        Chosen = hardware ? TPath::Gpu : TPath::Cpu;
        CpuThroughRenderer = !hardware;
        return;
      }
      break;
    case TPathPlan::Cpu:
      break;
  }
  Chosen = TPath::Cpu;
}

bool TPresenter::OpenRenderer(bool AcceptSoftware) {
  Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED);
  SDL_RendererInfo info{};
  if (Renderer == nullptr || SDL_GetRendererInfo(Renderer, &info) != 0) {
    if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
    Renderer = nullptr;
    return false;
  }
  const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
                        std::strcmp(info.name, "software") == 0 ||
                        IsSoftwareRasteriser(GlRendererName());
  if (software && !AcceptSoftware) {
    SDL_DestroyRenderer(Renderer);
    Renderer = nullptr;
    return false;
  }
  IsHardware = !software;
  TargetsSupported = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  Chosen = TPath::Gpu;
  Stale = true;
  return true;
}

void TPresenter::Close() {
  if (Across != nullptr) SDL_DestroyTexture(Across);
  if (ScaledTexture != nullptr) SDL_DestroyTexture(ScaledTexture);
  ScaledTexture = nullptr;
  CpuThroughRenderer = false;
  if (Stream != nullptr) SDL_DestroyTexture(Stream);
  if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
  Across = Stream = nullptr;
  Renderer = nullptr;
  AcrossW = AcrossH = 0;
  StripsFor = -1;
  LastSurface = nullptr;
  LastSurfacePixels = nullptr;
  HandedOut = nullptr;
  HandedOutDisturbed = true;
  Chosen = TPath::Unset;
  Window = nullptr;
}

uint32_t* TPresenter::FrameTarget(int Width, int Height, bool& Disturbed) {
  Disturbed = true;
  if (Window == nullptr || Chosen != TPath::Cpu || CpuThroughRenderer) return nullptr;
  SDL_Surface* target = SDL_GetWindowSurface(Window);
  if (target == nullptr || target->pixels == nullptr || target->w != Width || target->h != Height ||
      target->pitch != Width * 4 || target->format->BytesPerPixel != 4 ||
      target->format->Rmask != 0xFF0000u || target->format->Gmask != 0x00FF00u ||
      target->format->Bmask != 0x0000FFu) {
    HandedOut = nullptr;
    return nullptr;
  }
  auto* pixels = static_cast<uint32_t*>(target->pixels);
  Disturbed = HandedOutDisturbed || Stale || pixels != HandedOut;
  HandedOut = pixels;
  HandedOutDisturbed = false;
  return pixels;
}

namespace {

// Maps all of Surface's memory in with one call (X shared memory, or the
// heap without it), for a fraction of what a page fault for every 4 KiB of
// it costs, contents kept; with Touch, also writes each page once more,
// with the value already there, which on a virtual machine has the host
// back the page, the larger part of a first write's cost there. Only
// advice: a kernel before 5.14 refuses the call, and the pages are then
// faulted in by the writes.
void MapIn(const SDL_Surface* Surface, bool Touch) {
  if (Surface == nullptr || Surface->pixels == nullptr || Surface->pitch <= 0 || Surface->h <= 0) return;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0 || (pageSize & (pageSize - 1)) != 0) return;
  const auto page = static_cast<std::uintptr_t>(pageSize);
  const auto begin = reinterpret_cast<std::uintptr_t>(Surface->pixels);
  const std::uintptr_t end =
      begin + static_cast<std::uintptr_t>(Surface->pitch) * static_cast<std::uintptr_t>(Surface->h);
#ifdef MADV_POPULATE_WRITE
  const std::uintptr_t first = begin & ~(page - 1);
  madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
  if (!Touch) return;
  for (std::uintptr_t at = begin; at < end; at = (at & ~(page - 1)) + page) {
    auto* byte = reinterpret_cast<volatile unsigned char*>(at);
    *byte = *byte;
  }
}

}  // namespace

void TPresenter::PrepareSurface() {
  if (Window == nullptr || Chosen != TPath::Cpu || CpuThroughRenderer) return;
  MapIn(SDL_GetWindowSurface(Window), true);
}

void TPresenter::PresentBlack() {
  HandedOutDisturbed = true;
  if (Renderer != nullptr) {
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    SDL_RenderPresent(Renderer);
    return;
  }
  SDL_Surface* target = Window ? SDL_GetWindowSurface(Window) : nullptr;
  if (target == nullptr) return;
  SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  SDL_UpdateWindowSurface(Window);
  Stale = true;
}

void TPresenter::Present(const uint32_t* Pixels, int Width, int Height,
                         const pixels::TFrameChanges* Changes) {
  if (Window == nullptr || Pixels == nullptr || Width <= 0 || Height <= 0) return;
  // The changes hold against the frame presented last from this memory.
  if (Pixels != LastFrame) Changes = nullptr;
  LastFrame = Pixels;
  if (CpuThroughRenderer) {
    PresentCpuTexture(Pixels, Width, Height, Changes);
  } else if (Chosen == TPath::Gpu) {
    PresentGpu(Pixels, Width, Height);
  } else {
    PresentCpu(Pixels, Width, Height, Changes);
  }
}

void TPresenter::PresentCpu(const uint32_t* Pixels, int Width, int Height,
                            const pixels::TFrameChanges* Changes) {
  SDL_Surface* target = SDL_GetWindowSurface(Window);
  if (target == nullptr) {
    Scaler.Invalidate();  // this frame was not scaled: the next one writes all
    return;
  }
  const bool newSurface = target != LastSurface || target->pixels != LastSurfacePixels ||
                          target->w != LastSurfaceW || target->h != LastSurfaceH;
  const bool direct = target->format->BytesPerPixel == 4 && target->format->Rmask == 0xFF0000u &&
                      target->format->Gmask == 0x00FF00u && target->format->Bmask == 0x0000FFu;
  if (newSurface || Stale) {
    // A new surface is written whole now (bars and frame): its pages are
    // mapped in at once first (8 MB at 1920 x 1080, 33 MB at 3840 x 2160).
    // A frame composed in it has written them already.
    if (newSurface && Pixels != target->pixels) MapIn(target, false);
    LastSurface = target;
    LastSurfacePixels = target->pixels;
    LastSurfaceW = target->w;
    LastSurfaceH = target->h;
    Fit = display::FitRect(Width, Height, target->w, target->h);
    Scaler.Invalidate();
    const display::TBars bars = display::BarRects(target->w, target->h, Fit);
    SDL_Rect rects[4];
    for (int i = 0; i < 4; ++i) rects[i] = {bars.Rects[i].X, bars.Rects[i].Y, bars.Rects[i].Width, bars.Rects[i].Height};
    SDL_FillRects(target, rects, 4, SDL_MapRGB(target->format, 0, 0, 0));
  }
  if (!direct) {
    // Not a 32-bit 0x00RRGGBB surface: let SDL convert, nearest pixel.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(Pixels), Width, Height,
                                                           32, Width * 4, SDL_PIXELFORMAT_RGB888);
    Scaler.Invalidate();
    if (view == nullptr) return;
    SDL_Rect dest{Fit.X, Fit.Y, Fit.Width, Fit.Height};
    SDL_BlitScaled(view, nullptr, target, &dest);
    SDL_FreeSurface(view);
    SDL_UpdateWindowSurface(Window);
    Stale = false;
    return;
  }
  const int pitch = target->pitch / 4;
  auto* origin = static_cast<uint32_t*>(target->pixels) + static_cast<std::ptrdiff_t>(Fit.Y) * pitch + Fit.X;
  if (Pixels == origin && Fit.Width == Width && Fit.Height == Height && pitch == Width) {
    // Composed in place (FrameTarget): nothing to copy, send it all.
    Scaler.Invalidate();
    SDL_UpdateWindowSurface(Window);
    Stale = false;
    return;
  }
  // The scaler's tables (two frames' worth) are made only for a frame that
  // needs them: one composed in place never does.
  if (Scaler.SourceWidth() != Width || Scaler.SourceHeight() != Height || Scaler.DestWidth() != Fit.Width ||
      Scaler.DestHeight() != Fit.Height) {
    Scaler.Prepare(Width, Height, Fit.Width, Fit.Height);
  }
  Scaler.Scale(Pixels, origin, pitch, Changes);
  if (Stale || newSurface) {
    SDL_UpdateWindowSurface(Window);
  } else if (Scaler.WrittenBottom() > Scaler.WrittenTop()) {
    // Whole rows of the surface: the X server copies a band of full rows as
    // one block, but a narrower rectangle row by row, which costs it more
    // (a third more at 3840 x 2160 on Xvfb) than the bars' pixels save.
    const SDL_Rect band{0, Fit.Y + Scaler.WrittenTop(), target->w, Scaler.WrittenBottom() - Scaler.WrittenTop()};
    SDL_UpdateWindowSurfaceRects(Window, &band, 1);
  }
  Stale = false;
}

namespace {

// Strips along one axis that map screen coordinate p in [0, Dest) to
// texture coordinate t in [0, 1] for Source texels: t stays on texel i's
// centre while p is inside texel i's span, and ramps to the next centre over
// the one screen pixel centred on the edge between them. Appends (p, t)
// points; consecutive points bound a strip.
void AxisBreaks(int Source, int Dest, std::vector<std::pair<float, float>>& Points) {
  Points.clear();
  const double s = static_cast<double>(Dest) / Source;
  auto add = [&](double p, double texel) {
    Points.emplace_back(static_cast<float>(p), static_cast<float>(texel / Source));
  };
  add(0, 0.5);
  for (int i = 1; i < Source; ++i) {
    const double edge = i * s;
    add(edge - 0.5, i - 0.5);
    add(edge + 0.5, i + 0.5);
  }
  add(Dest, Source - 0.5);
}

}  // namespace

void TPresenter::PresentCpuTexture(const uint32_t* Pixels, int Width, int Height,
                                   const pixels::TFrameChanges* Changes) {
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(Renderer, &outW, &outH) != 0) {
    Stale = true;  // this frame was not scaled: the next one writes all
    return;
  }
  const display::TRect fit = display::FitRect(Width, Height, outW, outH);
  if (fit.Width <= 0 || fit.Height <= 0) {
    Stale = true;
    return;
  }
  if (ScaledTexture == nullptr || !(fit == Fit) || Scaler.SourceWidth() != Width || Scaler.SourceHeight() != Height ||
      Scaler.DestWidth() != fit.Width || Scaler.DestHeight() != fit.Height) {
    if (ScaledTexture != nullptr) SDL_DestroyTexture(ScaledTexture);
    ScaledTexture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, fit.Width, fit.Height);
    if (ScaledTexture == nullptr) {
      Stale = true;
      return;
    }
    Fit = fit;
    Scaler.Prepare(Width, Height, Fit.Width, Fit.Height);
    Scaled.assign(static_cast<std::size_t>(Fit.Width) * Fit.Height, 0);
    Stale = true;
  }
  if (Stale) Scaler.Invalidate();
  Scaler.Scale(Pixels, Scaled.data(), Fit.Width, Changes);
  if (Scaler.WrittenBottom() > Scaler.WrittenTop()) {
    const SDL_Rect band{0, Scaler.WrittenTop(), Fit.Width, Scaler.WrittenBottom() - Scaler.WrittenTop()};
    SDL_UpdateTexture(ScaledTexture, &band, Scaled.data() + static_cast<std::size_t>(band.y) * Fit.Width, Fit.Width * 4);
  }
  const SDL_Rect dest{Fit.X, Fit.Y, Fit.Width, Fit.Height};
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Renderer);
  SDL_RenderCopy(Renderer, ScaledTexture, nullptr, &dest);
  SDL_RenderPresent(Renderer);
  Stale = false;
}

void TPresenter::PresentGpu(const uint32_t* Pixels, int Width, int Height) {
  if (Stream == nullptr) {
    Stream = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    if (Stream == nullptr) return;
  }
  SDL_UpdateTexture(Stream, nullptr, Pixels, Width * 4);
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(Renderer, &outW, &outH) != 0) return;
  const display::TRect fit = display::FitRect(Width, Height, outW, outH);
  const SDL_Rect dest{fit.X, fit.Y, fit.Width, fit.Height};
  // Whole factors (and 1:1) replicate pixels; below 1:1 it is linear.
  const bool whole = fit.Width % Width == 0 && fit.Height % Height == 0 && fit.Width / Width == fit.Height / Height;
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Renderer);
  if (whole || fit.Width < Width || fit.Height < Height || !TargetsSupported) {
    SDL_SetTextureScaleMode(Stream, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_RenderCopy(Renderer, Stream, nullptr, &dest);
    SDL_RenderPresent(Renderer);
    Stale = false;
    return;
  }
  if (Across == nullptr || AcrossW != fit.Width || AcrossH != Height) {
    if (Across != nullptr) SDL_DestroyTexture(Across);
    Across = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, fit.Width, Height);
    AcrossW = Across ? fit.Width : 0;
    AcrossH = Across ? Height : 0;
    if (Across == nullptr) return;
    SDL_SetTextureScaleMode(Across, SDL_ScaleModeLinear);
  }
  if (StripsForW != fit.Width || StripsForH != fit.Height || StripsFor != Width * 65536 + Height) {
    // Pass 1 into Across (fit width x frame height): strips across, each
    // the full height. Pass 2 onto the screen: strips down, the full width.
    std::vector<std::pair<float, float>> points;
    Vertices.clear();
    Indices.clear();
    auto strips = [&](bool acrossPass) {
      const int base = static_cast<int>(Vertices.size());
      for (const auto& [p, t] : points) {
        SDL_Vertex a{}, b{};
        a.color = b.color = SDL_Color{255, 255, 255, 255};
        if (acrossPass) {
          a.position = {p, 0.0f};
          b.position = {p, static_cast<float>(Height)};
          a.tex_coord = {t, 0.0f};
          b.tex_coord = {t, 1.0f};
        } else {
          a.position = {static_cast<float>(fit.X), static_cast<float>(fit.Y) + p};
          b.position = {static_cast<float>(fit.X + fit.Width), static_cast<float>(fit.Y) + p};
          a.tex_coord = {0.0f, t};
          b.tex_coord = {1.0f, t};
        }
        Vertices.push_back(a);
        Vertices.push_back(b);
      }
      for (int i = 0; i + 1 < static_cast<int>(points.size()); ++i) {
        const int v = base + 2 * i;
        for (int k : {v, v + 1, v + 2, v + 1, v + 3, v + 2}) Indices.push_back(k);
      }
    };
    AxisBreaks(Width, fit.Width, points);
    strips(true);
    AcrossCount = static_cast<int>(Indices.size());
    AxisBreaks(Height, fit.Height, points);
    strips(false);
    StripsFor = Width * 65536 + Height;
    StripsForW = fit.Width;
    StripsForH = fit.Height;
  }
  SDL_SetTextureScaleMode(Stream, SDL_ScaleModeLinear);
  SDL_SetRenderTarget(Renderer, Across);
  SDL_RenderGeometry(Renderer, Stream, Vertices.data(), static_cast<int>(Vertices.size()), Indices.data(), AcrossCount);
  SDL_SetRenderTarget(Renderer, nullptr);
  SDL_RenderGeometry(Renderer, Across, Vertices.data(), static_cast<int>(Vertices.size()),
                     Indices.data() + AcrossCount, static_cast<int>(Indices.size()) - AcrossCount);
  SDL_RenderPresent(Renderer);
  Stale = false;
}

}  // namespace kvvn::platform
