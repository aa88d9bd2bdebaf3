/*
 * Decodes a video file with FFmpeg from its start, discarding pictures until the one asked for,
 * which is converted to packed RGB and returned. DecodeFrame feeds packets of the chosen stream to
 * the decoder and empties it after each read; once the file ends, it drains the pictures the
 * decoder still holds. Convert turns the matching frame into a TDecoded using the frame's colour
 * tags. Negative FFmpeg codes go through Check and become exceptions, and unique_ptr deleters
 * release the FFmpeg objects on every way out of DecodeFrame.
 */
#include "DecodeFrame.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <stdexcept>

namespace kvvn::video::test {

namespace {

struct TInputDeleter {
  void operator()(AVFormatContext* Context) const { avformat_close_input(&Context); }
};
struct TCodecDeleter {
  void operator()(AVCodecContext* Context) const { avcodec_free_context(&Context); }
};
struct TFrameDeleter {
  void operator()(AVFrame* Frame) const { av_frame_free(&Frame); }
};
struct TPacketDeleter {
  void operator()(AVPacket* Packet) const { av_packet_free(&Packet); }
};

void Check(int Code, const std::string& What) {
  if (Code < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(Code, text, sizeof text);
    throw std::runtime_error(What + ": " + text);
  }
}

TDecoded Convert(const AVFrame* Frame, bool ForceBt601) {
  TDecoded out;
  out.Width = Frame->width;
  out.Height = Frame->height;
  out.Colorspace = Frame->colorspace;
  out.Range = Frame->color_range;
  out.Pixels.resize(static_cast<std::size_t>(out.Width) * out.Height);
  SwsContext* sws = sws_getContext(Frame->width, Frame->height, static_cast<AVPixelFormat>(Frame->format),
                                   Frame->width, Frame->height, AV_PIX_FMT_BGR0,
                                   SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (!sws) throw std::runtime_error("no conversion from the video's pixels");
  // Only a BT.709 tag selects that matrix; other tags, unspecified included, use BT.601.
  // ForceBt601 changes the conversion but not the Colorspace reported.
  const bool bt709 = !ForceBt601 && Frame->colorspace == AVCOL_SPC_BT709;
  const int* matrix = sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
  const int fullRange = Frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  // The output range is full (1) whatever the input range. Brightness 0 with contrast and
  // saturation at 1 << 16, which is 1.0 in 16.16 fixed point, leaves the picture unadjusted.
  sws_setColorspaceDetails(sws, matrix, fullRange, matrix, 1, 0, 1 << 16, 1 << 16);
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.Pixels.data()), nullptr, nullptr, nullptr};
  const int dstStride[4] = {out.Width * 4, 0, 0, 0};
  sws_scale(sws, Frame->data, Frame->linesize, 0, Frame->height, dst, dstStride);
  sws_freeContext(sws);
  // BGR0 has a filler byte that lands on top of a little-endian uint32_t; clearing it lets callers
  // compare pixels directly with 0xRRGGBB values.
  for (uint32_t& p : out.Pixels) p &= 0xFFFFFFu;
  return out;
}

}  // namespace

TDecoded DecodeFrame(const std::string& File, int Index, bool ForceBt601) {
  AVFormatContext* raw = nullptr;
  Check(avformat_open_input(&raw, File.c_str(), nullptr, nullptr), "cannot open " + File);
  std::unique_ptr<AVFormatContext, TInputDeleter> input(raw);
  Check(avformat_find_stream_info(input.get(), nullptr), "cannot read " + File);
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  Check(stream, "no video stream in " + File);
  std::unique_ptr<AVCodecContext, TCodecDeleter> decoder(avcodec_alloc_context3(codec));
  Check(avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar), "decoder");
  decoder->thread_count = 1;
  Check(avcodec_open2(decoder.get(), codec, nullptr), "decoder");
  std::unique_ptr<AVFrame, TFrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, TPacketDeleter> packet(av_packet_alloc());
  int seen = 0;
  bool draining = false;
  for (;;) {
    if (!draining) {
      const int rc = av_read_frame(input.get(), packet.get());
      if (rc == AVERROR_EOF) {
        draining = true;
        // A null packet starts the drain. The flag ensures it is sent once; from then on only the
        // inner loop makes progress.
        Check(avcodec_send_packet(decoder.get(), nullptr), "decoder");
      } else {
        Check(rc, "cannot read " + File);
        if (packet->stream_index == stream) Check(avcodec_send_packet(decoder.get(), packet.get()), "decoder");
        av_packet_unref(packet.get());
      }
    }
    // Runs until the decoder wants more input, so the next avcodec_send_packet finds room.
    for (;;) {
      const int rc = avcodec_receive_frame(decoder.get(), frame.get());
      if (rc == AVERROR(EAGAIN)) break;
      // Reached when Index is past the last picture, or negative, since seen counts up from 0.
      if (rc == AVERROR_EOF) throw std::runtime_error(File + " has no picture " + std::to_string(Index));
      Check(rc, "decoder");
      if (seen++ == Index) return Convert(frame.get(), ForceBt601);
    }
  }
}

}  // namespace kvvn::video::test
