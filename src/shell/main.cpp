// kvvn: the intro. Opens the display, creates the window (which runs the
// set-up sequence), runs until Escape, a close request or a quit signal,
// then runs the shut-down sequence and restores the display.
#include <cstdio>
#include <string>

#include "Forms.h"

int main(int argc, char** argv) {
  // kvvn shows its set-up error box from a second copy of itself.
  if (argc > 0 && kvvn::platform::IsErrorBoxProcess(argv[0])) kvvn::platform::RunErrorBoxProcess(argc, argv);
  using kvvn::shell::TApplication;
  std::string error;
  TApplication app;
  if (!app.Initialize(error)) {
    std::fprintf(stderr, "kvvn: %s\n", error.c_str());
    return 1;
  }
  app.Title = kvvn::shell::kCaption;
  if (!app.CreateForm(error)) {
    std::fprintf(stderr, "kvvn: %s\n", error.c_str());
    return 1;
  }
  app.Run();
  return 0;
}
