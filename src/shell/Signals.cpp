#include "Signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace kvvn::shell {

namespace {
volatile std::sig_atomic_t gQuit = 0;
volatile std::sig_atomic_t gWatchdogArmed = 0;
void (*volatile gQuitHook)() = nullptr;
// The terminal's stderr as it was at start: the audio start-up points fd 2
// at /dev/null for a moment, and that is just where a stuck start-up sits.
int gStderr = STDERR_FILENO;

void Arm() {
  if (gWatchdogArmed) return;
  gWatchdogArmed = 1;
  alarm(kShutdownLimitSeconds);
}

// A quit signal also arms the watchdog: the signal may come while the
// set-up sequence is stuck (a sound server that never answers), when the
// message loop that reads the flag is not running yet.
extern "C" void OnQuitSignal(int) {
  gQuit = 1;
  Arm();
  if (void (*hook)() = gQuitHook; hook != nullptr) hook();
}

// Async-signal-safe: one write, then _exit (no atexit handlers, no
// destructors, no locks that a stuck thread might hold).
extern "C" void OnShutdownOverdue(int) {
  static const char kLine[] = "kvvn: the shut-down did not finish within 2 s; ending the process\n";
  static_assert(kShutdownLimitSeconds == 2, "the line above names the limit");
  const ssize_t ignored = write(gStderr, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(1);
}
}  // namespace

void OpenMissingStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is fd itself: the ones below it are open.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

void IgnoreWriteSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void EnsureThreadStacks() {
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) != 0) return;
  std::size_t size = 0;
  if (pthread_attr_getstacksize(&attr, &size) == 0 && size < kMinThreadStackBytes &&
      pthread_attr_setstacksize(&attr, kMinThreadStackBytes) == 0) {
    pthread_setattr_default_np(&attr);
  }
  pthread_attr_destroy(&attr);
}

bool EnsureMainStack(std::string& Error) {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kMinMainStackBytes) {
    return true;
  }
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kMinMainStackBytes) {
    limit.rlim_cur = kMinMainStackBytes;
    if (setrlimit(RLIMIT_STACK, &limit) == 0) return true;
  }
  Error = "the stack size limit (" + std::to_string(limit.rlim_cur / 1024) + " KiB) is too small; the intro needs " +
          std::to_string(kMinMainStackBytes / 1024) + " KiB (ulimit -s " + std::to_string(kMinMainStackBytes / 1024) +
          ")";
  return false;
}

void SetQuitSignalHook(void (*Hook)()) { gQuitHook = Hook; }

void InstallQuitSignals() {
  if (const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3); copy >= 0) gStderr = copy;
  struct sigaction overdue {};
  overdue.sa_handler = OnShutdownOverdue;
  sigemptyset(&overdue.sa_mask);
  sigaction(SIGALRM, &overdue, nullptr);
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a pending wait returns early
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool QuitSignalled() { return gQuit != 0; }

void ArmShutdownWatchdog() {
  // Any thread may take the signal; the main thread must not block it.
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  Arm();
}

}  // namespace kvvn::shell
