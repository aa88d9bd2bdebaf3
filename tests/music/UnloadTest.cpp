// Nothing of the player library runs when it is unloaded. The intro unloads
// it at shut-down after BASSMOD_Free; code of the library's own running
// then (a static object's destructor, say) is how an exit hang in the ALSA
// output once came about. This program exports its own __cxa_atexit, which
// the library binds to when it is loaded, and so sees every function the
// library registers to run at unload.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BassmodApi.h"
#include "TinyXm.h"

namespace {

// Filled before main runs too, so plain zero-initialised storage.
struct TRegistration {
  void (*Function)(void*);
  void* Dso;
};
TRegistration gRegistered[256];
int gRegisteredCount = 0;

}  // namespace

extern "C" int __cxa_atexit(void (*Function)(void*), void* Argument, void* Dso) {
  using TRealAtExit = int (*)(void (*)(void*), void*, void*);
  static const auto real = reinterpret_cast<TRealAtExit>(dlsym(RTLD_NEXT, "__cxa_atexit"));
  if (gRegisteredCount < 256) gRegistered[gRegisteredCount++] = {Function, Dso};
  return real(Function, Argument, Dso);
}

namespace kvvn::music {
namespace {

template <typename T>
T Entry(void* Library, const char* Name) {
  void* p = dlsym(Library, Name);
  EXPECT_NE(p, nullptr) << Name;
  return reinterpret_cast<T>(p);
}

// Every function registered for the object file that holds Address.
std::vector<void (*)(void*)> RegisteredFor(const void* Address) {
  Dl_info library{};
  std::vector<void (*)(void*)> found;
  if (dladdr(Address, &library) == 0) return found;
  for (int i = 0; i < gRegisteredCount; ++i) {
    Dl_info owner{};
    if (dladdr(gRegistered[i].Dso, &owner) != 0 && owner.dli_fbase == library.dli_fbase) {
      found.push_back(gRegistered[i].Function);
    }
  }
  return found;
}

TEST(MusicPlayerUnload, TheLibraryRegistersNothingToRunAtUnload) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (testing::TempDir() + "/kvvn-unload-disk.raw").c_str(), 1);
  void* library = dlopen(BASSMOD_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // The whole life of the intro's use of it: output, tune, playing, release.
  const auto init = Entry<BASSMOD_Init_Proc>(library, "BASSMOD_Init");
  const auto load = Entry<BASSMOD_MusicLoad_Proc>(library, "BASSMOD_MusicLoad");
  const auto play = Entry<BASSMOD_MusicPlay_Proc>(library, "BASSMOD_MusicPlay");
  const auto musicFree = Entry<BASSMOD_MusicFree_Proc>(library, "BASSMOD_MusicFree");
  const auto free = Entry<BASSMOD_Free_Proc>(library, "BASSMOD_Free");
  ASSERT_TRUE(init && load && play && musicFree && free);
  ASSERT_EQ(init(-1, 44100, 0), 1);
  const std::vector<uint8_t> tune = test::MakeTinyXm();
  ASSERT_EQ(load(1, tune.data(), 0, static_cast<uint32_t>(tune.size()), BASSMOD_MUSIC_LOOP), 1);
  EXPECT_EQ(play(), 1);
  musicFree();
  free();

  // The standard streams' own book-keeping, which <iostream> (included by
  // libopenmpt's header) sets up in every object that includes it, is the
  // C++ library's, not the player's.
  const auto streams = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "_ZNSt8ios_base4InitD1Ev"));
  int own = 0;
  for (auto* function : RegisteredFor(reinterpret_cast<const void*>(init))) {
    if (function == streams) continue;
    ++own;
    Dl_info where{};
    dladdr(reinterpret_cast<const void*>(function), &where);
    ADD_FAILURE() << "registered to run at unload: " << (where.dli_sname ? where.dli_sname : "?");
  }
  EXPECT_EQ(own, 0);
  EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
}  // namespace kvvn::music
