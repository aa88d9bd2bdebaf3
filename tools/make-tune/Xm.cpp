// XM encoder. Field offsets follow the XM 0x0104 layout: a 60-byte file
// header, a 276-byte song header (counted from offset 60), each pattern as a
// 9-byte header plus packed cells, each instrument as a 263-byte header
// followed by its 40-byte sample header and then the sample data.
#include "Xm.h"

#include <stdexcept>

#include "LittleEndian.h"

namespace kvvn::tune {
namespace {

constexpr std::uint32_t kSongHeaderSize = 276;
constexpr std::uint32_t kPatternHeaderSize = 9;
constexpr std::uint32_t kInstrumentHeaderSize = 263;
constexpr std::uint32_t kSampleHeaderSize = 40;

class TByteWriter {
 public:
  void U8(std::uint32_t V) { bytes::Put8(Bytes, V); }
  void U16(std::uint32_t V) { bytes::Put16(Bytes, V); }
  void U32(std::uint32_t V) { bytes::Put32(Bytes, V); }
  // Fixed-width text field, padded with zeros (or cut).
  void Text(const std::string& S, std::size_t Width, char Pad = '\0') {
    for (std::size_t i = 0; i < Width; ++i) {
      Bytes.push_back(static_cast<std::uint8_t>(i < S.size() ? S[i] : Pad));
    }
  }
  void Zeros(std::size_t N) { Bytes.insert(Bytes.end(), N, 0); }
  std::size_t Size() const { return Bytes.size(); }
  void PatchU16(std::size_t At, std::uint32_t V) {
    Bytes[At] = static_cast<std::uint8_t>(V & 0xFFu);
    Bytes[At + 1] = static_cast<std::uint8_t>((V >> 8) & 0xFFu);
  }
  std::vector<std::uint8_t> Take() { return std::move(Bytes); }

 private:
  std::vector<std::uint8_t> Bytes;
};

void Require(bool Ok, const char* What) {
  if (!Ok) throw std::invalid_argument(What);
}

// A cell is packed as a mask byte (bit 7 set, bits 0..4 say which of note,
// instrument, volume, effect and parameter follow) and the present fields.
void WritePackedCell(TByteWriter& Out, const TXmCell& C) {
  std::uint32_t mask = 0x80;
  if (C.Note) mask |= 0x01;
  if (C.Instrument) mask |= 0x02;
  if (C.Volume) mask |= 0x04;
  if (C.Effect) mask |= 0x08;
  if (C.Param) mask |= 0x10;
  Out.U8(mask);
  if (C.Note) Out.U8(C.Note);
  if (C.Instrument) Out.U8(C.Instrument);
  if (C.Volume) Out.U8(C.Volume);
  if (C.Effect) Out.U8(C.Effect);
  if (C.Param) Out.U8(C.Param);
}

void WritePattern(TByteWriter& Out, const TXmPattern& P, int Channels) {
  Require(P.Rows >= 1 && P.Rows <= 256, "pattern rows out of range");
  Require(P.Channels == Channels, "pattern channel count differs from the module's");
  Out.U32(kPatternHeaderSize);
  Out.U8(0);  // packing type
  Out.U16(static_cast<std::uint32_t>(P.Rows));
  const std::size_t sizeAt = Out.Size();
  Out.U16(0);  // packed size, patched below
  const std::size_t start = Out.Size();
  for (const TXmCell& c : P.Cells) {
    Require(c.Note <= kNoteOff, "note out of range");
    WritePackedCell(Out, c);
  }
  const std::size_t packed = Out.Size() - start;
  Require(packed <= 0xFFFF, "pattern too large");
  Out.PatchU16(sizeAt, static_cast<std::uint32_t>(packed));
}

void WriteEnvelopePoints(TByteWriter& Out, const TXmEnvelope& Env) {
  for (const auto& [tick, level] : Env.Points) {
    Out.U16(tick);
    Out.U16(level);
  }
  Out.Zeros(static_cast<std::size_t>(kMaxEnvelopePoints - static_cast<int>(Env.Points.size())) * 4);
}

std::uint32_t EnvelopeIndex(int Index) { return Index < 0 ? 0u : static_cast<std::uint32_t>(Index); }

void WriteInstrument(TByteWriter& Out, const TXmInstrument& Ins) {
  const TXmEnvelope& env = Ins.VolumeEnvelope;
  Require(env.Points.size() <= kMaxEnvelopePoints, "too many envelope points");
  for (std::size_t i = 1; i < env.Points.size(); ++i) {
    Require(env.Points[i].first > env.Points[i - 1].first, "envelope ticks must rise");
  }
  const TXmSample& s = Ins.Sample;
  Require(s.Volume <= 64, "sample volume above 64");
  Require(s.LoopStart + s.LoopLength <= s.Data.size(), "sample loop past the end");

  const std::size_t start = Out.Size();
  Out.U32(kInstrumentHeaderSize);
  Out.Text(Ins.Name, 22);
  Out.U8(0);   // instrument type
  Out.U16(1);  // one sample
  Out.U32(kSampleHeaderSize);
  Out.Zeros(96);  // every note plays sample 0
  WriteEnvelopePoints(Out, env);
  WriteEnvelopePoints(Out, TXmEnvelope{});  // no panning envelope
  Out.U8(static_cast<std::uint32_t>(env.Points.size()));
  Out.U8(0);
  Out.U8(EnvelopeIndex(env.Sustain));
  Out.U8(EnvelopeIndex(env.LoopStart));
  Out.U8(EnvelopeIndex(env.LoopEnd));
  Out.Zeros(3);  // panning sustain, loop start, loop end
  std::uint32_t volumeType = 0;
  if (!env.Points.empty()) volumeType |= 1;
  if (env.Sustain >= 0) volumeType |= 2;
  if (env.LoopStart >= 0) volumeType |= 4;
  Out.U8(volumeType);
  Out.U8(0);  // panning envelope off
  Out.U8(Ins.VibratoType);
  Out.U8(Ins.VibratoSweep);
  Out.U8(Ins.VibratoDepth);
  Out.U8(Ins.VibratoRate);
  Out.U16(Ins.Fadeout);
  Out.Zeros(kInstrumentHeaderSize - (Out.Size() - start));

  // Sample header: lengths are in bytes, so twice the frames for 16-bit data.
  const auto frames = static_cast<std::uint32_t>(s.Data.size());
  Out.U32(frames * 2);
  Out.U32(s.LoopStart * 2);
  Out.U32(s.LoopLength * 2);
  Out.U8(s.Volume);
  Out.U8(static_cast<std::uint8_t>(s.Finetune));
  Out.U8((s.LoopLength ? 1u : 0u) | 0x10u);  // forward loop flag, 16-bit flag
  Out.U8(s.Panning);
  Out.U8(static_cast<std::uint8_t>(s.RelativeNote));
  Out.U8(0);
  Out.Text(Ins.Name, 22);

  // Sample data: each value stored as the difference from the one before.
  std::int16_t previous = 0;
  for (std::int16_t v : s.Data) {
    Out.U16(static_cast<std::uint16_t>(static_cast<std::uint16_t>(v) - static_cast<std::uint16_t>(previous)));
    previous = v;
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeXm(const TXmModule& M) {
  Require(!M.Orders.empty() && M.Orders.size() <= 256, "order count out of range");
  Require(M.Restart >= 0 && static_cast<std::size_t>(M.Restart) < M.Orders.size(), "restart past the end");
  Require(M.Channels >= 1 && M.Channels <= 32, "channel count out of range");
  Require(M.Patterns.size() <= 256 && M.Instruments.size() <= 128, "too many patterns or instruments");
  for (std::uint8_t o : M.Orders) Require(o < M.Patterns.size(), "order names a missing pattern");

  TByteWriter out;
  out.Text("Extended Module: ", 17);
  out.Text(M.Name, 20);
  out.U8(0x1A);
  out.Text(M.Tracker, 20);
  out.U16(0x0104);
  out.U32(kSongHeaderSize);
  out.U16(static_cast<std::uint32_t>(M.Orders.size()));
  out.U16(static_cast<std::uint32_t>(M.Restart));
  out.U16(static_cast<std::uint32_t>(M.Channels));
  out.U16(static_cast<std::uint32_t>(M.Patterns.size()));
  out.U16(static_cast<std::uint32_t>(M.Instruments.size()));
  out.U16(1);  // linear frequency table
  out.U16(static_cast<std::uint32_t>(M.Speed));
  out.U16(static_cast<std::uint32_t>(M.Bpm));
  for (std::size_t i = 0; i < 256; ++i) out.U8(i < M.Orders.size() ? M.Orders[i] : 0u);

  for (const TXmPattern& p : M.Patterns) WritePattern(out, p, M.Channels);
  for (const TXmInstrument& ins : M.Instruments) WriteInstrument(out, ins);
  return out.Take();
}

}  // namespace kvvn::tune
