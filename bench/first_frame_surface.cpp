// The yardstick for bench/first_frame: the least an SDL program does to put
// a frame on screen without GL. Opens an 800 x 600 borderless window, fills
// its window surface white, shows it, and waits until it is told to quit.
#include <SDL.h>

int main(int, char**) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* w = SDL_CreateWindow("first_frame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                                   SDL_WINDOW_BORDERLESS);
  SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
  if (s == nullptr) return 1;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
  SDL_UpdateWindowSurface(w);
  SDL_Event e;
  while (SDL_WaitEvent(&e) != 0 && e.type != SDL_QUIT) {
  }
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
