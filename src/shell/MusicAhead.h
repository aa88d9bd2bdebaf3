// The music's slow half, begun ahead: before the display is opened, a thread
// of its own writes and loads the player library, opens the audio output and
// loads the tune (music::TMusicStart::Prepare), so that this runs beside
// SDL's video start-up instead of before the window. Step 1 of the set-up
// sequence then only starts the tune, or, when only the tune's load is left,
// has it started before the window shows (Defer), so what a user sees and
// hears comes in the same order as before: the tune starts, then the window
// shows.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "Music.h"

namespace kvvn::shell {

class TMusicAhead {
 public:
  TMusicAhead() = default;
  ~TMusicAhead();
  TMusicAhead(const TMusicAhead&) = delete;
  TMusicAhead& operator=(const TMusicAhead&) = delete;

  // Starts preparing on a thread. Without a thread to be had, Finish does
  // all of it on the caller's.
  // The player library and the tune come from the resources.
  void Begin();
  // Waits until the audio output has been opened or given up, after which
  // the caller may start SDL itself: SDL's start-up calls are not safe from
  // two threads at once.
  void WaitOutputSettled();
  // Step 1: waits for the preparation, then prints its lines, raises its
  // error (EFCreateError, running out of memory) and starts the tune. Once
  // only; after it, Begun() is false.
  void Finish();
  // Step 1 when only the tune's load is left (the output is open and nothing
  // failed before it): the start is left to Finish, which the caller makes
  // before the window shows, so the rest of the set-up runs beside the load.
  // Returns false, leaving everything as it was, when Finish is due now.
  bool Defer();
  bool Deferred() const { return Started && Postponed; }
  // Waits for a preparation still running (for a start that ends before
  // step 1). The caller then unloads the music.
  void Join();
  bool Begun() const { return Started; }

 private:
  void Settle();

  music::TMusicStart Start;
  std::span<const uint8_t> Library, Tune;
  std::thread Worker;
  std::mutex Lock;
  std::condition_variable Settled;
  bool OutputSettled = false;
  bool FailedEarly = false;
  bool Started = false;
  bool RanAhead = false;  // Worker was started (it may be joined already)
  bool Postponed = false;
};

}  // namespace kvvn::shell
