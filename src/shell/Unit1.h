// The intro window, Form1, and the program's global state.
//
// TForm1 owns the three components the rest of the intro draws from or is
// driven by (the information picture Image1, the frame timer Timer1 and the
// glyph list font), runs the set-up sequence in FormCreate, the frame tick in
// Timer1Timer and the shut-down sequence in FormDestroy. Everything that
// touches the platform goes through TFormHost: SDL in kvvn (Forms.h and
// platform/), the memory host (MemoryHost.h) in kvvn-capture, the benchmark
// and the tests, so all of them run the same set-up and tick. The tick's
// layering is the frame module's (Frame.h); this file only owns the state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Bitmap.h"
#include "BmpFile.h"
#include "Demo.h"
#include "Frame.h"
#include "ImageList.h"
#include "Picture.h"
#include "Random.h"
#include "UnitTamo_DIB.h"

namespace kvvn::shell {

constexpr int kFrameWidthPx = 800;
constexpr int kFrameHeightPx = 600;
constexpr int kTickIntervalMs = 25;
constexpr uint16_t kVkEscape = 27;
// The frame's background, which is also the picture's transparent colour.
constexpr uint32_t kBackgroundColour = frame::kFrameBackground;
constexpr const char* kCaption = "kVVN";
constexpr const char* kOutOfMemory = "not enough memory to run the intro";
constexpr const char* kCreditLine = "kVVN - code, graphics and music by team drovanquist - Esc quits";

// What the window needs from the platform.
class TFormHost {
 public:
  virtual ~TFormHost() = default;
  // The screen's current size in pixels.
  virtual void ScreenSize(int32_t& Width, int32_t& Height) = 0;
  // Makes the screen appear Width x Height.
  virtual void SetResolution(int32_t Width, int32_t Height) = 0;
  // Gives the window its icon (from the resources).
  virtual void SetIcon(const render::TImage& Icon) = 0;
  virtual void HideCursor() = 0;
  // Puts a finished frame on the window at (0, 0). Changes names the pixels
  // that may differ from the frame presented before it.
  virtual void Present(const render::TBitmap& Frame, const pixels::TFrameChanges& Changes) = 0;
  // Pixels the next Width x Height frame can be composed in directly, so
  // that Present need not copy it (the window's own pixels when they show
  // the frame 1:1), or null. Disturbed is set when that memory may not hold
  // the last frame composed there.
  virtual uint32_t* FrameTarget(int /*Width*/, int /*Height*/, bool& Disturbed) {
    Disturbed = true;
    return nullptr;
  }
  // Reports a set-up error the way the platform shows errors.
  virtual void ShowError(const std::string& Message) = 0;
  // Reports a fault the intro cannot run past (memory ran out): one line,
  // no box (showing one would need memory too), and the application ends
  // with a failure status.
  virtual void Abandon(const std::string& Message) {
    ShowError(Message);
    Terminate();
  }
  // True once the application has been asked to end (a quit signal, a
  // close, an answer to an error box): the rest of the set-up is skipped.
  virtual bool QuitRequested() const { return false; }
  // False for the headless capture tool: no audio device is opened.
  virtual bool AudioEnabled() const = 0;
  // Step 1 of the set-up sequence, when AudioEnabled: writes and loads the
  // player library and the tune and starts it (music::MusicStartup). A host
  // may have prepared it beforehand and only start the tune here.
  virtual void StartMusic();
  // Asks the application to end its message loop.
  virtual void Terminate() = 0;
};

struct TTimer {
  int Interval = kTickIntervalMs;  // milliseconds
  bool Enabled = true;
};

// The form's components as the resources hold them, decoded: Image1's
// picture, the glyph strip with its opacity (1 = opaque), and the icon.
struct TFormResources {
  render::TImage Picture;
  render::TImage Strip;
  std::vector<uint8_t> Opaque;
  render::TImage Icon;
};

// Reads and decodes them. Throws EResNotFound, or std::runtime_error naming
// a resource that cannot be read. It touches no form, so it may run on
// another thread ahead of the form's creation.
TFormResources ReadFormResources();

class TForm1 {
 public:
  explicit TForm1(TFormHost& Host);
  ~TForm1();

  // What creating the form does: loads the components (Image1, font) and
  // the icon from the resources, as the framework streams a stored form,
  // then runs FormCreate. A resource that cannot be read is reported through
  // the host, and the set-up sequence runs all the same, unless the
  // application was asked to end meanwhile. Read gives the resources (an
  // application may have read them ahead) and raises as ReadFormResources.
  void Create(const std::function<TFormResources()>& Read = ReadFormResources);
  // Set-up sequence. An error stops it where it happens: it is reported
  // through the host and the remaining steps are skipped.
  void FormCreate();
  // Shut-down sequence; safe after a partial set-up and safe to run twice.
  void FormDestroy();
  // Escape closes the window and asks the application to terminate.
  void FormKeyDown(uint16_t Key, uint32_t Shift);
  // One frame: compose and present.
  void Timer1Timer();
  // Whether a tick draws a frame: the set-up sequence got as far as the
  // frame pipeline.
  bool CanDraw() const;
  void Close() { Closed = true; }

  bool Closed = false;
  std::string Caption = kCaption;
  render::TPicture Image1;
  TTimer Timer1;
  render::TImageList font;

 private:
  TFormHost& Host;
  frame::TFrameState Frame;  // gathered in FormCreate, read by every tick
  frame::TFrameTrail Trail;  // what the last tick drew, so the next redraws only that
  pixels::TFrameChanges Changes;  // what the last tick changed, for presenting
  bool Destroyed = false;
  bool ResolutionSet = false;
};

// Global state, alive from set-up until the process ends.
extern TForm1* Form1;
extern std::unique_ptr<render::TDIB> DIB;
extern std::unique_ptr<render::TBitmap> BackBuffer;
extern effects::TDemo Demo;
extern effects::TRandom RandSeed;
extern double SwirlAngle;
extern int32_t SavedWidth;
extern int32_t SavedHeight;

}  // namespace kvvn::shell
