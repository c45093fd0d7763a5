// What the waveform mixer costs and how clean its resampling is: a minute of a 1 kHz sine played
// through a waveOut device of each of several formats into the WAV sink (the mix: 44,100 Hz 16-bit
// stereo), on a fake clock moved a minute at once, beside FFmpeg's libswresample converting the
// same samples to the same format with its default settings. Each figure: CPU time as a share of
// one core in real time, and what is left beside the sine in the output (noise, images, aliases)
// in dB below it. Run from an optimised build: build/release/tests/wince/mix_bench
#include <windows.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}


#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/cpu_time.h"
#include "tests/support/pcm_analysis.h"
#include "wince_testing.h"
#include "wince_wave_testing.h"

namespace {

constexpr int kSeconds = 60;
constexpr double kHz = 1000;
constexpr double kAmplitude = 16000;

// The sine as 16-bit samples of the format, every channel alike.
std::vector<int16_t> sine(int rate, int channels) {
  std::vector<int16_t> s;
  s.reserve(static_cast<size_t>(rate) * kSeconds * channels);
  for (int64_t i = 0; i < static_cast<int64_t>(rate) * kSeconds; ++i) {
    const auto v = static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * M_PI * kHz * static_cast<double>(i) / rate)));
    for (int c = 0; c < channels; ++c) s.push_back(v);
  }
  return s;
}

// What is left beside the sine in a second from the middle of 44,100 Hz stereo frames, in dB below
// the sine.
double residualDb(const std::vector<int16_t>& frames) {
  const size_t middle = frames.size() / 4;
  const std::vector<double> x = vorn::test::channel(frames.data(), 2, middle, middle + 44100);
  return 20 * std::log10(vorn::test::residualBeside(x, kHz, 44100) / (kAmplitude / std::sqrt(2.0)));
}

// The waveOut device: CPU seconds to play the minute into the sink, and the sink's frames.
double throughWaveOut(int rate, int channels, const std::vector<int16_t>& in, const std::string& sink,
                      std::vector<int16_t>* out) {
  wince::FakeClock clock;
  wince::ScopedClock scoped(clock);
  wince::setWaveOutSink(sink.c_str());
  const WORD align = static_cast<WORD>(channels * 2);
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, static_cast<WORD>(channels), static_cast<DWORD>(rate),
                            static_cast<DWORD>(rate) * align, align, 16, 0};
  std::vector<char> bytes(in.size() * 2);
  for (size_t i = 0; i < in.size(); ++i) {
    bytes[2 * i] = static_cast<char>(in[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>((in[i] >> 8) & 0xFF);
  }
  const double start = testsupport::processCpuSeconds();
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return -1;
  WAVEHDR header{bytes.data(), static_cast<DWORD>(bytes.size()), 0, 0, 0, 0, nullptr, 0};
  waveOutPrepareHeader(device, &header, sizeof header);
  waveOutWrite(device, &header, sizeof header);
  clock.advance(kSeconds * 1000);
  MMTIME t{TIME_BYTES, {0}};
  waveOutGetPosition(device, &t, sizeof t);  // brings the device, and so the mix, up to the clock
  waveOutReset(device);
  waveOutUnprepareHeader(device, &header, sizeof header);
  waveOutClose(device);
  const double seconds = testsupport::processCpuSeconds() - start;
  wince::setWaveOutSink(nullptr);
  std::ifstream file(sink, std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  out->resize(wav.size() < 44 ? 0 : (wav.size() - 44) / 2);
  for (size_t i = 0; i < out->size(); ++i) {
    (*out)[i] = static_cast<int16_t>(static_cast<uint8_t>(wav[44 + 2 * i]) | static_cast<uint8_t>(wav[45 + 2 * i]) << 8);
  }
  return seconds;
}

// libswresample with its default settings: CPU seconds for the minute, and its frames.
double throughSwresample(int rate, int channels, const std::vector<int16_t>& in, std::vector<int16_t>* out) {
  const double start = testsupport::processCpuSeconds();
  AVChannelLayout from, to;
  av_channel_layout_default(&from, channels);
  av_channel_layout_default(&to, 2);
  SwrContext* swr = nullptr;
  if (swr_alloc_set_opts2(&swr, &to, AV_SAMPLE_FMT_S16, 44100, &from, AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    return -1;
  }
  constexpr int kChunk = 4096;
  std::vector<int16_t> buffer(static_cast<size_t>(kChunk) * 2 * 8);
  out->clear();
  const int frames = static_cast<int>(in.size() / static_cast<size_t>(channels));
  for (int at = 0; at <= frames; at += kChunk) {
    const int n = std::min(kChunk, frames - at);
    const uint8_t* source = n > 0 ? reinterpret_cast<const uint8_t*>(in.data() + static_cast<size_t>(at) * channels) : nullptr;
    uint8_t* target = reinterpret_cast<uint8_t*>(buffer.data());
    const int made = swr_convert(swr, &target, kChunk * 8, n > 0 ? &source : nullptr, n > 0 ? n : 0);
    if (made > 0) out->insert(out->end(), buffer.begin(), buffer.begin() + made * 2);
    if (n <= 0) break;
  }
  swr_free(&swr);
  return testsupport::processCpuSeconds() - start;
}

}  // namespace

int main() {
  const std::string sink = (std::filesystem::temp_directory_path() / "vorn_mix_bench.wav").string();
  std::printf("a minute of a 1 kHz sine into 44,100 Hz 16-bit stereo; CPU as a share of one core in real time\n"
              "(vorn's with writing the WAV file), and what is left beside the sine (noise, images, aliases)\n");
  std::printf("%-26s %22s %22s\n", "device format", "vorn's mixer", "libswresample");
  const struct {
    int rate, channels;
  } formats[] = {{8000, 1}, {11025, 2}, {22050, 2}, {44100, 2}, {48000, 2}};
  for (const auto& f : formats) {
    const std::vector<int16_t> in = sine(f.rate, f.channels);
    std::vector<int16_t> mixed, converted;
    const double vorn = throughWaveOut(f.rate, f.channels, in, sink, &mixed);
    const double reference = throughSwresample(f.rate, f.channels, in, &converted);
    char name[32];
    std::snprintf(name, sizeof name, "%d Hz %s", f.rate, f.channels == 1 ? "mono" : "stereo");
    std::printf("%-26s %7.3f%%, %6.1f dB    %7.3f%%, %6.1f dB\n", name, 100 * vorn / kSeconds, residualDb(mixed),
                100 * reference / kSeconds, residualDb(converted));
  }
  std::filesystem::remove(sink);
  return 0;
}
