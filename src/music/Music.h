// The intro's music: start-up (write the player library and the tune into
// the private temporary folder, load the library, start the tune) and
// shutdown (release the tune and the output, unload the library). Called from the window's
// set-up and shut-down sequences on the main thread. The caller hands over
// the two files' bytes (the "DLL"/"BASSMOD" and "TUNE"/"MOD" resources);
// music never looks them up itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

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
