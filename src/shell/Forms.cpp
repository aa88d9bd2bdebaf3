#include "Forms.h"

#include <time.h>

#include <cstdio>
#include <future>

#include "Frame.h"
#include "Music.h"
#include "Signals.h"
#include "StartupHeap.h"
#include "Text.h"
#include "TickScheduler.h"

namespace kvvn::shell {

// The window's view of the platform in the running intro.
class TApplication::THost final : public TFormHost {
 public:
  explicit THost(TApplication& Owner) : App(Owner) {}

  void ScreenSize(int32_t& Width, int32_t& Height) override { platform::DesktopSize(Width, Height); }

  // The monitor's mode is never changed: an 800 x 600 request shows the
  // window full screen on the desktop's own mode with the frame scaled to
  // fit; any other request (the size saved at set-up, at shut-down) gives
  // the desktop back as it was. So nothing is left changed if the process
  // dies.
  void SetResolution(int32_t Width, int32_t Height) override {
    if (App.Windowed) return;  // an ordinary window stays as it is
    std::string error;
    if (Width == kFrameWidthPx && Height == kFrameHeightPx) {
      if (!App.Window.SetFullScreen(true, error)) {
        std::fprintf(stderr, "kvvn: full screen refused (%s); running in an 800x600 window\n",
                     error.c_str());
      }
      return;
    }
    // The window is hidden first: leaving full screen while still on show
    // makes SDL wait up to 100 ms for the window manager's answer.
    App.Window.Hide();
    App.Window.SetFullScreen(false, error);
  }

  void SetIcon(const render::TImage& Icon) override { App.Window.SetIcon(Icon); }
  void HideCursor() override { App.Window.HideCursor(); }

  void Present(const render::TBitmap& Frame, const pixels::TFrameChanges& Changes) override {
    App.Window.Present(Frame.Pixels(), Frame.Width(), Frame.Height(), &Changes);
  }
  uint32_t* FrameTarget(int Width, int Height, bool& Disturbed) override {
    return App.Window.FrameTarget(Width, Height, Disturbed);
  }

  // The box stays answerable to the way out: a quit signal or a close
  // request while it is up ends the intro through the normal shut-down.
  // Once the intro is ending, an error gets its line but no box.
  void ShowError(const std::string& Message) override {
    std::fprintf(stderr, "kvvn: %s\n", Message.c_str());
    if (QuitRequested()) return;
    if (!platform::TWindow::ShowErrorBox(App.Title, Message, [] { return QuitSignalled(); })) App.Terminate();
  }

  void Abandon(const std::string& Message) override {
    std::fprintf(stderr, "kvvn: %s\n", Message.c_str());
    App.ExitCode = 1;
    App.Terminate();
  }

  bool QuitRequested() const override { return App.Terminated || QuitSignalled(); }

  bool AudioEnabled() const override { return true; }
  // Prepared since Initialize (TMusicAhead): only the start is left, made
  // now or, while the tune is still loading, just before the window shows.
  void StartMusic() override {
    if (App.Music.Begun()) {
      if (!App.Music.Defer()) App.Music.Finish();
    } else {
      TFormHost::StartMusic();
    }
  }
  void Terminate() override { App.Terminate(); }

 private:
  TApplication& App;
};

TApplication::TApplication() = default;

TApplication::~TApplication() {
  if (Form) {
    ArmShutdownWatchdog();
    Music.Join();
    Form->FormDestroy();
  } else if (Music.Begun()) {
    // Ended before the form was made: the prepared music goes unheard.
    ArmShutdownWatchdog();
    Music.Join();
    music::MusicShutdown();
  }
  Form.reset();
  Window.Destroy();
  if (SdlStarted) platform::CloseDisplay();
}

bool TApplication::Initialize(std::string& Error) {
  InstallQuitSignals();
  SetQuitSignalHook(platform::CancelErrorBox);
  // SDL's own start first, with no other thread running (it may fork; see
  // StartSdl).
  SdlStarted = platform::StartSdl(Error);
  if (!SdlStarted) return false;
  // The heap is made ready for the start-up after SDL's start, which may
  // fork: after a fork every page is shared with the child until written,
  // and the first write to each would fault again (a huge page is split
  // for it). Still one thread.
  WarmStartupHeap();
  // The music is made ready on a thread of its own, up to the tune's start
  // (step 1 of the set-up sequence starts it). SDL's start-up calls are not
  // safe from two threads, so the video waits for the music's audio output
  // to be opened; the form's pictures are decoded meanwhile, and the form
  // takes them (or their error) when it is created. The tune is then loaded
  // beside the video's start.
  Music.Begin();
  // The credit line's face is found and opened on a third thread; step 2
  // takes it from there. Finding it is fontconfig's whole start (some 10 ms
  // of CPU, over a thousand system calls), which is done best while the
  // main thread has only the pictures to decode and then waits for the
  // audio output: begun after that wait it ran beside the video's start,
  // whose round trips to the X server then waited for a core.
  render::TTextFace::Prefetch(frame::kCreditFace, render::TFont{}.Size);
  std::packaged_task<TFormResources()> read(ReadFormResources);
  Resources = read.get_future();
  read();
  Music.WaitOutputSettled();
  return platform::OpenDisplay(Error);
}

bool TApplication::CreateForm(std::string& Error) {
  Host = std::make_unique<THost>(*this);
  Form = std::make_unique<TForm1>(*Host);
  Form1 = Form.get();
  // A quit signal that came during the start-up ends it here: the window
  // and the set-up would only cost time the shut-down limit counts.
  if (QuitSignalled()) {
    Terminate();
    return true;
  }
  if (!Window.Create(Form->Caption, kFrameWidthPx, kFrameHeightPx, Windowed, Error)) return false;
  if (QuitSignalled()) {
    Terminate();
    return true;
  }
  if (Resources.valid()) {
    Form->Create([this] { return Resources.get(); });
  } else {
    Form->Create();
  }
  return true;
}

namespace {

// Sleeps until Deadline on the monotonic clock (absolute, so an early wake
// or a slow call does not shift the schedule).
void SleepUntil(TTickScheduler::TClock::time_point Deadline) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Deadline.time_since_epoch());
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

}  // namespace

// Step 1's start, left until the set-up was done (TMusicAhead::Defer): an
// error is handled as step 1's would have been, with the set-up already made.
void TApplication::FinishMusic() {
  try {
    Music.Finish();
  } catch (const std::bad_alloc&) {
    Host->Abandon(kOutOfMemory);
  } catch (const std::exception& e) {
    Host->ShowError(e.what());
  }
}

void TApplication::Run() {
  if (!Form) return;
  // The window's pixels are mapped in while the tune may still be loading,
  // then the tune starts before the window shows (step 1, left until now).
  if (!Terminated && Form->CanDraw() && Form->Timer1.Enabled) Window.PrepareSurface();
  if (!Terminated && Music.Deferred()) FinishMusic();
  // Ended already while an error box was up: nothing is shown.
  if (!Terminated) {
    Window.Show();
    if (!Windowed && !Window.ConfirmFullScreen()) {
      std::fprintf(stderr, "kvvn: full screen not granted; showing the 800 × 600 window\n");
    }
    // The first frame follows at once and covers the window; a black fill
    // first would cost a round trip to the window system. Without a frame
    // (set-up ended early) the window is filled black.
    if (!Form->CanDraw() || !Form->Timer1.Enabled) Window.PresentBlack();
  }
  using TClock = TTickScheduler::TClock;
  TTickScheduler scheduler(std::chrono::milliseconds(Form->Timer1.Interval));
  // The first frame goes up as soon as the window is shown.
  scheduler.StartNow(TClock::now());
  while (!Terminated) {
    for (platform::TEvent e = Window.Poll(); e.Kind != platform::TEventKind::None;
         e = Window.Poll()) {
      if (e.Kind == platform::TEventKind::KeyDown) {
        Form->FormKeyDown(e.Key, e.Shift);
      } else {
        Form->Close();
        Terminate();
      }
    }
    if (QuitSignalled()) {
      Form->Close();
      Terminate();
    }
    if (Terminated || Form->Closed) break;
    // The schedule moves on even while the timer is off, so the loop keeps
    // its pace.
    if (scheduler.Due(TClock::now()) && Form->Timer1.Enabled) Form->Timer1Timer();
    // One wake-up a tick: sleep to the deadline, then take the input that
    // came meanwhile. A key is seen within a tick (25 ms); a quit signal
    // cuts the sleep short. Waiting on the window system's events as well
    // would wake the process twice a tick and ask the X server for events
    // several times more, which costs more than the frame at 800 x 600.
    SleepUntil(scheduler.Deadline());
  }
  // The window goes, and with it the shut-down sequence; from here on the
  // process ends within kShutdownLimitSeconds, finished or not.
  ArmShutdownWatchdog();
  Music.Join();
  Form->FormDestroy();
  Window.Destroy();
}

}  // namespace kvvn::shell
