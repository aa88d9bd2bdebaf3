// One start of the music as the intro makes it (the real player library and
// tune from the resources, the folder from the environment), through SDL's
// disk audio driver into $SDL_DISKAUDIOFILE; waits until something audible
// has been played, then shuts down. Exit 0 when the tune was heard, 1 when
// it stayed silent. For instances_together.sh.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "BASSMOD_Dynamic.h"
#include "Music.h"
#include "Resources.h"

namespace {

bool Audible(const char* Path) {
  std::ifstream in(Path, std::ios::binary);
  std::vector<char> bytes(64 * 1024);
  while (in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      if (bytes[static_cast<std::size_t>(i)] != 0) return true;
    }
  }
  return false;
}

}  // namespace

int main() {
  const char* disk = std::getenv("SDL_DISKAUDIOFILE");
  if (!disk) return 2;
  using kvvn::resources::FindResource;
  try {
    kvvn::music::MusicStartup(FindResource("DLL", "BASSMOD"), FindResource("TUNE", "MOD"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "music_start_once: %s\n", e.what());
    return 1;
  }
  bool heard = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!heard && kvvn::music::BASSMOD_Handle && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    heard = Audible(disk);
  }
  kvvn::music::MusicShutdown();
  return heard ? 0 : 1;
}
