#include "Signals.h"

#include <csignal>
#include <initializer_list>

namespace kvvn::shell {

namespace {
volatile std::sig_atomic_t gQuit = 0;

extern "C" void OnQuitSignal(int) { gQuit = 1; }
}  // namespace

void InstallQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a pending wait returns early
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool QuitSignalled() { return gQuit != 0; }

}  // namespace kvvn::shell
