// The intro's music: start-up (extract the player library and the tune from
// the resources, load the library, start the tune) and shutdown (release the
// tune, unload the library). Called from the window's set-up and shut-down
// sequences on the main thread.
#pragma once

namespace kvvn::music {

// Step 1 of the set-up sequence. Throws shell::EResNotFound for a missing
// resource (nothing written) and a file-creation error for a file that cannot
// be written (after the clean-up has run). A library that cannot be loaded or
// initialised, or an audio device that cannot be opened, leaves the intro
// silent with one line on stderr and raises nothing.
void MusicStartup();

// Step 2 of the shut-down sequence: stops and releases the tune and unloads
// the player library. Safe when start-up did not run or failed, and safe to
// call twice.
void MusicShutdown();

}  // namespace kvvn::music
