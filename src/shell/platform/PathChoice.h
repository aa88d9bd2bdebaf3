// Which way frames reach the screen, decided once when the window is made,
// from what the machine and the display server offer. Plain logic over plain
// facts (PathChoice.cpp gathers none of them but the render nodes), so that
// tests can hand it any machine.
//
// The rule (docs/DISPLAY.md): a GL driver is loaded into the intro only
// where a GPU may be there to use. On X11 that is when the server offers
// direct rendering (DRI3 or DRI2) and the machine has a render node, or when
// the server is NVIDIA's with its own GLX; only then is OpenGL asked for its
// renderer, and the GPU path taken if that is hardware. Everywhere else the
// CPU path runs without OpenGL ever being loaded. Platform-internal.
#pragma once

#include <functional>
#include <string>

namespace kvvn::platform {

struct TPathFacts {
  const char* Force = nullptr;    // KVVN_PRESENT: "cpu" or "gpu" force a path; else ignored
  bool Wayland = false;           // SDL's Wayland back end, which has no window surface
  bool ServerOffersDri = false;   // X server: the DRI3 or DRI2 extension
  bool ServerOffersNvGlx = false; // X server: NVIDIA's own GLX (NV-GLX), which has no DRI
  bool RenderNode = false;        // a /dev/dri/renderD* this user may open
};

enum class TPathPlan {
  Cpu,            // the window surface; OpenGL is never loaded
  Gpu,            // a renderer, even a software one (forced)
  HardwareGpu,    // a renderer that must be hardware, else the CPU path
  WaylandAuto,    // a renderer: the GPU path if hardware, else the CPU path scaling into it
  WaylandCpu,     // a renderer that only shows what the CPU path scaled
};

// The plan for Facts. ProbeGlRenderer returns OpenGL's renderer name ("" for
// no OpenGL); it loads a GL driver, so it is called only on X11 when the
// server and the machine say a GPU may be there.
TPathPlan ChoosePath(const TPathFacts& Facts, const std::function<std::string()>& ProbeGlRenderer);

// Whether an OpenGL renderer name is a software rasteriser (llvmpipe,
// softpipe, swrast).
bool IsSoftwareRasteriser(const std::string& GlName);

// Whether Dir holds a render node (renderD*) that this process may open for
// reading and writing.
bool HasRenderNode(const char* Dir = "/dev/dri");

}  // namespace kvvn::platform
