// Media bytes opened with FFmpeg (see the header for the leash it is held on).
#include "wince/wince_media_av.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/log.h>
}

namespace wince {
namespace {

#define VORN_AV_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

// The libraries by the major versions of the headers built against, so the structures agree.
constexpr const char* kAvLibraries[] = {
    VORN_AV_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),
    VORN_AV_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
    VORN_AV_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR),
    VORN_AV_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
    VORN_AV_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR),
};

// Every allocation FFmpeg makes stays under this: a declared size that would need more is a lie.
// A 4096 x 4096 picture takes 24 MB; an index of an hour of audio frames a few MB.
constexpr size_t kAvMaxAllocation = size_t{64} << 20;

// How much of a file the demuxer may read to learn its streams, and how many it may have.
constexpr int64_t kProbeBytes = 1 << 20;
constexpr int64_t kAnalyzeMicros = 5'000'000;
constexpr int kMaxStreams = 16;

// The decoders the graph uses: the audio of every recognised format and the video of 3GP/MP4.
constexpr const char* kDecoders = "mp1,mp1float,mp2,mp2float,mp3,mp3float,amrnb,amrwb,aac,aac_fixed,h263,mpeg4,h264";

void silentLog(void*, int, const char*, va_list) {}

// No stream but the bytes given is ever opened (the MP4 demuxer's external references, playlists).
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

const char* demuxerFor(MediaFormat format) {
  switch (format) {
    case MediaFormat::Mp3:
      return "mp3";
    case MediaFormat::Amr:
    case MediaFormat::AmrWideband:
      return "amr";
    case MediaFormat::Adts:
      return "aac";
    case MediaFormat::Mp4:
      return "mp4";
    default:
      return nullptr;
  }
}

bool audioWithinLimits(const AVCodecParameters* p) {
  return p->sample_rate > 0 && p->sample_rate <= kAvMaxSampleRate && p->ch_layout.nb_channels > 0 &&
         p->ch_layout.nb_channels <= kAvMaxChannels;
}

bool videoWithinLimits(const AVCodecParameters* p) {
  return p->width > 0 && p->width <= kAvMaxVideoSide && p->height > 0 && p->height <= kAvMaxVideoSide;
}

}  // namespace

const AvLibrary* avLibrary(std::string* why) {
  static const AvLibrary* loaded = []() -> const AvLibrary* {
    std::vector<void*> libraries;
    for (const char* name : kAvLibraries) {
      void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) return nullptr;
      libraries.push_back(library);
    }
    auto find = [&](const char* name) -> void* {
      for (void* library : libraries) {
        if (void* f = dlsym(library, name)) return f;
      }
      return nullptr;
    };
    static AvLibrary av;
    bool whole = true;
#define VORN_AV_LOAD(name)                                          \
  av.name = reinterpret_cast<decltype(&::name)>(find(#name));       \
  whole = whole && av.name != nullptr;
    VORN_AV_FUNCTIONS(VORN_AV_LOAD)
#undef VORN_AV_LOAD
    if (!whole) return nullptr;
    av.av_log_set_level(AV_LOG_QUIET);
    av.av_log_set_callback(&silentLog);
    av.av_max_alloc(kAvMaxAllocation);
    return &av;
  }();
  if (loaded == nullptr && why != nullptr) *why = "no media decoders (the FFmpeg libraries cannot be loaded)";
  return loaded;
}

void AvCodecContextFree::operator()(AVCodecContext* c) const {
  if (c != nullptr) avLibrary(nullptr)->avcodec_free_context(&c);
}

std::unique_ptr<AvMedia> AvMedia::open(MediaFormat format, std::shared_ptr<const std::vector<uint8_t>> bytes,
                                       std::string* why) {
  const char* demuxer = demuxerFor(format);
  if (demuxer == nullptr) {
    *why = "not a format FFmpeg opens here";
    return nullptr;
  }
  const AvLibrary* av = avLibrary(why);
  if (av == nullptr) return nullptr;
  const AVInputFormat* input = av->av_find_input_format(demuxer);
  if (input == nullptr) {
    *why = std::string("FFmpeg has no demuxer ") + demuxer;
    return nullptr;
  }
  std::unique_ptr<AvMedia> media(new AvMedia);
  media->av_ = av;
  media->bytes_ = std::move(bytes);

  constexpr int kIoBuffer = 32768;
  auto* buffer = static_cast<unsigned char*>(av->av_malloc(kIoBuffer));
  if (buffer == nullptr) {
    *why = "out of memory";
    return nullptr;
  }
  media->io_ = av->avio_alloc_context(buffer, kIoBuffer, 0, media.get(), &AvMedia::readBytes, nullptr,
                                      &AvMedia::seekBytes);
  if (media->io_ == nullptr) {
    av->av_free(buffer);
    *why = "out of memory";
    return nullptr;
  }
  AVFormatContext* context = av->avformat_alloc_context();
  if (context == nullptr) {
    *why = "out of memory";
    return nullptr;
  }
  context->pb = media->io_;
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  context->probesize = kProbeBytes;
  context->max_analyze_duration = kAnalyzeMicros;
  context->max_streams = kMaxStreams;
  context->io_open = &refuseOpen;
  context->format_whitelist = av->av_strdup(input->name);
  context->protocol_whitelist = av->av_strdup("");  // matches no protocol
  context->codec_whitelist = av->av_strdup(kDecoders);
  if (context->format_whitelist == nullptr || context->protocol_whitelist == nullptr ||
      context->codec_whitelist == nullptr) {
    av->avformat_free_context(context);
    *why = "out of memory";
    return nullptr;
  }
  // On failure the context is freed, the custom reader is left to its owner.
  if (av->avformat_open_input(&context, nullptr, input, nullptr) < 0) {
    *why = "the demuxer refuses the bytes";
    return nullptr;
  }
  media->format_ = context;
  if (av->avformat_find_stream_info(context, nullptr) < 0) {
    *why = "the demuxer finds no stream it can read";
    return nullptr;
  }
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    const AVCodecParameters* p = stream->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_AUDIO && media->audio_ == nullptr && audioWithinLimits(p)) {
      media->audio_ = stream;
    } else if (p->codec_type == AVMEDIA_TYPE_VIDEO && media->video_ == nullptr && videoWithinLimits(p)) {
      media->video_ = stream;
    }
  }
  // The streams not used are not read.
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    if (stream != media->audio_ && stream != media->video_) stream->discard = AVDISCARD_ALL;
  }
  return media;
}

AvMedia::~AvMedia() {
  if (format_ != nullptr) av_->avformat_close_input(&format_);
  if (io_ != nullptr) {
    av_->av_free(io_->buffer);  // the reader may have replaced the buffer it was given
    av_->avio_context_free(&io_);
  }
}

AvCodecContextPtr AvMedia::openDecoder(const AVStream* stream, std::string* why) const {
  const AVCodecParameters* p = stream->codecpar;
  const AVCodec* codec = av_->avcodec_find_decoder(p->codec_id);
  if (codec == nullptr) {
    *why = "no decoder for the stream's codec";
    return nullptr;
  }
  AvCodecContextPtr context(av_->avcodec_alloc_context3(codec));
  if (context == nullptr) {
    *why = "out of memory";
    return nullptr;
  }
  if (av_->avcodec_parameters_to_context(context.get(), p) < 0) {
    *why = "the stream's parameters are refused";
    return nullptr;
  }
  context->thread_count = 1;
  context->pkt_timebase = stream->time_base;
  context->codec_whitelist = av_->av_strdup(kDecoders);
  if (context->codec_whitelist == nullptr) {
    *why = "out of memory";
    return nullptr;
  }
  if (av_->avcodec_open2(context.get(), codec, nullptr) < 0) {
    *why = std::string("the decoder ") + codec->name + " does not open";
    return nullptr;
  }
  return context;
}

bool avMediaHasSamples(MediaFormat format, std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* why) {
  std::unique_ptr<AvMedia> media = AvMedia::open(format, std::move(bytes), why);
  if (media == nullptr) return false;
  const AvLibrary& av = media->av();
  AVPacket* packet = av.av_packet_alloc();
  if (packet == nullptr) {
    *why = "out of memory";
    return false;
  }
  // The streams not used are discarded: the first packet read is one of theirs.
  bool found = false;
  while (!found && av.av_read_frame(media->format(), packet) >= 0) {
    found = (media->audio() != nullptr && packet->stream_index == media->audio()->index) ||
            (media->video() != nullptr && packet->stream_index == media->video()->index);
    av.av_packet_unref(packet);
  }
  av.av_packet_free(&packet);
  if (!found) *why = "its tracks hold no samples";
  return found;
}

int AvMedia::readBytes(void* opaque, uint8_t* buffer, int size) {
  auto* media = static_cast<AvMedia*>(opaque);
  const std::vector<uint8_t>& bytes = *media->bytes_;
  if (size <= 0) return 0;
  if (media->at_ >= bytes.size()) return AVERROR_EOF;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size), bytes.size() - media->at_));
  std::memcpy(buffer, bytes.data() + media->at_, n);
  media->at_ += n;
  return static_cast<int>(n);
}

int64_t AvMedia::seekBytes(void* opaque, int64_t offset, int whence) {
  auto* media = static_cast<AvMedia*>(opaque);
  const auto size = static_cast<int64_t>(media->bytes_->size());
  int64_t to;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      to = offset;
      break;
    case SEEK_CUR:
      if (offset > INT64_MAX - static_cast<int64_t>(media->at_)) return AVERROR(EINVAL);
      to = static_cast<int64_t>(media->at_) + offset;
      break;
    case SEEK_END:
      if (offset > INT64_MAX - size) return AVERROR(EINVAL);
      to = size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  // Past the end is allowed (reads there find the end), before the start is not.
  if (to < 0) return AVERROR(EINVAL);
  media->at_ = static_cast<uint64_t>(to);
  return to;
}

}  // namespace wince
