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
  int32_t Error = BASSMOD_OK;
  player::TModulePtr Module = player::CreateModule(Tune, Error);
  if (!Module) throw std::runtime_error("the tune is not a playable module");
  player::TModPlayer Player(kTuneRate, 2);
  Player.Attach(std::move(Module), kTuneLoadFlags);
  Player.Play();
  std::vector<int16_t> Samples(static_cast<std::size_t>(TickEndFrame(Ticks)) * 2);
  for (int64_t Tick = 0; Tick < Ticks; ++Tick) {
    const int64_t Begin = TickEndFrame(Tick);
    Player.Render(Samples.data() + Begin * 2, static_cast<std::size_t>(TickEndFrame(Tick + 1) - Begin));
  }
  return Samples;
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
  const std::vector<int16_t> Samples = RenderTuneSamples(Tune, Ticks);
  const uint64_t DataBytes = Samples.size() * sizeof(int16_t);
  if (DataBytes > 0xFFFFFFFFull - 36) throw std::runtime_error("too many ticks for a WAV file");
  std::vector<uint8_t> File;
  File.reserve(44 + DataBytes);
  File.insert(File.end(), {'R', 'I', 'F', 'F'});
  Put32(File, static_cast<uint32_t>(36 + DataBytes));
  File.insert(File.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(File, 16);
  Put16(File, 1);  // PCM
  Put16(File, 2);  // channels
  Put32(File, kTuneRate);
  Put32(File, kTuneRate * 4);  // bytes per second
  Put16(File, 4);              // bytes per frame
  Put16(File, 16);             // bits per sample
  File.insert(File.end(), {'d', 'a', 't', 'a'});
  Put32(File, static_cast<uint32_t>(DataBytes));
  for (const int16_t S : Samples) Put16(File, static_cast<uint16_t>(S));

  std::FILE* F = std::fopen(Path.c_str(), "wb");
  if (!F) throw std::runtime_error("Cannot create file \"" + Path + "\". " + std::strerror(errno));
  const bool Ok = std::fwrite(File.data(), 1, File.size(), F) == File.size();
  if (std::fclose(F) != 0 || !Ok) throw std::runtime_error("Cannot write file \"" + Path + "\"");
}

}  // namespace kvvn::music
