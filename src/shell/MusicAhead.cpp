/*
 * Prepares the music on a worker thread that signals through Settle once the audio output is dealt
 * with, and lets Finish join it before starting the tune on the caller's thread.
 */
#include "MusicAhead.h"

#include <exception>
#include <system_error>

#include "Resources.h"

namespace kvvn::shell {

TMusicAhead::~TMusicAhead() { Join(); }

void TMusicAhead::Begin() {
  if (Started) return;
  try {
    Library = resources::FindResource("DLL", "BASSMOD");
    Tune = resources::FindResource("TUNE", "MOD");
  } catch (const std::exception&) {
    return;  // step 1 then starts the music the usual way and reports it
  }
  Started = true;
  try {
    Worker = std::thread([this] { Start.Prepare(Library, Tune, [this] { Settle(); }); });
    RanAhead = true;
  } catch (const std::system_error&) {
    // No thread: the preparation runs in Finish, after the display is open.
    Settle();
  }
}

void TMusicAhead::Settle() {
  {
    const std::lock_guard guard(Lock);
    OutputSettled = true;
    FailedEarly = Start.Failed();
  }
  Settled.notify_all();
}

void TMusicAhead::WaitOutputSettled() {
  std::unique_lock guard(Lock);
  // Begin leaves Started false when a resource is missing; no worker will then signal, so the wait
  // must not block.
  Settled.wait(guard, [this] { return OutputSettled || !Started; });
}

void TMusicAhead::Join() {
  if (Worker.joinable()) Worker.join();
}

bool TMusicAhead::Defer() {
  if (!Started || !RanAhead) return false;
  const std::lock_guard guard(Lock);
  Postponed = OutputSettled && !FailedEarly;
  return Postponed;
}

void TMusicAhead::Finish() {
  if (!Started) return;
  Join();
  Started = false;
  // Without a worker, Begin has only settled the flags, so the preparation still has to run here.
  if (!RanAhead) Start.Prepare(Library, Tune);
  Start.Start();
}

}  // namespace kvvn::shell
