// Media bytes held in memory, opened with FFmpeg's demuxers and decoders: what the media graph's
// compressed audio and video decoders read. Not part of the platform interface.
//
// FFmpeg is opened when the first such file plays, not linked: its libraries pull in the X and
// video acceleration libraries, which a headless run must not load. Its functions are reached
// through the table avLibrary() gives; add a function to VORN_AV_FUNCTIONS to use it.
//
// The bytes come from MIDlets, so FFmpeg is held on a short leash: it reads only the bytes given
// (no file name or URL reaches it, every attempt to open another stream is refused), only with the
// demuxer of the format the recognition found and only with the decoders the graph needs, within
// a probe size, a stream count and an allocation ceiling; streams with absurd parameters are not
// offered. Its log is silenced (a hostile file's every oddity would be a line on stderr).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wince/wince_media_sniff.h"

namespace wince {

#define VORN_AV_FUNCTIONS(X)                                                                          \
  /* libavutil */                                                                                     \
  X(av_log_set_level) X(av_log_set_callback) X(av_max_alloc) X(av_malloc) X(av_free) X(av_strdup)    \
  X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_channel_layout_default)                    \
  X(av_channel_layout_uninit) X(av_rescale_q)                                                          \
  /* libavcodec */                                                                                    \
  X(avcodec_find_decoder) X(avcodec_alloc_context3) X(avcodec_free_context)                            \
  X(avcodec_parameters_to_context) X(avcodec_open2) X(avcodec_send_packet) X(avcodec_receive_frame)   \
  X(avcodec_flush_buffers) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref)                    \
  /* libavformat */                                                                                   \
  X(av_find_input_format) X(avformat_alloc_context) X(avformat_open_input) X(avformat_close_input)     \
  X(avformat_free_context) X(avformat_find_stream_info) X(avio_alloc_context) X(avio_context_free)   \
  X(av_read_frame) X(av_seek_frame) X(avformat_seek_file)                                             \
  /* libswresample */                                                                                 \
  X(swr_alloc_set_opts2) X(swr_init) X(swr_free) X(swr_convert) X(swr_get_out_samples)              \
  /* libswscale */                                                                                    \
  X(sws_getContext) X(sws_freeContext) X(sws_scale)

struct AvLibrary {
#define VORN_AV_MEMBER(name) decltype(&::name) name = nullptr;
  VORN_AV_FUNCTIONS(VORN_AV_MEMBER)
#undef VORN_AV_MEMBER
};

// FFmpeg's functions, or null when its libraries cannot be opened (the reason in *why).
const AvLibrary* avLibrary(std::string* why);

// What a stream may declare to be offered (a phone's media is far inside these).
constexpr int kAvMaxSampleRate = 192000;
constexpr int kAvMaxChannels = 8;
constexpr int kAvMaxVideoSide = 4096;

struct AvCodecContextFree {
  void operator()(AVCodecContext* c) const;
};
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextFree>;

// One media file opened: its demuxer over the bytes, and its first audio and video streams.
class AvMedia {
 public:
  // Opens bytes that the recognition took for `format` (MP3, AMR, AMR-WB, AAC in ADTS, 3GP/MP4);
  // null with `why` saying why for any other format and for bytes the demuxer refuses.
  static std::unique_ptr<AvMedia> open(MediaFormat format, std::shared_ptr<const std::vector<uint8_t>> bytes,
                                       std::string* why);
  ~AvMedia();
  AvMedia(const AvMedia&) = delete;
  AvMedia& operator=(const AvMedia&) = delete;

  const AvLibrary& av() const { return *av_; }
  AVFormatContext* format() const { return format_; }
  // The first audio or video stream within the limits above, or null.
  AVStream* audio() const { return audio_; }
  AVStream* video() const { return video_; }

  // A decoder for `stream` (one of this file's), single-threaded, opened only when its codec is one
  // the graph decodes; null with `why` saying why.
  AvCodecContextPtr openDecoder(const AVStream* stream, std::string* why) const;

 private:
  AvMedia() = default;
  static int readBytes(void* opaque, uint8_t* buffer, int size);
  static int64_t seekBytes(void* opaque, int64_t offset, int whence);

  const AvLibrary* av_ = nullptr;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  uint64_t at_ = 0;  // the read position in bytes_
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVStream* audio_ = nullptr;
  AVStream* video_ = nullptr;
};

// Whether the bytes that the recognition took for `format` hold a sample of their first audio or
// video stream: false with `why` saying why for a file whose tracks are empty (or that the demuxer
// refuses).
bool avMediaHasSamples(MediaFormat format, std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* why);

}  // namespace wince
