// Music start-up and shutdown: the player library and the tune go into the
// private temporary folder (TempDir.h), each under a temporary name that is
// renamed over the old file once it is written in full and checked, so an
// instance that has the old file mapped keeps its copy intact. The library
// and the tune are then loaded from the descriptors of the very files
// written (BASSMOD_Dynamic.h), never by a name that could be swapped, and
// the tune started in an endless loop. Sound is optional: anything short of
// a file that cannot be written leaves the intro silent with one line on
// stderr; a file that cannot be written loads nothing and raises.
#include "Music.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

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
constexpr std::size_t kVerifyChunkBytes = 64 * 1024;
constexpr int kTempNameAttempts = 16;

std::string SilenceLine(const std::string& Why) { return "kvvn: no sound: " + Why + "\n"; }

std::string PlayerError(int32_t Code) {
  static const char* const kNames[] = {"ok",
                                       "not initialised",
                                       "already initialised",
                                       "no such device",
                                       "no audio driver",
                                       "bad argument",
                                       "cannot open file",
                                       "not a module",
                                       "no tune",
                                       "bad position",
                                       "not playing",
                                       "no sync slot",
                                       "out of memory",
                                       "not a regular file",
                                       "file too large",
                                       "offset or length outside the data",
                                       "cannot read file"};
  if (Code >= 0 && Code < static_cast<int32_t>(std::size(kNames))) return kNames[Code];
  return "error " + std::to_string(Code);
}

// An open file descriptor, closed when it goes.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int Fd) : Value(Fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& Other) noexcept : Value(Other.Value) { Other.Value = -1; }
  TFd& operator=(TFd&& Other) noexcept {
    if (this != &Other) {
      Reset();
      std::swap(Value, Other.Value);
    }
    return *this;
  }
  int Get() const { return Value; }
  void Reset() {
    if (Value >= 0) close(Value);
    Value = -1;
  }

 private:
  int Value = -1;
};

// True when the file holds exactly Data: the size and every byte read back.
bool HoldsExactly(int Fd, std::span<const uint8_t> Data) {
  struct stat st {};
  if (fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) != Data.size()) {
    return false;
  }
  // On the heap: the main thread's stack may be as small as the user's
  // limit makes it.
  std::vector<uint8_t> buffer(std::min(kVerifyChunkBytes, Data.size()));
  std::size_t done = 0;
  while (done < Data.size()) {
    const std::size_t want = std::min(buffer.size(), Data.size() - done);
    const ssize_t got = pread(Fd, buffer.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || std::memcmp(buffer.data(), Data.data() + done, static_cast<std::size_t>(got)) != 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Writes Data into the folder as Name: under a fresh temporary name first,
// then, once it is written in full and read back, renamed over Name. Returns
// the written file, open. Throws EFCreateError naming Name's path and the
// cause; nothing is left behind then.
TFd WriteResource(const TTempDir& Dir, const char* Name, std::span<const uint8_t> Data, mode_t Mode) {
  const std::string path = JoinPath(Dir.Path(), Name);
  std::string tempName;
  TFd file;
  for (int attempt = 0; attempt < kTempNameAttempts && file.Get() < 0; ++attempt) {
    tempName = TempFileName(Name);
    file = TFd(openat(Dir.Fd(), tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode));
    if (file.Get() < 0 && errno != EEXIST) break;
  }
  if (file.Get() < 0) throw EFCreateError(path, std::strerror(errno));

  auto fail = [&](int Error) {
    file.Reset();
    unlinkat(Dir.Fd(), tempName.c_str(), 0);
    throw EFCreateError(path, std::strerror(Error));
  };
  std::size_t done = 0;
  while (done < Data.size()) {
    const ssize_t written = write(file.Get(), Data.data() + done, Data.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail(errno);
    if (written == 0) fail(ENOSPC);
    done += static_cast<std::size_t>(written);
  }
  // The creation mode went through the umask; the owner must be able to
  // read (and for the library map) the file whatever the umask was.
  if (fchmod(file.Get(), Mode) != 0) fail(errno);
  if (!HoldsExactly(file.Get(), Data)) fail(EIO);
  if (renameat(Dir.Fd(), tempName.c_str(), Dir.Fd(), Name) != 0) fail(errno);
  return file;
}

// Version test, output, tune: the calls the intro makes on a loaded library,
// up to the tune's start. TuneFd is the written tune, opened by the library
// through /proc/self/fd. A library of another version is not called again but
// unloaded at once: its entry points need not mean what ours do. Returns
// whether the library stays loaded to be told to play.
bool LoadTune(int TuneFd, std::vector<std::string>& Lines, const std::function<void()>& OutputSettled) {
  const uint32_t version = BASSMOD_GetVersion();
  if (version != kBassmodVersion) {
    char text[96];
    std::snprintf(text, sizeof text, "player library version %u.%u, expected %u.%u", version >> 16,
                  version & 0xFFFFu, kBassmodVersion >> 16, kBassmodVersion & 0xFFFFu);
    Lines.push_back(SilenceLine(text));
    DiscardModuleLibrary();
    return false;
  }
  bool sound = true;
  if (!BASSMOD_Init(kDefaultDevice, kOutputRate, 0)) {
    Lines.push_back(SilenceLine("cannot open the default audio output (" + PlayerError(BASSMOD_ErrorGetCode()) + ")"));
    BASSMOD_Free();
    sound = false;
  }
  if (OutputSettled) OutputSettled();
  // Made also after a failed initialisation; then they fail quietly inside
  // the library.
  BASSMOD_MusicFree();
  const std::string tuneFile = "/proc/self/fd/" + std::to_string(TuneFd);
  if (BASSMOD_MusicLoad(0, tuneFile.c_str(), 0, 0, kTuneLoadFlags) == 0 && sound) {
    Lines.push_back(SilenceLine("cannot load the tune " + TunePath + " (" + PlayerError(BASSMOD_ErrorGetCode()) + ")"));
  }
  return true;
}

}  // namespace

void TMusicStart::Prepare(std::span<const uint8_t> Library, std::span<const uint8_t> Tune,
                          const std::function<void()>& OutputSettled) {
  // Whatever way this ends, the caller learns that no more output is being
  // opened.
  bool settled = false;
  auto settle = [&] {
    if (!settled && OutputSettled) OutputSettled();
    settled = true;
  };
  try {
    // The folder is resolved, created and checked once, and held open.
    TTempDir dir;
    if (std::string why; !dir.Open(why)) {
      Lines.push_back(SilenceLine(why));
      settle();
      return;
    }
    DllPath = JoinPath(dir.Path(), kDllFileName);
    TunePath = JoinPath(dir.Path(), kTuneFileName);

    // Only files written in full are loaded: a failed or short write of either
    // one loads nothing, and its error goes on to the set-up sequence.
    TFd library = WriteResource(dir, kDllFileName, Library, 0700);
    TFd tune = WriteResource(dir, kTuneFileName, Tune, 0600);
    if (!LoadModuleLibrary(library.Get(), DllPath)) {
      UnloadModuleLibrary();
      Lines.push_back(SilenceLine(ModuleLibraryError()));
      settle();
      return;
    }
    Play = LoadTune(tune.Get(), Lines, settle);
  } catch (...) {
    Failure = std::current_exception();
  }
  settle();
}

void TMusicStart::Start() {
  for (const std::string& line : Lines) std::fputs(line.c_str(), stderr);
  Lines.clear();
  if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
  if (Play) BASSMOD_MusicPlay();
  Play = false;
}

void MusicStartup(std::span<const uint8_t> Library, std::span<const uint8_t> Tune) {
  TMusicStart start;
  start.Prepare(Library, Tune);
  start.Start();
}

void MusicShutdown() { UnloadModuleLibrary(); }

}  // namespace kvvn::music
