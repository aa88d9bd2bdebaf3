// Music start-up and shutdown: the player library and the tune go from the
// resources into the private temporary folder (TempDir.h), the library is
// loaded from there (BASSMOD_Dynamic.h) and the tune started in an endless
// loop. Sound is optional: anything short of a missing resource or a file
// that cannot be written leaves the intro silent with one line on stderr.
#include "Music.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>

#include "BASSMOD_Dynamic.h"
#include "TempDir.h"

namespace kvvn::music {

std::string DllPath;
std::string TunePath;

EFCreateError::EFCreateError(const std::string& Path, const std::string& Reason)
    : std::runtime_error("Cannot create file \"" + Path + "\". " + Reason) {}

namespace {

constexpr const char* kDllFileName = "bassmod.dll";
constexpr const char* kTuneFileName = "velmorath";

void ReportSilence(const std::string& Why) { std::fprintf(stderr, "kvvn: no sound: %s\n", Why.c_str()); }

std::string PlayerError() {
  static const char* const kNames[] = {"ok",           "not initialised", "already initialised", "no such device",
                                       "no audio driver", "bad argument", "cannot open file",   "not a module",
                                       "no tune",      "bad position",    "not playing",        "no sync slot",
                                       "out of memory"};
  const int32_t Code = BASSMOD_ErrorGetCode();
  if (Code >= 0 && Code < static_cast<int32_t>(std::size(kNames))) return kNames[Code];
  return "error " + std::to_string(Code);
}

// A leftover from an earlier run may be read-only: make it writable by its
// owner so that it can be replaced. Failures don't matter here.
void ClearAttributes(const std::string& Path) {
  struct stat St {};
  if (lstat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode)) chmod(Path.c_str(), (St.st_mode & 07777) | S_IWUSR);
}

void WriteResource(const std::string& Path, std::span<const uint8_t> Data, mode_t Mode) {
  const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, Mode);
  if (Fd < 0) throw EFCreateError(Path, std::strerror(errno));
  std::size_t Done = 0;
  while (Done < Data.size()) {
    const ssize_t N = write(Fd, Data.data() + Done, Data.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      const int Err = N < 0 ? errno : EIO;
      close(Fd);
      throw EFCreateError(Path, std::strerror(Err));
    }
    Done += static_cast<std::size_t>(N);
  }
  if (close(Fd) != 0) throw EFCreateError(Path, std::strerror(errno));
}

// Version test, output, tune: the calls the intro makes on a loaded library.
void StartTune() {
  bool Sound = true;
  const uint32_t Version = BASSMOD_GetVersion();
  if (Version != kBassmodVersion) {
    char Text[96];
    std::snprintf(Text, sizeof Text, "player library version %u.%u, expected %u.%u", Version >> 16,
                  Version & 0xFFFFu, kBassmodVersion >> 16, kBassmodVersion & 0xFFFFu);
    ReportSilence(Text);
    BASSMOD_Free();
    Sound = false;
  } else if (!BASSMOD_Init(kDefaultDevice, kOutputRate, 0)) {
    ReportSilence("cannot open the default audio output (" + PlayerError() + ")");
    BASSMOD_Free();
    Sound = false;
  }
  // Made also after a failed test; then they fail quietly inside the library.
  BASSMOD_MusicFree();
  const bool Loaded = BASSMOD_MusicLoad(0, TunePath.c_str(), 0, 0, kTuneLoadFlags) != 0;
  BASSMOD_MusicPlay();
  if (Sound && !Loaded) ReportSilence("cannot load the tune " + TunePath + " (" + PlayerError() + ")");
}

}  // namespace

void MusicStartupFrom(const shell::TResourceEntry* Table, std::size_t Count) {
  const std::span<const uint8_t> Library = shell::FindResourceIn(Table, Count, "DLL", "BASSMOD");
  const std::span<const uint8_t> Tune = shell::FindResourceIn(Table, Count, "TUNE", "MOD");

  const std::string Dir = GetTempDir();
  if (std::string Why = CheckPrivateDir(Dir); !Why.empty()) {
    ReportSilence(Why);
    return;
  }

  std::exception_ptr WriteError;
  try {
    DllPath = Dir + kDllFileName;
    TunePath = Dir + kTuneFileName;
    ClearAttributes(DllPath);
    ClearAttributes(TunePath);
    unlink(DllPath.c_str());
    unlink(TunePath.c_str());
    WriteResource(DllPath, Library, 0700);
    WriteResource(TunePath, Tune, 0600);
  } catch (...) {
    WriteError = std::current_exception();
  }

  // Clean-up, whether or not the files were written: an older copy of the
  // library may still be there.
  if (!LoadModuleLibrary(GetTempDir(), kDllFileName)) {
    UnloadModuleLibrary();
    ReportSilence(ModuleLibraryError());
  } else {
    StartTune();
  }
  if (WriteError) std::rethrow_exception(WriteError);
}

void MusicStartup() { MusicStartupFrom(shell::kResourceTable, shell::kResourceCount); }

void MusicShutdown() { UnloadModuleLibrary(); }

}  // namespace kvvn::music
