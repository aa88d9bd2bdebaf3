// TTickScheduler: decides when the frame tick is due, against a monotonic
// clock with absolute deadlines, so the rate does not drift: tick n is due at
// start + n x interval however long each tick took. A tick that comes late by
// a whole interval or more re-anchors the schedule at the moment it runs
// instead of firing a burst of catch-up ticks. Pure logic: the caller passes
// the time in, so tests drive it with a made-up clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace kvvn::shell {

class TTickScheduler {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TTickScheduler(TClock::duration TickInterval) : Interval(TickInterval) {}

  // The first tick is due one interval after Now.
  void Start(TClock::time_point Now) {
    Next = Now + Interval;
    Reanchors = 0;
  }

  // The first tick is due at once (at Now), the next one an interval later.
  void StartNow(TClock::time_point Now) {
    Next = Now;
    Reanchors = 0;
  }

  // True when a tick is due at Now; then the next deadline is set.
  bool Due(TClock::time_point Now) {
    if (Now < Next) return false;
    if (Now - Next >= Interval) {
      Next = Now + Interval;
      ++Reanchors;
    } else {
      Next += Interval;
    }
    return true;
  }

  TClock::time_point Deadline() const { return Next; }
  int64_t ReanchorCount() const { return Reanchors; }

 private:
  TClock::duration Interval;
  TClock::time_point Next{};
  int64_t Reanchors = 0;
};

}  // namespace kvvn::shell
