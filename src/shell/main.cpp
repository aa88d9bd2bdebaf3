// kvvn: the intro. Opens the display, creates the window (which runs the
// set-up sequence), runs until Escape, a close request or a quit signal,
// then runs the shut-down sequence and restores the display.
//
// A plain start takes no arguments. --help and --version print to stdout and
// exit 0; anything else prints one line and the usage on stderr and exits 2.
#include <malloc.h>

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "Forms.h"
#include "Signals.h"

namespace {

constexpr const char* kUsage =
    "usage: kvvn [--window] [--help] [--version]\n"
    "  Shows the kVVN intro full screen: a swirling starfield, a raster bar, an\n"
    "  information picture and a gold scroller, with its own tracker tune.\n"
    "  Escape quits; the display and the sound are put back as they were.\n"
    "\n"
    "  --window    show it in an ordinary window that can be resized\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n";

int RunIntro(bool Windowed) {
  using kvvn::shell::TApplication;
  std::string error;
  TApplication app;
  if (!app.Initialize(error)) {
    std::fprintf(stderr, "kvvn: %s\n", error.c_str());
    return 1;
  }
  app.Title = kvvn::shell::kCaption;
  app.Windowed = Windowed;
  if (!app.CreateForm(error)) {
    std::fprintf(stderr, "kvvn: %s\n", error.c_str());
    return 1;
  }
  app.Run();
  return app.ExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // One malloc arena for all threads: the start-up runs several short
  // threads, and each would otherwise reserve an arena of its own (64 MiB
  // of address space apiece), which a small address-space limit cannot hold.
  mallopt(M_ARENA_MAX, 1);
  kvvn::shell::OpenMissingStandardStreams();
  kvvn::shell::IgnoreWriteSignals();
  kvvn::shell::EnsureThreadStacks();
  // kvvn shows its set-up error box from a second copy of itself.
  if (argc > 0 && kvvn::platform::IsErrorBoxProcess(argv[0])) kvvn::platform::RunErrorBoxProcess(argc, argv);
  bool windowed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--window") {
      windowed = true;
      continue;
    }
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kvvn %s\n", KVVN_VERSION);
      return 0;
    }
    std::fprintf(stderr, "kvvn: unknown argument '%s'\n%s", argv[i], kUsage);
    return 2;
  }

  if (std::string error; !kvvn::shell::EnsureMainStack(error)) {
    std::fprintf(stderr, "kvvn: %s\n", error.c_str());
    return 1;
  }
  // Memory that runs out outside the set-up sequence (which reports it
  // itself) ends the intro here, after the application object has put the
  // display and the sound back, with one line.
  try {
    return RunIntro(windowed);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kvvn: %s\n", kvvn::shell::kOutOfMemory);
    return 1;
  }
}
