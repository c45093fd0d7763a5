// The stand-in's waveform audio output: real-time play on the fake clock, the driver thread's
// WOM_DONE, pause, rate, reset, the mix in the sound sink (one format whatever the devices', their
// sound resampled without images or aliases, summed at their volumes, a loud sum turned down within
// the format's limits, fades where a device stops and starts again) and refused calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/pcm_analysis.h"
#include "wince_testing.h"
#include "wince_wave_testing.h"

namespace {

struct Callback {
  UINT message;
  DWORD_PTR instance;
  DWORD_PTR header;
  std::thread::id thread;
};

// What the callback saw, in order.
struct Recorder {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Callback> calls;

  static void CALLBACK callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* self = reinterpret_cast<Recorder*>(instance);
    {
      std::lock_guard<std::mutex> guard(self->lock);
      self->calls.push_back({message, instance, p1, std::this_thread::get_id()});
    }
    self->changed.notify_all();
  }
  // Waits in real time until `count` WOM_DONE calls have come.
  bool awaitDone(size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return doneCountLocked() >= count; });
  }
  size_t doneCount() {
    std::lock_guard<std::mutex> guard(lock);
    return doneCountLocked();
  }
  size_t doneCountLocked() const {
    size_t n = 0;
    for (const Callback& c : calls) n += c.message == WOM_DONE;
    return n;
  }
};

WAVEFORMATEX pcm(WORD channels, DWORD rate, WORD bits) {
  const WORD align = static_cast<WORD>(channels * bits / 8);
  return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

std::vector<char> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::vector<char>& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

class WaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vorn_wave_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    sink_ = dir_ / "out.wav";
    wince::setWaveOutSink(sink_.c_str());
  }
  void TearDown() override {
    wince::setWaveOutSink(nullptr);
    std::filesystem::remove_all(dir_);
  }

  HWAVEOUT open(const WAVEFORMATEX& format) {
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Recorder::callback),
                          reinterpret_cast<DWORD_PTR>(&recorder_), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return device;
  }
  DWORD bytesPlayed(HWAVEOUT device) {
    MMTIME t{TIME_BYTES, {0}};
    EXPECT_EQ(waveOutGetPosition(device, &t, sizeof t), MMSYSERR_NOERROR);
    return t.u.cb;
  }
  // The sink file's frames (left, right), after checking its header: the mix's format, 44,100 Hz
  // 16-bit stereo, whatever the devices played.
  std::vector<int16_t> sinkFrames() {
    std::vector<char> file = readFile(sink_);
    EXPECT_GE(file.size(), 44u);
    if (file.size() < 44) return {};
    EXPECT_EQ(std::string(file.data(), 4), "RIFF");
    EXPECT_EQ(le32(file, 4), file.size() - 8);
    EXPECT_EQ(std::string(file.data() + 8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(file, 20), 0x00020001u) << "PCM, stereo";
    EXPECT_EQ(le32(file, 24), 44100u);
    EXPECT_EQ(le32(file, 28), 44100u * 4);
    EXPECT_EQ(le32(file, 32), 0x00100004u) << "4 bytes a frame, 16 bits a sample";
    EXPECT_EQ(le32(file, 40), file.size() - 44);
    std::vector<int16_t> samples((file.size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(static_cast<uint8_t>(file[44 + 2 * i]) | static_cast<uint8_t>(file[45 + 2 * i]) << 8);
    }
    return samples;
  }

  wince::FakeClock clock_;
  wince::ScopedClock scoped_{clock_};
  Recorder recorder_;
  std::filesystem::path dir_;
  std::filesystem::path sink_;
};

// Little-endian samples of the format, `frames` frames with every channel at `value` (in the
// format's own steps: signed for 16 bits, unsigned for 8).
std::vector<char> constant(const WAVEFORMATEX& format, size_t frames, int value) {
  std::vector<char> out;
  for (size_t i = 0; i < frames * format.nChannels; ++i) {
    out.push_back(static_cast<char>(value & 0xFF));
    if (format.wBitsPerSample == 16) out.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  return out;
}

// Sines of `hz` and `amplitude` (in 16-bit steps) summed, every channel alike, in the format.
std::vector<char> sines(const WAVEFORMATEX& format, size_t frames, const std::vector<std::pair<double, double>>& parts) {
  std::vector<char> out;
  for (size_t i = 0; i < frames; ++i) {
    double v = 0;
    for (const auto& [hz, amplitude] : parts) v += amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / format.nSamplesPerSec);
    for (WORD c = 0; c < format.nChannels; ++c) {
      if (format.wBitsPerSample == 16) {
        const auto s = static_cast<int16_t>(std::lround(v));
        out.push_back(static_cast<char>(s & 0xFF));
        out.push_back(static_cast<char>((s >> 8) & 0xFF));
      } else {
        out.push_back(static_cast<char>(std::lround(v / 256) + 128));
      }
    }
  }
  return out;
}

std::vector<char> sine(const WAVEFORMATEX& format, size_t frames, double hz, double amplitude) {
  return sines(format, frames, {{hz, amplitude}});
}

// A buffer handed to a device; it stays where it is until the device is done with it.
struct Played {
  std::vector<char> bytes;
  WAVEHDR header{};
};

void play(HWAVEOUT device, Played& p) {
  p.header = WAVEHDR{p.bytes.data(), static_cast<DWORD>(p.bytes.size()), 0, 0, 0, 0, nullptr, 0};
  ASSERT_EQ(waveOutPrepareHeader(device, &p.header, sizeof p.header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &p.header, sizeof p.header), MMSYSERR_NOERROR);
}

// The amplitude of the sine of `hz` in a stretch of samples.
double amplitudeAt(const std::vector<double>& x, double hz, double rate) {
  return 2 * std::sqrt(vorn::test::powerAt(x, hz, rate));
}

constexpr size_t kSinkRate = 44100;
size_t frameAtMs(double ms) { return static_cast<size_t>(std::lround(ms * kSinkRate / 1000)); }

// Channel `which` of the sink's frames from `fromMs` to `toMs`.
std::vector<double> stretch(const std::vector<int16_t>& frames, double fromMs, double toMs, size_t which = 0) {
  return vorn::test::channel(frames.data(), 2, frameAtMs(fromMs), frameAtMs(toMs), which);
}

// Whether every sample of both channels from `fromMs` to `toMs` is `value`.
bool allAre(const std::vector<int16_t>& frames, double fromMs, double toMs, int value) {
  for (size_t i = 2 * frameAtMs(fromMs); i < 2 * frameAtMs(toMs) && i < frames.size(); ++i) {
    if (frames[i] != value) return false;
  }
  return 2 * frameAtMs(toMs) <= frames.size();
}

TEST_F(WaveOutTest, PlaysInRealTimeAndReturnsTheBufferOnTheDriverThread) {
  const WAVEFORMATEX format = pcm(1, 8000, 8);  // 8,000 bytes a second
  HWAVEOUT device = open(format);
  ASSERT_NE(device, nullptr);
  std::vector<char> pcmBytes = sine(format, 800, 500, 100 * 256);
  WAVEHDR header{pcmBytes.data(), 800, 0, 0, 0, 1, nullptr, 0};
  EXPECT_EQ(waveOutWrite(device, &header, sizeof header), WAVERR_UNPREPARED);
  ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(device, &header, sizeof header), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), WAVERR_STILLPLAYING);

  ASSERT_TRUE(clock_.awaitBlockedThreads(1, "the device playing the buffer"));
  clock_.advance(99);
  EXPECT_EQ(bytesPlayed(device), 792u);
  EXPECT_EQ(recorder_.doneCount(), 0u);
  EXPECT_TRUE(header.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);

  clock_.advance(1);
  ASSERT_TRUE(recorder_.awaitDone(1));
  EXPECT_EQ(bytesPlayed(device), 800u);
  EXPECT_EQ(header.dwFlags, static_cast<DWORD>(WHDR_DONE | WHDR_PREPARED));
  // The 100 ms at the mix's rate, the 8-bit mono sine heard alike on both sides at its pitch and
  // level.
  const std::vector<int16_t> heard = sinkFrames();
  EXPECT_EQ(heard.size(), 2 * frameAtMs(100));
  EXPECT_EQ(stretch(heard, 0, 100, 0), stretch(heard, 0, 100, 1));
  EXPECT_NEAR(amplitudeAt(stretch(heard, 10, 90), 500, kSinkRate), 100 * 256, 100);

  ASSERT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  std::lock_guard<std::mutex> guard(recorder_.lock);
  ASSERT_EQ(recorder_.calls.size(), 3u);
  EXPECT_EQ(recorder_.calls[0].message, static_cast<UINT>(WOM_OPEN));
  EXPECT_EQ(recorder_.calls[0].thread, std::this_thread::get_id());
  EXPECT_EQ(recorder_.calls[1].message, static_cast<UINT>(WOM_DONE));
  EXPECT_EQ(recorder_.calls[1].header, reinterpret_cast<DWORD_PTR>(&header));
  EXPECT_NE(recorder_.calls[1].thread, std::this_thread::get_id());
  EXPECT_EQ(recorder_.calls[2].message, static_cast<UINT>(WOM_CLOSE));
  EXPECT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_INVALHANDLE) << "a closed handle is stale";
}

TEST_F(WaveOutTest, PauseHoldsThePositionAndTheRateScalesTime) {
  const WAVEFORMATEX format = pcm(2, 11025, 16);  // 44,100 bytes a second in blocks of 4
  HWAVEOUT device = open(format);
  std::vector<char> pcmBytes(44100, 3);  // one second of 0x0303 on both channels
  WAVEHDR header{pcmBytes.data(), 44100, 0, 0, 0, 0, nullptr, 0};
  ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
  clock_.advance(100);
  EXPECT_EQ(bytesPlayed(device), 4408u) << "whole blocks only";
  clock_.advance(100);
  EXPECT_EQ(bytesPlayed(device), 8820u) << "counted from the start, not summed from rounded steps";
  ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  clock_.advance(5000);
  MMTIME samples{TIME_SAMPLES, {0}};
  ASSERT_EQ(waveOutGetPosition(device, &samples, sizeof samples), MMSYSERR_NOERROR);
  EXPECT_EQ(samples.u.sample, 2205u);
  ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
  // Twice as fast: the remaining 800 ms of sound take 400 ms.
  ASSERT_EQ(waveOutSetPlaybackRate(device, 0x20000), MMSYSERR_NOERROR);
  DWORD rate = 0;
  ASSERT_EQ(waveOutGetPlaybackRate(device, &rate), MMSYSERR_NOERROR);
  EXPECT_EQ(rate, 0x20000u);
  clock_.advance(399);
  EXPECT_EQ(recorder_.doneCount(), 0u);
  clock_.advance(1);
  ASSERT_TRUE(recorder_.awaitDone(1));
  MMTIME ms{TIME_MS, {0}};
  ASSERT_EQ(waveOutGetPosition(device, &ms, sizeof ms), MMSYSERR_NOERROR);
  EXPECT_EQ(ms.u.ms, 1000u);
  EXPECT_EQ(waveOutSetPlaybackRate(device, 0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  // The sink holds what was heard when: 200 ms of sound, the 5 s pause as silence, the other 800 ms
  // of sound in 400 ms; the level exact away from the edges, where the resampler's filter rings.
  const std::vector<int16_t> heard = sinkFrames();
  EXPECT_EQ(heard.size(), 2 * frameAtMs(5600));
  EXPECT_TRUE(allAre(heard, 5, 195, 0x0303));
  EXPECT_TRUE(allAre(heard, 206, 5200, 0)) << "the pause, after the sound's fade";
  EXPECT_TRUE(allAre(heard, 5205, 5595, 0x0303));
  ASSERT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, ResetReturnsEveryBufferBeforeItReturns) {
  const WAVEFORMATEX format = pcm(1, 8000, 8);
  HWAVEOUT device = open(format);
  std::vector<char> a(400, 'a'), b(400, 'b');
  WAVEHDR ha{a.data(), 400, 0, 0, 0, 0, nullptr, 0};
  WAVEHDR hb{b.data(), 400, 0, 0, 0, 0, nullptr, 0};
  for (WAVEHDR* h : {&ha, &hb}) {
    ASSERT_EQ(waveOutPrepareHeader(device, h, sizeof *h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, h, sizeof *h), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  clock_.advance(10);
  ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
  clock_.advance(10);  // 80 bytes of a have played
  ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(recorder_.doneCount(), 2u) << "both buffers came back before the reset returned";
  EXPECT_EQ(bytesPlayed(device), 0u);
  EXPECT_EQ(ha.dwFlags & WHDR_INQUEUE, 0u);
  const int heardA = ('a' - 128) * 256;
  // What played up to the pause, less the last 2 ms, which wait while the pause's fade sounds (the
  // limiter looks that far ahead).
  std::vector<int16_t> heard = sinkFrames();
  EXPECT_EQ(heard.size(), 2 * (frameAtMs(10) - frameAtMs(2)));
  EXPECT_TRUE(allAre(heard, 4.5, 5.5, heardA));
  // After a reset the device plays again although it was paused.
  ASSERT_EQ(waveOutWrite(device, &hb, sizeof hb), MMSYSERR_NOERROR);
  ASSERT_TRUE(clock_.awaitBlockedThreads(1, "the device playing again after the reset"));
  clock_.advance(50);
  ASSERT_TRUE(recorder_.awaitDone(3));
  heard = sinkFrames();
  EXPECT_EQ(heard.size(), 2 * frameAtMs(60));
  EXPECT_TRUE(allAre(heard, 20, 50, ('b' - 128) * 256));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// Two devices of other formats play tones side by side: A (8-bit mono at 8,000 Hz, 440 Hz) from 0
// to 300 ms and again from 500 to 600 ms; B (16-bit stereo at 11,025 Hz, 1,000 Hz) from 100 to
// 400 ms. The sink, in its own format, holds A alone, then both at their own levels, then B
// alone, then silence, then A: each where the clock played it.
TEST_F(WaveOutTest, DevicesPlayingSideBySideAreMixedOnTheClocksTimeline) {
  const WAVEFORMATEX a = pcm(1, 8000, 8);
  const WAVEFORMATEX b = pcm(2, 11025, 16);
  HWAVEOUT first = open(a);
  HWAVEOUT second = open(b);
  EXPECT_EQ(wince::openWaveOutDevices(), 2);
  Played a1{sine(a, 2400, 440, 8000)}, a2{sine(a, 800, 440, 8000)}, b1{sine(b, 3307, 1000, 20000)};
  ASSERT_NO_FATAL_FAILURE(play(first, a1));
  ASSERT_TRUE(clock_.awaitBlockedThreads(1, "device A playing"));
  clock_.advance(100);
  ASSERT_NO_FATAL_FAILURE(play(second, b1));
  clock_.advance(200);
  ASSERT_TRUE(recorder_.awaitDone(1));
  clock_.advance(200);
  ASSERT_TRUE(recorder_.awaitDone(2));
  ASSERT_NO_FATAL_FAILURE(play(first, a2));
  clock_.advance(100);
  ASSERT_TRUE(recorder_.awaitDone(3));

  const std::vector<int16_t> heard = sinkFrames();
  ASSERT_EQ(heard.size(), 2 * frameAtMs(600)) << "600 ms";
  const struct {
    int fromMs, toMs;
    double a440, a1000;  // the amplitudes heard
  } parts[] = {{5, 95, 8000, 0}, {105, 295, 8000, 20000}, {305, 395, 0, 20000}, {405, 495, 0, 0}, {505, 595, 8000, 0}};
  for (const auto& p : parts) {
    for (size_t side = 0; side < 2; ++side) {
      const std::vector<double> x = stretch(heard, p.fromMs, p.toMs, side);
      EXPECT_NEAR(amplitudeAt(x, 440, kSinkRate), p.a440, 200) << p.fromMs << " ms";
      EXPECT_NEAR(amplitudeAt(x, 1000, kSinkRate), p.a1000, 200) << p.fromMs << " ms";
      if (p.a440 == 0 && p.a1000 == 0) {
        EXPECT_EQ(vorn::test::rms(x), 0) << p.fromMs << " ms: silence";
      }
    }
  }
  ASSERT_EQ(waveOutClose(first), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(second), MMSYSERR_NOERROR);
  EXPECT_EQ(wince::openWaveOutDevices(), 0);
}

// Two devices play 50 ms of a constant side by side: the sink holds their sum at each device's
// own volume (a mono device's on both sides, at its left volume), and a sum beyond the limits of
// 16 bits turned down to one step inside them instead of wrapping round. (The resampler's filter
// overshoots a constant's edges by some 9%: near the limits that sets the limiter going, which
// comes back over tens of milliseconds; the constants that must pass as they are stay below.)
TEST_F(WaveOutTest, OverlappingSamplesAreSummedAtEachDevicesVolumeAndSaturate) {
  const struct {
    WORD channels, bits;
    int a;
    DWORD volumeA;
    int b;
    int left, right;  // what the sink holds
  } cases[] = {
      {1, 16, 1000, 0xFFFFFFFF, 2000, 3000, 3000},
      {1, 16, 30000, 0xFFFFFFFF, 20000, 32766, 32766},
      {1, 16, -30000, 0xFFFFFFFF, -20000, -32766, -32766},
      {1, 16, 30000, 0xFFFFFFFF, -20000, 10000, 10000},
      {1, 16, 20000, 0x7FFF7FFF, 10000, 20000, 20000},  // A at half its amplitude
      {1, 16, 25000, 0x00000000, 25000, 25000, 25000},  // A silent
      {1, 16, 25000, 0xFFFF0000, 25000, 25000, 25000},  // A mono: its left volume on both sides
      {2, 16, 15000, 0x0000FFFF, 10000, 25000, 10000},  // A only on the left
      {1, 8, 0xF0, 0xFFFFFFFF, 0xF0, 32766, 32766},
      {1, 8, 0x10, 0xFFFFFFFF, 0x10, -32766, -32766},
      {1, 8, 0x90, 0xFFFFFFFF, 0x70, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::filesystem::path sink = dir_ / ("case" + std::to_string(n++) + ".wav");
    wince::setWaveOutSink(sink.c_str());
    const WAVEFORMATEX format = pcm(c.channels, 8000, c.bits);
    HWAVEOUT first = open(format);
    HWAVEOUT second = open(format);
    ASSERT_EQ(waveOutSetVolume(first, c.volumeA), MMSYSERR_NOERROR);
    DWORD volume = 0;
    ASSERT_EQ(waveOutGetVolume(second, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu) << "each device has its own volume";
    Played pa{constant(format, 400, c.a)}, pb{constant(format, 400, c.b)};
    const size_t before = recorder_.doneCount();
    ASSERT_NO_FATAL_FAILURE(play(first, pa));
    ASSERT_NO_FATAL_FAILURE(play(second, pb));
    clock_.advance(50);
    ASSERT_TRUE(recorder_.awaitDone(before + 2));
    ASSERT_EQ(waveOutClose(first), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(second), MMSYSERR_NOERROR);
    sink_ = sink;
    const std::vector<int16_t> heard = sinkFrames();
    ASSERT_EQ(heard.size(), 2 * frameAtMs(50));
    // Away from the edges, where the resampler's filter rings (and the limiter, having turned
    // down its overshoot, comes back).
    for (size_t i = frameAtMs(20); i < frameAtMs(40); ++i) {
      ASSERT_EQ(heard[2 * i], c.left) << "frame " << i;
      ASSERT_EQ(heard[2 * i + 1], c.right) << "frame " << i;
    }
  }
}

// Noise within +-`peak`, in 16-bit steps, the same for every test run.
std::vector<int16_t> noise(size_t samples, int peak) {
  std::vector<int16_t> out(samples);
  uint32_t x = 12345;
  for (int16_t& v : out) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<int16_t>(static_cast<int64_t>((static_cast<uint64_t>(x >> 1) * (2 * peak + 1)) >> 31) - peak);
  }
  return out;
}

std::vector<char> bytesOf(const std::vector<int16_t>& samples) {
  std::vector<char> out;
  for (int16_t v : samples) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return out;
}

// Brings every device to the clock, as the host's audio thread does when it takes sound.
void bringToTheClock(const std::vector<HWAVEOUT>& devices) {
  for (HWAVEOUT d : devices) {
    MMTIME t{TIME_BYTES, {0}};
    ASSERT_EQ(waveOutGetPosition(d, &t, sizeof t), MMSYSERR_NOERROR);
  }
}

// Four devices play a sine each at the full scale (400, 500, 800 and 1,000 Hz, 8,000 Hz mono, as a
// game's sound effects are) for 20 s together, the clock moving 40 ms at a time: the sink holds
// their sum turned down, never at the format's limits or past them, its peaks at the limit, each
// sine as loud as the others and nothing cut flat (no three samples in a row at one loud value).
TEST_F(WaveOutTest, FourPlayersAtTheFullScaleAreTurnedDownWithinTheLimits) {
  const WAVEFORMATEX format = pcm(1, 8000, 16);
  const double hz[] = {400, 500, 800, 1000};
  constexpr size_t kSeconds = 20;
  std::vector<Played> sounds;
  sounds.reserve(4);
  std::vector<HWAVEOUT> devices;
  for (double f : hz) {
    devices.push_back(open(format));
    sounds.push_back(Played{sine(format, 8000 * kSeconds, f, 32767)});
  }
  for (size_t i = 0; i < devices.size(); ++i) ASSERT_NO_FATAL_FAILURE(play(devices[i], sounds[i]));
  for (size_t ms = 0; ms < kSeconds * 1000; ms += 40) {
    clock_.advance(40);
    ASSERT_NO_FATAL_FAILURE(bringToTheClock(devices));
  }
  ASSERT_TRUE(recorder_.awaitDone(4));
  for (HWAVEOUT d : devices) ASSERT_EQ(waveOutClose(d), MMSYSERR_NOERROR);

  const std::vector<int16_t> heard = sinkFrames();
  ASSERT_EQ(heard.size(), 2 * frameAtMs(kSeconds * 1000));
  int peak = 0;
  size_t atTheLimit = 0, longestLoudRun = 0, run = 0;
  for (size_t i = 0; i < heard.size(); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(heard[i])));
    atTheLimit += std::abs(heard[i]) == 32766;
    run = i >= 2 && std::abs(heard[i]) > 30000 && heard[i] == heard[i - 2] ? run + 1 : 0;
    longestLoudRun = std::max(longestLoudRun, run + 1);
  }
  EXPECT_EQ(peak, 32766) << "at the limit, one step inside the format's";
  // Peaks reach the limit one sample at a time (cut flat, a sum four times too loud would stand
  // there for a third of its samples).
  EXPECT_LT(atTheLimit, heard.size() / 100) << "samples at the limit";
  EXPECT_LE(longestLoudRun, 3u) << "loud samples in a row at one value";
  for (double second : {1.0, 10.0, 18.0}) {
    const std::vector<double> x = stretch(heard, second * 1000, second * 1000 + 500);
    for (double f : hz) {
      EXPECT_NEAR(amplitudeAt(x, f, kSinkRate), 32767 * 0.31, 32767 * 0.03) << f << " Hz at " << second << " s";
    }
    EXPECT_EQ(stretch(heard, second * 1000, second * 1000 + 500, 0), stretch(heard, second * 1000, second * 1000 + 500, 1));
  }
}

// The limiter touches nothing that the format holds: noise at half the full scale (-6 dBFS) alone
// passes bit for bit, and so does a sum of two just inside the limits; beside a moment that has to
// be turned down (a burst at the full scale on top for 50 ms), the rest stays as it is until the
// 2 ms before it and is as it is again 600 ms after it.
TEST_F(WaveOutTest, SoundWithinTheFormatsLimitsPassesBitForBit) {
  const WAVEFORMATEX format = pcm(2, 44100, 16);  // the mix's own: nothing to resample
  const std::vector<int16_t> quiet = noise(2 * 44100, 16422);
  Played alone{bytesOf(quiet)};
  HWAVEOUT device = open(format);
  ASSERT_NO_FATAL_FAILURE(play(device, alone));
  clock_.advance(1000);
  ASSERT_TRUE(recorder_.awaitDone(1));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(sinkFrames(), quiet) << "alone at -6 dBFS";

  sink_ = dir_ / "sum.wav";
  wince::setWaveOutSink(sink_.c_str());
  const std::vector<int16_t> other = noise(2 * 44100, 16344);  // the same noise: the sum peaks at 32,766
  Played first{bytesOf(quiet)}, second{bytesOf(other)};
  HWAVEOUT a = open(format);
  HWAVEOUT b = open(format);
  ASSERT_NO_FATAL_FAILURE(play(a, first));
  ASSERT_NO_FATAL_FAILURE(play(b, second));
  clock_.advance(1000);
  ASSERT_TRUE(recorder_.awaitDone(3));
  ASSERT_EQ(waveOutClose(a), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(b), MMSYSERR_NOERROR);
  std::vector<int16_t> sum(quiet.size());
  int peak = 0;
  for (size_t i = 0; i < sum.size(); ++i) {
    sum[i] = static_cast<int16_t>(quiet[i] + other[i]);
    peak = std::max(peak, std::abs(quiet[i] + other[i]));
  }
  ASSERT_GT(peak, 32000);
  ASSERT_LE(peak, 32766);
  EXPECT_EQ(sinkFrames(), sum) << "a sum within the limits";

  sink_ = dir_ / "burst.wav";
  wince::setWaveOutSink(sink_.c_str());
  Played whole{bytesOf(quiet)}, burst{sine(format, 2205, 1000, 32767)};
  a = open(format);
  b = open(format);
  ASSERT_NO_FATAL_FAILURE(play(a, whole));
  clock_.advance(300);
  ASSERT_NO_FATAL_FAILURE(bringToTheClock({a}));
  ASSERT_NO_FATAL_FAILURE(play(b, burst));
  clock_.advance(700);
  ASSERT_TRUE(recorder_.awaitDone(5));
  ASSERT_EQ(waveOutClose(a), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(b), MMSYSERR_NOERROR);
  const std::vector<int16_t> heard = sinkFrames();
  ASSERT_EQ(heard.size(), quiet.size());
  const size_t burstFrom = frameAtMs(300);
  EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + 2 * static_cast<ptrdiff_t>(burstFrom - frameAtMs(2))),
            std::vector<int16_t>(quiet.begin(), quiet.begin() + 2 * static_cast<ptrdiff_t>(burstFrom - frameAtMs(2))))
      << "as it is before the burst";
  EXPECT_EQ(std::vector<int16_t>(heard.begin() + 2 * static_cast<ptrdiff_t>(frameAtMs(950)), heard.end()),
            std::vector<int16_t>(quiet.begin() + 2 * static_cast<ptrdiff_t>(frameAtMs(950)), quiet.end()))
      << "as it is again after it";
  int loudest = 0;
  for (int16_t v : heard) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  EXPECT_EQ(loudest, 32766);
}

// The largest step between two samples in a row of either channel.
int largestStep(const std::vector<int16_t>& frames) {
  int step = 0;
  for (size_t i = 2; i < frames.size(); ++i) step = std::max(step, std::abs(frames[i] - frames[i - 2]));
  return step;
}

// A sine (1,000 Hz, amplitude 20,000, at the mix's rate) paused 100 ms in, restarted 100 ms later
// and reset 100 ms after that: the sound never jumps by more than the sine's own steps. At the
// pause it fades out over 5 ms (the samples that would have followed, ever quieter) and the
// position stays where it stopped; the restart plays on from there fading in over 5 ms, then
// exactly the sine from there; the reset fades out too. Buffers played one after the other meet
// without a fade; a pause and a restart at the same moment are not heard at all; and sound
// written right after a reset plays where the clock plays it, heard with the fade.
TEST_F(WaveOutTest, APauseOrResetFadesOutAndARestartFadesIn) {
  const WAVEFORMATEX format = pcm(1, 44100, 16);
  const auto sineAt = [](size_t i) { return 20000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 44100); };
  const int ownStep = static_cast<int>(std::ceil(20000 * 2 * M_PI * 1000 / 44100));
  Played p{sine(format, 44100, 1000, 20000)};
  HWAVEOUT device = open(format);
  ASSERT_NO_FATAL_FAILURE(play(device, p));
  clock_.advance(100);
  ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  clock_.advance(100);
  EXPECT_EQ(bytesPlayed(device), 2 * frameAtMs(100));
  ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
  clock_.advance(100);
  ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  clock_.advance(100);
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  std::vector<int16_t> heard = sinkFrames();
  const size_t stop = frameAtMs(100), restart = frameAtMs(200), fade = frameAtMs(5);
  ASSERT_EQ(heard.size(), 2 * (frameAtMs(300) + 220)) << "to the end of the reset's fade, 220 frames";
  EXPECT_LE(largestStep(heard), ownStep);
  for (size_t i = 0; i < stop; ++i) ASSERT_EQ(heard[2 * i], std::lround(sineAt(i))) << "frame " << i;
  for (size_t i = stop; i < stop + fade; ++i) {
    ASSERT_LE(std::abs(heard[2 * i]), std::abs(sineAt(i)) + 1) << "fading out: frame " << i;
  }
  EXPECT_GT(std::abs(heard[2 * (stop + fade / 4)]), 0.8 * std::abs(sineAt(stop + fade / 4)));
  EXPECT_TRUE(allAre(heard, 105.1, 200, 0)) << "silence after the fade";
  for (size_t i = restart; i < restart + fade; ++i) {
    ASSERT_LE(std::abs(heard[2 * i]), std::abs(sineAt(i - restart + stop)) + 1) << "fading in: frame " << i;
  }
  for (size_t i = restart + fade; i < frameAtMs(300); ++i) {
    ASSERT_EQ(heard[2 * i], std::lround(sineAt(i - restart + stop))) << "on from where it stopped: frame " << i;
  }

  // Two buffers one after the other, paused and restarted at once between them, and a new buffer
  // written just after a reset: the sine throughout but for 5 ms after the reset, where the
  // fade and the new sound are heard together (a sine of 16,000, so that their sum stays within
  // the limits).
  sink_ = dir_ / "seams.wav";
  wince::setWaveOutSink(sink_.c_str());
  const auto quieter = [](size_t i) { return 16000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 44100); };
  const std::vector<char> whole = sine(format, 44100, 1000, 16000);
  Played a{std::vector<char>(whole.begin(), whole.begin() + 2 * 4410)};
  Played b{std::vector<char>(whole.begin() + 2 * 4410, whole.begin() + 2 * 8820)};
  Played c{std::vector<char>(whole.begin(), whole.begin() + 2 * 4410)};
  device = open(format);
  ASSERT_NO_FATAL_FAILURE(play(device, a));
  ASSERT_NO_FATAL_FAILURE(play(device, b));
  clock_.advance(150);
  ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
  clock_.advance(20);
  ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  ASSERT_NO_FATAL_FAILURE(play(device, c));
  clock_.advance(100);
  ASSERT_TRUE(recorder_.awaitDone(4));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  heard = sinkFrames();
  ASSERT_EQ(heard.size(), 2 * frameAtMs(270)) << "the new sound from the reset on";
  for (size_t i = 0; i < frameAtMs(170); ++i) {
    ASSERT_NEAR(heard[2 * i], std::lround(quieter(i)), 1) << "frame " << i;
  }
  for (size_t i = frameAtMs(175) + 1; i < frameAtMs(270); ++i) {
    ASSERT_EQ(heard[2 * i], std::lround(quieter(i - frameAtMs(170)))) << "the new sound: frame " << i;
  }
}

// A resampled sound that starts loud (-30,000 throughout, raised from 8,000 and 22,050 Hz and
// lowered from 48,000) is heard at its level from its first frame: resampling does not ring over
// its start from silence, which would pass the format's limits and have the limiter turn it down
// for a while. Reset 100 ms in and written again at once, as a seek does, it is still heard at
// that level throughout, the sound cut short fading out as the new one fades in, never louder
// than either.
TEST_F(WaveOutTest, ResampledSoundStartsAtItsLevelAndGoesOnAtItAfterAReset) {
  const struct {
    WAVEFORMATEX format;
    int value, heard;  // in the format's steps, and in 16-bit steps
  } cases[] = {{pcm(1, 8000, 16), -30000, -30000}, {pcm(2, 22050, 8), 11, -29952}, {pcm(1, 48000, 16), -30000, -30000}};
  size_t done = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.nSamplesPerSec) + " Hz");
    sink_ = dir_ / ("loud" + std::to_string(c.format.nSamplesPerSec) + ".wav");
    wince::setWaveOutSink(sink_.c_str());
    const size_t frames = c.format.nSamplesPerSec / 5;  // 200 ms
    Played first{constant(c.format, frames, c.value)}, again{constant(c.format, frames, c.value)};
    HWAVEOUT device = open(c.format);
    ASSERT_NO_FATAL_FAILURE(play(device, first));
    clock_.advance(100);
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    ASSERT_NO_FATAL_FAILURE(play(device, again));
    clock_.advance(200);
    done += 2;
    ASSERT_TRUE(recorder_.awaitDone(done));
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    const std::vector<int16_t> heard = sinkFrames();
    ASSERT_GE(heard.size(), 2 * frameAtMs(299));
    // Up to its last 5 ms, where the filter rings out into the silence after it; within a fifth
    // of a percent, what the filter makes of the fades' curves.
    int furthest = 0;
    size_t at = 0;
    for (size_t i = 0; i < 2 * frameAtMs(295); ++i) {
      if (std::abs(heard[i] - c.heard) > furthest) {
        furthest = std::abs(heard[i] - c.heard);
        at = i / 2;
      }
    }
    EXPECT_LE(furthest, 64) << "frame " << at;
  }
}

// Sound of other rates, resampled to the mix's: the sine played is heard at its pitch and level and
// nothing else is (the images of a rate raised, the aliases of a rate lowered, noise) above -80 dB
// of the sine, about the rounding to 16 bits; joining the samples with straight lines leaves about
// -30 dB, repeating them less.
TEST_F(WaveOutTest, ResampledSoundKeepsItsPitchAndLevelAndGainsNothing) {
  const struct {
    WORD channels;
    DWORD rate;
    DWORD playback;  // 16.16
    double hz;
    double above;  // a second sine, beyond what the mix's rate holds (0 for none)
    double heardHz;
  } cases[] = {
      {1, 8000, 0x10000, 1000, 0, 1000},
      {1, 8000, 0x10000, 3000, 0, 3000},  // its image would be at 5,000 Hz
      {2, 11025, 0x18000, 1000, 0, 1500},  // one and a half times as fast
      {2, 22050, 0x10000, 5000, 0, 5000},
      {1, 48000, 0x10000, 1000, 23000, 1000},  // 23,000 Hz would come back at 21,100 Hz
  };
  const double amplitude = 16000;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    sink_ = dir_ / ("case" + std::to_string(n++) + ".wav");
    wince::setWaveOutSink(sink_.c_str());
    const WAVEFORMATEX format = pcm(c.channels, c.rate, 16);
    HWAVEOUT device = open(format);
    ASSERT_EQ(waveOutSetPlaybackRate(device, c.playback), MMSYSERR_NOERROR);
    std::vector<std::pair<double, double>> parts{{c.hz, amplitude}};
    if (c.above > 0) parts.emplace_back(c.above, amplitude / 2);
    Played p{sines(format, c.rate * 3 / 10, parts)};  // 300 ms of the device's frames
    const size_t before = recorder_.doneCount();
    ASSERT_NO_FATAL_FAILURE(play(device, p));
    clock_.advance(static_cast<uint64_t>(std::ceil(300.0 * 0x10000 / c.playback)));
    ASSERT_TRUE(recorder_.awaitDone(before + 1));
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    const std::vector<int16_t> heard = sinkFrames();
    for (size_t side = 0; side < 2; ++side) {
      const std::vector<double> x = stretch(heard, 50, 150, side);
      EXPECT_NEAR(amplitudeAt(x, c.heardHz, kSinkRate), amplitude, amplitude * 0.005);
      EXPECT_LT(vorn::test::residualBeside(x, c.heardHz, kSinkRate), amplitude * 0.0001);  // -80 dB
    }
  }
}

// A callback that holds the driver thread in its first WOM_DONE until the test lets it go, so that
// nothing but the test's own calls brings the device up to the clock meanwhile.
struct HeldDriver {
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  int done = 0;

  static void CALLBACK callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
    if (message != WOM_DONE) return;
    auto* self = reinterpret_cast<HeldDriver*>(instance);
    std::unique_lock<std::mutex> guard(self->lock);
    ++self->done;
    self->entered = true;
    self->changed.notify_all();
    self->changed.wait_for(guard, std::chrono::seconds(10), [&] { return self->released; });
  }
  // Each waits in real time, at most ten seconds.
  bool awaitEntered() {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered; });
  }
  bool awaitDone(int count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return done >= count; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> guard(lock);
      released = true;
    }
    changed.notify_all();
  }
};

// A device plays 10 ms and then 200 ms of a constant; 110 ms in, while its driver thread is held in
// the first WOM_DONE, its volume is halved. The sink holds the first 110 ms at the full level (the
// seam between the buffers unheard) and the other 100 ms at half (but for the few milliseconds
// either side of the change over which the resampler's filter smooths it): a new volume is heard
// from when it is set, also in a buffer already playing, never in what has played before.
TEST_F(WaveOutTest, AVolumeIsHeardFromWhenItIsSet) {
  const WAVEFORMATEX format = pcm(1, 8000, 16);
  HeldDriver held;
  HWAVEOUT device = nullptr;
  ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&HeldDriver::callback),
                        reinterpret_cast<DWORD_PTR>(&held), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  Played first{constant(format, 80, 20000)}, second{constant(format, 1600, 20000)};
  ASSERT_NO_FATAL_FAILURE(play(device, first));
  ASSERT_NO_FATAL_FAILURE(play(device, second));
  ASSERT_TRUE(clock_.awaitBlockedThreads(1, "the device playing the first buffer"));
  clock_.advance(10);
  ASSERT_TRUE(held.awaitEntered()) << "the first buffer's WOM_DONE";
  clock_.advance(100);
  ASSERT_EQ(waveOutSetVolume(device, 0x7FFF7FFF), MMSYSERR_NOERROR);
  held.release();
  clock_.advance(100);
  ASSERT_TRUE(held.awaitDone(2));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  const std::vector<int16_t> heard = sinkFrames();
  EXPECT_EQ(heard.size(), 2 * frameAtMs(210));
  EXPECT_TRUE(allAre(heard, 5, 105, 20000));
  EXPECT_TRUE(allAre(heard, 115, 205, 10000));
}

TEST_F(WaveOutTest, RefusesWhatItCannotPlay) {
  HWAVEOUT device = reinterpret_cast<HWAVEOUT>(1);
  const WAVEFORMATEX good = pcm(1, 8000, 16);
  WAVEFORMATEX badAlign = good;
  badAlign.nBlockAlign = 1;
  WAVEFORMATEX badRate = good;
  badRate.nAvgBytesPerSec = 1;
  WAVEFORMATEX adpcm = good;
  adpcm.wFormatTag = 2;
  const struct {
    UINT id;
    const WAVEFORMATEX* format;
    DWORD flags;
    MMRESULT expected;
  } cases[] = {
      {1, &good, CALLBACK_NULL, MMSYSERR_BADDEVICEID},
      {0, nullptr, CALLBACK_NULL, MMSYSERR_INVALPARAM},
      {0, &badAlign, CALLBACK_NULL, WAVERR_BADFORMAT},
      {0, &badRate, CALLBACK_NULL, WAVERR_BADFORMAT},
      {0, &adpcm, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {0, &good, CALLBACK_WINDOW, MMSYSERR_NOTSUPPORTED},
      {0, &good, CALLBACK_FUNCTION, MMSYSERR_INVALPARAM},  // without a function
      {0, &good, 0x100, MMSYSERR_INVALFLAG},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(waveOutOpen(&device, c.id, c.format, 0, 0, c.flags), c.expected) << c.flags;
  }
  EXPECT_EQ(waveOutOpen(nullptr, 0, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  EXPECT_EQ(wince::openWaveOutDevices(), 0);
  wince::failNextWaveOutOpen(MMSYSERR_ALLOCATED);
  EXPECT_EQ(waveOutOpen(&device, 0, &good, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  ASSERT_EQ(waveOutOpen(&device, 0, &good, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  MMTIME t{};
  EXPECT_EQ(waveOutGetPosition(device, &t, 4), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  EXPECT_EQ(waveOutPrepareHeader(device, nullptr, sizeof(WAVEHDR)), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
}

}  // namespace
