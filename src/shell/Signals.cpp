#include "Signals.h"

#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace kvvn::shell {

namespace {
volatile std::sig_atomic_t gQuit = 0;
bool gWatchdogArmed = false;

extern "C" void OnQuitSignal(int) { gQuit = 1; }

// Async-signal-safe: one write, then _exit (no atexit handlers, no
// destructors, no locks that a stuck thread might hold).
extern "C" void OnShutdownOverdue(int) {
  static const char kLine[] = "kvvn: the shut-down did not finish within 2 s; ending the process\n";
  static_assert(kShutdownLimitSeconds == 2, "the line above names the limit");
  const ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(1);
}
}  // namespace

void InstallQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a pending wait returns early
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool QuitSignalled() { return gQuit != 0; }

void ArmShutdownWatchdog() {
  if (gWatchdogArmed) return;
  gWatchdogArmed = true;
  struct sigaction action {};
  action.sa_handler = OnShutdownOverdue;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  // Any thread may take the signal; the main thread must not block it.
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  alarm(kShutdownLimitSeconds);
}

}  // namespace kvvn::shell
