// libbassmod.so: the 23 exported entry points of bassmod.h, on top of the
// mixing core (ModPlayer.h) and an SDL2 audio output.
//
// The library owns one output (an SDL audio device, opened by BASSMOD_Init)
// and one TModPlayer. The SDL audio thread calls Render under PlayerLock;
// every entry point that touches the player takes the same lock only for
// the state change itself. (Not SDL's own device lock: the callback also
// paces the output under that one, see HoldToRealTime.) Decoding a tune (the slow, allocating part of
// a load) and freeing one happen outside the lock.
//
// Unloading the library does nothing but unmap it: no destructor closes the
// output, since closing it joins SDL's threads, and one of them (ALSA's
// device watcher) may be waiting for the loader lock that dlclose holds.
// The host calls BASSMOD_Free before dlclose. While an output is open the
// library holds a reference to itself, so a host that unloads it without
// BASSMOD_Free leaves it mapped (and playing) rather than pulling the code
// from under the audio thread.
#define BASSMOD_BUILD
#include "BassmodApi.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "ModPlayer.h"

namespace {

using kvvn::music::player::CreateModule;
using kvvn::music::player::kKnownMusicFlags;
using kvvn::music::player::TModPlayer;
using kvvn::music::player::TModulePtr;

// The output's buffer, in frames. Larger buffers ride out a busy machine
// (through a PulseAudio null sink with both cores kept busy, a 19 s
// recording showed 39 dropouts at 1024 frames, 7 at 2048 and none at 4096),
// but closing the output costs SDL a fixed wait of two buffers, and its
// ALSA back end two more, and the intro must be gone within half a second
// of Escape. So: 2048 frames (46 ms), and 1024 when SDL talks to ALSA
// directly.
constexpr uint16_t kDeviceBufferFrames = 2048;
constexpr uint16_t kAlsaBufferFrames = 1024;
constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 192000;

// Plain pointers and atomics only: nothing here has work to do at unload.
SDL_AudioDeviceID Device = 0;
void* SelfReference = nullptr;  // held while Device is open
std::mutex PlayerLock;  // Player's state, between the audio thread and the entry points
std::atomic<bool> Closing{false};  // BASSMOD_Free is closing the output
std::atomic<pid_t> AudioThread{0};  // the SDL audio thread's id, once it has called back
TModPlayer* Player = nullptr;
int OutChannels = 2;
int32_t OutRate = 0;
std::atomic<int32_t> LastError{BASSMOD_OK};
std::atomic<float> CpuPercent{0.0f};
char DeviceName[256];

BASSMOD_BOOL Fail(int32_t Code) {
  LastError = Code;
  return 0;
}
BASSMOD_BOOL Succeed() {
  LastError = BASSMOD_OK;
  return 1;
}

// Audio back ends print their own diagnostics to stderr while SDL probes
// for an output: ALSA a screenful on a machine without a sound card,
// libpipewire its configuration complaints when it has none, each in its
// own way. Starting SDL's audio and opening the output run with stderr
// pointed at /dev/null; the caller reports the outcome in its own words.
// Only this short window is quiet (whatever any thread writes to stderr in
// it is lost too); what the process says before and after reaches the
// terminal as usual.
class TQuietStderr {
 public:
  TQuietStderr() {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    Saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (Saved >= 0 && dup2(null, STDERR_FILENO) < 0) {
      close(Saved);
      Saved = -1;
    }
    close(null);
  }
  ~TQuietStderr() {
    if (Saved < 0) return;
    dup2(Saved, STDERR_FILENO);
    close(Saved);
  }
  TQuietStderr(const TQuietStderr&) = delete;
  TQuietStderr& operator=(const TQuietStderr&) = delete;

 private:
  int Saved = -1;
};

// A reference to this library, taken by dlopen on its own file.
void* ReferenceSelf() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ReferenceSelf), &info) == 0 || !info.dli_fname) return nullptr;
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

using TDeviceLock = std::lock_guard<std::mutex>;

// Pacing. An output that takes samples as fast as they come (ALSA's null
// device, a sink with nothing behind it) would have the audio thread mix
// flat out, at the real-time priority SDL gives it, and starve the rest of
// the intro. The callback therefore never lets the output run more than
// kPaceHeadStartSeconds ahead of kMaxPace times real time; a real device,
// whose clock is within a fraction of a percent of ours, never gets near
// that. After a stall of more than kPaceResetSeconds (a suspended output)
// the count starts over, so the output cannot make up for it by racing.
//
// The wait happens inside the callback, after the mixing and outside
// PlayerLock, but under SDL's device lock, which SDL takes back at once
// after each callback. The entry points never need that lock; closing the
// output does, so BASSMOD_Free raises Closing first, and the wait, cut
// into short slices, ends at once.
constexpr double kMaxPace = 1.05;
constexpr double kPaceHeadStartSeconds = 0.25;
constexpr double kPaceResetSeconds = 1.0;
constexpr Uint32 kPaceSliceMs = 4;
Uint64 PaceStart = 0;  // performance counter at the first callback; 0: not yet
uint64_t PaceFrames = 0;
void HoldToRealTime(std::size_t Frames, Uint64 Now) {
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  if (PaceStart == 0 || static_cast<double>(Now - PaceStart) / frequency -
                                static_cast<double>(PaceFrames) / OutRate > kPaceResetSeconds) {
    PaceStart = Now;
    PaceFrames = 0;
  }
  PaceFrames += Frames;
  const double earliest = static_cast<double>(PaceFrames) / OutRate / kMaxPace - kPaceHeadStartSeconds;
  while (!Closing.load()) {
    const double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - PaceStart) / frequency;
    if (earliest <= elapsed) break;
    SDL_Delay(std::min<Uint32>(kPaceSliceMs, static_cast<Uint32>((earliest - elapsed) * 1000.0) + 1));
  }
}

// Closing the output waits for SDL's audio thread, and some of SDL's back
// ends (PulseAudio) leave that thread in poll() until the server next asks
// for data, which early in a stream can take a second. While the output
// closes, the thread is woken every few milliseconds by a signal whose
// handler does nothing: poll() returns, and the thread sees it must end.
// The handler is in place only while BASSMOD_Free runs.
constexpr int kWakeSignal = SIGURG;  // ignored by default; nothing else here uses it
constexpr int kWakeIntervalMs = 5;
extern "C" void IgnoreWake(int) {}

// Runs Close (which joins the audio thread) while waking that thread.
template <typename F>
void CloseWaking(F&& Close) {
  struct sigaction wake {};
  struct sigaction previous {};
  wake.sa_handler = IgnoreWake;
  sigemptyset(&wake.sa_mask);
  const pid_t thread = AudioThread.load();
  const bool installed = thread != 0 && sigaction(kWakeSignal, &wake, &previous) == 0;
  std::atomic<bool> closed{false};
  std::thread waker;
  if (installed) {
    waker = std::thread([&closed, thread] {
      while (!closed.load()) {
        syscall(SYS_tgkill, getpid(), thread, kWakeSignal);
        std::this_thread::sleep_for(std::chrono::milliseconds(kWakeIntervalMs));
      }
    });
  }
  Close();
  closed = true;
  if (waker.joinable()) waker.join();
  if (installed) sigaction(kWakeSignal, &previous, nullptr);
}

// The SDL audio thread: mix straight into SDL's buffer and keep a running
// average of the time that takes against the time the buffer lasts.
void SDLCALL AudioCallback(void* /*User*/, Uint8* Stream, int Len) {
  const Uint64 start = SDL_GetPerformanceCounter();
  if (AudioThread.load(std::memory_order_relaxed) == 0) AudioThread = static_cast<pid_t>(syscall(SYS_gettid));
  const std::size_t frames =
      static_cast<std::size_t>(Len) / (sizeof(int16_t) * static_cast<std::size_t>(OutChannels));
  {
    const TDeviceLock lock(PlayerLock);
    Player->Render(reinterpret_cast<int16_t*>(Stream), frames);
  }
  const Uint64 end = SDL_GetPerformanceCounter();
  const double spent = static_cast<double>(end - start) / static_cast<double>(SDL_GetPerformanceFrequency());
  const double lasts = static_cast<double>(frames) / OutRate;
  const float share = static_cast<float>(100.0 * spent / lasts);
  CpuPercent = CpuPercent.load(std::memory_order_relaxed) * 0.9f + share * 0.1f;
  HoldToRealTime(frames, end);
}

bool Ready() {
  if (Device == 0) return Fail(BASSMOD_ERROR_INIT);
  return true;
}

bool ReadyWithMusic() {
  if (!Ready()) return false;
  if (!Player->HasMusic()) return Fail(BASSMOD_ERROR_NOMUSIC);
  return true;
}

// Reads the tune from the file at Path into Data: a regular file only,
// opened non-blocking so that a FIFO or a device cannot stall the caller,
// at most BASSMOD_MAX_MODULE_BYTES, Offset and Length inside the file.
// Returns BASSMOD_OK or the error code.
int32_t ReadFile(const char* Path, uint32_t Offset, uint32_t Length, std::vector<uint8_t>& Data) {
  const int fd = open(Path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return BASSMOD_ERROR_FILEOPEN;
  struct stat st {};
  int32_t error = BASSMOD_OK;
  if (fstat(fd, &st) != 0) {
    error = BASSMOD_ERROR_FILEOPEN;
  } else if (!S_ISREG(st.st_mode)) {
    error = BASSMOD_ERROR_FILETYPE;
  } else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > BASSMOD_MAX_MODULE_BYTES) {
    error = BASSMOD_ERROR_FILESIZE;
  } else {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t count = Length == 0 ? size - std::min<uint64_t>(Offset, size) : Length;
    if (Offset > size || count > size - Offset) {
      error = BASSMOD_ERROR_RANGE;
    } else {
      Data.resize(count);
      uint64_t done = 0;
      while (done < count) {
        const ssize_t got = pread(fd, Data.data() + done, count - done, static_cast<off_t>(Offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<uint64_t>(got);
      }
      if (done != count) error = BASSMOD_ERROR_READ;
    }
  }
  close(fd);
  return error;
}

}  // namespace

extern "C" {

uint32_t BASSMOD_GetVersion(void) { return BASSMOD_VERSION; }

const char* BASSMOD_GetDeviceDescription(int32_t Which) {
  if (Which == -1) {
    std::snprintf(DeviceName, sizeof DeviceName, "Default output");
    Succeed();
    return DeviceName;
  }
  if (Which < 1) {
    Fail(BASSMOD_ERROR_DEVICE);
    return nullptr;
  }
  const bool started = SDL_WasInit(SDL_INIT_AUDIO) == 0;
  const TQuietStderr quiet;
  if (started && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Fail(BASSMOD_ERROR_DRIVER);
    return nullptr;
  }
  const char* name = SDL_GetAudioDeviceName(Which - 1, 0);
  if (name) std::snprintf(DeviceName, sizeof DeviceName, "%s", name);
  if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (!name) {
    Fail(BASSMOD_ERROR_DEVICE);
    return nullptr;
  }
  Succeed();
  return DeviceName;
}

int32_t BASSMOD_ErrorGetCode(void) { return LastError; }

BASSMOD_BOOL BASSMOD_Init(int32_t Which, uint32_t Freq, uint32_t Flags) {
  if (Device != 0) return Fail(BASSMOD_ERROR_ALREADY);
  if (Freq < kMinRate || Freq > kMaxRate || (Flags & ~BASSMOD_INIT_MONO) != 0) return Fail(BASSMOD_ERROR_PARAM);
  if (Which != -1 && Which < 1) return Fail(BASSMOD_ERROR_DEVICE);
  const TQuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(BASSMOD_ERROR_DRIVER);
  const char* name = Which == -1 ? nullptr : SDL_GetAudioDeviceName(Which - 1, 0);
  if (Which != -1 && !name) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Fail(BASSMOD_ERROR_DEVICE);
  }
  OutChannels = (Flags & BASSMOD_INIT_MONO) ? 1 : 2;
  OutRate = static_cast<int32_t>(Freq);
  Player = new (std::nothrow) TModPlayer(OutRate, OutChannels);
  if (!Player) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Fail(BASSMOD_ERROR_MEM);
  }
  SDL_AudioSpec want{};
  want.freq = OutRate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(OutChannels);
  const char* driver = SDL_GetCurrentAudioDriver();
  want.samples = driver && std::strcmp(driver, "alsa") == 0 ? kAlsaBufferFrames : kDeviceBufferFrames;
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device needs, so the
  // samples we mix are exactly the ones the offline render produces.
  Device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  if (Device == 0) {
    delete Player;
    Player = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Fail(BASSMOD_ERROR_DEVICE);
  }
  CpuPercent = 0.0f;
  AudioThread = 0;
  PaceStart = 0;
  PaceFrames = 0;
  SelfReference = ReferenceSelf();
  SDL_PauseAudioDevice(Device, 0);
  return Succeed();
}

void BASSMOD_Free(void) {
  if (Device == 0) {
    Succeed();
    return;
  }
  Closing = true;
  CloseWaking([] { SDL_CloseAudioDevice(Device); });  // waits for the audio thread to finish
  Closing = false;
  AudioThread = 0;
  Device = 0;
  delete Player;
  Player = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);  // and for SDL's device watcher
  // The host holds its own reference while it calls in, so this never
  // unmaps the code that is running.
  if (SelfReference) dlclose(SelfReference);
  SelfReference = nullptr;
  Succeed();
}

float BASSMOD_GetCPU(void) {
  if (!Ready()) return 0.0f;
  Succeed();
  return CpuPercent;
}

int32_t BASSMOD_GetVolume(void) {
  if (!Ready()) return -1;
  const TDeviceLock lock(PlayerLock);
  Succeed();
  return Player->GetVolume();
}

BASSMOD_BOOL BASSMOD_SetVolume(uint32_t Volume) {
  if (!Ready()) return 0;
  if (Volume > 100) return Fail(BASSMOD_ERROR_PARAM);
  const TDeviceLock lock(PlayerLock);
  Player->SetVolume(static_cast<int32_t>(Volume));
  return Succeed();
}

BASSMOD_BOOL BASSMOD_MusicLoad(BASSMOD_BOOL Mem, const void* File, uint32_t Offset, uint32_t Length,
                               uint32_t Flags) {
  if (!Ready()) return 0;
  if (!File || (Flags & ~kKnownMusicFlags) != 0 || (Mem && Length == 0)) return Fail(BASSMOD_ERROR_PARAM);
  TModulePtr module;
  int32_t error = BASSMOD_OK;
  try {
    std::vector<uint8_t> data;
    std::span<const uint8_t> bytes;
    if (Mem) {
      // All that can be known about memory: the range must not wrap around.
      const auto begin = reinterpret_cast<uintptr_t>(File);
      if (Length > BASSMOD_MAX_MODULE_BYTES) return Fail(BASSMOD_ERROR_FILESIZE);
      if (begin > UINTPTR_MAX - Offset || begin + Offset > UINTPTR_MAX - Length) return Fail(BASSMOD_ERROR_RANGE);
      bytes = {static_cast<const uint8_t*>(File) + Offset, Length};
    } else {
      error = ReadFile(static_cast<const char*>(File), Offset, Length, data);
      if (error != BASSMOD_OK) return Fail(error);
      bytes = data;
    }
    module = CreateModule(bytes, error);
  } catch (const std::bad_alloc&) {
    return Fail(BASSMOD_ERROR_MEM);
  }
  if (!module) return Fail(error);
  TModulePtr old;
  {
    const TDeviceLock lock(PlayerLock);
    old = Player->Attach(std::move(module), Flags);
  }
  return Succeed();
}

void BASSMOD_MusicFree(void) {
  if (Device == 0) {
    Succeed();
    return;
  }
  TModulePtr old;
  {
    const TDeviceLock lock(PlayerLock);
    old = Player->Detach();
  }
  Succeed();
}

BASSMOD_BOOL BASSMOD_MusicPlay(void) {
  if (!ReadyWithMusic()) return 0;
  const TDeviceLock lock(PlayerLock);
  Player->Play();
  return Succeed();
}

BASSMOD_BOOL BASSMOD_MusicPlayEx(uint32_t Pos, int32_t Flags, BASSMOD_BOOL Reset) {
  if (!ReadyWithMusic()) return 0;
  if (Flags != -1 && (static_cast<uint32_t>(Flags) & ~kKnownMusicFlags) != 0) return Fail(BASSMOD_ERROR_PARAM);
  const TDeviceLock lock(PlayerLock);
  if (Flags != -1) Player->SetFlags(static_cast<uint32_t>(Flags));
  if (Reset) Player->StopAllNotes();
  int32_t error = BASSMOD_OK;
  if (Pos != BASSMOD_POS_CURRENT && !Player->SetPosition(Pos, error)) return Fail(error);
  Player->Play();
  return Succeed();
}

BASSMOD_BOOL BASSMOD_MusicSetAmplify(uint32_t Amp) {
  if (!Ready()) return 0;
  if (Amp > 100) return Fail(BASSMOD_ERROR_PARAM);
  const TDeviceLock lock(PlayerLock);
  Player->SetAmplify(Amp);
  return Succeed();
}

BASSMOD_BOOL BASSMOD_MusicSetPanSep(uint32_t PanSep) {
  if (!Ready()) return 0;
  if (PanSep > 100) return Fail(BASSMOD_ERROR_PARAM);
  const TDeviceLock lock(PlayerLock);
  Player->SetPanSep(PanSep);
  return Succeed();
}

BASSMOD_BOOL BASSMOD_MusicSetPositionScaler(uint32_t Scale) {
  if (!Ready()) return 0;
  if (Scale < 1 || Scale > 256) return Fail(BASSMOD_ERROR_PARAM);
  const TDeviceLock lock(PlayerLock);
  Player->SetPositionScaler(Scale);
  return Succeed();
}

int32_t BASSMOD_MusicIsActive(void) {
  if (!ReadyWithMusic()) return BASSMOD_ACTIVE_STOPPED;
  const TDeviceLock lock(PlayerLock);
  Succeed();
  return Player->ActiveState();
}

BASSMOD_BOOL BASSMOD_MusicStop(void) {
  if (!ReadyWithMusic()) return 0;
  const TDeviceLock lock(PlayerLock);
  Player->Stop();
  return Succeed();
}

BASSMOD_BOOL BASSMOD_MusicPause(void) {
  if (!ReadyWithMusic()) return 0;
  const TDeviceLock lock(PlayerLock);
  if (Player->ActiveState() != BASSMOD_ACTIVE_PLAYING) return Fail(BASSMOD_ERROR_NOTPLAYING);
  Player->Pause();
  return Succeed();
}

uint32_t BASSMOD_MusicGetLength(BASSMOD_BOOL PlayLen) {
  if (!ReadyWithMusic()) return 0xFFFFFFFFu;
  const TDeviceLock lock(PlayerLock);
  Succeed();
  return PlayLen ? Player->LengthMs() : Player->OrderCount();
}

BASSMOD_BOOL BASSMOD_MusicSetPosition(uint32_t Pos) {
  if (!ReadyWithMusic()) return 0;
  const TDeviceLock lock(PlayerLock);
  int32_t error = BASSMOD_OK;
  if (!Player->SetPosition(Pos, error)) return Fail(error);
  return Succeed();
}

uint32_t BASSMOD_MusicGetPosition(void) {
  if (!ReadyWithMusic()) return 0xFFFFFFFFu;
  const TDeviceLock lock(PlayerLock);
  Succeed();
  return Player->Position();
}

uint32_t BASSMOD_MusicSetSync(uint32_t Type, uint32_t Param, BASSMOD_SYNCPROC* Proc, void* User) {
  if (!ReadyWithMusic()) return 0;
  if (!Proc || (Type != BASSMOD_SYNC_POS && Type != BASSMOD_SYNC_END)) return Fail(BASSMOD_ERROR_PARAM);
  const TDeviceLock lock(PlayerLock);
  const uint32_t handle = Player->AddSync(Type, Param, Proc, User);
  if (handle == 0) return Fail(BASSMOD_ERROR_SYNC);
  Succeed();
  return handle;
}

BASSMOD_BOOL BASSMOD_MusicRemoveSync(uint32_t Sync) {
  if (!ReadyWithMusic()) return 0;
  const TDeviceLock lock(PlayerLock);
  if (!Player->RemoveSync(Sync)) return Fail(BASSMOD_ERROR_SYNC);
  return Succeed();
}

}  // extern "C"
