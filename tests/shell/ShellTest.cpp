// The tick schedule and the resource lookup.
#include <gtest/gtest.h>

#include <string>

#include "Resources.h"
#include "TickScheduler.h"

namespace kvvn::shell {
namespace {

using namespace std::chrono_literals;
using TClock = TTickScheduler::TClock;

// Feeds the scheduler the times at which the loop would look at the clock
// and returns the times at which it fired a tick (in ms from start).
std::vector<int> Fire(std::initializer_list<int> lookAtMs) {
  TTickScheduler s(25ms);
  const TClock::time_point t0{};
  s.Start(t0);
  std::vector<int> fired;
  for (const int ms : lookAtMs) {
    if (s.Due(t0 + std::chrono::milliseconds(ms))) fired.push_back(ms);
  }
  return fired;
}

TEST(TickScheduler, TicksFireOnAbsoluteDeadlinesWithoutDrift) {
  // Looking a little late each time does not push later deadlines back:
  // tick n is still due at n x 25 ms.
  EXPECT_EQ(Fire({24, 26, 49, 51, 74, 76, 99, 100}), (std::vector<int>{26, 51, 76, 100}));
  // Looked at every 0.5 ms for a second: exactly 40 ticks.
  TTickScheduler s(25ms);
  const TClock::time_point t0{};
  s.Start(t0);
  int ticks = 0;
  for (int us = 0; us <= 1'000'000; us += 500) ticks += s.Due(t0 + std::chrono::microseconds(us));
  EXPECT_EQ(ticks, 40);
  EXPECT_EQ(s.ReanchorCount(), 0);
}

TEST(TickScheduler, StartedNowTheFirstTickIsDueAtOnceAndTheRestKeepTheirPace) {
  // The intro's first frame goes up the moment the window is shown.
  TTickScheduler s(25ms);
  const TClock::time_point t0{};
  s.StartNow(t0);
  EXPECT_TRUE(s.Due(t0));
  EXPECT_FALSE(s.Due(t0 + 24ms));
  EXPECT_TRUE(s.Due(t0 + 26ms));
  EXPECT_FALSE(s.Due(t0 + 49ms));
  EXPECT_TRUE(s.Due(t0 + 50ms));
  EXPECT_EQ(s.ReanchorCount(), 0);
}

TEST(TickScheduler, ALateTickReanchorsInsteadOfCatchingUp) {
  TTickScheduler s(25ms);
  const TClock::time_point t0{};
  s.Start(t0);
  EXPECT_TRUE(s.Due(t0 + 25ms));
  // The loop stalls for 200 ms: one tick, then the next one interval later,
  // not a burst of seven.
  EXPECT_TRUE(s.Due(t0 + 250ms));
  EXPECT_FALSE(s.Due(t0 + 251ms));
  EXPECT_FALSE(s.Due(t0 + 274ms));
  EXPECT_TRUE(s.Due(t0 + 275ms));
  EXPECT_EQ(s.ReanchorCount(), 1);
  EXPECT_EQ(s.Deadline(), t0 + 300ms);
}

TEST(Resources, FoundByExactTypeAndNameElseResourceNotFound) {
  using namespace resources;
  static const unsigned char tune[] = "XM", dll[] = "ELF";
  const TResourceEntry table[] = {{"TUNE", "MOD", tune, tune + 2}, {"DLL", "BASSMOD", dll, dll + 3}};
  const auto found = FindResourceIn(table, 2, "DLL", "BASSMOD");
  EXPECT_EQ(found.size(), 3u);
  EXPECT_EQ(found.data(), dll);
  for (const auto& [type, name] : std::vector<std::pair<std::string, std::string>>{
           {"TUNE", "mod"}, {"DLL", "MOD"}, {"TUNE", "MODX"}, {"", "MOD"}}) {
    try {
      FindResourceIn(table, 2, type, name);
      ADD_FAILURE() << type << "/" << name << " found";
    } catch (const EResNotFound& e) {
      EXPECT_EQ(std::string(e.what()), "Resource " + name + " not found");
    }
  }
}

TEST(Resources, TheExecutableHoldsTheWindowsPictures) {
  using resources::FindResource;
  for (const char* name : {"IMAGE1", "FONT", "FONTMASK"}) {
    EXPECT_GT(FindResource("TFORM1", name).size(), 54u) << name;
  }
  EXPECT_GT(FindResource("ICON", "MAINICON").size(), 54u);
}

}  // namespace
}  // namespace kvvn::shell
