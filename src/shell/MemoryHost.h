// TMemoryHost: the window's view of the platform when there is no window.
// The screen is a fixed size, the display is never changed, nothing is
// shown (presented frames are counted and the last one kept), no audio
// device is opened, and errors go to stderr as "NAME: message". The capture
// tool, the frame benchmark and the form tests all run the intro's own
// set-up and tick on it (TForm1::Create, Timer1Timer). No SDL.
#pragma once

#include <cstdint>
#include <string>

#include "Unit1.h"

namespace kvvn::shell {

class TMemoryHost : public TFormHost {
 public:
  // ProgramName starts every error line.
  explicit TMemoryHost(std::string ProgramName);

  void ScreenSize(int32_t& Width, int32_t& Height) override;
  void SetResolution(int32_t Width, int32_t Height) override;
  void SetIcon(const render::TImage& Icon) override;
  void HideCursor() override;
  void Present(const render::TBitmap& Frame, const pixels::TFrameChanges& Changes) override;
  void ShowError(const std::string& Message) override;
  bool AudioEnabled() const override { return false; }
  void Terminate() override;

  // The size ScreenSize reports.
  int32_t ScreenWidth = kFrameWidthPx;
  int32_t ScreenHeight = kFrameHeightPx;

  bool Failed = false;       // an error was reported
  bool Terminated = false;   // the form asked the application to end
  long Presented = 0;        // frames presented so far
  const render::TBitmap* LastFrame = nullptr;
  // The changes named with the last frame (its lists hold until the next tick).
  pixels::TFrameChanges LastChanges;

 private:
  std::string Name;
};

}  // namespace kvvn::shell
