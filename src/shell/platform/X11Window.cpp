#include "X11Window.h"

#include <SDL_syswm.h>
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

}  // namespace kvvn::platform
