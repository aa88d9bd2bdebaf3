/*
 * Turns a module's bytes into 16-bit stereo samples, one tick at a time, and either collects them
 * in memory or streams them to a WAV file. Both ways pull ticks in order from one TTuneRenderer,
 * whose player and tick count advance together. The file path holds one tick of sound at a time,
 * and its header is computed from the tick count before anything is rendered.
 */
#include "TuneRender.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Bassmod.h"

namespace kvvn::music {

TTuneRenderer::TTuneRenderer(std::span<const uint8_t> Tune) : Player(kTuneRate, 2) {
  int32_t error = BASSMOD_OK;
  player::TModulePtr module = player::CreateModule(Tune, error);
  if (!module) throw std::runtime_error("the tune is not a playable module");
  Player.Attach(std::move(module), kTuneLoadFlags);
  Player.Play();
  // Room for the longest tick: TickEndFrame(1) rounds down to 1102, so one more frame gives 1103,
  // or 2206 samples.
  Buffer.resize(static_cast<std::size_t>(TickEndFrame(1) + 1) * 2);
}

std::span<const int16_t> TTuneRenderer::NextTick() {
  // Subtracting rounded end frames keeps rounding from adding up: tick 0 gives 1102 - 0, tick 1
  // gives 2205 - 1102 = 1103.
  const auto frames = static_cast<std::size_t>(TickEndFrame(Tick + 1) - TickEndFrame(Tick));
  Player.Render(Buffer.data(), frames);
  ++Tick;
  return {Buffer.data(), frames * 2};
}

std::vector<int16_t> RenderTuneSamples(std::span<const uint8_t> Tune, int64_t Ticks) {
  // Checked first, since a negative count would become a huge size in reserve.
  if (Ticks < 0) throw std::runtime_error("cannot render a negative number of ticks");
  TTuneRenderer renderer(Tune);
  std::vector<int16_t> samples;
  samples.reserve(static_cast<std::size_t>(TickEndFrame(Ticks)) * 2);
  for (int64_t tick = 0; tick < Ticks; ++tick) {
    const std::span<const int16_t> part = renderer.NextTick();
    // Copied at once, because the next NextTick overwrites the span.
    samples.insert(samples.end(), part.begin(), part.end());
  }
  return samples;
}

namespace {

void Put16(uint8_t*& Out, uint32_t V) {
  *Out++ = static_cast<uint8_t>(V);
  *Out++ = static_cast<uint8_t>(V >> 8);
}
void Put32(uint8_t*& Out, uint32_t V) {
  Put16(Out, V & 0xFFFFu);
  Put16(Out, V >> 16);
}
void PutTag(uint8_t*& Out, const char* Tag) {
  std::memcpy(Out, Tag, 4);
  Out += 4;
}

}  // namespace

std::array<uint8_t, 44> WavHeader(int64_t Ticks) {
  if (Ticks < 0 || Ticks > kMaxWavTicks) {
    throw std::runtime_error("too many ticks for a WAV file (at most " + std::to_string(kMaxWavTicks) + ")");
  }
  const auto dataBytes = static_cast<uint32_t>(TickEndFrame(Ticks) * 4);
  std::array<uint8_t, 44> header{};
  uint8_t* out = header.data();
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes. For 40 ticks
  // dataBytes is 176400 and this is 176436.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 2);  // channels
  Put32(out, kTuneRate);
  Put32(out, kTuneRate * 4);  // bytes per second
  Put16(out, 4);              // bytes per frame
  Put16(out, 16);             // bits per sample
  PutTag(out, "data");
  Put32(out, dataBytes);
  return header;
}

void WavBytes(std::span<const int16_t> Samples, std::vector<uint8_t>& Out) {
  Out.resize(Samples.size() * 2);
  uint8_t* out = Out.data();
  for (const int16_t sample : Samples) Put16(out, static_cast<uint16_t>(sample));
}

void RenderTuneWav(const std::string& Path, std::span<const uint8_t> Tune, int64_t Ticks) {
  const std::array<uint8_t, 44> header = WavHeader(Ticks);
  // Built before fopen, so an unplayable tune throws without truncating an existing file.
  TTuneRenderer renderer(Tune);
  std::FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) throw std::runtime_error("Cannot create file \"" + Path + "\". " + std::strerror(errno));
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  std::vector<uint8_t> bytes;
  for (int64_t tick = 0; ok && tick < Ticks; ++tick) {
    WavBytes(renderer.NextTick(), bytes);
    ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  // Saved before fclose, which may change errno.
  const int err = ok ? 0 : errno;
  if (std::fclose(f) != 0 || !ok) {
    throw std::runtime_error("Cannot write file \"" + Path + "\". " + std::strerror(err ? err : errno));
  }
}

}  // namespace kvvn::music
