/*
 * Asks the X server directly about an SDL window, through the display and window handles that SDL
 * hands out. Each function first fills in the SDL version, which SDL_GetWindowWMInfo requires, and
 * gives up with a negative answer unless the window belongs to the X11 driver.
 */
#include "X11Window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kvvn::platform {

bool X11WindowSize(SDL_Window* Window, int& Width, int& Height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (Window == nullptr || !SDL_GetWindowWMInfo(Window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return false;
  Width = attributes.width;
  Height = attributes.height;
  return true;
}

bool X11HasWindowManager(SDL_Window* Window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (Window == nullptr || !SDL_GetWindowWMInfo(Window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  // True asks only for an atom that already exists: if no client ever interned the name, None
  // comes back and no manager can have set the property.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                        &type, &format, &count, &left, &data);
  // A missing property also returns Success, but with type None and count 0, so the status alone
  // proves nothing.
  const bool found = status == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

void X11DirectRendering(SDL_Window* Window, bool& Dri, bool& NvGlx) {
  Dri = NvGlx = false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (Window == nullptr || !SDL_GetWindowWMInfo(Window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  int opcode = 0, event = 0, error = 0;
  Display* display = info.info.x11.display;
  Dri = XQueryExtension(display, "DRI3", &opcode, &event, &error) != False ||
        XQueryExtension(display, "DRI2", &opcode, &event, &error) != False;
  NvGlx = XQueryExtension(display, "NV-GLX", &opcode, &event, &error) != False;
}

}  // namespace kvvn::platform
