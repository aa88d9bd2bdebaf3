// libbassmod.so: the 23 exported entry points of bassmod.h, on top of the
// mixing core (ModPlayer.h) and an SDL2 audio output.
//
// The library owns one output (an SDL audio device, opened by BASSMOD_Init)
// and one TModPlayer. The SDL audio thread calls Render under the device's
// lock; every entry point that touches the player takes the same lock only
// for the state change itself. Decoding a tune (the slow, allocating part of
// a load) and freeing one happen outside the lock. Unloading the library
// closes the output, so no audio thread outlives the code it runs.
#define BASSMOD_BUILD
#include "BassmodApi.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "ModPlayer.h"

namespace {

using kvvn::music::player::CreateModule;
using kvvn::music::player::kKnownMusicFlags;
using kvvn::music::player::TModPlayer;
using kvvn::music::player::TModulePtr;

constexpr uint16_t kDeviceBufferFrames = 1024;
constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 192000;

// Plain pointers and atomics only, so that no C++ static destructor races the
// unload hook at the end of this file.
SDL_AudioDeviceID Device = 0;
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

// ALSA's library prints its own diagnostics to stderr while SDL probes for
// an output (a screenful on a machine without a sound card). Opening the
// output runs with ALSA's error handler silenced; the caller reports the
// outcome in its own words. The handler is put back before this library
// can be unloaded, so ALSA never keeps a pointer into it.
extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

class TQuietAlsa {
 public:
  TQuietAlsa() {
    Lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (Lib) SetHandler = reinterpret_cast<TSetHandler>(dlsym(Lib, "snd_lib_error_set_handler"));
    if (SetHandler) SetHandler(IgnoreAlsaError);
  }
  ~TQuietAlsa() {
    if (SetHandler) SetHandler(nullptr);
    if (Lib) dlclose(Lib);
  }
  TQuietAlsa(const TQuietAlsa&) = delete;
  TQuietAlsa& operator=(const TQuietAlsa&) = delete;

 private:
  using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using TSetHandler = int (*)(THandler);
  void* Lib = nullptr;
  TSetHandler SetHandler = nullptr;
};

class TDeviceLock {
 public:
  TDeviceLock() { SDL_LockAudioDevice(Device); }
  ~TDeviceLock() { SDL_UnlockAudioDevice(Device); }
  TDeviceLock(const TDeviceLock&) = delete;
  TDeviceLock& operator=(const TDeviceLock&) = delete;
};

// The SDL audio thread: mix straight into SDL's buffer and keep a running
// average of the time that takes against the time the buffer lasts.
void SDLCALL AudioCallback(void* /*User*/, Uint8* Stream, int Len) {
  const Uint64 start = SDL_GetPerformanceCounter();
  const std::size_t frames =
      static_cast<std::size_t>(Len) / (sizeof(int16_t) * static_cast<std::size_t>(OutChannels));
  Player->Render(reinterpret_cast<int16_t*>(Stream), frames);
  const double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) /
                       static_cast<double>(SDL_GetPerformanceFrequency());
  const double lasts = static_cast<double>(frames) / OutRate;
  const float share = static_cast<float>(100.0 * spent / lasts);
  CpuPercent = CpuPercent.load(std::memory_order_relaxed) * 0.9f + share * 0.1f;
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
  const TQuietAlsa quiet;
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
  want.samples = kDeviceBufferFrames;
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
  SDL_PauseAudioDevice(Device, 0);
  return Succeed();
}

void BASSMOD_Free(void) {
  if (Device == 0) {
    Succeed();
    return;
  }
  SDL_CloseAudioDevice(Device);  // waits for the audio thread to finish
  Device = 0;
  delete Player;
  Player = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  Succeed();
}

float BASSMOD_GetCPU(void) {
  if (!Ready()) return 0.0f;
  Succeed();
  return CpuPercent;
}

int32_t BASSMOD_GetVolume(void) {
  if (!Ready()) return -1;
  TDeviceLock lock;
  Succeed();
  return Player->GetVolume();
}

BASSMOD_BOOL BASSMOD_SetVolume(uint32_t Volume) {
  if (!Ready()) return 0;
  if (Volume > 100) return Fail(BASSMOD_ERROR_PARAM);
  TDeviceLock lock;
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
    TDeviceLock lock;
    old = Player->Attach(std::move(module), Flags);
  }
  return Succeed();
}

void BASSMOD_MusicFree(void) {
  if (Device == 0) {
    Succeed();
    return;
  }
  TModulePtr Old;
  {
    TDeviceLock Lock;
    Old = Player->Detach();
  }
  Succeed();
}

BASSMOD_BOOL BASSMOD_MusicPlay(void) {
  if (!ReadyWithMusic()) return 0;
  TDeviceLock lock;
  Player->Play();
  return Succeed();
}

BASSMOD_BOOL BASSMOD_MusicPlayEx(uint32_t Pos, int32_t Flags, BASSMOD_BOOL Reset) {
  if (!ReadyWithMusic()) return 0;
  if (Flags != -1 && (static_cast<uint32_t>(Flags) & ~kKnownMusicFlags) != 0) return Fail(BASSMOD_ERROR_PARAM);
  TDeviceLock lock;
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
  TDeviceLock lock;
  Player->SetAmplify(Amp);
  return Succeed();
}

BASSMOD_BOOL BASSMOD_MusicSetPanSep(uint32_t PanSep) {
  if (!Ready()) return 0;
  if (PanSep > 100) return Fail(BASSMOD_ERROR_PARAM);
  TDeviceLock lock;
  Player->SetPanSep(PanSep);
  return Succeed();
}

BASSMOD_BOOL BASSMOD_MusicSetPositionScaler(uint32_t Scale) {
  if (!Ready()) return 0;
  if (Scale < 1 || Scale > 256) return Fail(BASSMOD_ERROR_PARAM);
  TDeviceLock lock;
  Player->SetPositionScaler(Scale);
  return Succeed();
}

int32_t BASSMOD_MusicIsActive(void) {
  if (!ReadyWithMusic()) return BASSMOD_ACTIVE_STOPPED;
  TDeviceLock lock;
  Succeed();
  return Player->ActiveState();
}

BASSMOD_BOOL BASSMOD_MusicStop(void) {
  if (!ReadyWithMusic()) return 0;
  TDeviceLock lock;
  Player->Stop();
  return Succeed();
}

BASSMOD_BOOL BASSMOD_MusicPause(void) {
  if (!ReadyWithMusic()) return 0;
  TDeviceLock lock;
  if (Player->ActiveState() != BASSMOD_ACTIVE_PLAYING) return Fail(BASSMOD_ERROR_NOTPLAYING);
  Player->Pause();
  return Succeed();
}

uint32_t BASSMOD_MusicGetLength(BASSMOD_BOOL PlayLen) {
  if (!ReadyWithMusic()) return 0xFFFFFFFFu;
  TDeviceLock lock;
  Succeed();
  return PlayLen ? Player->LengthMs() : Player->OrderCount();
}

BASSMOD_BOOL BASSMOD_MusicSetPosition(uint32_t Pos) {
  if (!ReadyWithMusic()) return 0;
  TDeviceLock lock;
  int32_t error = BASSMOD_OK;
  if (!Player->SetPosition(Pos, error)) return Fail(error);
  return Succeed();
}

uint32_t BASSMOD_MusicGetPosition(void) {
  if (!ReadyWithMusic()) return 0xFFFFFFFFu;
  TDeviceLock lock;
  Succeed();
  return Player->Position();
}

uint32_t BASSMOD_MusicSetSync(uint32_t Type, uint32_t Param, BASSMOD_SYNCPROC* Proc, void* User) {
  if (!ReadyWithMusic()) return 0;
  if (!Proc || (Type != BASSMOD_SYNC_POS && Type != BASSMOD_SYNC_END)) return Fail(BASSMOD_ERROR_PARAM);
  TDeviceLock lock;
  const uint32_t handle = Player->AddSync(Type, Param, Proc, User);
  if (handle == 0) return Fail(BASSMOD_ERROR_SYNC);
  Succeed();
  return handle;
}

BASSMOD_BOOL BASSMOD_MusicRemoveSync(uint32_t Sync) {
  if (!ReadyWithMusic()) return 0;
  TDeviceLock lock;
  if (!Player->RemoveSync(Sync)) return Fail(BASSMOD_ERROR_SYNC);
  return Succeed();
}

}  // extern "C"

// Unloading the library (or the process ending) closes the output first.
__attribute__((destructor)) static void CloseOutputOnUnload() { BASSMOD_Free(); }
