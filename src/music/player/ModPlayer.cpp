#include "ModPlayer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <ostream>

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

namespace kvvn::music::player {

// The sub-songs are not looked for at load: that plays the whole tune through
// once to time it, the larger part of the load, and the player only needs it
// for a length or a seek (libopenmpt then does it when asked).
struct TModule {
  explicit TModule(std::span<const uint8_t> Data)
      : Ext(Data.data(), Data.size(), Log, {{"load.skip_subsongs_init", "1"}}) {
    Interactive = static_cast<openmpt::ext::interactive*>(Ext.get_interface(openmpt::ext::interactive_id));
    // Dither noise would make every render differ from every other one; the
    // tests compare samples exactly (MusicPlayerTest.cpp, the end-to-end test).
    Ext.ctl_set_integer("dither", 0);
  }
  // libopenmpt's loader warnings are of no use to the intro; they go
  // nowhere. Each module has its own sink, made before and destroyed after
  // it: a static one would be destroyed when the library is unloaded, and
  // nothing of the player may run then.
  std::ostream Log{nullptr};
  openmpt::module_ext Ext;
  openmpt::ext::interactive* Interactive = nullptr;
};

void TModuleDeleter::operator()(TModule* Module) const { delete Module; }

TModulePtr CreateModule(std::span<const uint8_t> Data, int32_t& Error) {
  try {
    TModulePtr module(new TModule(Data));
    Error = BASSMOD_OK;
    return module;
  } catch (const std::bad_alloc&) {
    Error = BASSMOD_ERROR_MEM;
  } catch (const std::exception&) {
    Error = BASSMOD_ERROR_FORMAT;
  }
  return nullptr;
}

TModPlayer::TModPlayer(int32_t SampleRate, int OutChannels) : Rate(SampleRate), Channels(OutChannels) {}

TModPlayer::~TModPlayer() { TModulePtr old(Module); }

TModulePtr TModPlayer::Attach(TModulePtr NewModule, uint32_t NewFlags) {
  TModulePtr old(Module);
  Module = NewModule.release();
  State = BASSMOD_ACTIVE_STOPPED;
  Syncs = {};
  LastOrder = 0;
  LastRow = 0;
  LastSeconds = 0.0;
  FramesIntoRow = 0;
  MusicFlags = NewFlags;
  DropBlock();
  if (Module) ApplyRenderParams();
  return old;
}

void TModPlayer::ApplyRenderParams() {
  openmpt::module& m = Module->Ext;
  m.set_repeat_count((MusicFlags & BASSMOD_MUSIC_LOOP) ? -1 : 0);
  m.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH,
                     (MusicFlags & BASSMOD_MUSIC_RAMP) ? -1 : 0);
  // Every factor of two in amplitude is 50 steps; 0 is silence (-200 dB).
  const int32_t gainMb =
      Amplify == 0 ? -20000 : static_cast<int32_t>(std::lround(2000.0 * std::log10(Amplify / 50.0)));
  m.set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL, gainMb);
  m.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, static_cast<int32_t>(PanSep));
  // Cubic spline interpolation (four taps) rather than libopenmpt's
  // default eight-tap windowed sinc: the tune's difference between the two
  // lies 35 dB under it, in the top octave, and the sinc filter's 64 KB
  // table has left the cache by the next callback (one every 46 ms), so in
  // the running intro the audio thread took about 0.5 % of a core with it
  // and 0.3 % with this.
  m.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 4);
}

void TModPlayer::SetFlags(uint32_t NewFlags) {
  MusicFlags = NewFlags;
  if (Module) ApplyRenderParams();
}

void TModPlayer::SetAmplify(uint32_t Amp) {
  Amplify = Amp;
  if (Module) ApplyRenderParams();
}

void TModPlayer::SetPanSep(uint32_t Sep) {
  PanSep = Sep;
  if (Module) ApplyRenderParams();
}

void TModPlayer::Render(int16_t* Out, std::size_t Frames) {
  const std::size_t width = static_cast<std::size_t>(Channels);
  while (Frames > 0) {
    if (BlockPos == BlockFill) {
      if (Ended) {
        // The end of a tune that doesn't loop: stop, ready to play again.
        FireSyncs(BASSMOD_SYNC_END, 0);
        Stop();
      }
      if (!Module || State != BASSMOD_ACTIVE_PLAYING) {
        std::fill(Out, Out + Frames * width, int16_t{0});
        return;
      }
      FillBlock();
      continue;
    }
    const std::size_t n = std::min(Frames, BlockFill - BlockPos);
    const int16_t* from = Block.data() + BlockPos * width;
    if (Volume == 100) {
      std::copy(from, from + n * width, Out);
    } else {
      for (std::size_t i = 0; i < n * width; ++i) Out[i] = static_cast<int16_t>(from[i] * Volume / 100);
    }
    BlockPos += n;
    Out += n * width;
    Frames -= n;
  }
}

// libopenmpt's output can differ in the last bit with the sizes it is asked
// for, so it is always asked for whole blocks: what the callers get then
// doesn't depend on how they cut the output (MusicPlayerTest.cpp, and the
// end-to-end comparison with the offline render).
void TModPlayer::FillBlock() {
  openmpt::module& m = Module->Ext;
  const std::size_t got = Channels == 2 ? m.read_interleaved_stereo(Rate, kRenderBlockFrames, Block.data())
                                        : m.read(Rate, kRenderBlockFrames, Block.data());
  BlockPos = 0;
  BlockFill = got;
  Ended = got < static_cast<std::size_t>(kRenderBlockFrames);
  FramesIntoRow += got;
  NoteRow();
}

// Looks at where the tune is after a rendered block: fires the position syncs
// of a new row and the end sync when a looping tune has started over.
void TModPlayer::NoteRow() {
  const openmpt::module& m = Module->Ext;
  const int32_t order = m.get_current_order();
  const int32_t row = m.get_current_row();
  const double seconds = m.get_position_seconds();
  // libopenmpt's clock keeps counting through a loop; the order going back
  // is what shows the tune started over.
  if (order < LastOrder || seconds + 1e-3 < LastSeconds) FireSyncs(BASSMOD_SYNC_END, 0);
  LastSeconds = seconds;
  if (order != LastOrder || row != LastRow) {
    LastOrder = order;
    LastRow = row;
    FramesIntoRow = 0;
    FireSyncs(BASSMOD_SYNC_POS, BASSMOD_POS(order, row));
  }
}

void TModPlayer::FireSyncs(uint32_t Type, uint32_t Data) {
  for (const TSync& sync : Syncs) {
    if (sync.Handle == 0 || sync.Type != Type) continue;
    if (Type == BASSMOD_SYNC_POS) {
      const bool orderMatches = BASSMOD_POS_ORDER(sync.Param) == BASSMOD_POS_ORDER(Data);
      const bool rowMatches =
          BASSMOD_POS_ROW(sync.Param) == 0xFFFF || BASSMOD_POS_ROW(sync.Param) == BASSMOD_POS_ROW(Data);
      if (!orderMatches || !rowMatches) continue;
    }
    sync.Proc(sync.Handle, Data, sync.User);
  }
}

void TModPlayer::Pause() {
  if (State == BASSMOD_ACTIVE_PLAYING) State = BASSMOD_ACTIVE_PAUSED;
}

void TModPlayer::Stop() {
  State = BASSMOD_ACTIVE_STOPPED;
  DropBlock();
  if (!Module) return;
  StopAllNotes();
  Module->Ext.set_position_order_row(0, 0);
  LastOrder = 0;
  LastRow = 0;
  LastSeconds = 0.0;
  FramesIntoRow = 0;
}

void TModPlayer::StopAllNotes() {
  if (!Module || !Module->Interactive) return;
  // channel numbers run up to the mixer's limit; the first one past it throws.
  for (int32_t channel = 0; channel < 4096; ++channel) {
    try {
      Module->Interactive->stop_note(channel);
    } catch (const std::exception&) {
      break;
    }
  }
}

bool TModPlayer::SetPosition(uint32_t Pos, int32_t& Error) {
  if (!Module) {
    Error = BASSMOD_ERROR_NOMUSIC;
    return false;
  }
  openmpt::module& m = Module->Ext;
  const int32_t order = static_cast<int32_t>(BASSMOD_POS_ORDER(Pos));
  const int32_t row = static_cast<int32_t>(BASSMOD_POS_ROW(Pos));
  if (order >= m.get_num_orders()) {
    Error = BASSMOD_ERROR_POSITION;
    return false;
  }
  const int32_t pattern = m.get_order_pattern(order);
  if (pattern < 0 || pattern >= m.get_num_patterns() || row >= m.get_pattern_num_rows(pattern)) {
    Error = BASSMOD_ERROR_POSITION;
    return false;
  }
  if (MusicFlags & BASSMOD_MUSIC_POSRESET) StopAllNotes();
  DropBlock();
  m.set_position_order_row(order, row);
  LastOrder = m.get_current_order();
  LastRow = m.get_current_row();
  LastSeconds = m.get_position_seconds();
  FramesIntoRow = 0;
  Error = BASSMOD_OK;
  return true;
}

uint32_t TModPlayer::Position() const {
  if (!Module) return 0xFFFFFFFFu;
  const openmpt::module& m = Module->Ext;
  uint32_t sub = 0;
  const int32_t tempo = m.get_current_tempo();
  const int32_t speed = m.get_current_speed();
  if (Scaler > 1 && tempo > 0 && speed > 0) {
    // A tick lasts 2.5 / tempo seconds; a row has "speed" ticks. In floating
    // point throughout: a hostile module's speed times the rate overflows
    // 32 bits (65,030 x 44,100).
    const double framesPerRow = static_cast<double>(speed) * Rate * 2.5 / tempo;
    const double part = static_cast<double>(FramesIntoRow) * Scaler / framesPerRow;
    sub = static_cast<uint32_t>(std::clamp(part, 0.0, static_cast<double>(Scaler - 1)));
  }
  return BASSMOD_POS(LastOrder, static_cast<uint32_t>(LastRow) * Scaler + sub);
}

uint32_t TModPlayer::OrderCount() const {
  return Module ? static_cast<uint32_t>(Module->Ext.get_num_orders()) : 0xFFFFFFFFu;
}

uint32_t TModPlayer::LengthMs() const {
  if (!Module) return 0xFFFFFFFFu;
  // A hostile module can claim any duration; keep it inside the result.
  const double ms = Module->Ext.get_duration_seconds() * 1000.0;
  return ms >= 0.0 && ms < 4294967295.0 ? static_cast<uint32_t>(std::lround(ms)) : 0xFFFFFFFEu;
}

uint32_t TModPlayer::AddSync(uint32_t Type, uint32_t Param, BASSMOD_SYNCPROC* Proc, void* User) {
  for (TSync& sync : Syncs) {
    if (sync.Handle != 0) continue;
    sync = TSync{Type, Param, Proc, User, NextSyncHandle++};
    if (NextSyncHandle == 0) NextSyncHandle = 1;
    return sync.Handle;
  }
  return 0;
}

bool TModPlayer::RemoveSync(uint32_t Handle) {
  if (Handle == 0) return false;
  for (TSync& sync : Syncs) {
    if (sync.Handle == Handle) {
      sync = TSync{};
      return true;
    }
  }
  return false;
}

}  // namespace kvvn::music::player
