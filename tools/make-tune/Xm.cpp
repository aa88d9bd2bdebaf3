// XM encoder. Field offsets follow the XM 0x0104 layout: a 60-byte file
// header, a 276-byte song header (counted from offset 60), each pattern as a
// 9-byte header plus packed cells, each instrument as a 263-byte header
// followed by its 40-byte sample header and then the sample data.
#include "Xm.h"

#include <stdexcept>

namespace kvvn::tune {
namespace {

constexpr std::uint32_t kSongHeaderSize = 276;
constexpr std::uint32_t kPatternHeaderSize = 9;
constexpr std::uint32_t kInstrumentHeaderSize = 263;
constexpr std::uint32_t kSampleHeaderSize = 40;

class ByteWriter {
 public:
  void U8(std::uint32_t v) { bytes_.push_back(static_cast<std::uint8_t>(v & 0xFFu)); }
  void U16(std::uint32_t v) { U8(v); U8(v >> 8); }
  void U32(std::uint32_t v) { U16(v & 0xFFFFu); U16(v >> 16); }
  // Fixed-width text field, padded with zeros (or cut).
  void Text(const std::string& s, std::size_t width, char pad = '\0') {
    for (std::size_t i = 0; i < width; ++i) {
      bytes_.push_back(static_cast<std::uint8_t>(i < s.size() ? s[i] : pad));
    }
  }
  void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  std::size_t Size() const { return bytes_.size(); }
  void PatchU16(std::size_t at, std::uint32_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v & 0xFFu);
    bytes_[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFFu);
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

void Require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}

// A cell is packed as a mask byte (bit 7 set, bits 0..4 say which of note,
// instrument, volume, effect and parameter follow) and the present fields.
void WritePackedCell(ByteWriter& out, const XmCell& c) {
  std::uint32_t mask = 0x80;
  if (c.note) mask |= 0x01;
  if (c.instrument) mask |= 0x02;
  if (c.volume) mask |= 0x04;
  if (c.effect) mask |= 0x08;
  if (c.param) mask |= 0x10;
  out.U8(mask);
  if (c.note) out.U8(c.note);
  if (c.instrument) out.U8(c.instrument);
  if (c.volume) out.U8(c.volume);
  if (c.effect) out.U8(c.effect);
  if (c.param) out.U8(c.param);
}

void WritePattern(ByteWriter& out, const XmPattern& p, int channels) {
  Require(p.rows >= 1 && p.rows <= 256, "pattern rows out of range");
  Require(p.channels == channels, "pattern channel count differs from the module's");
  out.U32(kPatternHeaderSize);
  out.U8(0);  // packing type
  out.U16(static_cast<std::uint32_t>(p.rows));
  const std::size_t sizeAt = out.Size();
  out.U16(0);  // packed size, patched below
  const std::size_t start = out.Size();
  for (const XmCell& c : p.cells) {
    Require(c.note <= kNoteOff, "note out of range");
    WritePackedCell(out, c);
  }
  const std::size_t packed = out.Size() - start;
  Require(packed <= 0xFFFF, "pattern too large");
  out.PatchU16(sizeAt, static_cast<std::uint32_t>(packed));
}

void WriteEnvelopePoints(ByteWriter& out, const XmEnvelope& env) {
  for (const auto& [tick, level] : env.points) {
    out.U16(tick);
    out.U16(level);
  }
  out.Zeros(static_cast<std::size_t>(kMaxEnvelopePoints - static_cast<int>(env.points.size())) * 4);
}

std::uint32_t EnvelopeIndex(int index) { return index < 0 ? 0u : static_cast<std::uint32_t>(index); }

void WriteInstrument(ByteWriter& out, const XmInstrument& ins) {
  const XmEnvelope& env = ins.volumeEnvelope;
  Require(env.points.size() <= kMaxEnvelopePoints, "too many envelope points");
  for (std::size_t i = 1; i < env.points.size(); ++i) {
    Require(env.points[i].first > env.points[i - 1].first, "envelope ticks must rise");
  }
  const XmSample& s = ins.sample;
  Require(s.volume <= 64, "sample volume above 64");
  Require(s.loopStart + s.loopLength <= s.data.size(), "sample loop past the end");

  const std::size_t start = out.Size();
  out.U32(kInstrumentHeaderSize);
  out.Text(ins.name, 22);
  out.U8(0);   // instrument type
  out.U16(1);  // one sample
  out.U32(kSampleHeaderSize);
  out.Zeros(96);  // every note plays sample 0
  WriteEnvelopePoints(out, env);
  WriteEnvelopePoints(out, XmEnvelope{});  // no panning envelope
  out.U8(static_cast<std::uint32_t>(env.points.size()));
  out.U8(0);
  out.U8(EnvelopeIndex(env.sustain));
  out.U8(EnvelopeIndex(env.loopStart));
  out.U8(EnvelopeIndex(env.loopEnd));
  out.Zeros(3);  // panning sustain, loop start, loop end
  std::uint32_t volumeType = 0;
  if (!env.points.empty()) volumeType |= 1;
  if (env.sustain >= 0) volumeType |= 2;
  if (env.loopStart >= 0) volumeType |= 4;
  out.U8(volumeType);
  out.U8(0);  // panning envelope off
  out.U8(ins.vibratoType);
  out.U8(ins.vibratoSweep);
  out.U8(ins.vibratoDepth);
  out.U8(ins.vibratoRate);
  out.U16(ins.fadeout);
  out.Zeros(kInstrumentHeaderSize - (out.Size() - start));

  // Sample header: lengths are in bytes, so twice the frames for 16-bit data.
  const auto frames = static_cast<std::uint32_t>(s.data.size());
  out.U32(frames * 2);
  out.U32(s.loopStart * 2);
  out.U32(s.loopLength * 2);
  out.U8(s.volume);
  out.U8(static_cast<std::uint8_t>(s.finetune));
  out.U8((s.loopLength ? 1u : 0u) | 0x10u);  // forward loop flag, 16-bit flag
  out.U8(s.panning);
  out.U8(static_cast<std::uint8_t>(s.relativeNote));
  out.U8(0);
  out.Text(ins.name, 22);

  // Sample data: each value stored as the difference from the one before.
  std::int16_t previous = 0;
  for (std::int16_t v : s.data) {
    out.U16(static_cast<std::uint16_t>(static_cast<std::uint16_t>(v) - static_cast<std::uint16_t>(previous)));
    previous = v;
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeXm(const XmModule& m) {
  Require(!m.orders.empty() && m.orders.size() <= 256, "order count out of range");
  Require(m.restart >= 0 && static_cast<std::size_t>(m.restart) < m.orders.size(), "restart past the end");
  Require(m.channels >= 1 && m.channels <= 32, "channel count out of range");
  Require(m.patterns.size() <= 256 && m.instruments.size() <= 128, "too many patterns or instruments");
  for (std::uint8_t o : m.orders) Require(o < m.patterns.size(), "order names a missing pattern");

  ByteWriter out;
  out.Text("Extended Module: ", 17);
  out.Text(m.name, 20);
  out.U8(0x1A);
  out.Text(m.tracker, 20);
  out.U16(0x0104);
  out.U32(kSongHeaderSize);
  out.U16(static_cast<std::uint32_t>(m.orders.size()));
  out.U16(static_cast<std::uint32_t>(m.restart));
  out.U16(static_cast<std::uint32_t>(m.channels));
  out.U16(static_cast<std::uint32_t>(m.patterns.size()));
  out.U16(static_cast<std::uint32_t>(m.instruments.size()));
  out.U16(1);  // linear frequency table
  out.U16(static_cast<std::uint32_t>(m.speed));
  out.U16(static_cast<std::uint32_t>(m.bpm));
  for (std::size_t i = 0; i < 256; ++i) out.U8(i < m.orders.size() ? m.orders[i] : 0u);

  for (const XmPattern& p : m.patterns) WritePattern(out, p, m.channels);
  for (const XmInstrument& ins : m.instruments) WriteInstrument(out, ins);
  return out.Take();
}

}  // namespace kvvn::tune
