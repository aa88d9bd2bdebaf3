// The window's set-up and shut-down sequences, its keys and its tick, run
// on the memory host (with the calls the form makes recorded) instead of a
// real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemoryHost.h"
#include "Unit1.h"

// Counts allocations while a test asks for it.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
  if (gCounting) ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kvvn::shell {
namespace {

class TRecordingHost final : public TMemoryHost {
 public:
  TRecordingHost() : TMemoryHost("shell_tests") {
    ScreenWidth = 1920;
    ScreenHeight = 1080;
  }
  void ScreenSize(int32_t& Width, int32_t& Height) override {
    Calls.push_back("ScreenSize");
    if (FailScreenSize) throw std::runtime_error("display gone");
    TMemoryHost::ScreenSize(Width, Height);
  }
  void SetResolution(int32_t Width, int32_t Height) override {
    Calls.push_back("SetResolution " + std::to_string(Width) + "x" + std::to_string(Height));
  }
  void HideCursor() override { Calls.push_back("HideCursor"); }
  void ShowError(const std::string& Message) override { Calls.push_back("Error " + Message); }
  void Terminate() override { Calls.push_back("Terminate"); }

  std::vector<std::string> Calls;
  bool FailScreenSize = false;
};

class Form : public ::testing::Test {
 protected:
  void SetUp() override {
    DIB.reset();
    BackBuffer.reset();
    Demo = {};
    RandSeed = {};
    SwirlAngle = 0;
  }
  void TearDown() override {
    form.FormDestroy();
    DIB.reset();
    BackBuffer.reset();
  }
  TRecordingHost host;
  TForm1 form{host};
};

TEST_F(Form, SetUpRunsInOrderAndShutDownRestoresTheSavedSizeOnce) {
  form.Create();
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"ScreenSize", "SetResolution 800x600", "HideCursor"}));
  ASSERT_TRUE(DIB && BackBuffer);
  EXPECT_EQ(DIB->Width, 800);
  EXPECT_EQ(BackBuffer->Height(), 600);
  EXPECT_EQ(Demo.LastStar, 5000);
  EXPECT_EQ(Demo.Scroller.X, 900);
  EXPECT_EQ(SavedWidth, 1920);
  host.Calls.clear();
  form.FormDestroy();
  form.FormDestroy();
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"SetResolution 1920x1080"}));
}

TEST_F(Form, ASetUpErrorIsShownAndSkipsTheRemainingSteps) {
  host.FailScreenSize = true;
  form.Create();
  // The steps after the failing one are skipped; the cursor is hidden all
  // the same, so no pointer is left over the window that still opens.
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"ScreenSize", "Error display gone", "HideCursor"}));
  // The steps before the failing one ran: the frame still runs.
  form.Timer1Timer();
  EXPECT_EQ(host.Presented, 1);
  host.Calls.clear();
  form.FormDestroy();
  EXPECT_TRUE(host.Calls.empty()) << "no display size to put back";
}

TEST_F(Form, EscapeClosesAndTerminatesOtherKeysChangeNothing) {
  form.Create();
  host.Calls.clear();
  for (const uint16_t key : {uint16_t{'A'}, uint16_t{13}, uint16_t{32}, uint16_t{0x11B}}) {
    form.FormKeyDown(key, 0);
  }
  EXPECT_FALSE(form.Closed);
  EXPECT_TRUE(host.Calls.empty());
  form.FormKeyDown(kVkEscape, 1);
  EXPECT_TRUE(form.Closed);
  EXPECT_EQ(host.Calls, (std::vector<std::string>{"Terminate"}));
}

TEST_F(Form, TickComposesAndPresentsTheBackBuffer) {
  form.Create();
  form.Timer1Timer();
  EXPECT_EQ(host.Presented, 1);
  EXPECT_EQ(host.LastFrame, BackBuffer.get());
  // The picture's artwork is at (30, 30) onward: somewhere in it a light grey
  // pixel of the picture shows unchanged.
  const render::TPicture& pic = form.Image1;
  int matched = 0;
  for (int y = 0; y < pic.Height; ++y)
    for (int x = 0; x < pic.Width; ++x) {
      const uint32_t p = pic.Pixels[static_cast<std::size_t>(y) * pic.Width + x];
      if (p != kBackgroundColour) {
        ASSERT_EQ(BackBuffer->Pixel(x + 30, y + 30), p);
        ++matched;
      }
    }
  EXPECT_GT(matched, 700 * 500 / 10);
}

TEST_F(Form, ATickBeforeSetUpDrawsNothing) {
  form.Timer1Timer();
  EXPECT_EQ(host.Presented, 0);
  EXPECT_EQ(RandSeed.Seed, 0u);
}

TEST_F(Form, TicksAllocateNothing) {
  form.Create();
  form.Timer1Timer();
  gAllocations = 0;
  gCounting = true;
  // Long enough for the scroller to wrap (58 x 33 + 900 pixels at 2.5 a tick).
  for (int i = 0; i < 1200; ++i) form.Timer1Timer();
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(host.Presented, 1201);
}

// A host that hands out pixels of its own for the frame, as the window does
// at 1:1; it can scribble on them (and say so), switch to other pixels, or
// hand out none.
class TTargetHost final : public TMemoryHost {
 public:
  TTargetHost() : TMemoryHost("shell_tests") {}
  uint32_t* FrameTarget(int Width, int Height, bool& Disturbed) override {
    Disturbed = Scribbled;
    Scribbled = false;
    if (None || static_cast<std::size_t>(Width) * Height != Use->size()) return nullptr;
    return Use->data();
  }
  std::vector<uint32_t> First = std::vector<uint32_t>(800 * 600);
  std::vector<uint32_t> Second = std::vector<uint32_t>(800 * 600);
  std::vector<uint32_t>* Use = &First;
  bool Scribbled = true;
  bool None = false;
};

uint64_t Fingerprint(const render::TBitmap& Frame) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a over the pixels
  for (int y = 0; y < Frame.Height(); ++y)
    for (int x = 0; x < Frame.Width(); ++x) h = (h ^ Frame.Pixel(x, y)) * 1099511628211ull;
  return h;
}

TEST_F(Form, FramesComposedInTheHostsPixelsEqualFramesComposedInTheBackBuffer) {
  constexpr int kTicks = 300;
  std::vector<uint64_t> expected;
  form.Create();
  for (int i = 0; i < kTicks; ++i) {
    form.Timer1Timer();
    expected.push_back(Fingerprint(*BackBuffer));
  }
  form.FormDestroy();

  SetUp();  // the same intro from the start, composed in the host's pixels
  TTargetHost target;
  TForm1 other{target};
  other.Create();
  for (int i = 0; i < kTicks; ++i) {
    if (i == 100) {
      std::fill(target.First.begin(), target.First.end(), 0xFFFFFFu);
      target.Scribbled = true;
    }
    if (i == 200) target.Use = &target.Second;  // other memory, not reported
    if (i == 250) target.None = true;           // back to the back buffer's own
    other.Timer1Timer();
    ASSERT_EQ(BackBuffer->Wrapped(), i < 250) << "tick " << i + 1;
    ASSERT_EQ(Fingerprint(*BackBuffer), expected[static_cast<std::size_t>(i)]) << "tick " << i + 1;
  }
  other.FormDestroy();
}

}  // namespace
}  // namespace kvvn::shell
