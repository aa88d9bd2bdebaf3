// The intro's music: start-up (write the player library and the tune into
// the private temporary folder, load the library, start the tune) and
// shutdown (release the tune and the output, unload the library). Called from the window's
// set-up and shut-down sequences on the main thread (start-up's slow half may
// run on another one beforehand: TMusicStart). The caller hands over
// the two files' bytes (the "DLL"/"BASSMOD" and "TUNE"/"MOD" resources);
// music never looks them up itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvvn::music {

// Step 1 of the set-up sequence. Each file is written under a temporary name
// in the folder (TempDir.h), checked, and renamed over the old one; the
// library and the tune are then loaded from the very files written. When
// either file cannot be written in full, nothing is loaded and EFCreateError
// is raised naming the file and the cause. A folder that cannot be had, a
// library that cannot be loaded or initialised, or an audio device that
// cannot be opened, leaves the intro silent with one line on stderr and
// raises nothing.
void MusicStartup(std::span<const uint8_t> Library, std::span<const uint8_t> Tune);

// Step 1 in two halves, so that the slow one can run on another thread while
// the display starts, with the same outcome as MusicStartup, which is Prepare
// then Start on one thread.
//
// Prepare writes and loads the library, opens the audio output and loads the
// tune: everything but the start, and it prints nothing. Its lines and an
// EFCreateError (or running out of memory) are held for Start. OutputSettled,
// if given, is called once, as soon as the output has been opened or given
// up (and whatever way Prepare ends): after it, the library asks SDL to start
// nothing more, so the caller may start SDL's other parts.
//
// Start, on the thread of the set-up sequence once Prepare has returned,
// prints the held lines, raises the held error, and starts the tune.
class TMusicStart {
 public:
  void Prepare(std::span<const uint8_t> Library, std::span<const uint8_t> Tune,
               const std::function<void()>& OutputSettled = {});
  void Start();
  // Whether the preparation has ended in an error that Start raises.
  bool Failed() const { return Failure != nullptr; }

 private:
  std::vector<std::string> Lines;
  std::exception_ptr Failure;
  bool Play = false;
};

// Step 2 of the shut-down sequence: stops and releases the tune, closes the
// audio output and unloads the player library. Safe when start-up did not run or failed, and safe to
// call twice.
void MusicShutdown();

// Where start-up wrote the player library and the tune: GetTempDir()
// (TempDir.h) + "bassmod.dll" and + "velmorath". Empty before start-up.
extern std::string DllPath;
extern std::string TunePath;

// A file that cannot be written: "Cannot create file "PATH". REASON".
class EFCreateError : public std::runtime_error {
 public:
  EFCreateError(const std::string& Path, const std::string& Reason);
};

}  // namespace kvvn::music
