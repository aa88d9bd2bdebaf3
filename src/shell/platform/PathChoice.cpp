/*
 * Settles the cases that need no OpenGL first, so the costly renderer probe comes last and runs at
 * most once per choice.
 */
#include "PathChoice.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

namespace kvvn::platform {

TPathPlan ChoosePath(const TPathFacts& Facts, const std::function<std::string()>& ProbeGlRenderer) {
  const bool forceCpu = Facts.Force != nullptr && std::strcmp(Facts.Force, "cpu") == 0;
  const bool forceGpu = Facts.Force != nullptr && std::strcmp(Facts.Force, "gpu") == 0;
  // Comes before the Wayland test, so a forced GPU gives the same plan on either window system.
  if (forceGpu) return TPathPlan::Gpu;
  if (Facts.Wayland) return forceCpu ? TPathPlan::WaylandCpu : TPathPlan::WaylandAuto;
  if (forceCpu) return TPathPlan::Cpu;
  // DRI without a usable render node, with no NV-GLX either, gives false: the CPU plan is returned
  // and the probe never runs.
  const bool maybeGpu = (Facts.ServerOffersDri && Facts.RenderNode) || Facts.ServerOffersNvGlx;
  if (!maybeGpu || !ProbeGlRenderer) return TPathPlan::Cpu;
  const std::string name = ProbeGlRenderer();
  return !name.empty() && !IsSoftwareRasteriser(name) ? TPathPlan::HardwareGpu : TPathPlan::Cpu;
}

bool IsSoftwareRasteriser(const std::string& GlName) {
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"}) {
    // Matches anywhere in the name and in any case, since drivers add details such as "llvmpipe
    // (LLVM ...)".
    if (strcasestr(GlName.c_str(), soft) != nullptr) return true;
  }
  return false;
}

bool HasRenderNode(const char* Dir) {
  DIR* dir = opendir(Dir);
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
    const std::string path = std::string(Dir) + "/" + entry->d_name;
    // A node this user may not open does not end the search; a later one may still do.
    if (access(path.c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace kvvn::platform
