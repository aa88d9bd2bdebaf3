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
  } catch (const std::system_error&) {
    // No thread: the preparation runs in Finish, after the display is open.
    Settle();
  }
}

void TMusicAhead::Settle() {
  {
    const std::lock_guard guard(Lock);
    OutputSettled = true;
  }
  Settled.notify_all();
}

void TMusicAhead::WaitOutputSettled() {
  std::unique_lock guard(Lock);
  Settled.wait(guard, [this] { return OutputSettled || !Started; });
}

void TMusicAhead::Join() {
  if (Worker.joinable()) Worker.join();
}

void TMusicAhead::Finish() {
  if (!Started) return;
  const bool ranAhead = Worker.joinable();
  Join();
  Started = false;
  if (!ranAhead) Start.Prepare(Library, Tune);
  Start.Start();
}

}  // namespace kvvn::shell
