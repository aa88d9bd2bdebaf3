#include "TinyXm.h"

#include "Xm.h"

namespace kvvn::music::test {

namespace {

using Rows = uint8_t[kTinyXmRows][2];

// One pattern: Notes[row][channel], 0 = none. A note sets the panning too,
// channel 0 to the left and channel 1 to the right.
tune::TXmPattern Pattern(const Rows& Notes) {
  tune::TXmPattern pattern(kTinyXmRows, 2);
  for (int row = 0; row < kTinyXmRows; ++row) {
    for (int channel = 0; channel < 2; ++channel) {
      const uint8_t note = Notes[row][channel];
      if (note == 0) continue;
      tune::TXmCell& cell = pattern.At(row, channel);
      cell.Note = note;
      cell.Instrument = note == tune::kNoteOff ? 0 : 1;
      cell.Effect = 8;  // set panning
      cell.Param = channel == 0 ? 0x30 : 0xD0;
    }
  }
  return pattern;
}

}  // namespace

std::vector<uint8_t> MakeTinyXm() {
  tune::TXmModule module;
  module.Name = "tiny test tune";
  module.Tracker = "kvvn tests";
  module.Channels = 2;
  module.Speed = 6;
  module.Bpm = 125;
  module.Orders = {0, 1};
  // C-4 = 49, E-4 = 53, G-4 = 56, C-5 = 61.
  constexpr uint8_t kOff = tune::kNoteOff;
  const Rows first = {{49, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 53}, {0, 0}, {0, 0}, {0, 0},
                      {56, 0}, {0, 0}, {0, 0}, {0, 0}, {kOff, 61}, {0, 0}, {0, 0}, {0, 0}};
  const Rows second = {{61, 49}, {0, 0}, {0, 0}, {0, 0}, {56, 0}, {0, 0}, {0, 0}, {0, 0},
                       {53, 0}, {0, 0}, {0, 0}, {0, 0}, {49, kOff}, {0, 0}, {0, 0}, {0, 0}};
  module.Patterns = {Pattern(first), Pattern(second)};

  // One instrument: a looped square wave of 32 frames.
  tune::TXmInstrument square;
  square.Name = "square";
  constexpr int kSampleFrames = 32;
  for (int i = 0; i < kSampleFrames; ++i) square.Sample.Data.push_back(i < kSampleFrames / 2 ? 64 * 256 : -64 * 256);
  square.Sample.LoopLength = kSampleFrames;
  square.Sample.Volume = 48;
  module.Instruments = {square};
  return tune::EncodeXm(module);
}

}  // namespace kvvn::music::test
