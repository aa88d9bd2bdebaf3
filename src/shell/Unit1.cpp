#include "Unit1.h"

#include <cstdio>
#include <exception>
#include <new>

#include "Frame.h"
#include "Music.h"
#include "Scroller.h"
#include "Starfield.h"
#include "Resources.h"

namespace kvvn::shell {

TForm1* Form1 = nullptr;
std::unique_ptr<render::TDIB> DIB;
std::unique_ptr<render::TBitmap> BackBuffer;
effects::TDemo Demo;
effects::TRandom RandSeed;
double SwirlAngle = 0;
int32_t SavedWidth = 0;
int32_t SavedHeight = 0;

void TFormHost::StartMusic() {
  music::MusicStartup(resources::FindResource("DLL", "BASSMOD"), resources::FindResource("TUNE", "MOD"));
}

TForm1::TForm1(TFormHost& FormHost) : Host(FormHost) {}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate() {
  try {
    // 1. Music: extract the player library and the tune, start the tune.
    if (Host.AudioEnabled()) {
      Host.StartMusic();
    }
    // 2. Frame pipeline: the frame buffer cleared to 0 and the back buffer.
    DIB = std::make_unique<render::TDIB>();
    DIB->SetSize(kFrameWidthPx, kFrameHeightPx);
    DIB->Fill(0);
    BackBuffer = std::make_unique<render::TBitmap>();
    BackBuffer->SetWidth(kFrameWidthPx);
    BackBuffer->SetHeight(kFrameHeightPx);
    // The credit line's face is looked up now rather than in the first tick.
    BackBuffer->Canvas.Font.Name = frame::kCreditFace;
    if (!BackBuffer->Canvas.PrepareFont()) {
      std::fprintf(stderr, "kvvn: no font for the credit line; it is left out\n");
    }
    // Everything the tick works on, gathered once.
    Frame = {.DIB = DIB.get(),
             .BackBuffer = BackBuffer.get(),
             .Picture = &Image1,
             .Font = &font,
             .Demo = &Demo,
             .Random = &RandSeed,
             .SwirlAngle = &SwirlAngle,
             .CreditLine = kCreditLine,
             .Trail = &Trail,
             .Changes = &Changes};
    // 3. Scroller.
    effects::SetupScroller(Demo.Scroller);
    // 4. Starfield and swirl angle.
    effects::SetupStars(Demo, RandSeed, SwirlAngle);
    // 5. The picture's background colour becomes transparent.
    Image1.SetTransparentColor(kBackgroundColour);
    // 6. Display mode: remember the screen's size, then show the intro at
    // 800 x 600.
    Host.ScreenSize(SavedWidth, SavedHeight);
    Host.SetResolution(kFrameWidthPx, kFrameHeightPx);
    ResolutionSet = true;
    // 7. Hide the mouse cursor.
    Host.HideCursor();
  } catch (const std::bad_alloc&) {
    Host.Abandon(kOutOfMemory);
  } catch (const std::exception& e) {
    Host.ShowError(e.what());
    // The remaining steps are skipped, but the cursor is hidden all the
    // same: the window still opens, and it ends on Escape as always.
    Host.HideCursor();
  }
}

void TForm1::FormDestroy() {
  if (Destroyed) return;
  Destroyed = true;
  // 1. Put the display back as it was found.
  if (ResolutionSet) Host.SetResolution(SavedWidth, SavedHeight);
  // 2. Release the music and unload the player library.
  if (Host.AudioEnabled()) music::MusicShutdown();
}

void TForm1::FormKeyDown(uint16_t Key, uint32_t /*Shift*/) {
  if (Key != kVkEscape) return;
  Close();
  Host.Terminate();
}

bool TForm1::CanDraw() const { return Frame.DIB != nullptr && Frame.BackBuffer != nullptr; }

void TForm1::Timer1Timer() {
  if (BackBuffer != nullptr) {
    // Composed straight into the shown pixels where the platform allows;
    // the trail may build on them only if they still hold the last frame.
    bool disturbed = false;
    BackBuffer->Wrap(Host.FrameTarget(BackBuffer->Width(), BackBuffer->Height(), disturbed));
    if (disturbed && BackBuffer->Wrapped()) Trail.Forget();
  }
  if (frame::ComposeFrame(Frame)) Host.Present(*BackBuffer, Changes);
}

}  // namespace kvvn::shell
