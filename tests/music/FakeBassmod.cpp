// Stand-ins for libbassmod.so that the start-up tests load instead of the
// real player: they play nothing and append each call, with its arguments,
// as one line to the file named by $KVVN_FAKE_BASSMOD_LOG. Built three ways:
// complete, without BASSMOD_MusicRemoveSync (FAKE_BASSMOD_MISSING_ENTRY) and
// reporting version 6.0 (FAKE_BASSMOD_VERSION). $KVVN_FAKE_BASSMOD_INIT_FAILS
// makes BASSMOD_Init fail, as it does without a sound card, and
// $KVVN_FAKE_BASSMOD_LOAD_FAILS makes BASSMOD_MusicLoad fail as with a tune
// that is not a module (and MusicPlay then fail for want of a tune). A fourth build
// (FAKE_BASSMOD_INTRUDER) stands for another user's library: loading it at
// all appends a line to the file named by $KVVN_FAKE_BASSMOD_MARK.
// $KVVN_FAKE_BASSMOD_FREE_HANGS makes BASSMOD_Free never return.
#define BASSMOD_BUILD
#include "BassmodApi.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#ifndef FAKE_BASSMOD_VERSION
#define FAKE_BASSMOD_VERSION 0x00070000u
#endif

namespace {

void Log(const char* Format, ...) {
  const char* Path = std::getenv("KVVN_FAKE_BASSMOD_LOG");
  if (!Path) return;
  std::FILE* F = std::fopen(Path, "a");
  if (!F) return;
  va_list Args;
  va_start(Args, Format);
  std::vfprintf(F, Format, Args);
  va_end(Args);
  std::fputc('\n', F);
  std::fclose(F);
}

int32_t LastError = BASSMOD_OK;
bool TuneLoaded = false;

BASSMOD_BOOL Result(int32_t Code) {
  LastError = Code;
  return Code == BASSMOD_OK ? 1 : 0;
}

}  // namespace

#ifdef FAKE_BASSMOD_INTRUDER
__attribute__((constructor)) static void MarkIntrusion() {
  const char* path = std::getenv("KVVN_FAKE_BASSMOD_MARK");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fputs("another user's library was loaded\n", f);
    std::fclose(f);
  }
}
#endif

extern "C" {

uint32_t BASSMOD_GetVersion(void) {
  Log("GetVersion");
  return FAKE_BASSMOD_VERSION;
}
const char* BASSMOD_GetDeviceDescription(int32_t Device) {
  Log("GetDeviceDescription(%d)", Device);
  return "fake";
}
int32_t BASSMOD_ErrorGetCode(void) { return LastError; }
BASSMOD_BOOL BASSMOD_Init(int32_t Device, uint32_t Freq, uint32_t Flags) {
  Log("Init(%d,%u,%u)", Device, Freq, Flags);
  return Result(std::getenv("KVVN_FAKE_BASSMOD_INIT_FAILS") ? BASSMOD_ERROR_DEVICE : BASSMOD_OK);
}
void BASSMOD_Free(void) {
  Log("Free");
  // An output that never lets go, for the shut-down watchdog's test.
  if (std::getenv("KVVN_FAKE_BASSMOD_FREE_HANGS")) {
    for (;;) pause();
  }
}
float BASSMOD_GetCPU(void) { Log("GetCPU"); return 0.0f; }
int32_t BASSMOD_GetVolume(void) { Log("GetVolume"); return 100; }
BASSMOD_BOOL BASSMOD_SetVolume(uint32_t Volume) { Log("SetVolume(%u)", Volume); return 1; }
BASSMOD_BOOL BASSMOD_MusicLoad(BASSMOD_BOOL Mem, const void* File, uint32_t Offset, uint32_t Length,
                               uint32_t Flags) {
  Log("MusicLoad(%d,%s,%u,%u,0x%x)", Mem, Mem ? "<memory>" : static_cast<const char*>(File), Offset, Length,
      Flags);
  TuneLoaded = !std::getenv("KVVN_FAKE_BASSMOD_LOAD_FAILS");
  return Result(TuneLoaded ? BASSMOD_OK : BASSMOD_ERROR_FORMAT);
}
void BASSMOD_MusicFree(void) { Log("MusicFree"); }
BASSMOD_BOOL BASSMOD_MusicPlay(void) {
  Log("MusicPlay");
  return Result(TuneLoaded ? BASSMOD_OK : BASSMOD_ERROR_NOMUSIC);
}
BASSMOD_BOOL BASSMOD_MusicPlayEx(uint32_t Pos, int32_t Flags, BASSMOD_BOOL Reset) {
  Log("MusicPlayEx(%u,%d,%d)", Pos, Flags, Reset);
  return 1;
}
BASSMOD_BOOL BASSMOD_MusicSetAmplify(uint32_t Amp) { Log("MusicSetAmplify(%u)", Amp); return 1; }
BASSMOD_BOOL BASSMOD_MusicSetPanSep(uint32_t PanSep) { Log("MusicSetPanSep(%u)", PanSep); return 1; }
BASSMOD_BOOL BASSMOD_MusicSetPositionScaler(uint32_t Scale) { Log("MusicSetPositionScaler(%u)", Scale); return 1; }
int32_t BASSMOD_MusicIsActive(void) { Log("MusicIsActive"); return 0; }
BASSMOD_BOOL BASSMOD_MusicStop(void) { Log("MusicStop"); return 1; }
BASSMOD_BOOL BASSMOD_MusicPause(void) { Log("MusicPause"); return 1; }
uint32_t BASSMOD_MusicGetLength(BASSMOD_BOOL PlayLen) { Log("MusicGetLength(%d)", PlayLen); return 0; }
BASSMOD_BOOL BASSMOD_MusicSetPosition(uint32_t Pos) { Log("MusicSetPosition(%u)", Pos); return 1; }
uint32_t BASSMOD_MusicGetPosition(void) { Log("MusicGetPosition"); return 0; }
uint32_t BASSMOD_MusicSetSync(uint32_t Type, uint32_t Param, BASSMOD_SYNCPROC*, void*) {
  Log("MusicSetSync(%u,%u)", Type, Param);
  return 1;
}
#ifndef FAKE_BASSMOD_MISSING_ENTRY
BASSMOD_BOOL BASSMOD_MusicRemoveSync(uint32_t Sync) { Log("MusicRemoveSync(%u)", Sync); return 1; }
#endif

}  // extern "C"
