// The FastTracker II Extended Module (XM, version 0x0104) as plain data, and
// the encoder that lays it out byte by byte: header, order table, packed
// patterns, instruments with one sample each, delta-encoded 16-bit sample
// data. Only what the tune uses is modelled: one sample per instrument, a
// volume envelope, no panning envelope.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvvn::tune {

inline constexpr std::uint8_t kNoteOff = 97;        // XM "key off" note value
inline constexpr int kMaxEnvelopePoints = 12;

// One pattern cell as a tracker shows it: note (1 = C-0 .. 96 = B-7, 97 =
// key off, 0 = none), instrument (1-based, 0 = none), volume column (0 = none,
// 0x10..0x50 = set volume 0..64), effect type and parameter.
struct TXmCell {
  std::uint8_t Note = 0;
  std::uint8_t Instrument = 0;
  std::uint8_t Volume = 0;
  std::uint8_t Effect = 0;
  std::uint8_t Param = 0;
};

struct TXmPattern {
  int Rows = 64;
  int Channels = 8;
  std::vector<TXmCell> Cells;  // row-major: Cells[Row * Channels + Channel]

  TXmPattern(int RowCount, int ChannelCount)
      : Rows(RowCount), Channels(ChannelCount),
        Cells(static_cast<std::size_t>(RowCount * ChannelCount)) {}
  TXmCell& At(int Row, int Channel) { return Cells[static_cast<std::size_t>(Row * Channels + Channel)]; }
  const TXmCell& At(int Row, int Channel) const {
    return Cells[static_cast<std::size_t>(Row * Channels + Channel)];
  }
};

// Volume envelope: points are (tick, level 0..64). Indices of -1 mean "none".
struct TXmEnvelope {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Points;
  int Sustain = -1;
  int LoopStart = -1;
  int LoopEnd = -1;
};

struct TXmSample {
  std::vector<std::int16_t> Data;  // 16-bit signed PCM
  std::uint32_t LoopStart = 0;     // in sample frames
  std::uint32_t LoopLength = 0;    // 0 = no loop; otherwise a forward loop
  std::uint8_t Volume = 64;        // 0..64
  std::int8_t Finetune = 0;        // 1/128 semitone
  std::uint8_t Panning = 128;      // 0 left .. 255 right
  std::int8_t RelativeNote = 0;    // semitones added to every note
};

struct TXmInstrument {
  std::string Name;
  TXmSample Sample;
  TXmEnvelope VolumeEnvelope;       // empty: envelope off
  std::uint16_t Fadeout = 0;       // volume lost per tick after key off, of 65536
  std::uint8_t VibratoType = 0;    // auto-vibrato: 0 sine
  std::uint8_t VibratoSweep = 0;
  std::uint8_t VibratoDepth = 0;
  std::uint8_t VibratoRate = 0;
};

struct TXmModule {
  std::string Name;
  std::string Tracker;
  int Channels = 8;
  int Speed = 6;   // ticks per row
  int Bpm = 125;   // tick rate is bpm * 2 / 5 Hz
  int Restart = 0; // order the song continues from after its last order
  std::vector<std::uint8_t> Orders;
  std::vector<TXmPattern> Patterns;
  std::vector<TXmInstrument> Instruments;
};

// Lays the module out as an XM file. Throws std::invalid_argument when a
// field does not fit the format (too many orders, an envelope too long...).
std::vector<std::uint8_t> EncodeXm(const TXmModule& Module);

}  // namespace kvvn::tune
