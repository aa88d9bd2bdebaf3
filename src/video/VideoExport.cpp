/*
 * Encodes 800 x 600 frames and their sound into an MP4, WebM or Matroska file through the caller's
 * descriptor. The TVideoExport constructor opens the encoders, resampler and muxer and writes the
 * header; each AddTick scales one frame into a screen-sized picture, encodes it, and pushes that
 * tick's sound through resampler and FIFO; Finish drains everything and writes the trailer. They
 * all work on one TState, whose frame and sample counters supply the timestamps. Failures surface
 * as exceptions; Fail words them from the write error kept in TSink if there is one, else from
 * FFmpeg's code and its last logged error.
 */
#include "VideoExport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "Scale.h"

namespace kvvn::video {

namespace {

constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;
constexpr int kFramesPerSecond = 40;
constexpr int kSoundRate = 44100;
constexpr int kIoBufferBytes = 1 << 16;

std::string AvError(int Code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(Code, text, sizeof text);
  return text;
}

// Where the muxer's bytes go: the caller's descriptor. The first failed
// write's errno is kept for the message.
struct TSink {
  int Fd = -1;
  int Errno = 0;
};

// write may take only part of the data, so the rest is sent in turn, and a call interrupted by a
// signal is repeated. On failure the muxer gets an error code, while the errno stays in TSink
// because later calls may not pass it on.
int SinkWrite(void* Opaque, uint8_t* Data, int Size) {
  auto* sink = static_cast<TSink*>(Opaque);
  int left = Size;
  while (left > 0) {
    const ssize_t n = write(sink->Fd, Data, static_cast<std::size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (sink->Errno == 0) sink->Errno = errno;
      return AVERROR(errno);
    }
    Data += n;
    left -= static_cast<int>(n);
  }
  return Size;
}

int64_t SinkSeek(void* Opaque, int64_t Offset, int Whence) {
  auto* sink = static_cast<TSink*>(Opaque);
  // AVSEEK_SIZE asks for the file's length and must not move the write position. AVSEEK_FORCE is
  // only a hint, which lseek would reject as part of whence.
  if (Whence & AVSEEK_SIZE) {
    struct stat st {};
    return fstat(sink->Fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  const off_t at = lseek(sink->Fd, static_cast<off_t>(Offset), Whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

struct TCodecChoice {
  const char* Format;
  const char* Video;
  AVPixelFormat PixelFormat;
  const char* Audio;
  int AudioRate;
  int64_t AudioBitRate;  // 0: the encoder's own choice (lossless)
};

TCodecChoice ChoiceFor(TContainer Container) {
  switch (Container) {
    case TContainer::Mp4:
      return {"mp4", "libx264", AV_PIX_FMT_YUV420P, "aac", 48000, 256000};
    case TContainer::Webm:
      return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "libopus", 48000, 192000};
    case TContainer::Mkv:
      // BGR0 is 0x00RRGGBB in little-endian memory: the frame as it is.
      return {"matroska", "ffv1", AV_PIX_FMT_BGR0, "flac", kSoundRate, 0};
  }
  throw std::logic_error("unknown container");
}

const AVCodec* FindEncoder(const char* Name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(Name);
  if (!codec) throw std::runtime_error(std::string("this FFmpeg has no ") + Name + " encoder");
  return codec;
}

// FFmpeg's own log lines would break the one-line messages: the last error
// is kept and goes into the message of the failure it explains. Encoder
// threads log too, hence the lock.
std::mutex LastErrorLock;
char LastLibraryError[256] = {};

void KeepLastError(void* Context, int Level, const char* Format, va_list Args) {
  if (Level > AV_LOG_ERROR) return;
  char line[sizeof LastLibraryError];
  int prefix = 1;
  av_log_format_line2(Context, Level, Format, Args, line, sizeof line, &prefix);
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  const std::lock_guard<std::mutex> hold(LastErrorLock);
  std::memcpy(LastLibraryError, line, n + 1);
}

std::string LastError() {
  const std::lock_guard<std::mutex> hold(LastErrorLock);
  return LastLibraryError;
}

}  // namespace

// Only the last path component counts, and case matters: "a.mp4/film" has no extension,
// "film.old.mkv" gives Mkv, and "film.MP4" gives nothing.
std::optional<TContainer> ContainerForPath(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  const std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;  // no extension, or ".mp4" alone
  const std::string ext = name.substr(dot);
  if (ext == ".mp4") return TContainer::Mp4;
  if (ext == ".webm") return TContainer::Webm;
  if (ext == ".mkv") return TContainer::Mkv;
  return std::nullopt;
}

// Returns the first reason for refusing the size, or an empty string: 321 x 100 is reported as
// odd, not as small. 4:2:0 chroma needs even sides, as it keeps one sample per 2 x 2 block, but
// the rule holds for all three containers.
std::string CheckSize(int Width, int Height) {
  if (Width % 2 != 0 || Height % 2 != 0) return "the size must be even in both directions";
  if (Width < kMinWidth || Height < kMinHeight) return "the size must be at least 320x240";
  if (Width > kMaxSide || Height > kMaxSide) return "the size must be at most 8192x8192";
  return {};
}

void TCodecContextDeleter::operator()(AVCodecContext* Context) const { avcodec_free_context(&Context); }

// Returns a context that is already open, so every field has to be set before avcodec_open2.
// GlobalHeader must follow the muxer's AVFMT_GLOBALHEADER: the codec's headers then go into
// extradata, where the container expects them, rather than into the packets.
TCodecContextPtr OpenVideoEncoder(const TVideoSettings& Settings, bool GlobalHeader) {
  const TCodecChoice choice = ChoiceFor(Settings.Container);
  const AVCodec* codec = FindEncoder(choice.Video);
  TCodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) throw std::bad_alloc();
  AVCodecContext* c = context.get();
  c->width = Settings.Width;
  c->height = Settings.Height;
  c->pix_fmt = choice.PixelFormat;
  c->time_base = AVRational{1, kFramesPerSecond};
  c->framerate = AVRational{kFramesPerSecond, 1};
  c->sample_aspect_ratio = AVRational{1, 1};
  c->thread_count = 0;  // as many threads as cores (libvpx would take one)
  if (GlobalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (Settings.Container == TContainer::Mkv) {
    c->color_range = AVCOL_RANGE_JPEG;
    c->colorspace = AVCOL_SPC_RGB;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_IEC61966_2_1;  // sRGB
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "slicecrc", "1", 0);
  } else {
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    if (Settings.Container == TContainer::Mp4) {
      // Closed GOPs of exactly 20 frames (half a second), two B-frames.
      c->gop_size = 20;
      // Scene cuts are switched off below as well, otherwise x264 could start a GOP early: key
      // frames fall on 0, 20, 40 and so on.
      c->keyint_min = 20;
      c->max_b_frames = 2;
      c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
      av_dict_set(&options, "preset", "medium", 0);
      av_dict_set(&options, "crf", "18", 0);
      av_dict_set(&options, "profile", "high", 0);
      av_dict_set(&options, "x264-params", "scenecut=0:open-gop=0", 0);
    } else {
      // Constant quality (bit rate 0), two-second key frame distance.
      c->gop_size = 80;
      c->bit_rate = 0;
      av_dict_set(&options, "crf", "24", 0);
      av_dict_set(&options, "deadline", "good", 0);
      av_dict_set(&options, "cpu-used", "5", 0);
      av_dict_set(&options, "row-mt", "1", 0);
    }
  }
  const int rc = avcodec_open2(c, codec, &options);
  // avcodec_open2 leaves the options it did not recognise in the dictionary, so it is freed on
  // both outcomes, before the check can throw.
  av_dict_free(&options);
  if (rc < 0) throw std::runtime_error(std::string("cannot open the ") + choice.Video + " encoder: " + AvError(rc));
  return context;
}

// Io keeps a pointer to Sink, so a TState must stay at one address for its whole life; the
// unique_ptr in TVideoExport gives it that.
struct TVideoExport::TState {
  TVideoSettings Settings;
  TCodecChoice Choice{};
  std::string FinalPath;
  TSink Sink;
  AVIOContext* Io = nullptr;
  AVFormatContext* Format = nullptr;
  TCodecContextPtr Video;
  TCodecContextPtr Audio;
  AVStream* VideoStream = nullptr;
  AVStream* AudioStream = nullptr;
  SwsContext* Convert = nullptr;
  SwrContext* Resample = nullptr;
  AVAudioFifo* Fifo = nullptr;
  AVFrame* Picture = nullptr;
  AVFrame* SoundFrame = nullptr;
  AVPacket* Packet = nullptr;
  std::vector<uint8_t*> ResampleBuffers;
  int ResampleCapacity = 0;

  display::TSharpScaler Scaler;
  display::TRect Fit;
  std::vector<uint32_t> Screen;  // the screen-sized picture, bars black
  // Next timestamps: NextFrame counts in 1/40 s, NextSample in samples at the encoder's rate,
  // padding included.
  int64_t NextFrame = 0;
  int64_t NextSample = 0;
  bool HeaderWritten = false;

  ~TState();
  [[noreturn]] void Fail(const std::string& What, int Code) const;
  void Check(int Code, const char* What) const {
    if (Code < 0) Fail(What, Code);
  }
  void SendFrame(AVCodecContext* Codec, AVStream* Stream, const AVFrame* Frame, bool IsVideo);
  void SendSound(bool Final);
};

// State is a finished member before the body of TVideoExport's constructor runs, so this also
// cleans up after a throw there, and any of the pointers may still be null.
TVideoExport::TState::~TState() {
  // The encoders first: they may hold frames of the converters' sizes.
  Video.reset();
  Audio.reset();
  av_packet_free(&Packet);
  av_frame_free(&Picture);
  av_frame_free(&SoundFrame);
  if (Fifo) av_audio_fifo_free(Fifo);
  swr_free(&Resample);
  sws_freeContext(Convert);
  // av_samples_alloc makes one block for all channels.
  if (!ResampleBuffers.empty()) av_freep(&ResampleBuffers[0]);
  if (Format) avformat_free_context(Format);
  if (Io) {
    // libavformat may have replaced the buffer given to avio_alloc_context, so the current one is
    // freed through Io, and before Io itself.
    av_freep(&Io->buffer);
    avio_context_free(&Io);
  }
}

void TVideoExport::TState::Fail(const std::string& What, int Code) const {
  // A failed write says why in the system's words (a full disk, say).
  if (Sink.Errno != 0) throw std::runtime_error("cannot write \"" + FinalPath + "\": " + std::strerror(Sink.Errno));
  std::string detail = AvError(Code);
  if (const std::string library = LastError(); !library.empty()) detail += " (" + library + ")";
  throw std::runtime_error("cannot make \"" + FinalPath + "\": " + What + ": " + detail);
}

// Sends Frame (null: drain) and writes every packet the encoder has ready.
void TVideoExport::TState::SendFrame(AVCodecContext* Codec, AVStream* Stream, const AVFrame* Frame,
                                     bool IsVideo) {
  // Each call empties the encoder until EAGAIN, so the next send finds room and an EAGAIN from it
  // counts as an error.
  Check(avcodec_send_frame(Codec, Frame), IsVideo ? "video encoder" : "sound encoder");
  for (;;) {
    const int rc = avcodec_receive_packet(Codec, Packet);
    // EAGAIN means the encoder wants more frames first, which is normal with B-frames; EOF comes
    // once a null Frame has drained it.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
    Check(rc, IsVideo ? "video encoder" : "sound encoder");
    // Every video frame lasts one tick; the encoders do not all say so.
    if (IsVideo) Packet->duration = 1;
    // The muxer may have changed the stream's time base when the header was written: with
    // Matroska's 1/1000, pts 3 at 1/40 becomes 75. The duration is converted too, so it has to be
    // set before this.
    av_packet_rescale_ts(Packet, Codec->time_base, Stream->time_base);
    Packet->stream_index = Stream->index;
    // Takes over the packet's contents and leaves Packet blank for the next round. The muxer holds
    // packets back as needed to order sound and video by time.
    Check(av_interleaved_write_frame(Format, Packet), "writing a packet");
    // Output is buffered, so the muxer can report success although SinkWrite has failed; the kept
    // errno catches that here.
    if (Sink.Errno != 0) Fail("writing a packet", AVERROR(Sink.Errno));
  }
}

// Encodes whole frames of sound from the FIFO; Final also sends what is
// left (padded with silence when the encoder needs whole frames).
void TVideoExport::TState::SendSound(bool Final) {
  const int frameSize = Audio->frame_size > 0 ? Audio->frame_size : 1024;
  const bool smallLast = Audio->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
  while (av_audio_fifo_size(Fifo) >= frameSize || (Final && av_audio_fifo_size(Fifo) > 0)) {
    const int take = std::min(frameSize, av_audio_fifo_size(Fifo));
    av_frame_unref(SoundFrame);
    SoundFrame->format = Audio->sample_fmt;
    SoundFrame->sample_rate = Audio->sample_rate;
    Check(av_channel_layout_copy(&SoundFrame->ch_layout, &Audio->ch_layout), "sound frame");
    // With 300 samples left and a frame size of 1,024, an encoder that accepts a short last frame
    // gets 300; another gets 1,024, of which the last 724 are silence.
    SoundFrame->nb_samples = take < frameSize && !smallLast ? frameSize : take;
    Check(av_frame_get_buffer(SoundFrame, 0), "sound frame");
    if (SoundFrame->nb_samples > take) {
      av_samples_set_silence(SoundFrame->extended_data, take, SoundFrame->nb_samples - take,
                             Audio->ch_layout.nb_channels, Audio->sample_fmt);
    }
    if (av_audio_fifo_read(Fifo, reinterpret_cast<void**>(SoundFrame->extended_data), take) != take) {
      Fail("sound buffer", AVERROR(EIO));
    }
    SoundFrame->pts = NextSample;
    NextSample += SoundFrame->nb_samples;
    SendFrame(Audio.get(), AudioStream, SoundFrame, false);
  }
}

TVideoExport::TVideoExport(const TVideoSettings& Settings, int Fd, const std::string& ReadBackPath,
                           const std::string& FinalPath)
    : State(std::make_unique<TState>()) {
  // The callback is global to the process, and so is the text it keeps. That text is emptied below
  // so that Fail does not quote an error from an earlier export.
  av_log_set_callback(KeepLastError);
  {
    const std::lock_guard<std::mutex> hold(LastErrorLock);
    LastLibraryError[0] = '\0';
  }
  TState& s = *State;
  s.Settings = Settings;
  s.Choice = ChoiceFor(Settings.Container);
  s.FinalPath = FinalPath;
  s.Sink.Fd = Fd;
  if (const std::string why = CheckSize(Settings.Width, Settings.Height); !why.empty()) {
    throw std::runtime_error(why);
  }

  s.Check(avformat_alloc_output_context2(&s.Format, nullptr, s.Choice.Format, nullptr), "container");
  // The context owns url and frees it with FFmpeg's allocator, so the old string is released and
  // the new one has to come from av_strdup.
  av_freep(&s.Format->url);
  // The MP4 muxer reads the finished file back by this name to put its
  // index at the front; "file:" keeps a ':' in the name from choosing a
  // protocol.
  s.Format->url = av_strdup(("file:" + ReadBackPath).c_str());
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (!buffer || !s.Format->url) throw std::bad_alloc();
  // Opened for writing, hence no read callback; the seek callback lets a muxer go back and fill in
  // sizes once they are known. Until this succeeds nothing else owns buffer, so the failure branch
  // frees it by hand.
  s.Io = avio_alloc_context(buffer, kIoBufferBytes, 1, &s.Sink, nullptr, SinkWrite, SinkSeek);
  if (!s.Io) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  s.Format->pb = s.Io;
  s.Format->flags |= AVFMT_FLAG_CUSTOM_IO;
  const bool globalHeader = s.Format->oformat->flags & AVFMT_GLOBALHEADER;

  // Video.
  s.Video = OpenVideoEncoder(Settings, globalHeader);
  s.VideoStream = avformat_new_stream(s.Format, nullptr);
  if (!s.VideoStream) throw std::bad_alloc();
  s.Check(avcodec_parameters_from_context(s.VideoStream->codecpar, s.Video.get()), "video stream");
  // Only a request: avformat_write_header may choose another base, which is why SendFrame reads it
  // from the stream for each packet.
  s.VideoStream->time_base = s.Video->time_base;
  s.VideoStream->avg_frame_rate = s.Video->framerate;
  s.VideoStream->r_frame_rate = s.Video->framerate;
  s.VideoStream->sample_aspect_ratio = AVRational{1, 1};

  // Sound.
  const AVCodec* audioCodec = FindEncoder(s.Choice.Audio);
  s.Audio.reset(avcodec_alloc_context3(audioCodec));
  if (!s.Audio) throw std::bad_alloc();
  AVCodecContext* a = s.Audio.get();
  a->sample_rate = s.Choice.AudioRate;
  a->sample_fmt = audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  if (Settings.Container == TContainer::Mkv) a->sample_fmt = AV_SAMPLE_FMT_S16;  // 16 bits, as the tune
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  s.Check(av_channel_layout_copy(&a->ch_layout, &stereo), "sound encoder");
  a->time_base = AVRational{1, a->sample_rate};
  if (s.Choice.AudioBitRate > 0) a->bit_rate = s.Choice.AudioBitRate;
  if (Settings.Container == TContainer::Mp4) a->profile = FF_PROFILE_AAC_LOW;
  if (globalHeader) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int rc = avcodec_open2(a, audioCodec, nullptr); rc < 0) {
    throw std::runtime_error(std::string("cannot open the ") + s.Choice.Audio + " encoder: " + AvError(rc));
  }
  s.AudioStream = avformat_new_stream(s.Format, nullptr);
  if (!s.AudioStream) throw std::bad_alloc();
  s.Check(avcodec_parameters_from_context(s.AudioStream->codecpar, a), "sound stream");
  s.AudioStream->time_base = a->time_base;

  // The tune's 16-bit stereo at 44,100 Hz into the encoder's format and
  // rate; a FIFO cuts it into the encoder's frame size.
  s.Check(swr_alloc_set_opts2(&s.Resample, &a->ch_layout, a->sample_fmt, a->sample_rate, &stereo,
                              AV_SAMPLE_FMT_S16, kSoundRate, 0, nullptr),
          "resampler");
  s.Check(swr_init(s.Resample), "resampler");
  s.Fifo = av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, 4096);
  s.Picture = av_frame_alloc();
  s.SoundFrame = av_frame_alloc();
  s.Packet = av_packet_alloc();
  if (!s.Fifo || !s.Picture || !s.SoundFrame || !s.Packet) throw std::bad_alloc();

  // The screen-sized picture and its conversion to the encoder's pixels.
  s.Screen.assign(static_cast<std::size_t>(Settings.Width) * Settings.Height, 0);
  s.Fit = display::FitRect(kFrameWidth, kFrameHeight, Settings.Width, Settings.Height);
  s.Scaler.Prepare(kFrameWidth, kFrameHeight, s.Fit.Width, s.Fit.Height);
  s.Picture->format = s.Choice.PixelFormat;
  s.Picture->width = Settings.Width;
  s.Picture->height = Settings.Height;
  s.Check(av_frame_get_buffer(s.Picture, 0), "picture");
  if (s.Choice.PixelFormat != AV_PIX_FMT_BGR0) {
    // Full-range RGB to limited-range BT.709 YCbCr; chroma averaged over
    // each 2 x 2 block.
    s.Convert = sws_getContext(Settings.Width, Settings.Height, AV_PIX_FMT_BGR0, Settings.Width, Settings.Height,
                               s.Choice.PixelFormat, SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                               nullptr, nullptr);
    if (!s.Convert) throw std::runtime_error("cannot set up the colour conversion");
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Source range 1 is full and destination range 0 is limited: black 0 becomes luma 16, white
    // 255 becomes 235. Brightness 0 and contrast and saturation 1 << 16 (1.0 in 16.16 fixed point)
    // change nothing.
    sws_setColorspaceDetails(s.Convert, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    s.Picture->color_range = AVCOL_RANGE_MPEG;
    s.Picture->colorspace = AVCOL_SPC_BT709;
    s.Picture->color_primaries = AVCOL_PRI_BT709;
    s.Picture->color_trc = AVCOL_TRC_BT709;
  }

  AVDictionary* options = nullptr;
  if (Settings.Container == TContainer::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
  // Must come after both streams are set up and before the first packet. The encoders' parameters
  // were copied into the streams above, so both encoders had to be open by then.
  const int rc = avformat_write_header(s.Format, &options);
  av_dict_free(&options);
  s.Check(rc, "container header");
  s.HeaderWritten = true;
}

// Defined here, where TState is complete, as unique_ptr needs. It does not call Finish, so an
// export dropped early gets no trailer.
TVideoExport::~TVideoExport() = default;

void TVideoExport::AddTick(const uint32_t* Frame, const pixels::TFrameChanges* Changes,
                           std::span<const int16_t> Sound) {
  TState& s = *State;
  const int width = s.Settings.Width;
  // Writes only inside the fit rectangle; the bars keep the zeros set in the constructor. At 1920
  // x 1080 the frame becomes 1440 x 1080, so it starts at 0 * 1920 + 240. Screen carries over
  // between ticks, so Changes must be relative to the Frame of the previous AddTick.
  s.Scaler.Scale(Frame, s.Screen.data() + static_cast<std::size_t>(s.Fit.Y) * width + s.Fit.X, width, Changes);

  // The encoder may still hold a reference to the last picture; this then moves to a new buffer
  // instead of overwriting that one.
  s.Check(av_frame_make_writable(s.Picture), "picture");
  const auto* screen = reinterpret_cast<const uint8_t*>(s.Screen.data());
  const int stride = width * 4;
  if (s.Convert) {
    sws_scale(s.Convert, &screen, &stride, 0, s.Settings.Height, s.Picture->data, s.Picture->linesize);
  } else {
    for (int y = 0; y < s.Settings.Height; ++y) {
      std::memcpy(s.Picture->data[0] + static_cast<std::ptrdiff_t>(y) * s.Picture->linesize[0],
                  screen + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(stride));
    }
  }
  s.Picture->pts = s.NextFrame++;
  s.Picture->pkt_duration = 1;
  if (TapFn) TapFn(TapUser, s.Picture);
  s.SendFrame(s.Video.get(), s.VideoStream, s.Picture, true);

  // The tick's sound through the resampler into the FIFO.
  const int inFrames = static_cast<int>(Sound.size() / 2);
  // An upper bound that includes samples still inside the resampler; 1,102 pairs at 44,100 Hz make
  // about 1,199 at 48,000 Hz.
  const int outMax = swr_get_out_samples(s.Resample, inFrames);
  if (outMax > s.ResampleCapacity) {
    if (!s.ResampleBuffers.empty()) av_freep(&s.ResampleBuffers[0]);
    s.ResampleBuffers.assign(static_cast<std::size_t>(s.Audio->ch_layout.nb_channels), nullptr);
    s.Check(av_samples_alloc(s.ResampleBuffers.data(), nullptr, s.Audio->ch_layout.nb_channels, outMax,
                             s.Audio->sample_fmt, 0),
            "sound buffer");
    s.ResampleCapacity = outMax;
  }
  const auto* in = reinterpret_cast<const uint8_t*>(Sound.data());
  const int got = swr_convert(s.Resample, s.ResampleBuffers.data(), s.ResampleCapacity, inFrames > 0 ? &in : nullptr,
                              inFrames);
  s.Check(got, "resampler");
  if (got > 0 && av_audio_fifo_write(s.Fifo, reinterpret_cast<void**>(s.ResampleBuffers.data()), got) != got) {
    s.Fail("sound buffer", AVERROR(ENOMEM));
  }
  s.SendSound(false);
}

// Call it once, after the last AddTick: a drained encoder accepts no more frames.
void TVideoExport::Finish() {
  TState& s = *State;
  // What the resampler still holds, then the encoders' last packets.
  if (s.ResampleCapacity > 0) {
    for (;;) {
      // Null input makes the resampler hand out its delayed tail; 0 means that it is empty.
      const int got = swr_convert(s.Resample, s.ResampleBuffers.data(), s.ResampleCapacity, nullptr, 0);
      s.Check(got, "resampler");
      if (got == 0) break;
      if (av_audio_fifo_write(s.Fifo, reinterpret_cast<void**>(s.ResampleBuffers.data()), got) != got) {
        s.Fail("sound buffer", AVERROR(ENOMEM));
      }
    }
  }
  // The resampler's tail is in the FIFO by now, and the FIFO's rest must reach the sound encoder
  // before the null frame ends its input.
  s.SendSound(true);
  s.SendFrame(s.Video.get(), s.VideoStream, nullptr, true);
  s.SendFrame(s.Audio.get(), s.AudioStream, nullptr, false);
  // Also writes the packets still held back for interleaving, so both encoders must be drained
  // first. For MP4, +faststart makes this the step that reads the file back.
  s.Check(av_write_trailer(s.Format), "finishing the file");
  avio_flush(s.Io);
  // avio_flush returns nothing, so a failure in the last buffered bytes shows only in these two
  // fields.
  if (s.Sink.Errno != 0 || s.Io->error < 0) s.Fail("finishing the file", s.Io->error < 0 ? s.Io->error : AVERROR(EIO));
}

}  // namespace kvvn::video
