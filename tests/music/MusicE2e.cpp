// End to end: the running intro (argument 1) under the X display in $DISPLAY,
// with SDL's disk audio driver standing in for the sound card. What it plays
// must be the tune, sample for sample as the offline render has it
// (TuneRender.h), and after Escape the audio must stop and the process end.
// Exit 0 pass, 1 fail, 77 skipped (no display).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Resources.h"
#include "TuneRender.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr std::uintmax_t kBytesPerSecond = 44100 * 4;

int Failures = 0;
void Check(bool Ok, const std::string& What) {
  std::printf("%s: %s\n", Ok ? "ok" : "FAIL", What.c_str());
  if (!Ok) ++Failures;
}

std::uintmax_t SizeOf(const std::string& Path) {
  std::error_code Ec;
  const std::uintmax_t Size = fs::file_size(Path, Ec);
  return Ec ? 0 : Size;
}

// Index of the first frame with a sample away from silence.
std::size_t FirstSound(const std::vector<int16_t>& S) {
  for (std::size_t i = 0; i < S.size(); ++i)
    if (S[i] != 0) return i / 2;
  return S.size() / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    std::puts("no X display: skipped");
    return 77;
  }
  char Template[] = "/tmp/kvvn-music-e2e-XXXXXX";
  if (!mkdtemp(Template)) return 1;
  const std::string Root = Template;
  const std::string Xdg = Root + "/xdg";
  const std::string Audio = Root + "/audio.raw";
  mkdir(Xdg.c_str(), 0700);

  const pid_t Child = fork();
  if (Child == 0) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", Audio.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Xdg.c_str(), 1);
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }

  // Four seconds of audio, then Escape.
  int Status = 0;
  bool Exited = false;
  for (int i = 0; i < 300 && SizeOf(Audio) < 4 * kBytesPerSecond; ++i) {
    if (waitpid(Child, &Status, WNOHANG) == Child) {
      Exited = true;
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  Check(!Exited && SizeOf(Audio) >= 4 * kBytesPerSecond, "the intro runs and writes four seconds of audio");
  const std::uintmax_t AtEscape = SizeOf(Audio);
  std::system("xdotool search --name '^kVVN$' windowfocus >/dev/null 2>&1; xdotool key Escape");
  for (int i = 0; i < 150 && !Exited; ++i) {
    Exited = waitpid(Child, &Status, WNOHANG) == Child;
    if (!Exited) std::this_thread::sleep_for(100ms);
  }
  Check(Exited && WIFEXITED(Status) && WEXITSTATUS(Status) == 0, "Escape ends the intro cleanly");
  if (!Exited) {
    kill(Child, SIGKILL);
    waitpid(Child, &Status, 0);
  }
  const std::uintmax_t AtExit = SizeOf(Audio);
  std::this_thread::sleep_for(500ms);
  Check(SizeOf(Audio) == AtExit && AtExit - AtEscape < kBytesPerSecond,
        "audio stops after Escape (" + std::to_string(AtExit - AtEscape) + " bytes after the key)");
  Check(fs::exists(Xdg + "/kvvn/bassmod.dll") && fs::exists(Xdg + "/kvvn/velmorath"),
        "the player library and the tune are in the private temporary folder");

  // What was played against the offline render, from the first sound on.
  std::ifstream In(Audio, std::ios::binary);
  const std::vector<char> Raw{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  std::vector<int16_t> Played(Raw.size() / 2);
  std::copy(Raw.begin(), Raw.begin() + static_cast<std::ptrdiff_t>(Played.size() * 2),
            reinterpret_cast<char*>(Played.data()));
  const std::vector<int16_t> Expected =
      kvvn::music::RenderTuneSamples(kvvn::resources::FindResource("TUNE", "MOD"), 8 * 40);
  const std::size_t P = FirstSound(Played);
  const std::size_t E = FirstSound(Expected);
  const std::size_t Frames = std::min<std::size_t>({3 * 44100, Played.size() / 2 - std::min(P, Played.size() / 2),
                                                    Expected.size() / 2 - E});
  std::size_t Mismatches = 0;
  int Loudest = 0;
  for (std::size_t i = 0; i < Frames * 2; ++i) {
    if (Played[P * 2 + i] != Expected[E * 2 + i] && ++Mismatches <= 3) {
      std::printf("  sample %zu after the first sound: played %d, expected %d\n", i, Played[P * 2 + i],
                  Expected[E * 2 + i]);
    }
    Loudest = std::max(Loudest, std::abs(static_cast<int>(Played[P * 2 + i])));
  }
  Check(Frames >= 2 * 44100 && Loudest > 1000, "the intro plays audible sound (peak " + std::to_string(Loudest) + ")");
  Check(Mismatches == 0, "the sound is the tune, sample for sample over " + std::to_string(Frames) + " frames (" +
                             std::to_string(Mismatches) + " samples differ)");
  fs::remove_all(Root);
  return Failures == 0 ? 0 : 1;
}
