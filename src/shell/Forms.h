// TApplication: the application object that stands in for the GUI
// framework's. It opens the display, creates the one window, runs the
// message loop that delivers key presses and the 25 ms frame tick, and
// tears down in reverse order.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "MusicAhead.h"
#include "Unit1.h"
#include "platform/Platform.h"

namespace kvvn::shell {

class TApplication {
 public:
  TApplication();
  ~TApplication();

  // Opens the display. Returns false with a reason when there is none.
  bool Initialize(std::string& Error);
  std::string Title;
  // Creates Form1: the window, then the form (its components from the
  // resources, then the set-up sequence). Returns false when no window can
  // be made.
  bool CreateForm(std::string& Error);
  // Shows the window and runs the loop until Terminate; then destroys the
  // window, which runs the shut-down sequence.
  void Run();
  void Terminate() { Terminated = true; }
  // The process's exit status once Run has returned: 1 after a fault the
  // intro could not run past, else 0.
  int ExitCode = 0;
  // Set before CreateForm: an ordinary decorated, resizable window instead
  // of full screen.
  bool Windowed = false;

 private:
  class THost;
  void FinishMusic();
  platform::TWindow Window;
  std::unique_ptr<THost> Host;
  std::unique_ptr<TForm1> Form;
  TMusicAhead Music;
  // The form's resources, read before the display opens.
  std::future<TFormResources> Resources;
  bool Terminated = false;
  bool SdlStarted = false;
};

}  // namespace kvvn::shell
