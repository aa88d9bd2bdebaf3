// Run-time loading of the player library: LoadModuleLibrary opens it with
// dlopen from a file descriptor and fills one slot per entry point by name; UnloadModuleLibrary
// releases the tune and the output and closes it. Called by MusicStartup/MusicShutdown
// (Music.h) on the main thread. The slots carry the entry points' own names,
// so the intro calls kvvn::music::BASSMOD_MusicPlay() as it would a linked
// function; they are null while no library is loaded.
#pragma once

#include <string>

#include "Bassmod.h"

namespace kvvn::music {

// The library's handle (from dlopen), null while none is loaded.
extern void* BASSMOD_Handle;

extern BASSMOD_GetVersion_Proc BASSMOD_GetVersion;
extern BASSMOD_GetDeviceDescription_Proc BASSMOD_GetDeviceDescription;
extern BASSMOD_ErrorGetCode_Proc BASSMOD_ErrorGetCode;
extern BASSMOD_Init_Proc BASSMOD_Init;
extern BASSMOD_Free_Proc BASSMOD_Free;
extern BASSMOD_GetCPU_Proc BASSMOD_GetCPU;
extern BASSMOD_GetVolume_Proc BASSMOD_GetVolume;
extern BASSMOD_SetVolume_Proc BASSMOD_SetVolume;
extern BASSMOD_MusicLoad_Proc BASSMOD_MusicLoad;
extern BASSMOD_MusicFree_Proc BASSMOD_MusicFree;
extern BASSMOD_MusicPlay_Proc BASSMOD_MusicPlay;
extern BASSMOD_MusicPlayEx_Proc BASSMOD_MusicPlayEx;
extern BASSMOD_MusicSetAmplify_Proc BASSMOD_MusicSetAmplify;
extern BASSMOD_MusicSetPanSep_Proc BASSMOD_MusicSetPanSep;
extern BASSMOD_MusicSetPositionScaler_Proc BASSMOD_MusicSetPositionScaler;
extern BASSMOD_MusicIsActive_Proc BASSMOD_MusicIsActive;
extern BASSMOD_MusicStop_Proc BASSMOD_MusicStop;
extern BASSMOD_MusicPause_Proc BASSMOD_MusicPause;
extern BASSMOD_MusicGetLength_Proc BASSMOD_MusicGetLength;
extern BASSMOD_MusicSetPosition_Proc BASSMOD_MusicSetPosition;
extern BASSMOD_MusicGetPosition_Proc BASSMOD_MusicGetPosition;
extern BASSMOD_MusicSetSync_Proc BASSMOD_MusicSetSync;
extern BASSMOD_MusicRemoveSync_Proc BASSMOD_MusicRemoveSync;


// Loads the library from the open file Fd (through /proc/self/fd, so the
// very file the caller wrote and checked is loaded, whatever its name points
// to by now) and looks up all 23 entry points; true when loaded (also, at
// once and without loading again, when a library already is). Refuses a
// descriptor that is not a regular file of ours. A library lacking any entry
// point is unloaded again. Path names the file in messages only.
bool LoadModuleLibrary(int Fd, const std::string& Path);

// Calls BASSMOD_MusicFree and BASSMOD_Free (when present), in that order,
// and unloads the library; the handle and every slot become null. Safe when
// nothing is loaded.
void UnloadModuleLibrary();
// Unloads the library without calling any of its entry points: for one that
// is not the version the intro was built against, whose calls cannot be
// trusted to mean what the intro means. The handle and every slot become
// null. Safe when nothing is loaded.
void DiscardModuleLibrary();

// Why the last LoadModuleLibrary returned false, one line.
const std::string& ModuleLibraryError();

}  // namespace kvvn::music
