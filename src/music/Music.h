// The intro's music: start-up (extract the player library and the tune from
// the resources, load the library, start the tune) and shutdown (release the
// tune and the output, unload the library). Called from the window's set-up and shut-down
// sequences on the main thread.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "Resources.h"

namespace kvvn::music {

// Step 1 of the set-up sequence. Throws shell::EResNotFound for a missing
// resource (nothing written) and a file-creation error for a file that cannot
// be written (after the clean-up has run). A library that cannot be loaded or
// initialised, or an audio device that cannot be opened, leaves the intro
// silent with one line on stderr and raises nothing.
void MusicStartup();

// Step 2 of the shut-down sequence: stops and releases the tune, closes the
// audio output and unloads the player library. Safe when start-up did not run or failed, and safe to
// call twice.
void MusicShutdown();

// Where start-up writes the player library and the tune: GetTempDir()
// (TempDir.h) + "bassmod.dll" and + "velmorath". Empty before start-up.
extern std::string DllPath;
extern std::string TunePath;

// MusicStartup with the resources looked up in Table rather than in the
// executable's own (tests use their own tables).
void MusicStartupFrom(const shell::TResourceEntry* Table, std::size_t Count);

// A file that cannot be written: "Cannot create file "PATH". REASON".
class EFCreateError : public std::runtime_error {
 public:
  EFCreateError(const std::string& Path, const std::string& Reason);
};

}  // namespace kvvn::music
