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

// What the window's X server offers for direct rendering: DRI3 or DRI2, and
// NVIDIA's own GLX (NV-GLX). Both false when Window is not an X11 window.
// Asks the server only; loads no GL driver.
void X11DirectRendering(SDL_Window* Window, bool& Dri, bool& NvGlx);

}  // namespace kvvn::platform
