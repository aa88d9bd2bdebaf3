// Time from exec to the first frame on screen, for the intro and, in the same
// run, for a plain SDL program that fills its window surface (no GL).
//
//   first_frame INTRO SURFACE_PROGRAM [RUNS]
//
// Needs an 800 x 600 X screen in $DISPLAY (an Xvfb, no window manager). Each
// run starts the program and reads one screen row back from the X server
// every half millisecond until it shows the frame: at least kWhiteNeeded pure
// white pixels on row kRow, which in the intro's first frame is a row of the
// information picture's logo (241 white pixels) and which the surface program
// fills white. The two programs take turns, so both see the same load. Prints
// every run, then the medians and the ratio of the intro's to the surface
// program's. The programs run with SDL_AUDIODRIVER=dummy unless it is set.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kScreenW = 800, kScreenH = 600;
constexpr int kRow = 75;
constexpr int kWhiteNeeded = 200;
constexpr double kLimitMs = 10000;

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

int WhiteOnRow(Display* D) {
  XImage* row = XGetImage(D, DefaultRootWindow(D), 0, kRow, kScreenW, 1, AllPlanes, ZPixmap);
  if (row == nullptr) return 0;
  int white = 0;
  for (int x = 0; x < kScreenW; ++x) white += (XGetPixel(row, x, 0) & 0xFFFFFFu) == 0xFFFFFFu;
  XDestroyImage(row);
  return white;
}

void WaitBlack(Display* D) {
  // The last program's window is gone once the row holds no white.
  const double t0 = NowMs();
  while (WhiteOnRow(D) >= kWhiteNeeded && NowMs() - t0 < kLimitMs) usleep(2000);
}

// Milliseconds from fork to the frame on screen, or -1.
double TimeOne(Display* D, const char* Program) {
  WaitBlack(D);
  const double t0 = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    execl(Program, Program, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return -1;
  double shown = -1;
  while (NowMs() - t0 < kLimitMs) {
    if (WhiteOnRow(D) >= kWhiteNeeded) {
      shown = NowMs() - t0;
      break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "first_frame: %s ended before showing a frame\n", Program);
      return -1;
    }
    usleep(500);
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  return shown;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const std::size_t n = V.size();
  return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_frame INTRO SURFACE_PROGRAM [RUNS]  (on an 800x600 $DISPLAY)\n");
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "first_frame: cannot open the X display\n");
    return 2;
  }
  if (DisplayWidth(d, DefaultScreen(d)) != kScreenW || DisplayHeight(d, DefaultScreen(d)) != kScreenH) {
    std::fprintf(stderr, "first_frame: the screen must be 800x600, for the frame to be shown 1:1\n");
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::vector<double> intro, surface;
  for (int r = 0; r < runs; ++r) {
    const double a = TimeOne(d, argv[1]);
    const double b = TimeOne(d, argv[2]);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "first_frame: run %d showed no frame within %.0f ms\n", r + 1, kLimitMs);
      return 1;
    }
    std::printf("run %d  intro %6.1f ms  surface %6.1f ms\n", r + 1, a, b);
    intro.push_back(a);
    surface.push_back(b);
  }
  const double mi = Median(intro), ms = Median(surface);
  std::printf("median of %d  intro %.1f ms  surface %.1f ms  ratio %.2f\n", runs, mi, ms, mi / ms);
  XCloseDisplay(d);
  return 0;
}
