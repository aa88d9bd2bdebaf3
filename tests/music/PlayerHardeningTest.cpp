// The player library against hostile input: tunes whose numbers overflow
// naive arithmetic, and files that are not what a tune file should be (a
// FIFO, a directory, a file far too large, offsets and lengths outside the
// file or the memory). Each refusal has its own error code, and none of them
// blocks. The real libbassmod.so, loaded as the intro loads it, with SDL's
// disk audio driver.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Bassmod.h"
#include "ModPlayer.h"
#include "TinyXm.h"

namespace kvvn::music {
namespace {

namespace fs = std::filesystem;

// The tiny tune with its header's default speed (ticks a row) set to Speed
// (bytes 76-77; libopenmpt takes any 16-bit value).
std::vector<uint8_t> TinyXmWithSpeed(uint16_t Speed) {
  std::vector<uint8_t> xm = test::MakeTinyXm();
  xm[76] = static_cast<uint8_t>(Speed);
  xm[77] = static_cast<uint8_t>(Speed >> 8);
  return xm;
}

// Speed x rate overflowed 32 bits in the position's row fraction; under the
// sanitizer build that was a fatal report.
TEST(PlayerHardening, HugeSpeedsAndTemposKeepThePositionInRange) {
  for (const uint16_t speed : {uint16_t{31}, uint16_t{255}, uint16_t{65030}, uint16_t{65535}}) {
    SCOPED_TRACE(speed);
    int32_t error = 0;
    player::TModulePtr module = player::CreateModule(TinyXmWithSpeed(speed), error);
    ASSERT_TRUE(module) << error;
    player::TModPlayer player(44100, 2);
    player.Attach(std::move(module), kTuneLoadFlags);
    player.SetPositionScaler(256);
    player.Play();
    std::vector<int16_t> out(1103 * 2);
    for (int tick = 0; tick < 8; ++tick) {
      player.Render(out.data(), 1103);
      const uint32_t position = player.Position();
      // Row times the scaler plus a fraction below the scaler.
      EXPECT_LT(BASSMOD_POS_ROW(position) / 256, static_cast<uint32_t>(test::kTinyXmRows)) << position;
      EXPECT_LT(BASSMOD_POS_ORDER(position), static_cast<uint32_t>(test::kTinyXmOrders));
    }
    EXPECT_NE(player.LengthMs(), 0xFFFFFFFFu);
  }
}

template <typename T>
T Entry(void* Lib, const char* Name) {
  return reinterpret_cast<T>(dlsym(Lib, Name));
}

class PlayerLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kvvn-player-load-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = pattern;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (Root + "/disk.raw").c_str(), 1);
    Lib = dlopen(BASSMOD_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Lib, nullptr) << dlerror();
    Init = Entry<BASSMOD_Init_Proc>(Lib, "BASSMOD_Init");
    Free = Entry<BASSMOD_Free_Proc>(Lib, "BASSMOD_Free");
    Load = Entry<BASSMOD_MusicLoad_Proc>(Lib, "BASSMOD_MusicLoad");
    ErrorGetCode = Entry<BASSMOD_ErrorGetCode_Proc>(Lib, "BASSMOD_ErrorGetCode");
    ASSERT_EQ(Init(-1, 44100, 0), 1) << ErrorGetCode();
  }
  void TearDown() override {
    if (Free) Free();
    if (Lib) dlclose(Lib);
    fs::remove_all(Root);
  }
  std::string Write(const std::string& Name, const std::vector<uint8_t>& Bytes) {
    const std::string path = Root + "/" + Name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()),
                                                static_cast<std::streamsize>(Bytes.size()));
    return path;
  }

  std::string Root;
  void* Lib = nullptr;
  BASSMOD_Init_Proc Init = nullptr;
  BASSMOD_Free_Proc Free = nullptr;
  BASSMOD_MusicLoad_Proc Load = nullptr;
  BASSMOD_ErrorGetCode_Proc ErrorGetCode = nullptr;
};

TEST_F(PlayerLoadTest, OddFilesAreRefusedAtOnceEachWithItsOwnCode) {
  const std::vector<uint8_t> xm = test::MakeTinyXm();
  const uint32_t size = static_cast<uint32_t>(xm.size());
  const std::string tune = Write("tune.xm", xm);
  const std::string fifo = Root + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = Root + "/huge.xm";
  {
    const int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(BASSMOD_MAX_MODULE_BYTES) + 1), 0);  // sparse
    close(fd);
  }
  const std::string empty = Write("empty.xm", {});
  const std::string junk = Write("junk.xm", std::vector<uint8_t>(300, 0x55));
  struct TCase {
    const char* Name;
    std::string Path;
    uint32_t Offset, Length;
    int32_t Code;  // BASSMOD_OK: loads
  };
  const TCase cases[] = {
      {"the tune", tune, 0, 0, BASSMOD_OK},
      {"the tune, its exact length", tune, 0, size, BASSMOD_OK},
      {"missing", Root + "/missing.xm", 0, 0, BASSMOD_ERROR_FILEOPEN},
      {"a FIFO with no writer", fifo, 0, 0, BASSMOD_ERROR_FILETYPE},
      {"a directory", Root, 0, 0, BASSMOD_ERROR_FILETYPE},
      {"a character device", "/dev/zero", 0, 0, BASSMOD_ERROR_FILETYPE},
      {"over the size limit", huge, 0, 0, BASSMOD_ERROR_FILESIZE},
      {"offset past the end", tune, size + 1, 0, BASSMOD_ERROR_RANGE},
      {"length past the end", tune, 0, size + 1, BASSMOD_ERROR_RANGE},
      {"offset plus length past the end", tune, 10, size, BASSMOD_ERROR_RANGE},
      {"offset and length that wrap", tune, 0xFFFFFFF0u, 0x20, BASSMOD_ERROR_RANGE},
      {"empty", empty, 0, 0, BASSMOD_ERROR_FORMAT},
      {"not a module", junk, 0, 0, BASSMOD_ERROR_FORMAT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto start = std::chrono::steady_clock::now();
    const BASSMOD_BOOL loaded = Load(0, c.Path.c_str(), c.Offset, c.Length, 0);
    const int32_t code = ErrorGetCode();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the load blocked";
    EXPECT_EQ(loaded, c.Code == BASSMOD_OK ? 1 : 0);
    EXPECT_EQ(code, c.Code);
  }
}

TEST_F(PlayerLoadTest, MemoryLoadsCheckWhatTheyCan) {
  const std::vector<uint8_t> xm = test::MakeTinyXm();
  const uint32_t size = static_cast<uint32_t>(xm.size());
  EXPECT_EQ(Load(1, xm.data(), 0, size, 0), 1) << ErrorGetCode();
  EXPECT_EQ(Load(1, xm.data(), 0, 0, 0), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_PARAM);
  EXPECT_EQ(Load(1, nullptr, 0, size, 0), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_PARAM);
  EXPECT_EQ(Load(1, xm.data(), 0, BASSMOD_MAX_MODULE_BYTES + 1, 0), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_FILESIZE);
  // A range that would run past the end of the address space.
  const void* top = reinterpret_cast<const void*>(UINTPTR_MAX - 15);
  EXPECT_EQ(Load(1, top, 8, 16, 0), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_RANGE);
}

}  // namespace
}  // namespace kvvn::music
