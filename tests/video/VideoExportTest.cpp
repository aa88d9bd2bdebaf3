// The video export on frames made here: colours survive the YCbCr round
// trip only when the matrix the encoder used is the one the file names, a
// failed write names its cause, and the file name and size rules.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DecodeFrame.h"
#include "VideoExport.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace kvvn::video {
namespace {

constexpr int kW = 800, kH = 600;
constexpr uint32_t kBackground = 0x0F0F0F;
constexpr uint32_t kGold = 0xE0A020;  // (224, 160, 32), the scroller's gold
constexpr uint32_t kBlue = 0x2040C0;

// A frame with two flat patches: gold at (300..499, 200..349), blue at
// (100..199, 400..499).
std::vector<uint32_t> PatchFrame() {
  std::vector<uint32_t> frame(kW * kH, kBackground);
  for (int y = 200; y < 350; ++y)
    for (int x = 300; x < 500; ++x) frame[y * kW + x] = kGold;
  for (int y = 400; y < 500; ++y)
    for (int x = 100; x < 200; ++x) frame[y * kW + x] = kBlue;
  return frame;
}

int Channel(uint32_t Pixel, int Shift) { return static_cast<int>((Pixel >> Shift) & 0xFF); }

int MaxChannelError(uint32_t A, uint32_t B) {
  int worst = 0;
  for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(A, shift) - Channel(B, shift)));
  return worst;
}

class TTempFile {
 public:
  explicit TTempFile(const std::string& Extension) {
    std::string pattern = ::testing::TempDir() + "kvvn-video-XXXXXX" + Extension;
    Fd = mkstemps(pattern.data(), static_cast<int>(Extension.size()));
    if (Fd < 0) throw std::runtime_error("mkstemps failed");
    Path = pattern;
  }
  ~TTempFile() {
    close(Fd);
    unlink(Path.c_str());
  }
  int Fd = -1;
  std::string Path;
};

void Export(const TVideoSettings& Settings, int Fd, const std::string& Path, int Ticks) {
  const std::vector<uint32_t> frame = PatchFrame();
  const std::vector<int16_t> silence(1103 * 2, 0);
  TVideoExport exporter(Settings, Fd, Path, Path);
  for (int tick = 0; tick < Ticks; ++tick) {
    exporter.AddTick(frame.data(), nullptr, std::span(silence).first(tick % 2 ? 1103 * 2 : 1102 * 2));
  }
  exporter.Finish();
}

struct TColourCase {
  TContainer Container;
  const char* Extension;
  int Width, Height;
};

class ColourRoundTrip : public ::testing::TestWithParam<TColourCase> {};

// The issue this guards against: RGB converted with BT.601 but played as
// BT.709 (or the other way round) turns (224,160,32) into about
// (230,158,24). Decoding by the file's own tags must give the colours back
// within 3 per channel, and decoding the same picture with BT.601 must not,
// which shows the check can tell the two apart.
TEST_P(ColourRoundTrip, FlatPatchesComeBackWithinThreePerChannel) {
  const TColourCase c = GetParam();
  TTempFile file(c.Extension);
  Export({c.Container, c.Width, c.Height}, file.Fd, file.Path, 12);

  const test::TDecoded picture = test::DecodeFrame(file.Path, 10);
  ASSERT_EQ(picture.Width, c.Width);
  ASSERT_EQ(picture.Height, c.Height);
  EXPECT_EQ(picture.Colorspace, AVCOL_SPC_BT709);
  EXPECT_EQ(picture.Range, AVCOL_RANGE_MPEG);
  // Centres of the patches on the screen (the frame is scaled by Height /
  // 600 and centred).
  const double scale = c.Height / 600.0;
  const int left = (c.Width - static_cast<int>(800 * scale)) / 2;
  auto at = [&](const test::TDecoded& D, int X, int Y) {
    return D.Pixels[static_cast<std::size_t>(static_cast<int>(Y * scale)) * D.Width + left +
                    static_cast<int>(X * scale)];
  };
  EXPECT_LE(MaxChannelError(at(picture, 400, 275), kGold), 3) << std::hex << at(picture, 400, 275);
  EXPECT_LE(MaxChannelError(at(picture, 150, 450), kBlue), 3) << std::hex << at(picture, 150, 450);
  EXPECT_LE(MaxChannelError(at(picture, 700, 100), kBackground), 3);
  // The bars are black.
  if (left > 0) {
    EXPECT_LE(MaxChannelError(picture.Pixels[c.Width * c.Height / 2], 0), 3);
  }

  const test::TDecoded wrong = test::DecodeFrame(file.Path, 10, true);
  EXPECT_GT(MaxChannelError(at(wrong, 400, 275), kGold), 3);
}

INSTANTIATE_TEST_SUITE_P(Containers, ColourRoundTrip,
                         ::testing::Values(TColourCase{TContainer::Mp4, ".mp4", 800, 600},
                                           TColourCase{TContainer::Mp4, ".mp4", 1920, 1080},
                                           TColourCase{TContainer::Webm, ".webm", 640, 480}),
                         [](const ::testing::TestParamInfo<TColourCase>& Info) {
                           return std::string(Info.param.Extension + 1) + "_" + std::to_string(Info.param.Width) +
                                  "x" + std::to_string(Info.param.Height);
                         });

// The lossless container gives every pixel back exactly, bars included.
TEST(VideoExport, MkvIsExact) {
  TTempFile file(".mkv");
  Export({TContainer::Mkv, 1000, 600}, file.Fd, file.Path, 3);
  const test::TDecoded picture = test::DecodeFrame(file.Path, 2);
  const std::vector<uint32_t> frame = PatchFrame();
  ASSERT_EQ(picture.Width, 1000);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < 1000; ++x) {
      const uint32_t want = x < 100 || x >= 900 ? 0 : frame[y * kW + x - 100];
      ASSERT_EQ(picture.Pixels[y * 1000 + x], want) << x << "," << y;
    }
  }
}

// A write that fails (here /dev/full, as on a full disk) is one error that
// names the file and the system's cause.
TEST(VideoExport, FailedWriteNamesTheCause) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << "no /dev/full";
  std::string message;
  try {
    Export({TContainer::Mkv, 800, 600}, fd, "/dev/full", 40);
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  close(fd);
  EXPECT_EQ(message, "cannot write \"/dev/full\": No space left on device");
}

TEST(VideoExport, ContainerByExtension) {
  const struct {
    const char* Path;
    std::optional<TContainer> Want;
  } cases[] = {
      {"a.mp4", TContainer::Mp4},      {"dir.x/a.webm", TContainer::Webm}, {"/t/kvvn.mkv", TContainer::Mkv},
      {"a.MP4", std::nullopt},          {"a.avi", std::nullopt},             {"mp4", std::nullopt},
      {".mp4", std::nullopt},           {"dir/.mkv", std::nullopt},          {"dir.mp4/a", std::nullopt},
      {"a.mp4.part", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainerForPath(c.Path), c.Want) << c.Path;
}

TEST(VideoExport, SizeRules) {
  EXPECT_EQ(CheckSize(1920, 1080), "");
  EXPECT_EQ(CheckSize(3840, 2160), "");
  EXPECT_EQ(CheckSize(800, 600), "");
  EXPECT_EQ(CheckSize(320, 240), "");
  EXPECT_NE(CheckSize(321, 240), "");
  EXPECT_NE(CheckSize(320, 241), "");
  EXPECT_NE(CheckSize(318, 240), "");
  EXPECT_NE(CheckSize(320, 238), "");
  EXPECT_NE(CheckSize(8194, 2160), "");
}

}  // namespace
}  // namespace kvvn::video
