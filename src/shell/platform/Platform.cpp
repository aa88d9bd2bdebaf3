#include "Platform.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "Presenter.h"
#include "SessionBus.h"
#include "X11Window.h"

namespace kvvn::platform {

namespace {

bool IsInvisibleDriver(const char* Name) {
  return Name == nullptr || std::strcmp(Name, "offscreen") == 0 ||
         std::strcmp(Name, "dummy") == 0 || std::strcmp(Name, "evdev") == 0;
}

SDL_Window* AsWindow(void* Handle) { return static_cast<SDL_Window*>(Handle); }

bool IsX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// While SDL looks for a video driver, the libraries it tries print their own
// complaints on stderr (libwayland's "error: XDG_RUNTIME_DIR is invalid or
// not set in the environment." when it is unset, say), ahead of the one line
// the intro gives. Stderr points at /dev/null for that moment only; the
// outcome is reported in our own words.
class TQuietStderr {
 public:
  TQuietStderr() {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    Saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (Saved >= 0 && dup2(null, STDERR_FILENO) < 0) {
      close(Saved);
      Saved = -1;
    }
    close(null);
  }
  ~TQuietStderr() {
    if (Saved < 0) return;
    dup2(Saved, STDERR_FILENO);
    close(Saved);
  }
  TQuietStderr(const TQuietStderr&) = delete;
  TQuietStderr& operator=(const TQuietStderr&) = delete;

 private:
  int Saved = -1;
};

constexpr Uint32 kVideo = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

int InitVideo() {
  const TQuietStderr quiet;
  return SDL_InitSubSystem(kVideo);
}

bool EnvSet(const char* Name) {
  const char* value = std::getenv(Name);
  return value != nullptr && *value != '\0';
}

bool DisplayNamed() { return EnvSet("SDL_VIDEODRIVER") || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY"); }

// Whether SDL will take the X11 driver: the one named, else X11 whenever a
// DISPLAY is set (SDL 2.26 tries it before Wayland).
bool X11Chosen() {
  if (EnvSet("SDL_VIDEODRIVER")) return std::strncmp(std::getenv("SDL_VIDEODRIVER"), "x11", 3) == 0;
  return EnvSet("DISPLAY");
}

constexpr Uint32 kWakeSettleMs = 10;

}  // namespace

bool StartSdl(std::string& Error) {
  if (!DisplayNamed()) {
    Error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  // Signals are the shell's (Signals.h): they end the intro along the same
  // path as Escape.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Keep the desktop's mode when the window goes full screen or loses focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Present through the window system's own shared-memory image, not a GPU
  // texture: without a GPU, SDL's texture path runs software OpenGL at
  // several times the cost (bench/bench_present.cpp has the figures).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The intro reads keys, never text, so the X input method the video opens
  // needs no compose table: the locale's own (en_US.UTF-8's, some 6,000
  // sequences) is parsed afresh at every start, about 10 ms of CPU before
  // the first frame, and Xlib keeps no cache of it for root. An empty one
  // leaves key presses as they are. X11 only: Wayland's xkbcommon reads the
  // same variable but reports an empty file as an error on stderr. Set while
  // the process has one thread.
  if (X11Chosen()) setenv("XCOMPOSEFILE", "/dev/null", 1);
  // Without a session bus SDL's start would have libdbus start one
  // (SessionBus.h). Also while the process has one thread.
  KeepSessionBusFromAutolaunching();
  // No subsystem yet: only SDL's common start, D-Bus included.
  if (SDL_Init(0) != 0) {
    Error = std::string("no display: ") + SDL_GetError();
    return false;
  }
  return true;
}

bool OpenDisplay(std::string& Error) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const bool chosen = driver != nullptr && *driver != '\0';
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (InitVideo() != 0) {
    Error = std::string("no display: ") + SDL_GetError();
    return false;
  }
  const char* current = SDL_GetCurrentVideoDriver();
  if (chosen && IsInvisibleDriver(current)) {
    // Asked for by name, an invisible driver is still refused: an intro
    // nobody can see is a fault, not a way to run it.
    Error = std::string("no display: SDL_VIDEODRIVER names the invisible \"") + (current ? current : "?") +
            "\" video driver, which is refused; use x11 or wayland";
    SDL_QuitSubSystem(kVideo);
    return false;
  }
  if (IsInvisibleDriver(current)) {
    Error = std::string("no display: SDL found only the invisible \"") +
            (current ? current : "?") + "\" video driver";
    SDL_QuitSubSystem(kVideo);
    // SDL fell back to its invisible driver because the display that is
    // set could not be reached: ask for that one by name to learn why.
    const bool useX11 = x11 != nullptr && *x11 != '\0';
    const char* named = useX11 ? "x11" : "wayland";
    const char* where = useX11 ? x11 : wayland;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, named);
    const bool reached = InitVideo() == 0;
    if (!reached) {
      Error = std::string("no display: cannot connect to ") + (useX11 ? "the X display \"" : "the Wayland display \"") +
              where + "\" (" + SDL_GetError() + ")";
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    return reached;
  }
  return true;
}

void CloseDisplay() {
  // Also after StartSdl alone, which starts no subsystem SDL_WasInit sees.
  SDL_Quit();
}

void DesktopSize(int32_t& Width, int32_t& Height) {
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    Width = mode.w;
    Height = mode.h;
  } else {
    Width = Height = 0;
  }
}

TWindow::TWindow() : Presenter(std::make_unique<TPresenter>()) {}

TWindow::~TWindow() { Destroy(); }

bool TWindow::Create(const std::string& Title, int Width, int Height, bool Windowed, std::string& Error) {
  const Uint32 flags = SDL_WINDOW_HIDDEN | (Windowed ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_BORDERLESS);
  SDL_Window* w = SDL_CreateWindow(Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   Width, Height, flags);
  if (w == nullptr) {
    Error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  Window = w;
  Presenter->Open(w);
  return true;
}

void TWindow::SetIcon(const render::TImage& Icon) {
  if (Window == nullptr || Icon.Pixels.empty()) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(Icon.Pixels.data()), Icon.Width, Icon.Height, 32, Icon.Width * 4,
      SDL_PIXELFORMAT_RGB888);
  if (s == nullptr) return;
  SDL_SetWindowIcon(AsWindow(Window), s);
  SDL_FreeSurface(s);
}

void TWindow::Show() {
  if (Window == nullptr) return;
  SDL_ShowWindow(AsWindow(Window));
  SDL_RaiseWindow(AsWindow(Window));
}

void TWindow::Hide() {
  if (Window != nullptr) SDL_HideWindow(AsWindow(Window));
}

void TWindow::Destroy() {
  Presenter->Close();
  if (Window != nullptr) {
    // SDL's event wait can leave it set to wake the wait by sending an event
    // to this window over its second X connection; an event pushed during
    // the destruction would send that after the window is gone, which X
    // answers with a fatal BadWindow (seen when the intro ends right after
    // its error box). An event pushed now spends the wake-up while the
    // window exists, and the pause lets the server take it first.
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
    SDL_FlushEvent(SDL_USEREVENT);
    SDL_Delay(kWakeSettleMs);
    SDL_DestroyWindow(AsWindow(Window));
    Window = nullptr;
  }
}

bool TWindow::SetFullScreen(bool On, std::string& Error) {
  if (Window == nullptr) return false;
  // An X server without a window manager does not grant full screen, and
  // asking costs the first frame: SDL waits 100 ms for an answer when the
  // window is shown. So the request is not made there; ConfirmFullScreen
  // then reports the window's own size.
  NoWindowManager = false;
  if (On && IsX11() && !X11HasWindowManager(AsWindow(Window))) {
    NoWindowManager = true;
    return true;
  }
  if (SDL_SetWindowFullscreen(AsWindow(Window), On ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Error = SDL_GetError();
    return false;
  }
  return true;
}

bool TWindow::ConfirmFullScreen() {
  if (Window != nullptr && NoWindowManager) {
    // Not asked for (SetFullScreen): the window covers the screen only when
    // the screen is the window's size.
    int32_t screenW = 0, screenH = 0;
    int windowW = 0, windowH = 0;
    DesktopSize(screenW, screenH);
    SDL_GetWindowSize(AsWindow(Window), &windowW, &windowH);
    return screenW <= windowW && screenH <= windowH;
  }
  if (Window == nullptr || (SDL_GetWindowFlags(AsWindow(Window)) & SDL_WINDOW_FULLSCREEN) == 0) return true;
  // SDL reports the full-screen size as soon as it has asked; the X server
  // knows the window's real size. A window manager answers within a few
  // frames, or much later on a busy machine, so one that announces itself
  // (EWMH) gets 2 s; without one the window keeps its own size, and 0.3 s
  // covers a manager that does not announce itself.
  const int waitLimitMs = X11HasWindowManager(AsWindow(Window)) ? 2000 : 300;
  int wantW = 0, wantH = 0, realW = 0, realH = 0;
  SDL_GetWindowSize(AsWindow(Window), &wantW, &wantH);
  for (int waitedMs = 0;; waitedMs += 10) {
    SDL_PumpEvents();
    if (!X11WindowSize(AsWindow(Window), realW, realH)) return true;  // not X11
    if (realW == wantW && realH == wantH) return true;
    if (waitedMs >= waitLimitMs) break;
    SDL_Delay(10);
  }
  SDL_SetWindowFullscreen(AsWindow(Window), 0);
  SDL_SetWindowSize(AsWindow(Window), realW, realH);
  Presenter->Invalidate();
  return false;
}

void TWindow::HideCursor() { SDL_ShowCursor(SDL_DISABLE); }

void TWindow::PresentBlack() {
  if (Window != nullptr) Presenter->PresentBlack();
}

void TWindow::PrepareSurface() {
  if (Window == nullptr) return;
  // A hidden window set to full screen takes the screen's size only when
  // it is shown, and gets a new surface then: the present one would be
  // made ready for nothing (on a 1920 x 1080 screen with a window manager).
  SDL_Window* window = AsWindow(Window);
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) {
    int32_t screenW = 0, screenH = 0;
    int width = 0, height = 0;
    DesktopSize(screenW, screenH);
    SDL_GetWindowSize(window, &width, &height);
    if (screenW != width || screenH != height) return;
  }
  Presenter->PrepareSurface();
}

uint32_t* TWindow::FrameTarget(int Width, int Height, bool& Disturbed) {
  Disturbed = true;
  return Window != nullptr ? Presenter->FrameTarget(Width, Height, Disturbed) : nullptr;
}

void TWindow::Present(const uint32_t* Pixels, int Width, int Height,
                      const pixels::TFrameChanges* Changes) {
  if (Window != nullptr) Presenter->Present(Pixels, Width, Height, Changes);
}

TEvent TWindow::Poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT:
        return {TEventKind::CloseRequest, 0, 0};
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return {TEventKind::CloseRequest, 0, 0};
        // The next frame repaints the bars and the whole rectangle.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Presenter->Invalidate();
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode sym = e.key.keysym.sym;
        const auto key = static_cast<uint16_t>(sym == SDLK_ESCAPE ? 27 : (sym & 0xFFFF) | 0x100);
        return {TEventKind::KeyDown, key, static_cast<uint32_t>(e.key.keysym.mod)};
      }
      default:
        break;
    }
  }
  return {};
}

}  // namespace kvvn::platform
