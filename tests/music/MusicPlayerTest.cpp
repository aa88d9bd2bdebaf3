// The player: its mixing core (chunk-size independence, volume, amplify,
// stereo separation, the end of a tune that doesn't loop), the offline tune
// render, and every entry point of the real libbassmod.so, played through
// SDL's disk audio driver.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Bassmod.h"
#include "ModPlayer.h"
#include "Resources.h"
#include "TinyXm.h"
#include "TuneRender.h"

namespace kvvn::music {
namespace {

namespace fs = std::filesystem;
using player::TModPlayer;

// Frames of the tiny tune rendered with Player settings applied by Setup,
// cut into calls of the sizes in Chunks (repeated).
template <typename F>
std::vector<int16_t> Render(std::size_t Frames, std::vector<std::size_t> Chunks, uint32_t Flags, F&& Setup) {
  int32_t Error = 0;
  TModPlayer Player(44100, 2);
  Player.Attach(player::CreateModule(test::MakeTinyXm(), Error), Flags);
  Setup(Player);
  Player.Play();
  std::vector<int16_t> Out(Frames * 2, 12345);
  std::size_t Done = 0;
  for (std::size_t i = 0; Done < Frames; ++i) {
    const std::size_t N = std::min(Chunks[i % Chunks.size()], Frames - Done);
    Player.Render(Out.data() + Done * 2, N);
    Done += N;
  }
  return Out;
}
std::vector<int16_t> Render(std::size_t Frames, std::vector<std::size_t> Chunks, uint32_t Flags = kTuneLoadFlags) {
  return Render(Frames, std::move(Chunks), Flags, [](TModPlayer&) {});
}

int MaxAbs(const std::vector<int16_t>& S) {
  int M = 0;
  for (const int16_t V : S) M = std::max(M, std::abs(static_cast<int>(V)));
  return M;
}

TEST(MusicPlayerCore, SamplesDoNotDependOnChunkSize) {
  // 5 s: past the end of the first pass, so the loop is included.
  const std::size_t Frames = 5 * 44100;
  const std::vector<int16_t> Whole = Render(Frames, {Frames});
  ASSERT_GT(MaxAbs(Whole), 1000) << "the tune must be audible for the comparison to mean anything";
  for (const std::vector<std::size_t>& Chunks :
       std::vector<std::vector<std::size_t>>{{1}, {7}, {255, 256, 257}, {1102, 1103}, {4096}, {3, 5000, 1, 999}}) {
    SCOPED_TRACE(Chunks.front());
    EXPECT_EQ(Render(Frames, Chunks), Whole);
  }
}

TEST(MusicPlayerCore, VolumeAmplifyAndSeparationShapeTheSamples) {
  const std::size_t Frames = 44100;
  const std::vector<int16_t> Full = Render(Frames, {512});

  const std::vector<int16_t> Half = Render(Frames, {512}, kTuneLoadFlags, [](TModPlayer& P) { P.SetVolume(50); });
  for (std::size_t i = 0; i < Full.size(); ++i) ASSERT_EQ(Half[i], Full[i] * 50 / 100) << i;

  EXPECT_EQ(MaxAbs(Render(Frames, {512}, kTuneLoadFlags, [](TModPlayer& P) { P.SetAmplify(0); })), 0);
  const int Louder = MaxAbs(Render(Frames, {512}, kTuneLoadFlags, [](TModPlayer& P) { P.SetAmplify(75); }));
  EXPECT_GT(Louder, MaxAbs(Full) * 5 / 4);

  const std::vector<int16_t> Mono = Render(Frames, {512}, kTuneLoadFlags, [](TModPlayer& P) { P.SetPanSep(0); });
  ASSERT_GT(MaxAbs(Mono), 1000);
  for (std::size_t i = 0; i < Mono.size(); i += 2) ASSERT_EQ(Mono[i], Mono[i + 1]) << i;
  bool Differs = false;
  for (std::size_t i = 0; i < Full.size(); i += 2) Differs |= Full[i] != Full[i + 1];
  EXPECT_TRUE(Differs) << "the tiny tune's channels are panned apart at full separation";
}

TEST(MusicPlayerCore, TuneWithoutLoopEndsInSilenceAndStops) {
  // One pass is 32 rows of 0.12 s = 3.84 s.
  std::vector<int16_t> Out;
  int32_t Error = 0;
  TModPlayer Player(44100, 2);
  Player.Attach(player::CreateModule(test::MakeTinyXm(), Error), BASSMOD_MUSIC_RAMP);
  Player.Play();
  Out.resize(5 * 44100 * 2);
  Player.Render(Out.data(), 5 * 44100);
  EXPECT_EQ(Player.ActiveState(), BASSMOD_ACTIVE_STOPPED);
  EXPECT_GT(MaxAbs({Out.begin(), Out.begin() + 3 * 44100 * 2}), 1000);
  EXPECT_EQ(MaxAbs({Out.begin() + 4 * 44100 * 2, Out.end()}), 0);
}

TEST(MusicPlayerCore, TuneRenderIsTickExactAndMatchesThePlayer) {
  EXPECT_EQ(TickEndFrame(1), 1102);
  EXPECT_EQ(TickEndFrame(2), 2205);
  EXPECT_EQ(TickEndFrame(40), 44100);
  const std::vector<uint8_t> Tune = test::MakeTinyXm();
  const std::vector<int16_t> Samples = RenderTuneSamples(Tune, 123);
  ASSERT_EQ(Samples.size(), static_cast<std::size_t>(TickEndFrame(123) * 2));
  EXPECT_EQ(Samples, Render(static_cast<std::size_t>(TickEndFrame(123)), {4096}));
  EXPECT_THROW(RenderTuneSamples(std::vector<uint8_t>(100, 7), 1), std::runtime_error);

  // The WAV file: the tiny tune, 44-byte header, the same samples.
  const std::string Path = testing::TempDir() + "/kvvn-music-tune.wav";
  RenderTuneWav(Path, Tune, 123);
  std::ifstream In(Path, std::ios::binary);
  const std::vector<uint8_t> File{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  ASSERT_EQ(File.size(), 44 + Samples.size() * 2);
  EXPECT_EQ(std::string(File.begin(), File.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(File.begin() + 8, File.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(File[22], 2);                           // channels
  EXPECT_EQ(File[24] | File[25] << 8, 44100);       // rate
  EXPECT_EQ(File[34], 16);                          // bits
  EXPECT_EQ(std::memcmp(File.data() + 44, Samples.data(), Samples.size() * 2), 0);
  fs::remove(Path);
  EXPECT_THROW(RenderTuneWav("/nonexistent/dir/x.wav", Tune, 1), std::runtime_error);
}

// --- the real library, loaded as the intro loads it -----------------------

template <typename T>
T Entry(void* Lib, const char* Name) {
  void* P = dlsym(Lib, Name);
  if (!P) throw std::runtime_error(std::string("missing ") + Name);
  return reinterpret_cast<T>(P);
}
#define BIND(Name) const auto Name = Entry<BASSMOD_##Name##_Proc>(Lib, "BASSMOD_" #Name)

std::atomic<int> PosSyncs{0};
std::atomic<int> EndSyncs{0};
std::atomic<uint32_t> SyncData{0};

template <typename F>
bool WaitFor(F&& Done, int Ms = 3000) {
  for (int i = 0; i < Ms / 10 && !Done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Done();
}

TEST(MusicPlayerLibrary, EveryEntryPointWorks) {
  const std::string Disk = testing::TempDir() + "/kvvn-music-disk.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", Disk.c_str(), 1);
  void* Lib = dlopen(BASSMOD_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(Lib, nullptr) << dlerror();
  BIND(GetVersion); BIND(GetDeviceDescription); BIND(ErrorGetCode); BIND(Init); BIND(Free); BIND(GetCPU);
  BIND(GetVolume); BIND(SetVolume); BIND(MusicLoad); BIND(MusicFree); BIND(MusicPlay); BIND(MusicPlayEx);
  BIND(MusicSetAmplify); BIND(MusicSetPanSep); BIND(MusicSetPositionScaler); BIND(MusicIsActive);
  BIND(MusicStop); BIND(MusicPause); BIND(MusicGetLength); BIND(MusicSetPosition); BIND(MusicGetPosition);
  BIND(MusicSetSync); BIND(MusicRemoveSync);
  const std::vector<uint8_t> Xm = test::MakeTinyXm();

  EXPECT_EQ(GetVersion(), 0x00070000u);
  EXPECT_STREQ(GetDeviceDescription(-1), "Default output");
  EXPECT_EQ(GetDeviceDescription(0), nullptr);
  EXPECT_EQ(MusicLoad(1, Xm.data(), 0, static_cast<uint32_t>(Xm.size()), 0), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_INIT);
  EXPECT_EQ(GetVolume(), -1);
  EXPECT_EQ(Init(-1, 44100, 2), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_PARAM);
  ASSERT_EQ(Init(-1, 44100, 0), 1) << ErrorGetCode();
  EXPECT_EQ(Init(-1, 44100, 0), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_ALREADY);

  // Loading: bad data, a missing file, a file with the tune after a prefix.
  EXPECT_EQ(MusicPlay(), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_NOMUSIC);
  const std::vector<uint8_t> Junk(200, 0x55);
  EXPECT_EQ(MusicLoad(1, Junk.data(), 0, 200, 0), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_FORMAT);
  EXPECT_EQ(MusicLoad(0, "/nonexistent/tune.xm", 0, 0, 0), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_FILEOPEN);
  EXPECT_EQ(MusicLoad(1, Xm.data(), 0, static_cast<uint32_t>(Xm.size()), 0x2), 0);
  const std::string File = testing::TempDir() + "/kvvn-music-prefixed.bin";
  {
    std::ofstream Out(File, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Junk.data()), 100);
    Out.write(reinterpret_cast<const char*>(Xm.data()), static_cast<std::streamsize>(Xm.size()));
  }
  ASSERT_EQ(MusicLoad(0, File.c_str(), 100, 0, BASSMOD_MUSIC_RAMP | BASSMOD_MUSIC_LOOP), 1) << ErrorGetCode();
  fs::remove(File);
  EXPECT_EQ(MusicGetLength(0), 2u);
  EXPECT_EQ(MusicGetLength(1), 3840u);
  EXPECT_EQ(MusicIsActive(), BASSMOD_ACTIVE_STOPPED);
  EXPECT_EQ(MusicGetPosition(), 0u);

  // Play, pause, resume, stop.
  ASSERT_EQ(MusicPlay(), 1);
  EXPECT_EQ(MusicIsActive(), BASSMOD_ACTIVE_PLAYING);
  EXPECT_TRUE(WaitFor([&] { return BASSMOD_POS_ROW(MusicGetPosition()) >= 2; }));
  EXPECT_GT(GetCPU(), 0.0f);
  ASSERT_EQ(MusicPause(), 1);
  EXPECT_EQ(MusicIsActive(), BASSMOD_ACTIVE_PAUSED);
  EXPECT_EQ(MusicPause(), 0);
  const uint32_t Paused = MusicGetPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(MusicGetPosition(), Paused);

  // Positions, and the finer row steps of a scaler.
  EXPECT_EQ(MusicSetPosition(BASSMOD_POS(1, 4)), 1);
  EXPECT_EQ(MusicGetPosition(), BASSMOD_POS(1, 4));
  EXPECT_EQ(MusicSetPosition(BASSMOD_POS(2, 0)), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_POSITION);
  EXPECT_EQ(MusicSetPosition(BASSMOD_POS(0, 16)), 0);
  EXPECT_EQ(MusicSetPositionScaler(0), 0);
  ASSERT_EQ(MusicSetPositionScaler(8), 1);
  EXPECT_EQ(MusicGetPosition(), BASSMOD_POS(1, 32));
  ASSERT_EQ(MusicPlay(), 1);
  EXPECT_TRUE(WaitFor([&] { return BASSMOD_POS_ROW(MusicGetPosition()) % 8 != 0; })) << "no sub-row steps";
  MusicSetPositionScaler(1);

  // Syncs: a position sync on any row of order 1, an end sync on the loop.
  const uint32_t Pos = MusicSetSync(BASSMOD_SYNC_POS, BASSMOD_POS(0, 0xFFFF),
                                    [](uint32_t, uint32_t Data, void*) { SyncData = Data; ++PosSyncs; }, nullptr);
  const uint32_t End = MusicSetSync(BASSMOD_SYNC_END, 0, [](uint32_t, uint32_t, void* U) { ++*static_cast<std::atomic<int>*>(U); },
                                    &EndSyncs);
  ASSERT_NE(Pos, 0u);
  ASSERT_NE(End, 0u);
  EXPECT_EQ(MusicSetSync(7, 0, [](uint32_t, uint32_t, void*) {}, nullptr), 0u);
  ASSERT_EQ(MusicPlayEx(BASSMOD_POS(1, 14), -1, 1), 1);
  EXPECT_TRUE(WaitFor([] { return EndSyncs > 0 && PosSyncs > 0; })) << EndSyncs << " " << PosSyncs;
  EXPECT_EQ(BASSMOD_POS_ORDER(SyncData.load()), 0u);
  EXPECT_EQ(MusicRemoveSync(Pos), 1);
  EXPECT_EQ(MusicRemoveSync(Pos), 0);
  EXPECT_EQ(ErrorGetCode(), BASSMOD_ERROR_SYNC);
  EXPECT_EQ(MusicRemoveSync(End), 1);

  // Levels: range checks (their effect on the samples is tested on the core).
  EXPECT_EQ(SetVolume(101), 0);
  ASSERT_EQ(SetVolume(30), 1);
  EXPECT_EQ(GetVolume(), 30);
  EXPECT_EQ(MusicSetAmplify(101), 0);
  EXPECT_EQ(MusicSetAmplify(60), 1);
  EXPECT_EQ(MusicSetPanSep(101), 0);
  EXPECT_EQ(MusicSetPanSep(40), 1);

  // Without the loop flag the tune ends by itself.
  ASSERT_EQ(MusicPlayEx(BASSMOD_POS(1, 14), BASSMOD_MUSIC_RAMP, 0), 1);
  EXPECT_TRUE(WaitFor([&] { return MusicIsActive() == BASSMOD_ACTIVE_STOPPED; }));
  EXPECT_EQ(MusicGetPosition(), 0u);
  ASSERT_EQ(MusicPlay(), 1);
  EXPECT_EQ(MusicStop(), 1);
  EXPECT_EQ(MusicIsActive(), BASSMOD_ACTIVE_STOPPED);
  MusicFree();
  EXPECT_EQ(MusicGetLength(0), 0xFFFFFFFFu);
  Free();
  Free();
  EXPECT_EQ(GetVolume(), -1);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "Free must stop the audio subsystem";

  // Some of what was played went to the disk "device".
  std::ifstream In(Disk, std::ios::binary);
  const std::vector<char> Raw{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(std::any_of(Raw.begin(), Raw.end(), [](char C) { return C != 0; }));
  fs::remove(Disk);

  // Unloading with the output still open closes nothing (closing joins
  // threads, which must never happen under the loader lock) and leaves the
  // library mapped for the audio thread that runs its code; once Free has
  // closed the output, unloading really unloads.
  ASSERT_EQ(Init(-1, 44100, 0), 1);
  dlclose(Lib);
  void* const Still = dlopen(BASSMOD_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(Still, nullptr) << "unloaded from under a running output";
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the output was closed during the unload";
  Entry<BASSMOD_Free_Proc>(Still, "BASSMOD_Free")();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  dlclose(Still);
  EXPECT_EQ(dlopen(BASSMOD_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
  fs::remove(Disk);
}

// ALSA's null device takes samples as fast as they are written. The tune
// must still play at its own speed, and neither the entry points (which
// take the output's lock) nor Free may be kept waiting by the audio thread.
TEST(MusicPlayerLibrary, AnOutputThatNeverBlocksIsHeldToRealTime) {
  const std::string Home = testing::TempDir() + "/kvvn-music-null-home";
  fs::create_directories(Home);
  std::ofstream(Home + "/.asoundrc") << "pcm.!default { type null }\n";
  setenv("HOME", Home.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  void* Lib = dlopen(BASSMOD_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(Lib, nullptr) << dlerror();
  BIND(Init);
  BIND(Free);
  BIND(MusicLoad);
  BIND(MusicPlay);
  BIND(MusicSetSync);
  BIND(MusicGetPosition);
  ASSERT_EQ(Init(-1, 44100, 0), 1) << "ALSA's null device cannot be opened";
  const std::vector<uint8_t> Xm = test::MakeTinyXm();  // one pass lasts 3.84 s
  ASSERT_EQ(MusicLoad(1, Xm.data(), 0, static_cast<uint32_t>(Xm.size()), kTuneLoadFlags), 1);
  std::atomic<int> Ends{0};
  ASSERT_NE(MusicSetSync(BASSMOD_SYNC_END, 0, [](uint32_t, uint32_t, void* U) { ++*static_cast<std::atomic<int>*>(U); },
                         &Ends),
            0u);
  ASSERT_EQ(MusicPlay(), 1);

  // Each entry point takes the output's lock. The audio thread holds it only
  // while it mixes, not while it waits for real time to catch up, so a call
  // is rarely kept waiting; if the wait held the lock, it would be held
  // nearly all the time and most calls would wait for it, for milliseconds.
  // On a busy machine any one call may be held up for a while (the thread
  // is preempted, or the audio thread is while it holds the lock): the
  // median, not the longest, shows which it is.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point Start = Clock::now();
  std::vector<Clock::duration> Calls;
  uint32_t Position = 0;
  while (Clock::now() - Start < std::chrono::milliseconds(1500)) {
    const Clock::time_point Before = Clock::now();
    Position = MusicGetPosition();
    Calls.push_back(Clock::now() - Before);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Load only slows the output down, so this holds on any machine.
  EXPECT_EQ(Ends.load(), 0) << "the tune came round in 1.5 s: the output runs faster than real time";
  EXPECT_NE(Position, 0u) << "the tune does not move";
  std::nth_element(Calls.begin(), Calls.begin() + Calls.size() / 2, Calls.end());
  const auto Median = std::chrono::duration_cast<std::chrono::microseconds>(Calls[Calls.size() / 2]).count();
  const auto Longest =
      std::chrono::duration_cast<std::chrono::microseconds>(*std::max_element(Calls.begin(), Calls.end())).count();
  EXPECT_LT(Median, 1000) << "half of " << Calls.size() << " calls waited for the output's lock (the longest "
                          << Longest << " us)";
  // Free ends the output at once, whatever it is doing. How long it takes
  // is not a measure of that: it also waits for SDL's device watcher, which
  // runs at the lowest priority and, on a busy machine, gets the processor
  // only now and then (3 s at a load of 25 on two cores). The bound is for
  // a Free that never returns.
  const Clock::time_point BeforeFree = Clock::now();
  Free();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - BeforeFree).count(), 20000);
  dlclose(Lib);
  fs::remove_all(Home);
}

}  // namespace
}  // namespace kvvn::music
