// What decoding compressed audio costs: three minutes of MP3 and of AAC in ADTS, each at 128 kbit/s
// 44.1 kHz stereo and at a phone's 32 kbit/s 22.05 kHz mono, made here with FFmpeg's encoders, and
// of AMR-NB (12.2 kbit/s, 8 kHz: the one-second clip of the decoder tests 180 times, as Debian's
// FFmpeg has no AMR encoder), decoded by the media graph's decoder (demuxer, decoder, conversion to
// the graph's format) beside FFmpeg's decoder alone over the same packets, in CPU time and as a
// share of one core in real time; the graph's opening of the file (its streams found, its first
// frame decoded; the first also loads FFmpeg's libraries) is counted apart. Then what seeks cost
// (on by decoding up to the place, back by opening the file again).
// Run from an optimised build: build/release/tests/wince/media_av_bench
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "wince/wince_media_decode.h"
#include "wince/wince_media_sniff.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kSeconds = 180;

// A format to measure: its encoder, decoder, sampling and what goes before the file and each frame.
struct Format {
  const char* name;
  const char* encoder;
  AVCodecID decoder;
  int rate;
  int channels;
  int bitRate;
  const char* fileHeader;
  bool adts;
};

double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The ADTS header of an AAC-LC frame of `length` bytes (header included).
void adtsHeader(Bytes& b, size_t length, int rate, int channels) {
  static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
  int index = 0;
  while (index < 11 && kRates[index] != rate) ++index;
  b.insert(b.end(), {0xFF, 0xF1, static_cast<uint8_t>((1 << 6) | (index << 2) | (channels >> 2)),
                     static_cast<uint8_t>(((channels & 3) << 6) | (length >> 11)), static_cast<uint8_t>(length >> 3),
                     static_cast<uint8_t>(((length & 7) << 5) | 0x1F), 0xFC});
}

// kSeconds of a melody of sines in the format: the file's bytes and its packets.
bool encode(const Format& f, Bytes* file, std::vector<Bytes>* packets) {
  const AVCodec* codec = avcodec_find_encoder_by_name(f.encoder);
  if (codec == nullptr) return false;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->bit_rate = f.bitRate;
  c->sample_rate = f.rate;
  c->sample_fmt = codec->sample_fmts[0];
  av_channel_layout_default(&c->ch_layout, f.channels);
  if (avcodec_open2(c, codec, nullptr) < 0) return false;
  const bool adts = f.adts;
  file->assign(f.fileHeader, f.fileHeader + std::strlen(f.fileHeader));
  AVFrame* frame = av_frame_alloc();
  frame->nb_samples = c->frame_size;
  frame->format = c->sample_fmt;
  av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
  av_frame_get_buffer(frame, 0);
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(c, packet) == 0) {
      if (adts) adtsHeader(*file, static_cast<size_t>(packet->size) + 7, f.rate, f.channels);
      file->insert(file->end(), packet->data, packet->data + packet->size);
      packets->emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
  };
  int64_t t = 0;
  while (t < int64_t{kSeconds} * f.rate) {
    av_frame_make_writable(frame);
    for (int i = 0; i < frame->nb_samples; ++i, ++t) {
      const double hz = 220.0 * std::pow(2.0, static_cast<double>((t / (f.rate / 4)) % 12) / 12.0);
      const double v = 0.4 * std::sin(2 * M_PI * hz * static_cast<double>(t) / f.rate);
      for (int ch = 0; ch < f.channels; ++ch) {
        if (c->sample_fmt == AV_SAMPLE_FMT_S16 && f.channels == 1) {
          reinterpret_cast<int16_t*>(frame->extended_data[0])[i] = static_cast<int16_t>(v * 32767);
        } else if (c->sample_fmt == AV_SAMPLE_FMT_FLTP) {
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
double ffmpegDecoder(const Format& f, const std::vector<Bytes>& packets, uint64_t* samples) {
  const double start = cpuSeconds();
  const AVCodec* codec = avcodec_find_decoder(f.decoder);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->thread_count = 1;
  c->sample_rate = f.rate;
  av_channel_layout_default(&c->ch_layout, f.channels);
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

// The media graph's decoder: CPU seconds to decode the whole file once opened, the seconds of
// sound it gave; and the CPU seconds of the opening, of a seek on to 150 s and of one back to 10 s.
double vornDecoder(const Bytes& file, double* seconds, double* open, double* seekOn, double* seekBack) {
  wince::MediaInfo info;
  if (!wince::sniffMedia(file.data(), file.size(), &info)) return -1;
  const double start = cpuSeconds();
  std::string why;
  auto decoder = wince::makeAudioDecoder(info, file, &why);
  if (decoder == nullptr) {
    std::fprintf(stderr, "no decoder: %s\n", why.c_str());
    return -1;
  }
  *open = cpuSeconds() - start;
  std::vector<int16_t> out(4096 * 2);
  uint64_t frames = 0;
  for (;;) {
    const size_t got = decoder->render(out.data(), 4096);
    frames += got;
    if (got < 4096) break;
  }
  const uint64_t rate = decoder->rate();
  *seconds = static_cast<double>(frames) / static_cast<double>(rate);
  const double whole = cpuSeconds() - start - *open;
  decoder->seek(0);
  double t = cpuSeconds();
  decoder->seek(150 * rate);
  *seekOn = cpuSeconds() - t;
  t = cpuSeconds();
  decoder->seek(10 * rate);
  *seekBack = cpuSeconds() - t;
  return whole;
}

// kSeconds of AMR-NB: the fixture's frames (12.2 kbit/s: a mode byte and 31 bytes each) again and
// again, in the storage format.
bool repeatAmr(Bytes* file, std::vector<Bytes>* packets) {
  std::ifstream in(std::string(MEDIA_FIXTURES) + "/sine440.amr", std::ios::binary);
  const Bytes clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr size_t kHeader = 6;
  constexpr size_t kFrame = 32;
  if (clip.size() < kHeader + kFrame) return false;
  file->assign(clip.begin(), clip.begin() + kHeader);
  const size_t frames = (clip.size() - kHeader) / kFrame;
  for (size_t i = 0; i < size_t{kSeconds} * 50; ++i) {
    const auto at = clip.begin() + static_cast<std::ptrdiff_t>(kHeader + (i % frames) * kFrame);
    packets->emplace_back(at, at + kFrame);
    file->insert(file->end(), at, at + kFrame);
  }
  return true;
}

void run(const Format& f) {
  Bytes file;
  std::vector<Bytes> packets;
  if (f.encoder == nullptr ? !repeatAmr(&file, &packets) : !encode(f, &file, &packets)) {
    std::printf("%s: no %s\n", f.name, f.encoder == nullptr ? "fixture" : f.encoder);
    return;
  }
  uint64_t samples = 0;
  double seconds = 0, open = 0, seekOn = 0, seekBack = 0;
  const double vorn = vornDecoder(file, &seconds, &open, &seekOn, &seekBack);
  const double ffmpeg = ffmpegDecoder(f, packets, &samples);
  if (vorn < 0) return;
  std::printf("%s of %.1f s (%zu bytes), %d Hz, %d channels at %d bit/s\n", f.name, seconds, file.size(), f.rate,
              f.channels, f.bitRate);
  std::printf("  media graph decoder:       %.3f s CPU, %.2f%% of one core in real time (%.2fx FFmpeg's); opening %.3f s\n",
              vorn, 100.0 * vorn / seconds, vorn / ffmpeg, open);
  std::printf("  FFmpeg's decoder alone:    %.3f s CPU, %.2f%% of one core in real time (%.1f s decoded)\n", ffmpeg,
              100.0 * ffmpeg / seconds, static_cast<double>(samples) / f.rate);
  std::printf("  seek on to 150 s: %.3f s CPU; back to 10 s: %.3f s CPU\n", seekOn, seekBack);
}

}  // namespace

int main() {
  run({"MP3", "libmp3lame", AV_CODEC_ID_MP3, 44100, 2, 128000, "", false});
  run({"AAC in ADTS", "aac", AV_CODEC_ID_AAC, 44100, 2, 128000, "", true});
  run({"MP3", "libmp3lame", AV_CODEC_ID_MP3, 22050, 1, 32000, "", false});
  run({"AAC in ADTS", "aac", AV_CODEC_ID_AAC, 22050, 1, 32000, "", true});
  run({"AMR-NB", nullptr, AV_CODEC_ID_AMR_NB, 8000, 1, 12200, "", false});
  return 0;
}
