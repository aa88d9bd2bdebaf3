#include "Platform.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "Presenter.h"
#include "X11Window.h"

namespace kvvn::platform {

namespace {

bool IsInvisibleDriver(const char* Name) {
  return Name == nullptr || std::strcmp(Name, "offscreen") == 0 ||
         std::strcmp(Name, "dummy") == 0 || std::strcmp(Name, "evdev") == 0;
}

SDL_Window* AsWindow(void* Handle) { return static_cast<SDL_Window*>(Handle); }

}  // namespace

bool OpenDisplay(std::string& Error) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const bool chosen = driver != nullptr && *driver != '\0';
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!chosen && (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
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
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Error = std::string("no display: ") + SDL_GetError();
    return false;
  }
  const char* current = SDL_GetCurrentVideoDriver();
  if (!chosen && IsInvisibleDriver(current)) {
    Error = std::string("no display: SDL found only the invisible \"") +
            (current ? current : "?") + "\" video driver";
    SDL_Quit();
    return false;
  }
  return true;
}

void CloseDisplay() {
  if (SDL_WasInit(0) != 0) SDL_Quit();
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

bool DecodeBmp(std::span<const uint8_t> Bytes, TImage& Image, std::string& Error) {
  SDL_RWops* rw = SDL_RWFromConstMem(Bytes.data(), static_cast<int>(Bytes.size()));
  SDL_Surface* loaded = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
  if (loaded == nullptr) {
    Error = SDL_GetError();
    return false;
  }
  Image.Width = loaded->w;
  Image.Height = loaded->h;
  const std::size_t count = static_cast<std::size_t>(loaded->w) * loaded->h;
  Image.Indices.clear();
  if (loaded->format->BitsPerPixel == 8) {
    Image.Indices.resize(count);
    SDL_LockSurface(loaded);
    for (int y = 0; y < loaded->h; ++y) {
      const auto* row = static_cast<const uint8_t*>(loaded->pixels) + static_cast<std::ptrdiff_t>(y) * loaded->pitch;
      std::memcpy(Image.Indices.data() + static_cast<std::size_t>(y) * loaded->w, row,
                  static_cast<std::size_t>(loaded->w));
    }
    SDL_UnlockSurface(loaded);
  }
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  if (rgb == nullptr) {
    Error = SDL_GetError();
    return false;
  }
  Image.Pixels.resize(count);
  SDL_LockSurface(rgb);
  for (int y = 0; y < rgb->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) +
                                                        static_cast<std::ptrdiff_t>(y) * rgb->pitch);
    for (int x = 0; x < rgb->w; ++x) Image.Pixels[static_cast<std::size_t>(y) * rgb->w + x] = row[x] & 0x00FFFFFFu;
  }
  SDL_UnlockSurface(rgb);
  SDL_FreeSurface(rgb);
  return true;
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

void TWindow::SetIcon(const TImage& Icon) {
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
    SDL_DestroyWindow(AsWindow(Window));
    Window = nullptr;
  }
}

bool TWindow::SetFullScreen(bool On, std::string& Error) {
  if (Window == nullptr) return false;
  if (SDL_SetWindowFullscreen(AsWindow(Window), On ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Error = SDL_GetError();
    return false;
  }
  return true;
}

bool TWindow::ConfirmFullScreen() {
  if (Window == nullptr || (SDL_GetWindowFlags(AsWindow(Window)) & SDL_WINDOW_FULLSCREEN) == 0) return true;
  // SDL reports the full-screen size as soon as it has asked; the X server
  // knows the window's real size. A window manager answers within a few
  // frames; without one the window keeps its own size.
  int wantW = 0, wantH = 0, realW = 0, realH = 0;
  SDL_GetWindowSize(AsWindow(Window), &wantW, &wantH);
  for (int waitedMs = 0;; waitedMs += 10) {
    SDL_PumpEvents();
    if (!X11WindowSize(AsWindow(Window), realW, realH)) return true;  // not X11
    if (realW == wantW && realH == wantH) return true;
    if (waitedMs >= 300) break;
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

uint32_t* TWindow::FrameTarget(int Width, int Height, bool& Disturbed) {
  Disturbed = true;
  return Window != nullptr ? Presenter->FrameTarget(Width, Height, Disturbed) : nullptr;
}

void TWindow::Present(const uint32_t* Pixels, int Width, int Height) {
  if (Window != nullptr) Presenter->Present(Pixels, Width, Height);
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

void TWindow::WaitForEvent(int Milliseconds) {
  if (Milliseconds > 0) SDL_WaitEventTimeout(nullptr, Milliseconds);
}

void TWindow::ShowErrorBox(const std::string& Title, const std::string& Message,
                           const TWindow* Parent) {
  SDL_Window* parent = Parent != nullptr ? AsWindow(Parent->Window) : nullptr;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Title.c_str(), Message.c_str(), parent);
}

}  // namespace kvvn::platform
