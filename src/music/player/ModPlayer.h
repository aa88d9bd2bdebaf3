// The player's decoding and mixing core: one tune (a libopenmpt module), its
// play state, output volume, position tracking and syncs, rendered to 16-bit
// samples on request. No audio device and no locking here: libbassmod.so
// (bassmod.cpp) wraps it in an SDL output and calls Render from the audio
// callback under the device lock; TuneRender.cpp calls it directly to render
// the tune offline. Both therefore produce the same samples.
//
// Render never allocates and never blocks; everything that allocates
// (creating and freeing the module) happens in CreateModule and in the
// caller's handling of the module Detach hands back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#define BASSMOD_NO_PROTOTYPES
#include "BassmodApi.h"

namespace openmpt {
class module;
}

namespace kvvn::music::player {

constexpr int kMaxSyncs = 16;
constexpr uint32_t kKnownMusicFlags = BASSMOD_MUSIC_RAMP | BASSMOD_MUSIC_LOOP | BASSMOD_MUSIC_POSRESET;
// libopenmpt renders in blocks of this many frames, whatever the callers ask
// for; it bounds how late positions and syncs are seen (under 6 ms at 44.1 kHz).
constexpr int kRenderBlockFrames = 256;

struct TModule;  // libopenmpt module plus its interactive interface

// Deletes a module; call outside the output lock.
struct TModuleDeleter {
  void operator()(TModule* Module) const;
};
using TModulePtr = std::unique_ptr<TModule, TModuleDeleter>;

// Decodes a tune. Returns null and sets Error (a BASSMOD_ERROR_ code) when
// Data is not a module libopenmpt can play.
TModulePtr CreateModule(std::span<const uint8_t> Data, int32_t& Error);

class TModPlayer {
 public:
  // Rate in Hz; Channels 1 or 2 (interleaved).
  TModPlayer(int32_t Rate, int Channels);
  ~TModPlayer();
  TModPlayer(const TModPlayer&) = delete;
  TModPlayer& operator=(const TModPlayer&) = delete;

  // Makes Module the tune (stopped, order 0) with the given music flags and
  // hands back the previous one. Syncs are cleared.
  TModulePtr Attach(TModulePtr Module, uint32_t Flags);
  TModulePtr Detach() { return Attach(nullptr, 0); }
  bool HasMusic() const { return Module != nullptr; }

  // Fills Frames frames (Frames * Channels samples). Silence when no tune is
  // playing. The samples don't depend on how the output is cut into calls.
  void Render(int16_t* Out, std::size_t Frames);

  // Play state. Play: from the start after Attach or Stop, else resume.
  void Play() { State = BASSMOD_ACTIVE_PLAYING; }
  void Pause();
  void Stop();
  int32_t ActiveState() const { return State; }

  // False (with Error set) for a position outside the tune.
  bool SetPosition(uint32_t Pos, int32_t& Error);
  uint32_t Position() const;
  void StopAllNotes();
  void SetFlags(uint32_t NewFlags);
  uint32_t Flags() const { return MusicFlags; }

  void SetVolume(int32_t Percent) { Volume = Percent; }
  int32_t GetVolume() const { return Volume; }
  void SetAmplify(uint32_t Amp);
  void SetPanSep(uint32_t PanSep);
  void SetPositionScaler(uint32_t Scale) { Scaler = Scale; }
  uint32_t OrderCount() const;
  uint32_t LengthMs() const;

  // Returns the new sync's handle, 0 when all slots are taken.
  uint32_t AddSync(uint32_t Type, uint32_t Param, BASSMOD_SYNCPROC* Proc, void* User);
  bool RemoveSync(uint32_t Handle);

 private:
  struct TSync {
    uint32_t Type = 0;
    uint32_t Param = 0;
    BASSMOD_SYNCPROC* Proc = nullptr;
    void* User = nullptr;
    uint32_t Handle = 0;  // 0: free slot
  };

  void ApplyRenderParams();
  void FillBlock();
  void DropBlock() {
    BlockPos = BlockFill = 0;
    Ended = false;
  }
  void NoteRow();
  void FireSyncs(uint32_t Type, uint32_t Data);

  int32_t Rate;
  int Channels;
  TModule* Module = nullptr;
  uint32_t MusicFlags = 0;
  int32_t State = BASSMOD_ACTIVE_STOPPED;
  int32_t Volume = 100;
  uint32_t Amplify = 50;
  uint32_t PanSep = 100;
  uint32_t Scaler = 1;
  // Position tracking, updated after every rendered block.
  int32_t LastOrder = 0;
  int32_t LastRow = 0;
  double LastSeconds = 0.0;
  uint64_t FramesIntoRow = 0;
  std::array<TSync, kMaxSyncs> Syncs{};
  // The block libopenmpt rendered last and how much of it has been handed out.
  std::array<int16_t, kRenderBlockFrames * 2> Block{};
  std::size_t BlockPos = 0;
  std::size_t BlockFill = 0;
  bool Ended = false;  // the block is the tune's last
  uint32_t NextSyncHandle = 1;
};

}  // namespace kvvn::music::player
