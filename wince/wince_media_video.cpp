// The media graph's video decoder over FFmpeg (wince_media_av): the ISO media demuxer reads the
// file's bytes from memory, libavcodec decodes the first video track in order, libswscale converts
// and scales the frame on show. Every size is checked before anything of that size is allocated: the declared
// picture size when the track opens, each decoded frame's size, and each size asked to draw.
#include "wince/wince_media_video.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "wince/wince_media_av.h"

namespace wince {
namespace {

constexpr AVRational kUnits = {1, 10000000};  // 100-ns units
// A position this far past the current frame seeks rather than decodes its way there.
constexpr int64_t kSeekAhead = 2 * 10000000LL;
// The packets one showAt reads at most: a file that claims more samples than it holds ends there.
constexpr int kPacketBudget = 1 << 15;
// The farthest position asked for that is taken as it is (about 3.5 years).
constexpr int64_t kFarthest = int64_t{1} << 50;

bool sizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxVideoSide && height <= kMaxVideoSide &&
         width * height <= kMaxVideoPixels;
}

class FfmpegVideo final : public VideoDecoder {
 public:
  ~FfmpegVideo() override {
    if (av_ == nullptr) return;
    av_->sws_freeContext(convert_);
    av_->sws_freeContext(scale_);
    av_->av_frame_free(&current_);
    av_->av_frame_free(&pending_);
    av_->av_packet_free(&packet_);
  }

  bool open(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* why) {
    media_ = AvMedia::open(MediaFormat::Mp4, std::move(bytes), why);
    if (media_ == nullptr) return false;
    av_ = &media_->av();
    AVStream* stream = media_->video();
    if (stream == nullptr) return fail(why, "no video track within bounds");
    const AVCodecParameters* par = stream->codecpar;
    if (par->codec_id != AV_CODEC_ID_H263 && par->codec_id != AV_CODEC_ID_MPEG4 && par->codec_id != AV_CODEC_ID_H264) {
      return fail(why, "the video is neither H.263, MPEG-4 Visual nor H.264");
    }
    if (!sizeAllowed(par->width, par->height)) return fail(why, "the picture size is out of bounds");
    codec_ = media_->openDecoder(stream, why);
    if (codec_ == nullptr) return false;
    codec_->max_pixels = kMaxVideoPixels;
    stream_ = stream->index;
    timeBase_ = stream->time_base;
    if (timeBase_.num <= 0 || timeBase_.den <= 0) return fail(why, "the video track has no time scale");
    start_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    width_ = par->width;
    height_ = par->height;
    packet_ = av_->av_packet_alloc();
    current_ = av_->av_frame_alloc();
    pending_ = av_->av_frame_alloc();
    if (packet_ == nullptr || current_ == nullptr || pending_ == nullptr) return fail(why, "out of memory");
    // A track that gives no frame at all is not one the graph can show.
    if (!fillPending()) return fail(why, "no frame of the video decodes");
    return true;
  }

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool hasFrame() const override { return hasCurrent_; }

  bool showAt(int64_t position) override {
    position = std::clamp<int64_t>(position, 0, kFarthest);
    // Before the track's first frame, that frame stays; past its last, the last one.
    if (hasCurrent_ && position < currentTime_ && currentTime_ > firstTime_) {
      seekBefore(position);
      // A seek that lands after the position (a key frame index that lies) is not tried again
      // for this frame: positions before it show it, as before the track's first frame.
      if (fillPending() && pendingTime_ > position) firstTime_ = pendingTime_;
    } else if (hasCurrent_ && position > currentTime_ + kSeekAhead && fillPending() &&
               position > pendingTime_ + kSeekAhead) {
      seekBefore(position);
    }
    bool changed = false;
    while (fillPending()) {
      if (hasCurrent_ && pendingTime_ > position) break;
      std::swap(current_, pending_);
      av_->av_frame_unref(pending_);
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
      if (!converter(&convert_, &convertKey_, {frameWidth, frameHeight, current_->format, width, height, SWS_BILINEAR})) {
        return false;
      }
      uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
      const int dstStride[4] = {outLinesize, 0, 0, 0};
      if (av_->sws_scale(convert_, current_->data, current_->linesize, 0, frameHeight, dst, dstStride) != height) {
        return false;
      }
      clearUnused(out, width, height, stride);
      return true;
    }
    // A part: the frame at its own size once, then the part scaled from it.
    if (!converted_) {
      if (!converter(&convert_, &convertKey_,
                     {frameWidth, frameHeight, current_->format, frameWidth, frameHeight, SWS_POINT})) {
        return false;
      }
      whole_.resize(static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight));
      uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(whole_.data()), nullptr, nullptr, nullptr};
      const int dstStride[4] = {frameWidth * 4, 0, 0, 0};
      if (av_->sws_scale(convert_, current_->data, current_->linesize, 0, frameHeight, dst, dstStride) != frameHeight) {
        return false;
      }
      converted_ = true;
    }
    const int partWidth = static_cast<int>(x1 - x0);
    const int partHeight = static_cast<int>(y1 - y0);
    if (!converter(&scale_, &scaleKey_, {partWidth, partHeight, AV_PIX_FMT_BGR0, width, height, SWS_BILINEAR})) {
      return false;
    }
    const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(whole_.data() + y0 * frameWidth + x0), nullptr, nullptr,
                             nullptr};
    const int srcStride[4] = {frameWidth * 4, 0, 0, 0};
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
    const int dstStride[4] = {outLinesize, 0, 0, 0};
    if (av_->sws_scale(scale_, src, srcStride, 0, partHeight, dst, dstStride) != height) return false;
    clearUnused(out, width, height, stride);
    return true;
  }

 private:
  // What a scaler converts: from a size and format to a size of 0x00RRGGBB, by a method.
  struct ScaleKey {
    int fromWidth;
    int fromHeight;
    int fromFormat;
    int toWidth;
    int toHeight;
    int method;
    bool operator==(const ScaleKey& o) const {
      return fromWidth == o.fromWidth && fromHeight == o.fromHeight && fromFormat == o.fromFormat &&
             toWidth == o.toWidth && toHeight == o.toHeight && method == o.method;
    }
  };

  // Makes *context the scaler for `key`, kept from one draw to the next while the key stays.
  bool converter(SwsContext** context, ScaleKey* kept, const ScaleKey& key) {
    if (*context != nullptr && *kept == key) return true;
    av_->sws_freeContext(*context);
    *context = av_->sws_getContext(key.fromWidth, key.fromHeight, static_cast<AVPixelFormat>(key.fromFormat), key.toWidth,
                                   key.toHeight, AV_PIX_FMT_BGR0, key.method, nullptr, nullptr, nullptr);
    *kept = key;
    return *context != nullptr;
  }

  // The scaler leaves the fourth byte of each pixel undefined: it is 0.
  static void clearUnused(uint32_t* out, int32_t width, int32_t height, size_t stride) {
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
      uint32_t* row = out + y * stride;
      for (size_t x = 0; x < static_cast<size_t>(width); ++x) row[x] &= 0xFFFFFF;
    }
  }

  static bool fail(std::string* why, const char* what) {
    if (why != nullptr) *why = what;
    return false;
  }

  // Makes sure a decoded frame waits after the current one: false at the end of the track.
  bool fillPending() {
    if (hasPending_) return true;
    if (ended_) return false;
    for (int packets = 0;;) {
      const int got = av_->avcodec_receive_frame(codec_.get(), pending_);
      if (got == 0) {
        if (!sizeAllowed(pending_->width, pending_->height)) {
          av_->av_frame_unref(pending_);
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
      if (av_->av_read_frame(media_->format(), packet_) < 0) {
        // Whatever the decoder still holds comes out now.
        draining_ = true;
        av_->avcodec_send_packet(codec_.get(), nullptr);
        continue;
      }
      if (packet_->stream_index == stream_) {
        // A packet the decoder refuses (corrupt data) is passed over.
        av_->avcodec_send_packet(codec_.get(), packet_);
      }
      av_->av_packet_unref(packet_);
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
    const int64_t units = av_->av_rescale_q(std::clamp<int64_t>(ts, -limit, limit) - std::clamp<int64_t>(start_, -limit, limit),
                                       timeBase_, kUnits);
    lastTime_ = std::max<int64_t>(units, 0);
    return lastTime_;
  }

  // Goes back (or on) to the key frame at or before `position`: the next frames decoded lead up
  // to it from there, and the first of them becomes current.
  void seekBefore(int64_t position) {
    const int64_t ts = start_ + av_->av_rescale_q(position, kUnits, timeBase_);
    if (av_->av_seek_frame(media_->format(), stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_->av_seek_frame(media_->format(), stream_, start_, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
      return;  // the track cannot be sought: the current frame stays
    }
    av_->avcodec_flush_buffers(codec_.get());
    av_->av_frame_unref(pending_);
    hasPending_ = false;
    hasCurrent_ = false;
    draining_ = false;
    ended_ = false;
    lastTime_ = 0;
  }

  std::unique_ptr<AvMedia> media_;
  const AvLibrary* av_ = nullptr;
  AvCodecContextPtr codec_;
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
  ScaleKey convertKey_{};
  ScaleKey scaleKey_{};
  std::vector<uint32_t> whole_;    // the current frame converted, when a part of it is drawn
  bool converted_ = false;
};

}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::open(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                 std::string* why) {
  auto video = std::make_unique<FfmpegVideo>();
  if (!video->open(std::move(bytes), why)) return nullptr;
  return video;
}

}  // namespace wince
