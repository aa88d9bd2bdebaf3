/*
 * Keeps one dynamically loaded library and a table of function pointers into it, all as
 * process-wide state with no locking. One visitor walks the table for both filling and clearing,
 * so a new entry point needs its definition here and a line in that visitor. Loading is all or
 * nothing: when LoadModuleLibrary returns, either the handle and every slot are set or all are
 * null. Both ways of unloading end in that same null state, after which a library can be loaded
 * again.
 */
#include "BASSMOD_Dynamic.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvvn::music {

void* BASSMOD_Handle = nullptr;

BASSMOD_GetVersion_Proc BASSMOD_GetVersion = nullptr;
BASSMOD_GetDeviceDescription_Proc BASSMOD_GetDeviceDescription = nullptr;
BASSMOD_ErrorGetCode_Proc BASSMOD_ErrorGetCode = nullptr;
BASSMOD_Init_Proc BASSMOD_Init = nullptr;
BASSMOD_Free_Proc BASSMOD_Free = nullptr;
BASSMOD_GetCPU_Proc BASSMOD_GetCPU = nullptr;
BASSMOD_GetVolume_Proc BASSMOD_GetVolume = nullptr;
BASSMOD_SetVolume_Proc BASSMOD_SetVolume = nullptr;
BASSMOD_MusicLoad_Proc BASSMOD_MusicLoad = nullptr;
BASSMOD_MusicFree_Proc BASSMOD_MusicFree = nullptr;
BASSMOD_MusicPlay_Proc BASSMOD_MusicPlay = nullptr;
BASSMOD_MusicPlayEx_Proc BASSMOD_MusicPlayEx = nullptr;
BASSMOD_MusicSetAmplify_Proc BASSMOD_MusicSetAmplify = nullptr;
BASSMOD_MusicSetPanSep_Proc BASSMOD_MusicSetPanSep = nullptr;
BASSMOD_MusicSetPositionScaler_Proc BASSMOD_MusicSetPositionScaler = nullptr;
BASSMOD_MusicIsActive_Proc BASSMOD_MusicIsActive = nullptr;
BASSMOD_MusicStop_Proc BASSMOD_MusicStop = nullptr;
BASSMOD_MusicPause_Proc BASSMOD_MusicPause = nullptr;
BASSMOD_MusicGetLength_Proc BASSMOD_MusicGetLength = nullptr;
BASSMOD_MusicSetPosition_Proc BASSMOD_MusicSetPosition = nullptr;
BASSMOD_MusicGetPosition_Proc BASSMOD_MusicGetPosition = nullptr;
BASSMOD_MusicSetSync_Proc BASSMOD_MusicSetSync = nullptr;
BASSMOD_MusicRemoveSync_Proc BASSMOD_MusicRemoveSync = nullptr;

namespace {

// Empty after a successful load; unloading leaves it as it is.
std::string loadError;

// Visits every slot with its entry point's name, in look-up order.
template <typename F>
void ForEachSlot(F&& Visit) {
  // The slots have different pointer types, so Visit must be a generic callable. It gets the slot
  // itself, not a copy, and can assign to it.
  Visit(BASSMOD_GetVersion, "BASSMOD_GetVersion");
  Visit(BASSMOD_GetDeviceDescription, "BASSMOD_GetDeviceDescription");
  Visit(BASSMOD_ErrorGetCode, "BASSMOD_ErrorGetCode");
  Visit(BASSMOD_Init, "BASSMOD_Init");
  Visit(BASSMOD_Free, "BASSMOD_Free");
  Visit(BASSMOD_GetCPU, "BASSMOD_GetCPU");
  Visit(BASSMOD_GetVolume, "BASSMOD_GetVolume");
  Visit(BASSMOD_SetVolume, "BASSMOD_SetVolume");
  Visit(BASSMOD_MusicLoad, "BASSMOD_MusicLoad");
  Visit(BASSMOD_MusicFree, "BASSMOD_MusicFree");
  Visit(BASSMOD_MusicPlay, "BASSMOD_MusicPlay");
  Visit(BASSMOD_MusicPlayEx, "BASSMOD_MusicPlayEx");
  Visit(BASSMOD_MusicSetAmplify, "BASSMOD_MusicSetAmplify");
  Visit(BASSMOD_MusicSetPanSep, "BASSMOD_MusicSetPanSep");
  Visit(BASSMOD_MusicSetPositionScaler, "BASSMOD_MusicSetPositionScaler");
  Visit(BASSMOD_MusicIsActive, "BASSMOD_MusicIsActive");
  Visit(BASSMOD_MusicStop, "BASSMOD_MusicStop");
  Visit(BASSMOD_MusicPause, "BASSMOD_MusicPause");
  Visit(BASSMOD_MusicGetLength, "BASSMOD_MusicGetLength");
  Visit(BASSMOD_MusicSetPosition, "BASSMOD_MusicSetPosition");
  Visit(BASSMOD_MusicGetPosition, "BASSMOD_MusicGetPosition");
  Visit(BASSMOD_MusicSetSync, "BASSMOD_MusicSetSync");
  Visit(BASSMOD_MusicRemoveSync, "BASSMOD_MusicRemoveSync");
}

void ClearSlots() {
  ForEachSlot([](auto& Slot, const char*) { Slot = nullptr; });
}

}  // namespace

bool LoadModuleLibrary(int Fd, const std::string& Path) {
  if (BASSMOD_Handle) return true;
  loadError.clear();
  struct stat st {};
  // The negative test comes first, so fstat never sees such a descriptor. The owner must be the
  // effective user, and every refusal gives the same message.
  if (Fd < 0 || fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    loadError = "the player library " + Path + " is not a file of ours";
    return false;
  }
  // No error boxes to suppress here: dlopen reports through dlerror only.
  const std::string fdPath = "/proc/self/fd/" + std::to_string(Fd);
  // Descriptor 7 is opened as /proc/self/fd/7, so Fd must stay open until dlopen returns; it is
  // not closed here. RTLD_NOW makes unresolved functions fail at this point instead of at their
  // first call.
  BASSMOD_Handle = dlopen(fdPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!BASSMOD_Handle) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    loadError = "cannot load the player library " + Path + ": " + std::string(why ? why : "unknown error");
    return false;
  }
  std::string missing;
  // The walk goes on after a miss, but only the first missing name is reported. With BASSMOD_Init
  // alone missing, the other 22 slots are filled.
  ForEachSlot([&missing](auto& Slot, const char* Name) {
    Slot = reinterpret_cast<std::remove_reference_t<decltype(Slot)>>(dlsym(BASSMOD_Handle, Name));
    if (!Slot && missing.empty()) missing = Name;
  });
  if (!missing.empty()) {
    dlclose(BASSMOD_Handle);
    BASSMOD_Handle = nullptr;
    // The slots that were found point into the library just closed, so they must be nulled too.
    ClearSlots();
    loadError = "the player library " + Path + " lacks the entry point " + missing;
    return false;
  }
  return true;
}

void UnloadModuleLibrary() {
  if (BASSMOD_Handle) {
    if (BASSMOD_MusicFree) BASSMOD_MusicFree();
    // The output is closed here, before dlclose takes the loader lock:
    // closing it joins the library's audio threads, and a thread that is
    // itself loading a library would wait for that lock for ever.
    if (BASSMOD_Free) BASSMOD_Free();
    dlclose(BASSMOD_Handle);
  }
  BASSMOD_Handle = nullptr;
  ClearSlots();
}

void DiscardModuleLibrary() {
  if (BASSMOD_Handle) dlclose(BASSMOD_Handle);
  BASSMOD_Handle = nullptr;
  ClearSlots();
}

// The reference is to the shared string, so the next load attempt can change its text; copy it to
// keep it.
const std::string& ModuleLibraryError() { return loadError; }

}  // namespace kvvn::music
