#include "TinyXm.h"

#include <cstring>
#include <string>

namespace kvvn::music::test {

namespace {

void Put8(std::vector<uint8_t>& Out, unsigned V) { Out.push_back(static_cast<uint8_t>(V)); }
void Put16(std::vector<uint8_t>& Out, unsigned V) {
  Put8(Out, V & 0xFF);
  Put8(Out, (V >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& Out, unsigned V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}
void PutText(std::vector<uint8_t>& Out, const std::string& Text, std::size_t Width) {
  for (std::size_t i = 0; i < Width; ++i) Put8(Out, i < Text.size() ? static_cast<uint8_t>(Text[i]) : 0);
}
void PutZeros(std::vector<uint8_t>& Out, std::size_t Count) { Out.insert(Out.end(), Count, 0); }

constexpr uint8_t kKeyOff = 97;

// One pattern: Notes[row][channel], 0 = empty. Cells are packed: an empty
// one is the single byte 0x80; a note is written in full (5 bytes), with
// channel 0 panned left and channel 1 right.
void PutPattern(std::vector<uint8_t>& Out, const uint8_t (&Notes)[kTinyXmRows][2]) {
  std::vector<uint8_t> Data;
  for (const auto& Row : Notes) {
    for (int Channel = 0; Channel < 2; ++Channel) {
      const uint8_t Note = Row[Channel];
      if (Note == 0) {
        Put8(Data, 0x80);
      } else {
        Put8(Data, Note);
        Put8(Data, Note == kKeyOff ? 0 : 1);  // instrument
        Put8(Data, 0);                        // volume column
        Put8(Data, 8);                        // effect: set panning,
        Put8(Data, Channel == 0 ? 0x30 : 0xD0);  // left or right
      }
    }
  }
  Put32(Out, 9);
  Put8(Out, 0);
  Put16(Out, kTinyXmRows);
  Put16(Out, static_cast<unsigned>(Data.size()));
  Out.insert(Out.end(), Data.begin(), Data.end());
}

}  // namespace

std::vector<uint8_t> MakeTinyXm() {
  std::vector<uint8_t> Xm;
  PutText(Xm, "Extended Module: ", 17);
  PutText(Xm, "tiny test tune", 20);
  Put8(Xm, 0x1A);
  PutText(Xm, "kvvn tests", 20);
  Put16(Xm, 0x0104);
  Put32(Xm, 276);  // header size from here
  Put16(Xm, kTinyXmOrders);
  Put16(Xm, 0);    // restart position
  Put16(Xm, 2);    // channels
  Put16(Xm, 2);    // patterns
  Put16(Xm, 1);    // instruments
  Put16(Xm, 1);    // linear frequencies
  Put16(Xm, 6);    // speed
  Put16(Xm, 125);  // BPM
  uint8_t Orders[256] = {0, 1};
  Xm.insert(Xm.end(), Orders, Orders + 256);

  // C-4 = 49, E-4 = 53, G-4 = 56, C-5 = 61.
  const uint8_t Pattern0[kTinyXmRows][2] = {{49, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 53}, {0, 0}, {0, 0}, {0, 0},
                                            {56, 0}, {0, 0}, {0, 0}, {0, 0}, {kKeyOff, 61}, {0, 0}, {0, 0}, {0, 0}};
  const uint8_t Pattern1[kTinyXmRows][2] = {{61, 49}, {0, 0}, {0, 0}, {0, 0}, {56, 0},  {0, 0}, {0, 0}, {0, 0},
                                            {53, 0},  {0, 0}, {0, 0}, {0, 0}, {49, kKeyOff}, {0, 0}, {0, 0}, {0, 0}};
  PutPattern(Xm, Pattern0);
  PutPattern(Xm, Pattern1);

  // The instrument: header of 263 bytes, then one sample header, then data.
  constexpr unsigned kSampleLength = 32;
  Put32(Xm, 263);
  PutText(Xm, "square", 22);
  Put8(Xm, 0);
  Put16(Xm, 1);        // samples
  Put32(Xm, 40);       // sample header size
  PutZeros(Xm, 96);    // every note plays sample 0
  PutZeros(Xm, 48 + 48);  // envelopes (unused)
  PutZeros(Xm, 14);    // envelope counts, sustain/loop points, types, vibrato
  Put16(Xm, 0);        // fade-out
  PutZeros(Xm, 22);    // reserved

  Put32(Xm, kSampleLength);
  Put32(Xm, 0);              // loop start
  Put32(Xm, kSampleLength);  // loop length
  Put8(Xm, 48);              // volume
  Put8(Xm, 0);               // finetune
  Put8(Xm, 1);               // forward loop, 8-bit
  Put8(Xm, 128);             // panning
  Put8(Xm, 0);               // relative note
  Put8(Xm, 0);
  PutText(Xm, "square", 22);
  // Sample data is stored as differences between neighbours.
  int Previous = 0;
  for (unsigned i = 0; i < kSampleLength; ++i) {
    const int Value = i < kSampleLength / 2 ? 64 : -64;
    Put8(Xm, static_cast<unsigned>((Value - Previous) & 0xFF));
    Previous = Value;
  }
  return Xm;
}

}  // namespace kvvn::music::test
