// Waveform audio output: devices that play their buffers in real time on the stand-in's clock,
// each with a driver thread that returns finished buffers, and the mixer that makes one sound of
// them for the WAV sink and the host's audio device.
#include <windows.h>

#include <fcntl.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "wince/wince_resample.h"
#include "wince_clock.h"
#include "wince_host_audio.h"
#include "wince_wave_testing.h"

namespace wince {
namespace {

// The bytes of a frame of the mix: 16-bit samples.
constexpr uint32_t kMixBlock = kMixChannels * 2;

// A device paused or reset while it plays does not stop in one sample, which clicks as loud as
// the sound was: it fades out over this time, and a restart after such a pause, or sound written
// while the fade sounds, fades in over the same time. 5 ms (220 frames of the mix) spreads a cut
// from full scale over steps of a few hundredths of it, far under the sample-to-sample steps of
// most sound, and is too short to be heard as a fade.
constexpr uint64_t kFadeMs = 5;
// The most device frames a fade takes (a playback rate of hundreds plays kFadeMs of that many).
constexpr uint64_t kMostFadeFrames = 16384;

// The limiter on the mix. Sound that the 16-bit format holds passes as it is, bit for bit: a frame
// whose samples lie within +-kLimit, one step inside the format's limits, is not touched while no
// louder frame is near. Only a sum of players that would reach the limits or pass them (and be cut
// flat there) is turned down, so that it keeps its shape, its peaks at kLimit at most: each frame
// asks for the gain that brings the loudest frame among it and the kLookAhead after it to kLimit;
// that gain comes back towards 1 no faster than the time constant kReleaseFrames, slowly enough
// not to follow the waves of a bass; and the gain heard is its mean over the last kLookAhead + 1
// frames, which falls smoothly before a peak and reaches the peak's own gain on it. A lower limit
// would only touch sound that plays as it is at full scale now. The look-ahead needs the frames
// after each frame it sends: while a device plays, the last kLookAhead frames of the mix wait for
// the next ones (the host's audio device hears the mix 2 ms later; every frame keeps its place on
// the clock's timeline, in the WAV file too).
constexpr int32_t kLimit = 32766;
constexpr uint64_t kLookAhead = kMixRate / 500;     // 2 ms
constexpr double kReleaseFrames = kMixRate / 20.0;  // 50 ms

// The nearest whole number (an even one from halfway), as std::lrint gives it, without a call into
// the C library for each sample.
int32_t roundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// The sound sink: a WAV file of the mix's format whose RIFF and data sizes are brought up to date
// after every write, so the file is whole whenever someone reads it, also after a kill. A write the
// disk cannot take ends the file at its last whole block. Each write is two system calls: the
// bytes where they go, then the header with the new sizes (written whole: it overwrites bytes the
// file already has, and needs no room on a full disk).
class WavSink {
 public:
  bool open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    std::memcpy(header_, "RIFF\0\0\0\0WAVEfmt ", 16);
    put32(header_ + 16, 16);
    put16(header_ + 20, WAVE_FORMAT_PCM);
    put16(header_ + 22, kMixChannels);
    put32(header_ + 24, kMixRate);
    put32(header_ + 28, kMixRate * kMixBlock);
    put16(header_ + 32, kMixBlock);
    put16(header_ + 34, 16);
    std::memcpy(header_ + 36, "data", 4);
    dataBytes_ = 0;
    failed_ = false;
    if (!updateSizes()) {
      const int error = errno;
      close();
      errno = error;  // for who names the failure
      return false;
    }
    return true;
  }

  bool isOpen() const { return fd_ >= 0; }
  bool writable() const { return fd_ >= 0 && !failed_; }

  // Whole blocks of the file's format.
  void write(const uint8_t* bytes, size_t count) {
    if (!writable() || count == 0) return;
    const uint32_t left = room();
    if (left == 0) return;
    if (count > left) count = left;
    size_t wrote = 0;
    while (wrote < count) {
      const ssize_t n = ::pwrite(fd_, bytes + wrote, count - wrote, static_cast<off_t>(kHeader + uint64_t{dataBytes_} + wrote));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      wrote += static_cast<size_t>(n);
    }
    dataBytes_ += static_cast<uint32_t>(wrote - wrote % kMixBlock);
    if (wrote < count) failed_ = true;
    updateSizes();
  }

  // `count` bytes of zeros (whole blocks) as a hole in the file: no time and no room taken.
  void writeZeros(uint64_t count) {
    if (!writable() || count == 0) return;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(count - count % kMixBlock, room()));
    if (::ftruncate(fd_, static_cast<off_t>(kHeader + uint64_t{dataBytes_} + n)) != 0) {
      failed_ = true;
      return;
    }
    dataBytes_ += n;
    updateSizes();
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  static constexpr uint32_t kHeader = 44;
  static constexpr uint32_t kMaxData = 0xFFFFFFFFu - 36;

  // Bytes the file can still take (the RIFF size field must hold the data size + 36); none once it
  // is the largest WAV file there is, which then takes nothing more.
  uint32_t room() {
    const uint32_t left = kMaxData - kMaxData % kMixBlock - dataBytes_;
    if (left == 0) failed_ = true;
    return left;
  }

  static void put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
  }
  static void put32(uint8_t* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  }
  bool updateSizes() {
    put32(header_ + 4, dataBytes_ + 36);
    put32(header_ + 40, dataBytes_);
    ssize_t n;
    do {
      n = ::pwrite(fd_, header_, kHeader, 0);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(kHeader);
  }

  int fd_ = -1;
  uint8_t header_[kHeader] = {};
  uint32_t dataBytes_ = 0;
  bool failed_ = false;
};

// Every device's sound in one mix, on the clock's timeline, in one format (kMixRate, 16-bit,
// kMixChannels): frame 0 is when the first sound of the run played, each device's samples go where
// the clock played them (resampled to the mix's rate at the device's playback rate, at its
// volume), silence where nothing played, overlapping sound summed and brought within the format's
// limits by the limiter. Frames stay in `pending` until no playing device can still add to them
// (and, while one plays, the limiter has seen the frames after them); then they go to the WAV sink
// and to the host's audio device. No device's format changes the mix's: the first one opened does
// not decide it.
struct Mixer {
  WavSink sink;
  HostAudio* host = nullptr;
  bool started = false;
  uint64_t originMs = 0;         // the clock time of frame 0
  uint64_t written = 0;          // frames that have gone out
  std::vector<int32_t> pending;  // frames from `written` on, in 16-bit steps, unclipped
  // The limiter's gains asked for by the last kLookAhead + 1 frames that went out (after the
  // release), the oldest first from `gainAt`, how many are below 1 and their sum. Doubles: the
  // release's steps near 1 are finer than a float's.
  double gains[kLookAhead + 1];
  size_t gainAt = 0;
  size_t turnedDown = 0;
  double gainSum = kLookAhead + 1;

  Mixer() { resetLimiter(); }
  void resetLimiter() { fillGains(1); }
  // Every one of the last kLookAhead + 1 frames asks for `g`.
  void fillGains(double g) {
    std::fill(std::begin(gains), std::end(gains), g);
    turnedDown = g < 1 ? kLookAhead + 1 : 0;
    gainSum = g * (kLookAhead + 1);
  }
  // The gain asked for by the last frame.
  double lastGain() const { return gains[(gainAt + kLookAhead) % (kLookAhead + 1)]; }
  // Takes the gain the next frame asks for, and gives the gain it is heard at: 1 when no frame
  // of the last kLookAhead + 1 asked for less.
  double takeGain(double g) {
    const double old = gains[gainAt];
    gains[gainAt] = g;
    gainAt = (gainAt + 1) % (kLookAhead + 1);
    if (g < 1) ++turnedDown;
    if (old < 1) --turnedDown;
    gainSum += g - old;
    if (turnedDown == 0) gainSum = kLookAhead + 1;
    return turnedDown == 0 ? 1.0 : gainSum / (kLookAhead + 1);
  }
  // After silence of `frames` frames the gains come back as far as the release takes them.
  void releaseOver(uint64_t frames);

  // Whether anything hears the mix: without a sink or a host there is nothing to make.
  bool heard() const { return sink.writable() || host != nullptr; }
};

struct Device {
  HWAVEOUT handle = nullptr;
  WAVEFORMATEX format{};
  LPWAVECALLBACK callback = nullptr;
  DWORD_PTR instance = 0;
  std::deque<WAVEHDR*> queue;  // written and not yet done; the first one plays
  std::deque<WAVEHDR*> done;   // done, WOM_DONE not yet delivered
  uint64_t doneCount = 0;       // buffers that went into `done`
  uint64_t deliveredCount = 0;  // buffers whose WOM_DONE has returned
  uint32_t headPlayed = 0;      // bytes of the first queued buffer played
  uint64_t position = 0;        // bytes played since the open or the last reset
  uint64_t anchorMs = 0;        // the clock time from which the device counts bytes...
  uint64_t anchorPosition = 0;  // ...and the position at that time
  bool paused = false;
  bool closing = false;
  DWORD volume = 0xFFFFFFFF;
  DWORD rate = 0x10000;
  // Where the device's sound goes in the mix's timeline: while `continuous`, the resampler's next
  // output frame is `cursor`; else the sound starts again at the time it was anchored. `partial`
  // holds the start of a block that the next buffer completes.
  bool continuous = false;
  bool placed = false;  // `cursor` is where its last sound ended
  uint64_t cursor = 0;
  Resampler resampler;
  uint8_t partial[4] = {};
  uint32_t partialBytes = 0;
  // Fades (kFadeMs): the device frames of a fade-in still to play, of `fadeInFrames`; whether the
  // last pause cut sound short (its restart then fades in); while the fade-out of a pause or a
  // reset sounds on the clock, the frame of the mix where it began and the clock time it ends; and
  // the frame of the mix after the last fade-out's last.
  uint32_t fadeInLeft = 0;
  uint32_t fadeInFrames = 0;
  bool cut = false;
  bool fadingOut = false;
  uint64_t fadeOutFrame = 0;
  uint64_t fadeOutEndMs = 0;
  uint64_t fadeOutEnd = 0;
  std::thread driver;
  std::thread::id driverId;
};

// Every device shares one lock and one condition variable: the driver threads wait on it under the
// clock's protocol, and waveOutReset waits on it for its callbacks.
struct WaveOut {
  std::mutex lock;
  std::condition_variable changed;
  std::unordered_map<uintptr_t, std::shared_ptr<Device>> devices;
  uintptr_t nextHandle = 0x57A0000;  // handles are never reused
  Mixer mixer;
  bool sinkOverridden = false;
  std::string sinkOverride;
  std::string sinkNamed;  // the last sink path that could not be made, named once
  MMRESULT failNextOpen = MMSYSERR_NOERROR;
  bool listening = false;
};

WaveOut& waveOut() {
  static WaveOut* state = new WaveOut();  // never destroyed: driver threads may outlive exit
  return *state;
}

void wakeDrivers() {
  WaveOut& w = waveOut();
  { std::lock_guard<std::mutex> guard(w.lock); }
  w.changed.notify_all();
}

std::shared_ptr<Device> findLocked(HWAVEOUT handle) {
  auto it = waveOut().devices.find(reinterpret_cast<uintptr_t>(handle));
  return it == waveOut().devices.end() ? nullptr : it->second;
}

// Bytes that play in `ms` milliseconds at the device's byte rate and playback rate, whole blocks
// only.
uint64_t bytesIn(const Device& d, uint64_t ms) {
  const unsigned __int128 bytes = static_cast<unsigned __int128>(ms) * d.format.nAvgBytesPerSec * d.rate / 65536000u;
  const uint64_t whole = bytes > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(bytes);
  return whole - whole % d.format.nBlockAlign;
}

// The milliseconds after which `bytes` have played (rounded up to whole blocks).
uint64_t msFor(const Device& d, uint64_t bytes) {
  const uint64_t align = d.format.nBlockAlign;
  const unsigned __int128 blocks = (static_cast<unsigned __int128>(bytes) + align - 1) / align * align;
  const unsigned __int128 perMs = static_cast<unsigned __int128>(d.format.nAvgBytesPerSec) * d.rate;
  const unsigned __int128 ms = (blocks * 65536000u + perMs - 1) / perMs;
  return ms > UINT64_MAX / 2 ? UINT64_MAX / 2 : static_cast<uint64_t>(ms);
}

// ---- The mixer ----

// The most bytes of a device mixed at once.
constexpr uint32_t kMixPiece = 16384;

// The output frame that plays at clock time `ms`.
uint64_t frameAt(const Mixer& m, uint64_t ms) {
  if (ms <= m.originMs) return 0;
  const unsigned __int128 frame = static_cast<unsigned __int128>(ms - m.originMs) * kMixRate / 1000;
  return frame > UINT64_MAX / 4 ? UINT64_MAX / 4 : static_cast<uint64_t>(frame);
}

// Whether the device holds frames of the mix back, and then the first: while it plays, the first
// frame it can still add to; while its fade-out sounds, where that began, so that sound starting
// meanwhile is heard with it, where the clock plays it.
bool holdsFrom(const Mixer& m, const Device& d, uint64_t* frame) {
  const bool playing = !d.paused && !d.queue.empty() && !d.closing;
  if (playing) *frame = d.continuous ? d.cursor : std::max(frameAt(m, d.anchorMs), m.written);
  if (d.fadingOut) *frame = playing ? std::min(*frame, d.fadeOutFrame) : d.fadeOutFrame;
  return playing || d.fadingOut;
}

// The louder channel of frame `k` of `pending`.
int32_t peakAt(const Mixer& m, size_t k) {
  return std::max(std::abs(m.pending[2 * k]), std::abs(m.pending[2 * k + 1]));
}

// The first frame from `k` on, before `known`, that the limiter must turn down; `known` for none.
size_t loudFrom(const Mixer& m, size_t k, size_t known) {
  while (k < known && peakAt(m, k) <= kLimit) ++k;
  return k;
}

// The limiter's gain asked for after `frames` frames that ask for no less: it comes back towards
// 1, and is 1 once what is left of the turning down is below half a step at full scale.
double released(double gain, double frames) {
  if (gain >= 1) return 1;
  static const double kPerFrame = std::exp(-1 / kReleaseFrames);
  const double left = (1 - gain) * (frames == 1 ? kPerFrame : std::exp(-frames / kReleaseFrames));
  return left < 0.5 / kLimit ? 1.0 : 1 - left;
}

void Mixer::releaseOver(uint64_t frames) {
  if (turnedDown == 0 || frames == 0) return;
  const double g = released(lastGain(), static_cast<double>(frames));
  for (uint64_t i = 0; i < std::min<uint64_t>(frames, kLookAhead + 1); ++i) takeGain(g);
}

// Frames `first` to `first + count` of `pending` through the limiter into `out`, 16-bit samples;
// the frames before `known` are final (their sound is all there), those after it are taken for
// silence.
void limitInto(Mixer& m, size_t first, size_t count, size_t known, int16_t* out) {
  static_assert(kMixChannels == 2, "the limiter takes a left and a right channel");
  size_t loud = loudFrom(m, first, known);
  for (size_t n = first; n < first + count;) {
    if (loud < n) loud = loudFrom(m, n, known);
    if (m.turnedDown == 0 && loud > n + kLookAhead) {
      // Nothing loud near: the frames as they are, up to where the gain must begin to fall.
      const size_t until = std::min(first + count, loud - kLookAhead);
      for (size_t i = 2 * n; i < 2 * until; ++i) out[i - 2 * first] = static_cast<int16_t>(m.pending[i]);
      n = until;
      continue;
    }
    double asked = released(m.lastGain(), 1);
    for (size_t k = loud; k <= n + kLookAhead && k < known; ++k) {
      const int32_t peak = peakAt(m, k);
      if (peak > kLimit) asked = std::min(asked, static_cast<double>(kLimit) / peak);
    }
    double gain = m.takeGain(asked);
    if (n < known && gain * peakAt(m, n) > kLimit) {
      // Sound the look-ahead could not see coming (the first of the mix, or of a device that
      // started just behind the others' look-ahead): the gain falls at once.
      m.fillGains(asked);
      gain = asked;
    }
    for (size_t c = 0; c < kMixChannels; ++c) {
      const int32_t v = m.pending[kMixChannels * n + c];
      // Within kLimit but for the rounding of floats.
      out[kMixChannels * (n - first) + c] = static_cast<int16_t>(
          gain == 1 ? v : std::clamp(roundToInt(static_cast<float>(v * gain)), -kLimit, kLimit));
    }
    ++n;
  }
}

// Sends the first `frames` frames of `pending` through the limiter to the sink and the host; the
// first `known` frames are final.
void sendMixed(Mixer& m, uint64_t frames, uint64_t known) {
  int16_t samples[4096];
  static_assert(std::endian::native == std::endian::little, "the WAV file's samples are the host's");
  constexpr size_t kFramesAtOnce = std::size(samples) / kMixChannels;
  for (uint64_t done = 0; done < frames;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kFramesAtOnce, frames - done));
    limitInto(m, static_cast<size_t>(done), n, static_cast<size_t>(known), samples);
    m.sink.write(reinterpret_cast<const uint8_t*>(samples), n * kMixBlock);
    if (m.host != nullptr) m.host->play(samples, n);
    done += n;
  }
}

// Sends every frame no device holds back: what was mixed, then silence up to where the earliest
// playing device plays. While a device plays, the limiter's look-ahead keeps the last kLookAhead
// frames it may still need.
void flushLocked() {
  WaveOut& w = waveOut();
  Mixer& m = w.mixer;
  if (!m.started || !m.heard()) return;
  const uint64_t mixed = m.pending.size() / kMixChannels;
  bool held = false;
  uint64_t limit = 0;
  for (const auto& [handle, d] : w.devices) {
    uint64_t from = 0;
    if (holdsFrom(m, *d, &from) && (!held || from < limit)) limit = from;
    held = held || holdsFrom(m, *d, &from);
  }
  if (!held) limit = m.written + mixed;
  const uint64_t until = held ? std::max(limit, kLookAhead) - kLookAhead : limit;
  if (until <= m.written) return;
  const uint64_t sent = std::min(mixed, until - m.written);
  sendMixed(m, sent, std::min(mixed, limit - m.written));
  if (until - m.written > sent) {
    // Silence takes no room in the file (a hole) and is the host's to shorten.
    const uint64_t gap = until - m.written - sent;
    m.sink.writeZeros(gap * kMixBlock);
    if (m.host != nullptr) m.host->silence(gap);
    m.releaseOver(gap);
  }
  m.written = until;
  m.pending.erase(m.pending.begin(), m.pending.begin() + static_cast<std::ptrdiff_t>(sent * kMixChannels));
  if (!m.heard()) m.pending.clear();
}

// A frame of the device as it is heard, in 16-bit steps and the mix's channels: each channel's
// sample scaled by its gain, its half of the volume word over 65535 (left in the low 16 bits; a
// mono device is heard on both sides at its left channel's volume).
void heardFrame(const Device& d, const float* gains, const uint8_t* at, float* out) {
  for (uint32_t c = 0; c < d.format.nChannels; ++c) {
    const int sample = d.format.wBitsPerSample == 16 ? static_cast<int16_t>(at[2 * c] | at[2 * c + 1] << 8)
                                                      : (at[c] - 128) * 256;
    out[c] = static_cast<float>(sample) * gains[c];
  }
  if (d.format.nChannels == 1) out[1] = out[0];
}

// Each channel's gain at the device's volume.
void volumeGains(const Device& d, float* gains) {
  gains[0] = static_cast<float>(d.volume & 0xFFFF) / 65535.0f;
  gains[1] = static_cast<float>(d.volume >> 16) / 65535.0f;
}

// The level of frame `i` of a fade in of `frames` frames: a raised cosine from nothing to the full
// level, both ends left out.
float fadeInLevel(uint64_t i, uint64_t frames) {
  return static_cast<float>(0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i + 1) / static_cast<double>(frames + 1)));
}

// The device frames a fade takes at the device's rate and playback rate.
uint32_t fadeFrames(const Device& d) {
  const unsigned __int128 frames = static_cast<unsigned __int128>(d.format.nSamplesPerSec) * d.rate * kFadeMs / 65536000u;
  return static_cast<uint32_t>(std::clamp<unsigned __int128>(frames, 1, kMostFadeFrames));
}

// The level of the device's next frame while it fades in (1 when it does not), and a step on.
float fadeInStep(Device& d) {
  if (d.fadeInLeft == 0) return 1;
  return fadeInLevel(d.fadeInFrames - d.fadeInLeft--, d.fadeInFrames);
}

// Adds an output frame of the device at its cursor. A playing device's cursor is never behind what
// has gone out (the flush stops at it); a frame that would be is dropped rather than written
// anywhere else.
void addToMixLocked(Mixer& m, Device& d, const float* frame) {
  const uint64_t place = d.cursor++;
  if (place < m.written) return;
  const size_t at = static_cast<size_t>(place - m.written) * kMixChannels;
  if (at == m.pending.size()) {
    // Sound the mix did not have yet, the usual case: appended.
    for (uint32_t c = 0; c < kMixChannels; ++c) m.pending.push_back(roundToInt(frame[c]));
    return;
  }
  if (m.pending.size() < at + kMixChannels) m.pending.resize(at + kMixChannels, 0);
  for (uint32_t c = 0; c < kMixChannels; ++c) m.pending[at + c] += roundToInt(frame[c]);
}

// Ends the device's run of continuous sound: the resampler gives the frames up to the time of the
// last one played, and the next sound is placed where the clock plays it.
void endRunLocked(Device& d) {
  Mixer& m = waveOut().mixer;
  if (d.continuous && m.heard()) d.resampler.finish([&](const float* frame) { addToMixLocked(m, d, frame); });
  d.resampler.reset();
  d.continuous = false;
}

// Adds bytes the device played to the mix: from where the clock played them on, at the mix's rate
// (the playback rate plays the device's frames faster or slower).
void mixLocked(Device& d, const uint8_t* bytes, uint32_t count) {
  WaveOut& w = waveOut();
  Mixer& m = w.mixer;
  if (!m.heard()) return;
  if (!m.started) {
    m.originMs = d.anchorMs;
    for (const auto& [handle, other] : w.devices) {
      if (!other->paused && !other->queue.empty()) m.originMs = std::min(m.originMs, other->anchorMs);
    }
    m.started = true;
  }
  if (!d.continuous) {
    uint64_t start = std::max(frameAt(m, d.anchorMs), m.written);
    // Sound written again within a millisecond of its last frame follows on without a seam.
    const uint64_t perMs = kMixRate / 1000 + 1;
    if (d.placed && d.cursor >= m.written && start + perMs >= d.cursor && start <= d.cursor + perMs) start = d.cursor;
    // Sound that starts while the device's own fade-out sounds (written at once after a reset, as
    // a seek does) fades in over the same time: the two levels add up to no more than 1, so their
    // sum is never louder than the louder of them, which sound at full scale would be, and the
    // limiter does not turn the new sound down for the fade's sake.
    if (d.placed && start < d.fadeOutEnd && d.fadeInLeft == 0) d.fadeInFrames = d.fadeInLeft = fadeFrames(d);
    d.cursor = start;
    d.continuous = d.placed = true;
    flushLocked();  // silence up to where the device starts
  }
  const uint32_t align = d.format.nBlockAlign;
  const auto add = [&](const float* frame) { addToMixLocked(m, d, frame); };
  float gains[2];
  volumeGains(d, gains);
  float frame[kMixChannels];
  const auto take = [&](const uint8_t* at) {
    heardFrame(d, gains, at, frame);
    if (d.fadeInLeft > 0) {
      const float level = fadeInStep(d);
      for (float& v : frame) v *= level;
    }
    d.resampler.push(frame, add);
  };
  uint32_t used = 0;
  if (d.partialBytes > 0) {
    const uint32_t n = std::min(align - d.partialBytes, count);
    std::memcpy(d.partial + d.partialBytes, bytes, n);
    d.partialBytes += n;
    used = n;
    if (d.partialBytes == align) {
      take(d.partial);
      d.partialBytes = 0;
    }
  }
  for (; used + align <= count; used += align) take(bytes + used);
  if (used < count) {
    std::memcpy(d.partial + d.partialBytes, bytes + used, count - used);
    d.partialBytes += count - used;
  }
}

// Fades the device out where it stops (paused or reset while it plays): the frames that would have
// followed play on for kFadeMs after it, fading to nothing (the last one held where its buffers
// end sooner), and the position stays where it stopped, so a restart plays them again, fading in.
// Until the fade has played on the clock, the mix holds its frames back from where it began, so
// that sound starting meanwhile is heard with it where the clock plays it, not after it. Whether
// it faded: not when it had nothing more to play or was not heard.
bool fadeOutLocked(Device& d, uint64_t now) {
  Mixer& m = waveOut().mixer;
  if (!d.continuous || d.paused || d.queue.empty() || !m.heard()) return false;
  const uint64_t stopped = d.cursor + static_cast<uint64_t>(d.resampler.waiting());
  const uint32_t frames = fadeFrames(d);
  const uint32_t align = d.format.nBlockAlign;
  float gains[2];
  volumeGains(d, gains);
  const float from = fadeInStep(d);  // a fade-in under way ends where it is
  uint8_t block[4];
  uint32_t have = d.partialBytes;
  std::memcpy(block, d.partial, have);
  size_t buffer = 0;
  uint32_t offset = d.headPlayed;
  float heard[kMixChannels] = {};
  for (uint32_t i = 0; i < frames; ++i) {
    while (have < align && buffer < d.queue.size()) {
      const WAVEHDR* h = d.queue[buffer];
      const uint32_t n = std::min(align - have, h->dwBufferLength - offset);
      std::memcpy(block + have, h->lpData + offset, n);
      have += n;
      offset += n;
      if (offset == h->dwBufferLength) {
        ++buffer;
        offset = 0;
      }
    }
    if (have == align) {
      heardFrame(d, gains, block, heard);
      have = 0;
    }
    const float level = from * fadeInLevel(frames - 1 - i, frames);
    const float frame[kMixChannels] = {heard[0] * level, heard[1] * level};
    d.resampler.push(frame, [&](const float* out) { addToMixLocked(m, d, out); });
  }
  endRunLocked(d);
  d.fadeOutEnd = d.cursor;
  d.cursor = stopped;
  d.fadeInLeft = 0;
  d.fadeOutFrame = d.fadingOut ? std::min(d.fadeOutFrame, stopped) : stopped;
  d.fadeOutEndMs = now + kFadeMs + 1;
  d.fadingOut = true;
  return true;
}

void setRatioLocked(Device& d) {
  d.resampler.setRatio(static_cast<uint64_t>(d.format.nSamplesPerSec) * d.rate, static_cast<uint64_t>(kMixRate) << 16);
}

void anchorLocked(Device& d, uint64_t now) {
  d.anchorMs = now;
  d.anchorPosition = d.position;
}

void finishHeadLocked(Device& d) {
  WAVEHDR* h = d.queue.front();
  d.queue.pop_front();
  d.headPlayed = 0;
  h->dwFlags = (h->dwFlags & ~static_cast<DWORD>(WHDR_INQUEUE)) | WHDR_DONE;
  d.done.push_back(h);
  ++d.doneCount;
}

// Plays what the time up to `now` allows: the played bytes go to the sink, finished buffers to
// `done`. A device with nothing to play counts from `now` again, so a buffer written later starts
// when it is written.
void advanceLocked(Device& d, uint64_t now) {
  if (d.fadingOut && now >= d.fadeOutEndMs) d.fadingOut = false;
  if (!d.paused && !d.queue.empty()) {
    const uint64_t target = d.anchorPosition + bytesIn(d, now > d.anchorMs ? now - d.anchorMs : 0);
    while (!d.queue.empty()) {
      WAVEHDR* h = d.queue.front();
      const uint32_t left = h->dwBufferLength - d.headPlayed;
      if (left > 0) {
        if (d.position >= target) break;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, target - d.position));
        // In pieces, so that what the mix holds stays small however far the clock moved.
        for (uint32_t piece = 0; piece < n; piece += kMixPiece) {
          mixLocked(d, reinterpret_cast<const uint8_t*>(h->lpData) + d.headPlayed + piece, std::min(kMixPiece, n - piece));
          flushLocked();
        }
        d.headPlayed += n;
        d.position += n;
        if (n < left) break;
      }
      finishHeadLocked(d);
    }
  }
  if (d.queue.empty()) {
    // Sound written from now on plays from now on.
    anchorLocked(d, now);
    endRunLocked(d);
  }
  flushLocked();
}

// When the first queued buffer will have played, or the fade-out has, or never.
uint64_t nextDeadlineLocked(const Device& d) {
  const uint64_t fadeEnd = d.fadingOut ? d.fadeOutEndMs : kNoDeadline;
  if (d.paused || d.queue.empty()) return fadeEnd;
  const uint64_t end = d.position + (d.queue.front()->dwBufferLength - d.headPlayed);
  return std::min(fadeEnd, d.anchorMs + msFor(d, end - d.anchorPosition));
}

void driverThread(std::shared_ptr<Device> d) {
  WaveOut& w = waveOut();
  std::unique_lock<std::mutex> lock(w.lock);
  for (;;) {
    advanceLocked(*d, currentClock().monotonicMs());
    if (!d->done.empty()) {
      WAVEHDR* h = d->done.front();
      d->done.pop_front();
      lock.unlock();
      if (d->callback != nullptr) d->callback(d->handle, WOM_DONE, d->instance, reinterpret_cast<DWORD_PTR>(h), 0);
      lock.lock();
      ++d->deliveredCount;
      w.changed.notify_all();
      continue;
    }
    if (d->closing) return;
    currentClock().waitUntil(lock, w.changed, nextDeadlineLocked(*d));
  }
}

bool validFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 1000 &&
         f.nSamplesPerSec <= 192000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nAvgBytesPerSec == static_cast<DWORD>(f.nBlockAlign) * f.nSamplesPerSec;
}

std::string sinkPathLocked() {
  WaveOut& w = waveOut();
  if (w.sinkOverridden) return w.sinkOverride;
  const char* setting = std::getenv("VORN_WAVE_OUT");
  return setting != nullptr ? setting : "";
}

// Runs `f` on the device of the handle under the lock: its result, or MMSYSERR_INVALHANDLE.
template <class F>
MMRESULT withDevice(HWAVEOUT handle, F f) {
  WaveOut& w = waveOut();
  std::lock_guard<std::mutex> guard(w.lock);
  std::shared_ptr<Device> d = findLocked(handle);
  if (!d || d->closing) return MMSYSERR_INVALHANDLE;
  const MMRESULT result = f(*d, currentClock().monotonicMs());
  w.changed.notify_all();
  return result;
}

bool validHeader(const WAVEHDR* header, UINT size) { return header != nullptr && size >= sizeof(WAVEHDR); }

}  // namespace

void setHostAudio(HostAudio* audio) {
  WaveOut& w = waveOut();
  std::lock_guard<std::mutex> guard(w.lock);
  w.mixer.host = audio;
  if (!w.mixer.heard()) {
    // Nobody hears the mix any more: what it holds goes, and sound is placed anew once it is heard.
    w.mixer.pending.clear();
    w.mixer.resetLimiter();
    for (auto& [handle, d] : w.devices) endRunLocked(*d);
  }
}

void pumpWaveOut() {
  WaveOut& w = waveOut();
  std::lock_guard<std::mutex> guard(w.lock);
  if (w.mixer.host == nullptr) return;
  const uint64_t now = currentClock().monotonicMs();
  bool returned = false;
  for (auto& [handle, d] : w.devices) {
    if (d->closing) continue;
    const uint64_t before = d->doneCount;
    advanceLocked(*d, now);
    returned = returned || d->doneCount != before;
  }
  flushLocked();
  // Buffers this brought to their end go back through their devices' driver threads.
  if (returned) w.changed.notify_all();
}

void setWaveOutSink(const char* path) {
  WaveOut& w = waveOut();
  std::lock_guard<std::mutex> guard(w.lock);
  w.sinkOverridden = path != nullptr;
  w.sinkOverride = path != nullptr ? path : "";
  // The next device opened makes the file anew.
  w.mixer.sink.close();
  w.mixer.started = false;
  w.mixer.written = 0;
  w.mixer.pending.clear();
  w.mixer.resetLimiter();
  for (auto& [handle, d] : w.devices) {
    d->resampler.reset();
    d->continuous = d->placed = d->fadingOut = false;
  }
}

void failNextWaveOutOpen(MMRESULT result) {
  WaveOut& w = waveOut();
  std::lock_guard<std::mutex> guard(w.lock);
  w.failNextOpen = result;
}

int openWaveOutDevices() {
  WaveOut& w = waveOut();
  std::lock_guard<std::mutex> guard(w.lock);
  return static_cast<int>(w.devices.size());
}

}  // namespace wince

using namespace wince;

UINT waveOutGetNumDevs() { return 1; }

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  if (deviceId != 0 && deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if ((flags & ~static_cast<DWORD>(CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY)) != 0) return MMSYSERR_INVALFLAG;
  if (format == nullptr) return MMSYSERR_INVALPARAM;
  if (!validFormat(*format)) return WAVERR_BADFORMAT;
  const DWORD kind = flags & CALLBACK_TYPEMASK;
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) return MMSYSERR_NOTSUPPORTED;
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (device == nullptr || (kind == CALLBACK_FUNCTION && callback == 0)) return MMSYSERR_INVALPARAM;

  WaveOut& w = waveOut();
  auto d = std::make_shared<Device>();
  {
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.failNextOpen != MMSYSERR_NOERROR) {
      const MMRESULT result = w.failNextOpen;
      w.failNextOpen = MMSYSERR_NOERROR;
      return result;
    }
    if (!w.listening) {
      addClockListener(&wakeDrivers);
      w.listening = true;
    }
    d->format = *format;
    d->format.cbSize = 0;
    if (kind == CALLBACK_FUNCTION) d->callback = reinterpret_cast<LPWAVECALLBACK>(callback);
    d->instance = instance;
    setRatioLocked(*d);
    Mixer& m = w.mixer;
    if (!m.sink.isOpen()) {
      const std::string path = sinkPathLocked();
      if (!path.empty() && m.sink.open(path)) {
        m.started = false;
        m.written = 0;
        m.pending.clear();
        m.resetLimiter();
      } else if (!path.empty() && path != w.sinkNamed) {
        // Each open tries again; the user hears of a path once, when the first device opens.
        std::fprintf(stderr, "vorn: cannot write the sound to %s (VORN_WAVE_OUT): %s\n", path.c_str(),
                     std::strerror(errno));
        w.sinkNamed = path;
      }
    }
    d->handle = reinterpret_cast<HWAVEOUT>(w.nextHandle);
    w.nextHandle += 4;
    anchorLocked(*d, currentClock().monotonicMs());
    try {
      d->driver = std::thread(driverThread, d);
    } catch (const std::system_error&) {
      return MMSYSERR_NOMEM;
    }
    d->driverId = d->driver.get_id();
    w.devices[reinterpret_cast<uintptr_t>(d->handle)] = d;
  }
  *device = d->handle;
  if (d->callback != nullptr) d->callback(d->handle, WOM_OPEN, d->instance, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
  WaveOut& w = waveOut();
  std::shared_ptr<Device> d;
  {
    std::lock_guard<std::mutex> guard(w.lock);
    d = findLocked(device);
    if (!d || d->closing) return MMSYSERR_INVALHANDLE;
    advanceLocked(*d, currentClock().monotonicMs());
    if (!d->queue.empty()) return WAVERR_STILLPLAYING;
    // The driver thread cannot wait for its own end.
    if (std::this_thread::get_id() == d->driverId) return MMSYSERR_ERROR;
    d->closing = true;
  }
  w.changed.notify_all();
  d->driver.join();
  {
    std::lock_guard<std::mutex> guard(w.lock);
    w.devices.erase(reinterpret_cast<uintptr_t>(device));
    flushLocked();
  }
  if (d->callback != nullptr) d->callback(d->handle, WOM_CLOSE, d->instance, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  if (!validHeader(header, size)) return MMSYSERR_INVALPARAM;
  return withDevice(device, [&](Device&, uint64_t) -> MMRESULT {
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  if (!validHeader(header, size)) return MMSYSERR_INVALPARAM;
  return withDevice(device, [&](Device&, uint64_t) -> MMRESULT {
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~static_cast<DWORD>(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size) {
  if (!validHeader(header, size)) return MMSYSERR_INVALPARAM;
  return withDevice(device, [&](Device& d, uint64_t now) -> MMRESULT {
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    advanceLocked(d, now);
    header->dwFlags = (header->dwFlags & ~static_cast<DWORD>(WHDR_DONE)) | WHDR_INQUEUE;
    d.queue.push_back(header);
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutPause(HWAVEOUT device) {
  return withDevice(device, [](Device& d, uint64_t now) -> MMRESULT {
    advanceLocked(d, now);
    if (!d.paused) d.cut = fadeOutLocked(d, now);
    d.paused = true;
    endRunLocked(d);
    flushLocked();
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutRestart(HWAVEOUT device) {
  return withDevice(device, [](Device& d, uint64_t now) -> MMRESULT {
    if (d.paused) {
      d.paused = false;
      anchorLocked(d, now);
      // Sound that the pause cut short comes back fading in, from where it stopped.
      d.fadeInFrames = d.fadeInLeft = d.cut ? fadeFrames(d) : 0;
      d.cut = false;
    }
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutReset(HWAVEOUT device) {
  WaveOut& w = waveOut();
  std::unique_lock<std::mutex> lock(w.lock);
  std::shared_ptr<Device> d = findLocked(device);
  if (!d || d->closing) return MMSYSERR_INVALHANDLE;
  const uint64_t now = currentClock().monotonicMs();
  advanceLocked(*d, now);  // what has played reaches the sink
  fadeOutLocked(*d, now);
  while (!d->queue.empty()) finishHeadLocked(*d);
  d->position = 0;
  d->paused = d->cut = false;
  d->fadeInLeft = 0;
  endRunLocked(*d);
  d->partialBytes = 0;
  anchorLocked(*d, now);
  flushLocked();
  const uint64_t returned = d->doneCount;
  w.changed.notify_all();
  // Every buffer is back with the application when the reset returns, unless the reset comes
  // from the driver thread, which delivers them after its callback.
  if (std::this_thread::get_id() != d->driverId) {
    w.changed.wait(lock, [&] { return d->deliveredCount >= returned; });
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT device, LPMMTIME time, UINT size) {
  if (time == nullptr || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  return withDevice(device, [&](Device& d, uint64_t now) -> MMRESULT {
    advanceLocked(d, now);
    const uint64_t bytes = d.position;
    switch (time->wType) {
      case TIME_SAMPLES:
        time->u.sample = static_cast<DWORD>(bytes / d.format.nBlockAlign);
        break;
      case TIME_MS:
        time->u.ms = static_cast<DWORD>(bytes * 1000 / d.format.nAvgBytesPerSec);
        break;
      default:
        time->wType = TIME_BYTES;
        time->u.cb = static_cast<DWORD>(bytes);
        break;
    }
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume) {
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  return withDevice(device, [&](Device& d, uint64_t) -> MMRESULT {
    *volume = d.volume;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume) {
  return withDevice(device, [&](Device& d, uint64_t now) -> MMRESULT {
    // What the clock has played was heard at the volume before: it reaches the sink first.
    advanceLocked(d, now);
    d.volume = volume;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutGetPlaybackRate(HWAVEOUT device, LPDWORD rate) {
  if (rate == nullptr) return MMSYSERR_INVALPARAM;
  return withDevice(device, [&](Device& d, uint64_t) -> MMRESULT {
    *rate = d.rate;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutSetPlaybackRate(HWAVEOUT device, DWORD rate) {
  if (rate == 0) return MMSYSERR_INVALPARAM;
  return withDevice(device, [&](Device& d, uint64_t now) -> MMRESULT {
    advanceLocked(d, now);
    d.rate = rate;
    setRatioLocked(d);
    anchorLocked(d, now);
    return MMSYSERR_NOERROR;
  });
}
