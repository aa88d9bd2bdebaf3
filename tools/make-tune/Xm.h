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
struct XmCell {
  std::uint8_t note = 0;
  std::uint8_t instrument = 0;
  std::uint8_t volume = 0;
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
};

struct XmPattern {
  int rows = 64;
  int channels = 8;
  std::vector<XmCell> cells;  // row-major: cells[row * channels + channel]

  XmPattern(int rowCount, int channelCount)
      : rows(rowCount), channels(channelCount),
        cells(static_cast<std::size_t>(rowCount * channelCount)) {}
  XmCell& At(int row, int channel) { return cells[static_cast<std::size_t>(row * channels + channel)]; }
  const XmCell& At(int row, int channel) const {
    return cells[static_cast<std::size_t>(row * channels + channel)];
  }
};

// Volume envelope: points are (tick, level 0..64). Indices of -1 mean "none".
struct XmEnvelope {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> points;
  int sustain = -1;
  int loopStart = -1;
  int loopEnd = -1;
};

struct XmSample {
  std::vector<std::int16_t> data;  // 16-bit signed PCM
  std::uint32_t loopStart = 0;     // in sample frames
  std::uint32_t loopLength = 0;    // 0 = no loop; otherwise a forward loop
  std::uint8_t volume = 64;        // 0..64
  std::int8_t finetune = 0;        // 1/128 semitone
  std::uint8_t panning = 128;      // 0 left .. 255 right
  std::int8_t relativeNote = 0;    // semitones added to every note
};

struct XmInstrument {
  std::string name;
  XmSample sample;
  XmEnvelope volumeEnvelope;       // empty: envelope off
  std::uint16_t fadeout = 0;       // volume lost per tick after key off, of 65536
  std::uint8_t vibratoType = 0;    // auto-vibrato: 0 sine
  std::uint8_t vibratoSweep = 0;
  std::uint8_t vibratoDepth = 0;
  std::uint8_t vibratoRate = 0;
};

struct XmModule {
  std::string name;
  std::string tracker;
  int channels = 8;
  int speed = 6;   // ticks per row
  int bpm = 125;   // tick rate is bpm * 2 / 5 Hz
  int restart = 0; // order the song continues from after its last order
  std::vector<std::uint8_t> orders;
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
};

// Lays the module out as an XM file. Throws std::invalid_argument when a
// field does not fit the format (too many orders, an envelope too long...).
std::vector<std::uint8_t> EncodeXm(const XmModule& module);

}  // namespace kvvn::tune
