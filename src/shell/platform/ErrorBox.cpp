// The set-up error box. A box shown in the intro's own process would block
// it in the toolkit's loop, deaf to signals and to the window, so kvvn starts
// itself again under the box's name and that second copy shows the box; its
// exit status says how the box was answered. The box never outlives the
// intro:
//   - the second copy starts with default signal handlers and an empty mask
//     (a kill sent between fork and exec is not swallowed by the intro's
//     handler), in a process group of its own, with a parent-death signal;
//   - every process the toolkit forks while a box is up gets a parent-death
//     signal too (SDL's X11 box shows itself from a forked child);
//   - on a quit the whole group is killed and reaped within a bound.
// Where no second copy can be started (no /proc, or the intro started
// through the dynamic loader, where /proc/self/exe is the loader), the box
// is shown in this process; SDL forks a child for it, which the quit signal
// handler kills (CancelErrorBox), so a signal still ends the intro at once.
#include <SDL.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "Platform.h"

namespace kvvn::platform {

namespace {

constexpr const char* kErrorBoxName = "kvvn-error-box";
constexpr int kBoxButtonOk = 1;
constexpr int kBoxExitDismissed = 0;
constexpr int kBoxExitClosed = 1;
constexpr int kBoxExitFailed = 2;
constexpr int kBoxExitNoExec = 127;
constexpr int kBoxPollMs = 20;
constexpr int kBoxReapStepMs = 5;
constexpr int kBoxReapLimitMs = 500;
// SDL sizes its box to the longest line: the message is wrapped to this many
// characters a line (about 500 pixels in the X11 box's font) and cut after
// this many lines.
constexpr std::size_t kBoxColumns = 72;
constexpr std::size_t kBoxMaxLines = 12;

// The child SDL forks for a box shown in this process, published by the
// child itself in memory shared with it, so the quit signal handler can kill
// it. Quit is raised by the handler first, so a child that publishes itself
// after the handler looked still sees it and ends.
struct TInProcessBox {
  std::atomic<pid_t> Pid;
  std::atomic<int> Quit;
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

std::atomic<TInProcessBox*> gInProcessBox{nullptr};
std::atomic<bool> gGuardForks{false};
pid_t gForkParent = 0;

void BeforeFork() { gForkParent = getpid(); }

// In every child forked while a box is up: die with the parent, and end at
// once if the parent is already gone.
void InForkedChild() {
  if (!gGuardForks.load()) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != gForkParent) _exit(kBoxExitClosed);
  if (TInProcessBox* shared = gInProcessBox.load(); shared != nullptr) {
    setpgid(0, 0);
    shared->Pid.store(getpid());
    if (shared->Quit.load() != 0) _exit(kBoxExitClosed);
  }
}

// Guards the forks made from now on (until UnguardForks).
void GuardForks() {
  static const int registered = pthread_atfork(BeforeFork, nullptr, InForkedChild);
  (void)registered;
  gGuardForks.store(true);
}

void UnguardForks() { gGuardForks.store(false); }

// True when /proc/self/exe is this program, so that executing it starts a
// second copy: the kernel loaded it through its interpreter (AT_BASE is the
// interpreter's address; it is 0 when the loader was run as the program),
// and /proc is there.
bool CanStartSecondCopy() { return getauxval(AT_BASE) != 0 && access("/proc/self/exe", X_OK) == 0; }

// Kills the box's process group and reaps its leader, waiting no longer
// than kBoxReapLimitMs.
void EndBoxGroup(pid_t Box) {
  kill(-Box, SIGKILL);
  kill(Box, SIGKILL);
  for (int waitedMs = 0; waitedMs < kBoxReapLimitMs; waitedMs += kBoxReapStepMs) {
    if (waitpid(Box, nullptr, WNOHANG) != 0) return;
    SDL_Delay(kBoxReapStepMs);
  }
}

enum class TBoxEnd { Dismissed, Quit, NoSecondCopy };

// Shows the box from a second copy of kvvn and waits for it, polling
// ShouldQuit and the window's events.
TBoxEnd ShowInSecondCopy(const std::string& Title, const std::string& Text, const std::function<bool()>& ShouldQuit) {
  // Every signal is blocked across the fork: the child must not run the
  // intro's handlers. It puts every handler back to its default and only
  // then unblocks, so a signal sent to it meanwhile is acted on, not lost.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t parent = getpid();
  const pid_t box = fork();
  if (box == 0) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &byDefault, nullptr);
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(kBoxExitClosed);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl("/proc/self/exe", kErrorBoxName, Title.c_str(), Text.c_str(), static_cast<char*>(nullptr));
    _exit(kBoxExitNoExec);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (box < 0) return TBoxEnd::NoSecondCopy;
  setpgid(box, box);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(box, &status, WNOHANG);
    if (done == box || (done < 0 && errno == ECHILD)) {
      const int code = done == box && WIFEXITED(status) ? WEXITSTATUS(status) : kBoxExitFailed;
      if (code == kBoxExitNoExec || code == kBoxExitFailed) return TBoxEnd::NoSecondCopy;
      return code == kBoxExitDismissed ? TBoxEnd::Dismissed : TBoxEnd::Quit;
    }
    bool quit = ShouldQuit && ShouldQuit();
    SDL_Event event;
    while (!quit && SDL_PollEvent(&event) != 0) {
      quit = event.type == SDL_QUIT ||
             (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
    }
    if (quit) {
      // The box's process and whatever it started (SDL forks the box once
      // more) form a process group of their own.
      EndBoxGroup(box);
      return TBoxEnd::Quit;
    }
    // A plain sleep, not SDL's event wait: a wait leaves SDL ready to wake
    // the (still hidden) window, and such a wake-up could later reach the
    // window after it is gone.
    SDL_Delay(kBoxPollMs);
  }
}

// Shows the box in this process. SDL shows it from a child of its own and
// waits for it; a quit signal kills that child (CancelErrorBox).
TBoxEnd ShowInThisProcess(const std::string& Title, const std::string& Text, const std::function<bool()>& ShouldQuit) {
  static TInProcessBox* const shared = [] {
    void* page = mmap(nullptr, sizeof(TInProcessBox), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : new (page) TInProcessBox{};
  }();
  if (shared == nullptr) return TBoxEnd::NoSecondCopy;
  shared->Pid.store(0);
  shared->Quit.store(0);
  gInProcessBox.store(shared);
  // A quit that came just before the box was published is not missed.
  if (ShouldQuit && ShouldQuit()) shared->Quit.store(1);
  GuardForks();
  if (shared->Quit.load() == 0) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Title.c_str(), Text.c_str(), nullptr);
  UnguardForks();
  gInProcessBox.store(nullptr);
  const bool quit = shared->Quit.load() != 0 || (ShouldQuit && ShouldQuit());
  return quit ? TBoxEnd::Quit : TBoxEnd::Dismissed;
}

std::size_t Utf8Length(std::string_view Text) {
  std::size_t count = 0;
  for (const char c : Text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The byte length of Text's first Count code points.
std::size_t Utf8Prefix(std::string_view Text, std::size_t Count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < Text.size(); ++i) {
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80 && seen++ == Count) break;
  }
  return i;
}

}  // namespace

std::string WrapBoxText(std::string_view Text, std::size_t Columns, std::size_t MaxLines) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= Text.size()) {
    const std::size_t end = std::min(Text.find('\n', start), Text.size());
    std::string_view rest = Text.substr(start, end - start);
    std::string line;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      std::string_view word = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
      const std::size_t used = Utf8Length(line);
      if (!line.empty() && used + 1 + Utf8Length(word) <= Columns) {
        line += ' ';
        line += word;
        continue;
      }
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      // A word longer than a line (a path, say) is cut where the line ends.
      while (Utf8Length(word) > Columns) {
        const std::size_t cut = Utf8Prefix(word, Columns);
        lines.emplace_back(word.substr(0, cut));
        word.remove_prefix(cut);
      }
      line = word;
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.size() > MaxLines) {
    lines.resize(MaxLines);
    std::string& last = lines.back();
    last.resize(Utf8Prefix(last, Columns > 1 ? Columns - 1 : 0));
    last += "\u2026";
  }
  std::string wrapped;
  for (std::size_t i = 0; i < lines.size(); ++i) wrapped += (i ? "\n" : "") + lines[i];
  return wrapped;
}

bool IsErrorBoxProcess(const char* Argv0) {
  if (Argv0 == nullptr) return false;
  const char* slash = std::strrchr(Argv0, '/');
  return std::strcmp(slash ? slash + 1 : Argv0, kErrorBoxName) == 0;
}

void RunErrorBoxProcess(int Argc, char** Argv) {
  if (Argc != 3) _exit(kBoxExitFailed);
  GuardForks();
  const SDL_MessageBoxButtonData button{
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kBoxButtonOk, "OK"};
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, nullptr, Argv[1], Argv[2], 1, &button, nullptr};
  int pressed = -1;
  const int result = SDL_ShowMessageBox(&box, &pressed);
  // _exit: nothing of this short-lived process needs tidying, and leak
  // checkers must not turn a dismissed box into a failure.
  if (result != 0) _exit(kBoxExitFailed);
  _exit(pressed == kBoxButtonOk ? kBoxExitDismissed : kBoxExitClosed);
}

void CancelErrorBox() {
  TInProcessBox* shared = gInProcessBox.load();
  if (shared == nullptr) return;
  shared->Quit.store(1);
  if (const pid_t pid = shared->Pid.load(); pid > 0) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  }
}

bool TWindow::ShowErrorBox(const std::string& Title, const std::string& Message,
                           const std::function<bool()>& ShouldQuit) {
  if (ShouldQuit && ShouldQuit()) return false;  // ending already: no box
  const std::string text = WrapBoxText(Message, kBoxColumns, kBoxMaxLines);
  TBoxEnd end = TBoxEnd::NoSecondCopy;
  if (CanStartSecondCopy()) end = ShowInSecondCopy(Title, text, ShouldQuit);
  if (end == TBoxEnd::NoSecondCopy) end = ShowInThisProcess(Title, text, ShouldQuit);
  // Without even a shared page for the box, the error line on stderr is
  // all there is: the intro goes on as if the box had been dismissed.
  return end != TBoxEnd::Quit;
}

}  // namespace kvvn::platform
