// The media graph's video decoder over FFmpeg: the ISO media demuxer reads the file's bytes from
// memory, libavcodec decodes the first video track in order, libswscale converts and scales the
// frame on show. Every size is checked before anything of that size is allocated: the declared
// picture size when the track opens, each decoded frame's size, and each size asked to draw.
#include "wince/wince_media_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <limits>

namespace wince {
namespace {

constexpr AVRational kUnits = {1, 10000000};  // 100-ns units
// A position this far past the current frame seeks rather than decodes its way there.
constexpr int64_t kSeekAhead = 2 * 10000000LL;
// The packets one showAt reads at most: a file that claims more samples than it holds ends there.
constexpr int kPacketBudget = 1 << 15;
constexpr int kIoBufferSize = 32768;

bool sizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxVideoSide && height <= kMaxVideoSide &&
         width * height <= kMaxVideoPixels;
}

// The file's bytes as FFmpeg's input: reads and seeks within them, never past their end.
struct MemoryInput {
  std::vector<uint8_t> bytes;
  uint64_t at = 0;

  static int read(void* opaque, uint8_t* buffer, int size) {
    auto* in = static_cast<MemoryInput*>(opaque);
    if (size <= 0) return 0;
    const uint64_t left = in->bytes.size() - std::min<uint64_t>(in->at, in->bytes.size());
    if (left == 0) return AVERROR_EOF;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, static_cast<uint64_t>(size)));
    std::memcpy(buffer, in->bytes.data() + in->at, n);
    in->at += n;
    return static_cast<int>(n);
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* in = static_cast<MemoryInput*>(opaque);
    const auto size = static_cast<int64_t>(in->bytes.size());
    int64_t to;
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return size;
      case SEEK_SET:
        to = offset;
        break;
      case SEEK_CUR:
        if (offset > std::numeric_limits<int64_t>::max() - static_cast<int64_t>(in->at)) return AVERROR(EINVAL);
        to = static_cast<int64_t>(in->at) + offset;
        break;
      case SEEK_END:
        if (offset > std::numeric_limits<int64_t>::max() - size) return AVERROR(EINVAL);
        to = size + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    in->at = static_cast<uint64_t>(to);  // past the end reads nothing
    return to;
  }
};

class FfmpegVideo final : public VideoDecoder {
 public:
  explicit FfmpegVideo(std::vector<uint8_t> bytes) { input_.bytes = std::move(bytes); }

  ~FfmpegVideo() override {
    sws_freeContext(convert_);
    sws_freeContext(scale_);
    av_frame_free(&current_);
    av_frame_free(&pending_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    if (io_ != nullptr) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }

  bool open(std::string* why) {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return fail(why, "out of memory");
    io_ = avio_alloc_context(buffer, kIoBufferSize, 0, &input_, &MemoryInput::read, nullptr, &MemoryInput::seek);
    if (io_ == nullptr) {
      av_free(buffer);
      return fail(why, "out of memory");
    }
    format_ = avformat_alloc_context();
    if (format_ == nullptr) return fail(why, "out of memory");
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the ISO media demuxer (3GP, MP4) reads the bytes: the graph knows them as such.
    const AVInputFormat* iso = av_find_input_format("mov");
    if (avformat_open_input(&format_, nullptr, iso, nullptr) < 0) {
      format_ = nullptr;  // freed by the failed open
      return fail(why, "not an ISO media file FFmpeg reads");
    }
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) return fail(why, "no video track");
    AVStream* stream = format_->streams[stream_];
    const AVCodecParameters* par = stream->codecpar;
    if (par->codec_id != AV_CODEC_ID_H263 && par->codec_id != AV_CODEC_ID_MPEG4 && par->codec_id != AV_CODEC_ID_H264) {
      return fail(why, "the video is neither H.263, MPEG-4 Visual nor H.264");
    }
    // MPEG-4 Visual and H.263 tracks leave the size to the decoder (their sample entries' sizes are
    // not trusted): it is the first frame's.
    const bool sizeDeclared = par->width != 0 || par->height != 0;
    if (sizeDeclared && !sizeAllowed(par->width, par->height)) return fail(why, "the picture size is out of bounds");
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (decoder == nullptr) return fail(why, "FFmpeg has no decoder for the video");
    codec_ = avcodec_alloc_context3(decoder);
    if (codec_ == nullptr || avcodec_parameters_to_context(codec_, par) < 0) return fail(why, "out of memory");
    codec_->max_pixels = kMaxVideoPixels;
    codec_->thread_count = 1;  // frames come out as they go in
    if (avcodec_open2(codec_, decoder, nullptr) < 0) return fail(why, "the video decoder does not open");
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
    }
    timeBase_ = stream->time_base;
    if (timeBase_.num <= 0 || timeBase_.den <= 0) return fail(why, "the video track has no time scale");
    start_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    width_ = par->width;
    height_ = par->height;
    packet_ = av_packet_alloc();
    current_ = av_frame_alloc();
    pending_ = av_frame_alloc();
    if (packet_ == nullptr || current_ == nullptr || pending_ == nullptr) return fail(why, "out of memory");
    // A track that gives no frame at all is not one the graph can show.
    if (!fillPending()) return fail(why, "no frame of the video decodes");
    if (!sizeDeclared) {
      width_ = pending_->width;
      height_ = pending_->height;
    }
    return true;
  }

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool hasFrame() const override { return hasCurrent_; }

  bool showAt(int64_t position) override {
    position = std::max<int64_t>(position, 0);
    // Before the track's first frame, that frame stays; past its last, the last one.
    if (hasCurrent_ && position < currentTime_ && currentTime_ > firstTime_) {
      seekBefore(position);
    } else if (hasCurrent_ && position > currentTime_ + kSeekAhead && fillPending() &&
               position > pendingTime_ + kSeekAhead) {
      seekBefore(position);
    }
    bool changed = false;
    while (fillPending()) {
      if (hasCurrent_ && pendingTime_ > position) break;
      std::swap(current_, pending_);
      av_frame_unref(pending_);
      hasPending_ = false;
      hasCurrent_ = true;
      currentTime_ = pendingTime_;
      if (firstTime_ < 0) firstTime_ = currentTime_;
      converted_ = false;
      changed = true;
    }
    return changed;
  }

  int64_t nextFrameTime() override { return fillPending() ? pendingTime_ : -1; }

  bool draw(int32_t left, int32_t top, int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
            uint32_t* out, size_t stride) override {
    if (!hasCurrent_ || out == nullptr || !sizeAllowed(width, height) || stride < static_cast<size_t>(width)) {
      return false;
    }
    const int32_t frameWidth = current_->width;
    const int32_t frameHeight = current_->height;
    // The source rectangle within the frame.
    const int64_t x0 = std::clamp<int64_t>(left, 0, frameWidth);
    const int64_t y0 = std::clamp<int64_t>(top, 0, frameHeight);
    const int64_t x1 = std::clamp<int64_t>(static_cast<int64_t>(left) + std::max(sourceWidth, 0), x0, frameWidth);
    const int64_t y1 = std::clamp<int64_t>(static_cast<int64_t>(top) + std::max(sourceHeight, 0), y0, frameHeight);
    if (x1 <= x0 || y1 <= y0) return false;
    if (stride > static_cast<size_t>(std::numeric_limits<int>::max() / 4)) return false;
    const int outLinesize = static_cast<int>(stride * 4);
    if (x0 == 0 && y0 == 0 && x1 == frameWidth && y1 == frameHeight) {
      // The whole frame: one conversion straight to the size asked for.
      convert_ = sws_getCachedContext(convert_, frameWidth, frameHeight, static_cast<AVPixelFormat>(current_->format),
                                      width, height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (convert_ == nullptr) return false;
      uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
      const int dstStride[4] = {outLinesize, 0, 0, 0};
      return sws_scale(convert_, current_->data, current_->linesize, 0, frameHeight, dst, dstStride) == height;
    }
    // A part: the frame at its own size once, then the part scaled from it.
    if (!converted_) {
      convert_ = sws_getCachedContext(convert_, frameWidth, frameHeight, static_cast<AVPixelFormat>(current_->format),
                                      frameWidth, frameHeight, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
      if (convert_ == nullptr) return false;
      whole_.resize(static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight));
      uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(whole_.data()), nullptr, nullptr, nullptr};
      const int dstStride[4] = {frameWidth * 4, 0, 0, 0};
      if (sws_scale(convert_, current_->data, current_->linesize, 0, frameHeight, dst, dstStride) != frameHeight) {
        return false;
      }
      converted_ = true;
    }
    const int partWidth = static_cast<int>(x1 - x0);
    const int partHeight = static_cast<int>(y1 - y0);
    scale_ = sws_getCachedContext(scale_, partWidth, partHeight, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_BGR0,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scale_ == nullptr) return false;
    const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(whole_.data() + y0 * frameWidth + x0), nullptr, nullptr,
                             nullptr};
    const int srcStride[4] = {frameWidth * 4, 0, 0, 0};
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
    const int dstStride[4] = {outLinesize, 0, 0, 0};
    return sws_scale(scale_, src, srcStride, 0, partHeight, dst, dstStride) == height;
  }

 private:
  static bool fail(std::string* why, const char* what) {
    if (why != nullptr) *why = what;
    return false;
  }

  // Makes sure a decoded frame waits after the current one: false at the end of the track.
  bool fillPending() {
    if (hasPending_) return true;
    if (ended_) return false;
    for (int packets = 0;;) {
      const int got = avcodec_receive_frame(codec_, pending_);
      if (got == 0) {
        if (!sizeAllowed(pending_->width, pending_->height)) {
          av_frame_unref(pending_);
          continue;
        }
        pendingTime_ = timeOf(pending_);
        hasPending_ = true;
        return true;
      }
      if (got != AVERROR(EAGAIN) || draining_ || packets >= kPacketBudget) {
        // The end of the track, or a decoder that can go no further.
        ended_ = true;
        return false;
      }
      ++packets;
      if (av_read_frame(format_, packet_) < 0) {
        // Whatever the decoder still holds comes out now.
        draining_ = true;
        avcodec_send_packet(codec_, nullptr);
        continue;
      }
      if (packet_->stream_index == stream_) {
        // A packet the decoder refuses (corrupt data) is passed over.
        avcodec_send_packet(codec_, packet_);
      }
      av_packet_unref(packet_);
    }
  }

  // A frame's start in 100-ns units from the track's start; a frame without a time follows the
  // one before it.
  int64_t timeOf(const AVFrame* frame) {
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE) return lastTime_;
    // Far-off stamps of a corrupt file are kept within reach of the clock.
    const int64_t limit = int64_t{1} << 50;
    const int64_t units = av_rescale_q(std::clamp<int64_t>(ts, -limit, limit) - std::clamp<int64_t>(start_, -limit, limit),
                                       timeBase_, kUnits);
    lastTime_ = std::max<int64_t>(units, 0);
    return lastTime_;
  }

  // Goes back (or on) to the key frame at or before `position`: the next frames decoded lead up
  // to it from there, and the first of them becomes current.
  void seekBefore(int64_t position) {
    const int64_t ts = start_ + av_rescale_q(position, kUnits, timeBase_);
    if (av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format_, stream_, start_, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
      return;  // the track cannot be sought: the current frame stays
    }
    avcodec_flush_buffers(codec_);
    av_frame_unref(pending_);
    hasPending_ = false;
    hasCurrent_ = false;
    draining_ = false;
    ended_ = false;
    lastTime_ = 0;
  }

  MemoryInput input_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  int stream_ = -1;
  AVRational timeBase_{1, 1};
  int64_t start_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;

  AVFrame* current_ = nullptr;
  AVFrame* pending_ = nullptr;
  bool hasCurrent_ = false;
  bool hasPending_ = false;
  int64_t currentTime_ = 0;
  int64_t pendingTime_ = 0;
  int64_t lastTime_ = 0;
  int64_t firstTime_ = -1;  // the track's first frame's, once decoded
  bool draining_ = false;
  bool ended_ = false;

  SwsContext* convert_ = nullptr;  // the frame's format to 0x00RRGGBB
  SwsContext* scale_ = nullptr;    // a part of the converted frame to the size asked for
  std::vector<uint32_t> whole_;    // the current frame converted, when a part of it is drawn
  bool converted_ = false;
};

}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::open(std::vector<uint8_t> bytes, std::string* why) {
  av_log_set_level(AV_LOG_QUIET);  // a broken file is told by the result, not on the console
  auto video = std::make_unique<FfmpegVideo>(std::move(bytes));
  if (!video->open(why)) return nullptr;
  return video;
}

}  // namespace wince
