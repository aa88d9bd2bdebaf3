// How the intro chooses the way its frames reach the screen: from what the
// X server and the machine offer, asking OpenGL (which loads a GL driver)
// only where a GPU may be there, and with the probe's answer forced both
// ways.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/PathChoice.h"

namespace {

using kvvn::platform::ChoosePath;
using kvvn::platform::HasRenderNode;
using kvvn::platform::TPathFacts;
using kvvn::platform::TPathPlan;

constexpr const char* kHardware = "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)";
constexpr const char* kLlvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";

struct TCase {
  const char* Name;
  TPathFacts Facts;
  const char* ProbeAnswer;  // what OpenGL would say, if asked
  TPathPlan Expected;
  bool ProbeAsked;
};

TEST(PathChoice, AGlDriverIsLoadedOnlyWhereAGpuMayBeAndForcingWins) {
  const TCase cases[] = {
      // An X server without direct rendering (Xvfb, a remote display): the
      // CPU path, OpenGL never asked, whatever it would have said.
      {"no DRI, hardware answer", {nullptr, false, false, false, true}, kHardware, TPathPlan::Cpu, false},
      {"no DRI, no render node", {nullptr, false, false, false, false}, kLlvmpipe, TPathPlan::Cpu, false},
      // DRI offered but no render node to reach a GPU through.
      {"DRI without render node", {nullptr, false, true, false, false}, kHardware, TPathPlan::Cpu, false},
      // DRI and a render node: OpenGL decides, both ways.
      {"DRI + node, hardware", {nullptr, false, true, false, true}, kHardware, TPathPlan::HardwareGpu, true},
      {"DRI + node, llvmpipe", {nullptr, false, true, false, true}, kLlvmpipe, TPathPlan::Cpu, true},
      {"DRI + node, softpipe", {nullptr, false, true, false, true}, "softpipe", TPathPlan::Cpu, true},
      {"DRI + node, no OpenGL", {nullptr, false, true, false, true}, "", TPathPlan::Cpu, true},
      // NVIDIA's own GLX offers no DRI; OpenGL decides.
      {"NV-GLX, hardware", {nullptr, false, false, true, false}, "NVIDIA GeForce RTX 3060/PCIe/SSE2",
       TPathPlan::HardwareGpu, true},
      {"NV-GLX, llvmpipe", {nullptr, false, false, true, false}, kLlvmpipe, TPathPlan::Cpu, true},
      // KVVN_PRESENT forces either path without asking.
      {"forced cpu on a GPU", {"cpu", false, true, false, true}, kHardware, TPathPlan::Cpu, false},
      {"forced gpu without one", {"gpu", false, false, false, false}, kLlvmpipe, TPathPlan::Gpu, false},
      {"unknown force is no force", {"fast", false, true, false, true}, kLlvmpipe, TPathPlan::Cpu, true},
      // Wayland has no window surface: a renderer in every case.
      {"wayland", {nullptr, true, false, false, false}, kLlvmpipe, TPathPlan::WaylandAuto, false},
      {"wayland, forced cpu", {"cpu", true, true, false, true}, kHardware, TPathPlan::WaylandCpu, false},
      {"wayland, forced gpu", {"gpu", true, false, false, false}, kLlvmpipe, TPathPlan::Gpu, false},
  };
  for (const TCase& c : cases) {
    int asked = 0;
    const TPathPlan plan = ChoosePath(c.Facts, [&] {
      ++asked;
      return std::string(c.ProbeAnswer);
    });
    EXPECT_EQ(plan, c.Expected) << c.Name;
    EXPECT_EQ(asked, c.ProbeAsked ? 1 : 0) << c.Name;
  }
}

TEST(PathChoice, ARenderNodeIsARenderDEntryThatCanBeOpened) {
  char base[] = "/tmp/kvvn-dri-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string dir = base;
  EXPECT_FALSE(HasRenderNode((dir + "/missing").c_str()));
  EXPECT_FALSE(HasRenderNode(dir.c_str()));  // empty
  std::ofstream(dir + "/card0").put('x');    // a primary node is not a render node
  EXPECT_FALSE(HasRenderNode(dir.c_str()));
  std::ofstream(dir + "/renderD128").put('x');
  EXPECT_TRUE(HasRenderNode(dir.c_str()));
  if (geteuid() != 0) {  // root opens anything, so only others can see the refusal
    chmod((dir + "/renderD128").c_str(), 0);
    EXPECT_FALSE(HasRenderNode(dir.c_str()));
  }
  unlink((dir + "/card0").c_str());
  unlink((dir + "/renderD128").c_str());
  rmdir(dir.c_str());
}

}  // namespace
