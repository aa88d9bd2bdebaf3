#include "TuneRender.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Bassmod.h"
#include "ModPlayer.h"

namespace kvvn::music {

std::vector<int16_t> RenderTuneSamples(std::span<const uint8_t> Tune, int64_t Ticks) {
  if (Ticks < 0) throw std::runtime_error("cannot render a negative number of ticks");
  int32_t error = BASSMOD_OK;
  player::TModulePtr module = player::CreateModule(Tune, error);
  if (!module) throw std::runtime_error("the tune is not a playable module");
  player::TModPlayer player(kTuneRate, 2);
  player.Attach(std::move(module), kTuneLoadFlags);
  player.Play();
  std::vector<int16_t> samples(static_cast<std::size_t>(TickEndFrame(Ticks)) * 2);
  for (int64_t tick = 0; tick < Ticks; ++tick) {
    const int64_t begin = TickEndFrame(tick);
    player.Render(samples.data() + begin * 2, static_cast<std::size_t>(TickEndFrame(tick + 1) - begin));
  }
  return samples;
}

namespace {

void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Put16(Out, V & 0xFFFFu);
  Put16(Out, V >> 16);
}

}  // namespace

void RenderTuneWav(const std::string& Path, std::span<const uint8_t> Tune, int64_t Ticks) {
  const std::vector<int16_t> samples = RenderTuneSamples(Tune, Ticks);
  const uint64_t dataBytes = samples.size() * sizeof(int16_t);
  if (dataBytes > 0xFFFFFFFFull - 36) throw std::runtime_error("too many ticks for a WAV file");
  std::vector<uint8_t> file;
  file.reserve(44 + dataBytes);
  file.insert(file.end(), {'R', 'I', 'F', 'F'});
  Put32(file, static_cast<uint32_t>(36 + dataBytes));
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(file, 16);
  Put16(file, 1);  // PCM
  Put16(file, 2);  // channels
  Put32(file, kTuneRate);
  Put32(file, kTuneRate * 4);  // bytes per second
  Put16(file, 4);              // bytes per frame
  Put16(file, 16);             // bits per sample
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  Put32(file, static_cast<uint32_t>(dataBytes));
  for (const int16_t sample : samples) Put16(file, static_cast<uint16_t>(sample));

  std::FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) throw std::runtime_error("Cannot create file \"" + Path + "\". " + std::strerror(errno));
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("Cannot write file \"" + Path + "\"");
}

}  // namespace kvvn::music
