// The thin platform layer: everything the intro needs from SDL, behind a
// handful of calls. Open the display and the window, present a frame, poll
// for input, show an error box, close. Nothing else in the intro includes
// SDL but the player library (src/music/player), which opens its own SDL
// audio device. Its own CMake target, kvvn_platform, which only the intro
// executable links (the top-level CMakeLists.txt checks that).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BmpFile.h"
#include "Pixels.h"

namespace kvvn::platform {

// Starts SDL itself, while no other thread of the process runs yet. SDL's
// start may fork (D-Bus autolaunch, where the user asked for it with
// DBUS_SESSION_BUS_ADDRESS=autolaunch:; without any bus it is kept from it,
// SessionBus.h); a thread holding a lock at that moment (an allocator's,
// under AddressSanitizer, which does not lock it around fork) can leave the
// child, and SDL waiting for it, blocked for good. Once this has run,
// neither the audio output nor OpenDisplay forks, so other threads may
// begin. Returns false with a one-line reason when neither
// a display nor a video driver is named, and starts nothing then.
bool StartSdl(std::string& Error);
// Starts SDL's video on a real X11 or Wayland display, after StartSdl.
// Returns false with a one-line reason when there is none; SDL's invisible
// offscreen and dummy drivers are refused unless SDL_VIDEODRIVER names them
// explicitly. Only the video is stopped again on failure: an audio output
// another thread opened meanwhile stays as it is.
bool OpenDisplay(std::string& Error);
// Ends SDL (video, events and whatever else was started). Safe to call twice.
void CloseDisplay();

// Size of the primary screen's current desktop mode.
void DesktopSize(int32_t& Width, int32_t& Height);

enum class TEventKind { None, KeyDown, CloseRequest };
struct TEvent {
  TEventKind Kind = TEventKind::None;
  uint16_t Key = 0;     // virtual-key code: 27 for Escape, else the key's symbol
  uint32_t Shift = 0;   // modifier state
};

class TPresenter;

// The error box's own process: kvvn starts itself again under this name
// (see TWindow::ShowErrorBox). main() hands over to RunErrorBoxProcess when
// IsErrorBoxProcess(argv[0]); it never returns.
bool IsErrorBoxProcess(const char* Argv0);
[[noreturn]] void RunErrorBoxProcess(int Argc, char** Argv);
// Takes down an error box shown in this process (where no second copy could
// be started) at once. Async-signal-safe: the quit signal handler calls it.
void CancelErrorBox();
// Text as the error box shows it: wrapped at spaces to lines of at most
// Columns characters (a longer word is cut), at most MaxLines lines, the
// last one ending in an ellipsis when text was left out.
std::string WrapBoxText(std::string_view Text, std::size_t Columns, std::size_t MaxLines);

class TWindow {
 public:
  TWindow();
  ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // A hidden, borderless, black window with a Width x Height client area,
  // centred on the screen; with Windowed, an ordinary decorated, resizable
  // one instead. Chooses how frames are presented (Presenter.h). Returns
  // false with a reason on failure.
  bool Create(const std::string& Title, int Width, int Height, bool Windowed, std::string& Error);
  void SetIcon(const render::TImage& Icon);
  void Show();
  void Hide();
  void Destroy();

  // Full screen on the desktop's own mode with the frame scaled to fit
  // (true), or back to the plain centred window (false). The monitor's mode
  // is never changed. Returns false when the platform refuses.
  bool SetFullScreen(bool On, std::string& Error);
  // Call after Show. False when full screen was asked for but the window
  // system left the window at its own size (an X server without a window
  // manager); the window is then taken out of full screen so that frames
  // are shown 1:1 in it. True otherwise.
  bool ConfirmFullScreen();
  void HideCursor();

  // Shows a Width x Height frame in the window: 1:1 when the window is the
  // frame's size, else as large as fits with its aspect kept, centred, with
  // black bars, scaled sharply (Presenter.h). No allocation per frame.
  // Changes, when given, names the pixels that may differ from the frame
  // presented before (see pixels::TFrameChanges).
  void Present(const uint32_t* Pixels, int Width, int Height,
               const pixels::TFrameChanges* Changes = nullptr);
  void PresentBlack();
  // The window's own pixels when a Width x Height frame is shown 1:1 in
  // them (compose there and Present copies nothing), else null. Disturbed
  // is set when they may not hold the last frame composed there.
  uint32_t* FrameTarget(int Width, int Height, bool& Disturbed);
  // Has the window's pixels ready for the first frame (see
  // TPresenter::PrepareSurface); for the moment before the window shows.
  // Nothing when showing it will change its size (full screen on a screen
  // of another size), as the window then gets new pixels.
  void PrepareSurface();

  // Next pending event, or Kind None when there is none.
  TEvent Poll();

  // Shows a modal error box and waits until it is answered. The box runs in
  // a process of its own (RunErrorBoxProcess), so that meanwhile this
  // process still sees ShouldQuit (polled every few milliseconds) and the
  // window's close requests. Returns true when the box was dismissed with
  // its button (or Return or Escape); false when the process is to end: a
  // quit request or window close while the box was up (the box is then
  // taken down), or the box itself closed by the window manager. No box is
  // opened when ShouldQuit is already true. Where no second copy can be
  // started, the box is shown from SDL's own child of this process, which
  // CancelErrorBox takes down. Details in ErrorBox.cpp.
  static bool ShowErrorBox(const std::string& Title, const std::string& Message,
                           const std::function<bool()>& ShouldQuit);

 private:
  void* Window = nullptr;  // SDL_Window
  bool NoWindowManager = false;  // full screen wanted on an X server without a window manager
  std::unique_ptr<TPresenter> Presenter;
};

}  // namespace kvvn::platform
