// Waveform audio output: devices that play their buffers in real time on the stand-in's clock,
// each with a driver thread that returns finished buffers, and the sound sink.
#include <windows.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "wince_clock.h"
#include "wince_host_audio.h"
#include "wince_wave_testing.h"

namespace wince {
namespace {

// The sound sink: a WAV file whose RIFF and data sizes are brought up to date after every write,
// so the file is whole whenever someone reads it, also after a kill. A write the disk cannot take
// ends the file at its last whole block.
class WavSink {
 public:
  bool open(const std::string& path, const WAVEFORMATEX& format) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
    put16(header + 20, format.wFormatTag);
    put16(header + 22, format.nChannels);
    put32(header + 24, format.nSamplesPerSec);
    put32(header + 28, format.nAvgBytesPerSec);
    put16(header + 32, format.nBlockAlign);
    put16(header + 34, format.wBitsPerSample);
    std::memcpy(header + 36, "data", 4);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
      close();
      return false;
    }
    blockAlign_ = std::max<uint32_t>(format.nBlockAlign, 1);
    dataBytes_ = 0;
    failed_ = false;
    updateSizes();
    return true;
  }

  bool isOpen() const { return file_ != nullptr; }
  bool writable() const { return file_ != nullptr && !failed_; }

  // Whole blocks of the file's format.
  void write(const uint8_t* bytes, size_t count) {
    if (!writable() || count == 0) return;
    const uint32_t left = room();
    if (left == 0) return;
    if (count > left) count = left;
    std::fseek(file_, static_cast<long>(44 + static_cast<uint64_t>(dataBytes_)), SEEK_SET);
    const size_t wrote = std::fwrite(bytes, 1, count, file_);
    dataBytes_ += static_cast<uint32_t>(wrote - wrote % blockAlign_);
    if (wrote < count || std::fflush(file_) != 0) failed_ = true;
    updateSizes();
  }

  // `count` bytes of zeros (whole blocks) as a hole in the file: no time and no room taken.
  void writeZeros(uint64_t count) {
    if (!writable() || count == 0) return;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(count - count % blockAlign_, room()));
    if (std::fflush(file_) != 0 || ::ftruncate(::fileno(file_), static_cast<off_t>(44 + static_cast<uint64_t>(dataBytes_) + n)) != 0) {
      failed_ = true;
      return;
    }
    dataBytes_ += n;
    updateSizes();
  }

  void close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  static constexpr uint32_t kMaxData = 0xFFFFFFFFu - 36;

  // Bytes the file can still take (the RIFF size field must hold the data size + 36); none once it
  // is the largest WAV file there is, which then takes nothing more.
  uint32_t room() {
    const uint32_t left = kMaxData - kMaxData % blockAlign_ - dataBytes_;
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
  // The sizes overwrite bytes the file already has: they need no room on a full disk.
  void updateSizes() {
    uint8_t size[4];
    put32(size, dataBytes_ + 36);
    std::fseek(file_, 4, SEEK_SET);
    std::fwrite(size, 1, 4, file_);
    put32(size, dataBytes_);
    std::fseek(file_, 40, SEEK_SET);
    std::fwrite(size, 1, 4, file_);
    std::fflush(file_);
  }

  FILE* file_ = nullptr;
  uint32_t blockAlign_ = 1;
  uint32_t dataBytes_ = 0;
  bool failed_ = false;
};

// Every device's sound in one WAV file, on the clock's timeline: frame 0 is when the first sound
// of the run played, each device's samples go where the clock played them (converted to the file's
// format: the format of the device that was open when the file was made), silence where nothing
// played, overlapping sound summed with saturation. Frames stay in `pending` until no playing
// device can still add to them.
struct Mixer {
  WavSink sink;
  WAVEFORMATEX format{};
  bool started = false;
  uint64_t originMs = 0;         // the clock time of frame 0
  uint64_t written = 0;          // frames in the file
  std::vector<int32_t> pending;  // frames from `written` on, in 16-bit steps, unclipped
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
  // Where the device's sound goes in the sink's timeline: while `continuous`, its next output frame
  // is `cursor`, `phase` (in 1/(output rate * 65536) of a device frame) past its next frame; else it
  // starts again at the time it was anchored. `partial` holds the start of a block that the next
  // buffer completes.
  bool continuous = false;
  bool placed = false;  // `cursor` is where its last sound ended
  uint64_t cursor = 0;
  uint64_t phase = 0;
  uint8_t partial[4] = {};
  uint32_t partialBytes = 0;
  // The host's audio device, which plays each buffer from the moment it is written.
  HostAudio* host = nullptr;
  uint32_t hostStream = 0;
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
  MMRESULT failNextOpen = MMSYSERR_NOERROR;
  bool listening = false;
  HostAudio* host = nullptr;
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
  const unsigned __int128 frame = static_cast<unsigned __int128>(ms - m.originMs) * m.format.nSamplesPerSec / 1000;
  return frame > UINT64_MAX / 4 ? UINT64_MAX / 4 : static_cast<uint64_t>(frame);
}

// Whether the device is playing, and then the first frame it can still add to.
bool playingFrom(const Mixer& m, const Device& d, uint64_t* frame) {
  if (d.paused || d.queue.empty() || d.closing) return false;
  *frame = d.continuous ? d.cursor : std::max(frameAt(m, d.anchorMs), m.written);
  return true;
}

// Writes every frame no playing device can still add to: what was mixed, then silence up to where
// the earliest playing device plays.
void flushLocked() {
  WaveOut& w = waveOut();
  Mixer& m = w.mixer;
  if (!m.started || !m.sink.writable()) return;
  const uint32_t channels = m.format.nChannels;
  const uint64_t mixed = m.pending.size() / channels;
  bool playing = false;
  uint64_t limit = 0;
  for (const auto& [handle, d] : w.devices) {
    uint64_t from = 0;
    if (playingFrom(m, *d, &from) && (!playing || from < limit)) limit = from;
    playing = playing || playingFrom(m, *d, &from);
  }
  if (!playing) limit = m.written + mixed;
  if (limit <= m.written) return;
  const bool wide = m.format.wBitsPerSample == 16;
  uint8_t bytes[8192];
  const uint64_t perChunk = sizeof bytes / m.format.nBlockAlign;
  size_t taken = 0;  // samples of `pending` written
  const uint64_t mixedEnd = m.written + mixed;
  while (m.written < limit && m.sink.writable()) {
    if (wide && m.written >= mixedEnd) {
      // 16-bit silence is zeros.
      m.sink.writeZeros(std::min<uint64_t>(limit - m.written, UINT32_MAX) * m.format.nBlockAlign);
      m.written = limit;
      break;
    }
    const uint64_t end = m.written < mixedEnd ? std::min(mixedEnd, limit) : limit;
    const uint64_t frames = std::min(perChunk, end - m.written);
    size_t at = 0;
    for (uint64_t i = 0; i < frames * channels; ++i) {
      const int32_t v = taken < m.pending.size() ? std::clamp(m.pending[taken++], -32768, 32767) : 0;
      if (wide) {
        bytes[at++] = static_cast<uint8_t>(v & 0xFF);
        bytes[at++] = static_cast<uint8_t>((v >> 8) & 0xFF);
      } else {
        bytes[at++] = static_cast<uint8_t>((v >> 8) + 128);
      }
    }
    m.sink.write(bytes, at);
    m.written += frames;
  }
  // A sink that failed takes nothing more: what it holds is dropped with the frames.
  m.written = std::max(m.written, limit);
  m.pending.erase(m.pending.begin(), m.pending.begin() + static_cast<std::ptrdiff_t>(std::min(taken, m.pending.size())));
  if (!m.sink.writable()) m.pending.clear();
}

// A frame of the device as it is heard, in 16-bit steps and the mixer's channels: each channel's
// sample scaled by its half of the volume word (left in the low 16 bits; a mono device is heard at
// its left channel's volume), as the host's device scales what it plays.
void heardFrame(const Device& d, const uint8_t* at, uint32_t outChannels, int32_t* out) {
  const int64_t gains[2] = {d.volume & 0xFFFF, d.volume >> 16};
  int32_t v[2] = {0, 0};
  for (uint32_t c = 0; c < d.format.nChannels; ++c) {
    if (d.format.wBitsPerSample == 16) {
      const auto sample = static_cast<int16_t>(at[2 * c] | at[2 * c + 1] << 8);
      v[c] = static_cast<int16_t>(sample * gains[c] / 65535);
    } else {
      v[c] = static_cast<int32_t>((at[c] - 128) * gains[c] / 65535) * 256;
    }
  }
  if (d.format.nChannels == 1) {
    out[0] = v[0];
    if (outChannels == 2) out[1] = v[0];
  } else if (outChannels == 2) {
    out[0] = v[0];
    out[1] = v[1];
  } else {
    out[0] = (v[0] + v[1]) / 2;
  }
}

// Adds bytes the device played to the mix: from where the clock played them on, at the mixer's
// rate (linear interpolation; the playback rate plays the device's frames faster or slower).
void mixLocked(Device& d, const uint8_t* bytes, uint32_t count) {
  WaveOut& w = waveOut();
  Mixer& m = w.mixer;
  if (!m.sink.writable()) return;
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
    const uint64_t perMs = m.format.nSamplesPerSec / 1000 + 1;
    if (d.placed && d.cursor >= m.written && start + perMs >= d.cursor && start <= d.cursor + perMs) start = d.cursor;
    d.cursor = start;
    d.phase = 0;
    d.continuous = d.placed = true;
    flushLocked();  // silence up to where the device starts
  }
  const uint32_t align = d.format.nBlockAlign;
  const uint32_t channels = m.format.nChannels;
  // The device's whole frames, heard, in the mixer's channels.
  std::vector<int32_t> frames;
  frames.reserve((static_cast<size_t>(count) + d.partialBytes) / align * channels);
  int32_t frame[2];
  uint32_t used = 0;
  if (d.partialBytes > 0) {
    const uint32_t n = std::min(align - d.partialBytes, count);
    std::memcpy(d.partial + d.partialBytes, bytes, n);
    d.partialBytes += n;
    used = n;
    if (d.partialBytes == align) {
      heardFrame(d, d.partial, channels, frame);
      frames.insert(frames.end(), frame, frame + channels);
      d.partialBytes = 0;
    }
  }
  for (; used + align <= count; used += align) {
    heardFrame(d, bytes + used, channels, frame);
    frames.insert(frames.end(), frame, frame + channels);
  }
  if (used < count) {
    std::memcpy(d.partial + d.partialBytes, bytes + used, count - used);
    d.partialBytes += count - used;
  }
  const size_t n = frames.size() / channels;
  const uint64_t whole = static_cast<uint64_t>(m.format.nSamplesPerSec) << 16;
  const uint64_t step = static_cast<uint64_t>(d.format.nSamplesPerSec) * d.rate;
  for (size_t j = 0; j < n; ++j) {
    const int32_t* a = &frames[j * channels];
    const int32_t* b = j + 1 < n ? a + channels : a;  // the next frame is not here yet: held
    for (; d.phase < whole; d.phase += step) {
      const size_t at = static_cast<size_t>(d.cursor - m.written) * channels;
      if (m.pending.size() < at + channels) m.pending.resize(at + channels, 0);
      for (uint32_t c = 0; c < channels; ++c) {
        m.pending[at + c] += a[c] + static_cast<int32_t>(static_cast<int64_t>(b[c] - a[c]) *
                                                         static_cast<int64_t>(d.phase) / static_cast<int64_t>(whole));
      }
      ++d.cursor;
    }
    d.phase -= whole;
  }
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
    d.continuous = false;
  }
  flushLocked();
}

// When the first queued buffer will have played, or never.
uint64_t nextDeadlineLocked(const Device& d) {
  if (d.paused || d.queue.empty()) return kNoDeadline;
  const uint64_t end = d.position + (d.queue.front()->dwBufferLength - d.headPlayed);
  return d.anchorMs + msFor(d, end - d.anchorPosition);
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
  w.host = audio;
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
  for (auto& [handle, d] : w.devices) d->continuous = d->placed = false;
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
    d->host = w.host;
  }
  // Opening the host's device may take a while: not under the lock that every device's driver
  // thread takes.
  if (d->host != nullptr) d->hostStream = d->host->open(*format);
  auto dropHost = [&d] {
    if (d->hostStream != 0) d->host->close(d->hostStream);
  };
  {
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.failNextOpen != MMSYSERR_NOERROR) {
      const MMRESULT result = w.failNextOpen;
      w.failNextOpen = MMSYSERR_NOERROR;
      dropHost();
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
    Mixer& m = w.mixer;
    if (!m.sink.isOpen()) {
      const std::string path = sinkPathLocked();
      if (!path.empty() && m.sink.open(path, d->format)) {
        m.format = d->format;
        m.started = false;
        m.written = 0;
        m.pending.clear();
      }
    }
    d->handle = reinterpret_cast<HWAVEOUT>(w.nextHandle);
    w.nextHandle += 4;
    anchorLocked(*d, currentClock().monotonicMs());
    try {
      d->driver = std::thread(driverThread, d);
    } catch (const std::system_error&) {
      dropHost();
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
  // The host may still be playing the last buffer, which the device clock counts as done.
  if (d->hostStream != 0) d->host->close(d->hostStream);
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
    if (d.hostStream != 0) {
      const uint32_t whole = header->dwBufferLength - header->dwBufferLength % d.format.nBlockAlign;
      d.host->queue(d.hostStream, reinterpret_cast<const uint8_t*>(header->lpData), whole);
    }
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutPause(HWAVEOUT device) {
  return withDevice(device, [](Device& d, uint64_t now) -> MMRESULT {
    advanceLocked(d, now);
    d.paused = true;
    d.continuous = false;
    flushLocked();
    if (d.hostStream != 0) d.host->pause(d.hostStream, true);
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveOutRestart(HWAVEOUT device) {
  return withDevice(device, [](Device& d, uint64_t now) -> MMRESULT {
    if (d.paused) {
      d.paused = false;
      anchorLocked(d, now);
      if (d.hostStream != 0) d.host->pause(d.hostStream, false);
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
  while (!d->queue.empty()) finishHeadLocked(*d);
  d->position = 0;
  d->paused = false;
  d->continuous = false;
  d->partialBytes = 0;
  if (d->hostStream != 0) {
    d->host->clear(d->hostStream);
    d->host->pause(d->hostStream, false);
  }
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
    if (d.hostStream != 0) d.host->setVolume(d.hostStream, volume);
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
    anchorLocked(d, now);
    return MMSYSERR_NOERROR;
  });
}
