// The video export's speed against the encoder alone, in one run.
//
// First the whole export as kvvn-capture --video does it (frame tick, tune,
// sharp scaling, colour conversion, both encoders, muxing) into a file;
// every converted picture is kept. Then the same video encoder, set up the
// same way, encodes those same pictures alone. The ratio of the two times
// is what the export costs on top of the encoder; the rest is ours. The
// time spent keeping the pictures is measured and taken off. CPU time (all
// threads) is reported beside wall time, as it is steadier on a loaded
// machine.
//
//   bench_video [--size WxH] [--ticks N] [--format mp4|webm|mkv]
//
// Defaults: 1920x1080, 120 ticks, mp4. The kept pictures take
// N x W x H x 1.5 bytes (373 MB for the defaults).
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MemoryHost.h"
#include "OutputFile.h"
#include "Resources.h"
#include "TuneRender.h"
#include "Unit1.h"
#include "VideoExport.h"

using namespace kvvn;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// CPU seconds of the whole process, all threads: steadier than wall time
// on a shared machine.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What keeping the pictures costs (allocating and copying them), which is
// the benchmark's own work and is taken off the export's time.
double KeepWall = 0, KeepCpu = 0;

void KeepFrame(void* User, const AVFrame* Frame) {
  const Clock::time_point start = Clock::now();
  const double cpuStart = ThreadCpuSeconds();
  auto* kept = static_cast<std::vector<AVFrame*>*>(User);
  AVFrame* copy = av_frame_alloc();
  if (copy) {
    copy->format = Frame->format;
    copy->width = Frame->width;
    copy->height = Frame->height;
  }
  if (!copy || av_frame_get_buffer(copy, 0) < 0 || av_frame_copy(copy, Frame) < 0 ||
      av_frame_copy_props(copy, Frame) < 0) {
    std::fputs("bench_video: out of memory keeping the pictures\n", stderr);
    std::exit(1);
  }
  kept->push_back(copy);
  KeepWall += Since(start);
  KeepCpu += ThreadCpuSeconds() - cpuStart;
}

}  // namespace

int main(int argc, char** argv) {
  video::TVideoSettings settings;
  long ticks = 120;
  std::string format = "mp4";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--size") {
      std::sscanf(argv[i + 1], "%dx%d", &settings.Width, &settings.Height);
    } else if (arg == "--ticks") {
      ticks = std::atol(argv[i + 1]);
    } else if (arg == "--format") {
      format = argv[i + 1];
    }
  }
  const auto container = video::ContainerForPath("x." + format);
  if (!container || ticks < 1 || !video::CheckSize(settings.Width, settings.Height).empty()) {
    std::fputs("usage: bench_video [--size WxH] [--ticks N] [--format mp4|webm|mkv]\n", stderr);
    return 2;
  }
  settings.Container = *container;

  char folder[] = "/tmp/bench_video.XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("bench_video: mkdtemp");
    return 1;
  }
  shell::TMemoryHost host("bench_video");
  shell::TForm1 form(host);
  shell::Form1 = &form;
  form.Create();
  if (host.Failed) return 1;

  std::vector<AVFrame*> kept;
  double exportSeconds = 0, encoderSeconds = 0, exportCpu = 0, encoderCpu = 0;
  try {
    output::TOutputDir dir;
    dir.Open(folder, false);
    output::TOutputFile file;
    file.Create(dir, "bench." + format);
    music::TTuneRenderer tune(resources::FindResource("TUNE", "MOD"));

    // 1. The whole export.
    const Clock::time_point start = Clock::now();
    const double cpuStart = CpuSeconds();
    {
      video::TVideoExport exporter(settings, file.Fd(), file.TempPath(), file.FinalPath());
      exporter.SetFrameTap(KeepFrame, &kept);
      for (long tick = 0; tick < ticks; ++tick) {
        form.Timer1Timer();
        exporter.AddTick(shell::BackBuffer->Pixels(), &host.LastChanges, tune.NextTick());
      }
      exporter.Finish();
    }
    exportSeconds = Since(start) - KeepWall;
    exportCpu = CpuSeconds() - cpuStart - KeepCpu;

    // 2. The video encoder alone on the same pictures.
    video::TCodecContextPtr encoder = video::OpenVideoEncoder(settings, settings.Container != video::TContainer::Mkv);
    AVPacket* packet = av_packet_alloc();
    const Clock::time_point encodeStart = Clock::now();
    const double encodeCpuStart = CpuSeconds();
    for (std::size_t i = 0; i <= kept.size(); ++i) {
      avcodec_send_frame(encoder.get(), i < kept.size() ? kept[i] : nullptr);
      while (avcodec_receive_packet(encoder.get(), packet) == 0) av_packet_unref(packet);
    }
    encoderSeconds = Since(encodeStart);
    encoderCpu = CpuSeconds() - encodeCpuStart;
    av_packet_free(&packet);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_video: %s\n", e.what());
    return 1;
  }
  for (AVFrame*& frame : kept) av_frame_free(&frame);
  std::string command = std::string("rm -rf ") + folder;
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench_video: could not remove %s\n", folder);

  const double frames = static_cast<double>(ticks);
  std::printf("video export, %s %dx%d, %ld ticks (%.1f s of video)\n", format.c_str(), settings.Width,
              settings.Height, ticks, frames / 40);
  std::printf("  whole export:  %7.2f s wall  %7.2f s CPU  %6.1f frames/s\n", exportSeconds, exportCpu,
              frames / exportSeconds);
  std::printf("  encoder alone: %7.2f s wall  %7.2f s CPU  %6.1f frames/s\n", encoderSeconds, encoderCpu,
              frames / encoderSeconds);
  std::printf("  ratio export / encoder alone: %.3f wall, %.3f CPU (our overhead %+.1f %% of CPU)\n",
              exportSeconds / encoderSeconds, exportCpu / encoderCpu, (exportCpu / encoderCpu - 1) * 100);
  std::printf("  whole intro (3997 ticks) at this speed: about %.0f s wall\n", exportSeconds / frames * 3997);
  return 0;
}
