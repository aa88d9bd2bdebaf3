// The X server's own view of a window, for what SDL does not report. Kept
// apart so that Xlib's macros reach no other file. Platform-internal.
#pragma once

#include <SDL.h>

namespace kvvn::platform {

// The window's size as the X server has it. False when Window is not an X11
// window (Wayland) or the server does not answer.
bool X11WindowSize(SDL_Window* Window, int& Width, int& Height);

// Whether an EWMH window manager runs on the window's X screen (the root
// window names its check window in _NET_SUPPORTING_WM_CHECK). False when
// Window is not an X11 window or no such manager answers.
bool X11HasWindowManager(SDL_Window* Window);

}  // namespace kvvn::platform
