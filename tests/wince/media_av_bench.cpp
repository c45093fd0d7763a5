// What decoding compressed audio costs: three minutes of MP3 (128 kbit/s, 44.1 kHz stereo) and of
// AAC in ADTS (the same), made here with FFmpeg's encoders, decoded by the media graph's decoder
// (demuxer, decoder, resampler to the graph's format) beside FFmpeg's decoder alone over the same
// packets, in CPU time and as a share of one core in real time; then what seeks cost (on by
// decoding up to the place, back by opening the file again). Run from an optimised build:
// build/release/tests/wince/media_av_bench
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "wince/wince_media_decode.h"
#include "wince/wince_media_sniff.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kSeconds = 180;
constexpr int kRate = 44100;

double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The ADTS header of an AAC-LC frame of `length` bytes (header included), 44.1 kHz stereo.
void adtsHeader(Bytes& b, size_t length) {
  b.insert(b.end(), {0xFF, 0xF1, static_cast<uint8_t>((1 << 6) | (4 << 2)), static_cast<uint8_t>((2 << 6) | (length >> 11)),
                     static_cast<uint8_t>(length >> 3), static_cast<uint8_t>(((length & 7) << 5) | 0x1F), 0xFC});
}

// kSeconds of a melody of sines encoded by `encoder`: the file's bytes and its packets.
bool encode(const char* encoder, Bytes* file, std::vector<Bytes>* packets) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
  if (codec == nullptr) return false;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->bit_rate = 128000;
  c->sample_rate = kRate;
  c->sample_fmt = codec->sample_fmts[0];
  av_channel_layout_default(&c->ch_layout, 2);
  if (avcodec_open2(c, codec, nullptr) < 0) return false;
  const bool adts = std::string(encoder) == "aac";
  AVFrame* frame = av_frame_alloc();
  frame->nb_samples = c->frame_size;
  frame->format = c->sample_fmt;
  av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
  av_frame_get_buffer(frame, 0);
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(c, packet) == 0) {
      if (adts) adtsHeader(*file, static_cast<size_t>(packet->size) + 7);
      file->insert(file->end(), packet->data, packet->data + packet->size);
      packets->emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
  };
  int64_t t = 0;
  while (t < int64_t{kSeconds} * kRate) {
    av_frame_make_writable(frame);
    for (int i = 0; i < frame->nb_samples; ++i, ++t) {
      const double hz = 220.0 * std::pow(2.0, static_cast<double>((t / 11025) % 12) / 12.0);
      const double v = 0.4 * std::sin(2 * M_PI * hz * static_cast<double>(t) / kRate);
      for (int ch = 0; ch < 2; ++ch) {
        if (c->sample_fmt == AV_SAMPLE_FMT_FLTP) {
          reinterpret_cast<float*>(frame->extended_data[ch])[i] = static_cast<float>(v);
        } else if (c->sample_fmt == AV_SAMPLE_FMT_S16P) {
          reinterpret_cast<int16_t*>(frame->extended_data[ch])[i] = static_cast<int16_t>(v * 32767);
        } else if (c->sample_fmt == AV_SAMPLE_FMT_S32P) {
          reinterpret_cast<int32_t*>(frame->extended_data[ch])[i] = static_cast<int32_t>(v * 2147483647.0);
        } else {
          return false;
        }
      }
    }
    frame->pts = t;
    avcodec_send_frame(c, frame);
    drain();
  }
  avcodec_send_frame(c, nullptr);
  drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  return true;
}

// FFmpeg's decoder alone over the packets: CPU seconds, and the samples it gives.
double ffmpegDecoder(AVCodecID id, const std::vector<Bytes>& packets, uint64_t* samples) {
  const double start = cpuSeconds();
  const AVCodec* codec = avcodec_find_decoder(id);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->thread_count = 1;
  c->sample_rate = kRate;
  av_channel_layout_default(&c->ch_layout, 2);
  avcodec_open2(c, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  *samples = 0;
  for (const Bytes& p : packets) {
    av_new_packet(packet, static_cast<int>(p.size()));
    std::copy(p.begin(), p.end(), packet->data);
    avcodec_send_packet(c, packet);
    av_packet_unref(packet);
    while (avcodec_receive_frame(c, frame) == 0) *samples += static_cast<uint64_t>(frame->nb_samples);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&c);
  return cpuSeconds() - start;
}

// The media graph's decoder: CPU seconds for the whole file, its frames; and the CPU seconds of a
// seek on to 150 s and back to 10 s.
double vornDecoder(const Bytes& file, uint64_t* frames, double* seekOn, double* seekBack) {
  wince::MediaInfo info;
  if (!wince::sniffMedia(file.data(), file.size(), &info)) return -1;
  const double start = cpuSeconds();
  std::string why;
  auto decoder = wince::makeAudioDecoder(info, file, &why);
  if (decoder == nullptr) {
    std::fprintf(stderr, "no decoder: %s\n", why.c_str());
    return -1;
  }
  std::vector<int16_t> out(4096 * 2);
  *frames = 0;
  for (;;) {
    const size_t got = decoder->render(out.data(), 4096);
    *frames += got;
    if (got < 4096) break;
  }
  const double whole = cpuSeconds() - start;
  decoder->seek(0);
  double t = cpuSeconds();
  decoder->seek(150 * uint64_t{kRate});
  *seekOn = cpuSeconds() - t;
  t = cpuSeconds();
  decoder->seek(10 * uint64_t{kRate});
  *seekBack = cpuSeconds() - t;
  return whole;
}

void run(const char* name, const char* encoder, AVCodecID id) {
  Bytes file;
  std::vector<Bytes> packets;
  if (!encode(encoder, &file, &packets)) {
    std::printf("%s: no encoder %s\n", name, encoder);
    return;
  }
  uint64_t frames = 0, samples = 0;
  double seekOn = 0, seekBack = 0;
  const double vorn = vornDecoder(file, &frames, &seekOn, &seekBack);
  const double ffmpeg = ffmpegDecoder(id, packets, &samples);
  if (vorn < 0) return;
  const double seconds = static_cast<double>(frames) / wince::kDecodedRate;
  std::printf("%s of %.1f s (%zu bytes), 44.1 kHz stereo at 128 kbit/s\n", name, seconds, file.size());
  std::printf("  media graph decoder:       %.3f s CPU, %.2f%% of one core in real time\n", vorn, 100.0 * vorn / seconds);
  std::printf("  FFmpeg's decoder alone:    %.3f s CPU, %.2f%% of one core in real time (%.1f s decoded)\n", ffmpeg,
              100.0 * ffmpeg / seconds, static_cast<double>(samples) / kRate);
  std::printf("  seek on to 150 s: %.3f s CPU; back to 10 s: %.3f s CPU\n", seekOn, seekBack);
}

}  // namespace

int main() {
  run("MP3", "libmp3lame", AV_CODEC_ID_MP3);
  run("AAC in ADTS", "aac", AV_CODEC_ID_AAC);
  return 0;
}
