// Waveform audio output: devices that play their buffers in real time on the stand-in's clock,
// each with a driver thread that returns finished buffers, and the sound sink.
#include <windows.h>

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

#include "wince_clock.h"
#include "wince_host_audio.h"
#include "wince_wave_testing.h"

namespace wince {
namespace {

// The sound sink: a WAV file whose RIFF and data sizes are brought up to date after every write,
// so the file is whole whenever someone reads it.
class WavSink {
 public:
  bool open(const std::string& path, const WAVEFORMATEX& format) {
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
    updateSizes();
    return true;
  }

  void write(const char* bytes, size_t count) {
    if (file_ == nullptr || count == 0) return;
    // The RIFF size field must hold the data size + 36.
    if (count > kMaxData - dataBytes_) count = kMaxData - dataBytes_;
    std::fseek(file_, 0, SEEK_END);
    dataBytes_ += static_cast<uint32_t>(std::fwrite(bytes, 1, count, file_));
    updateSizes();
  }

  void close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  static constexpr uint32_t kMaxData = 0xFFFFFFFFu - 36;

  static void put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
  }
  static void put32(uint8_t* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  }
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
  uint32_t dataBytes_ = 0;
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
  WavSink sink;
  bool ownsSink = false;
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
  bool sinkBusy = false;             // a device plays into the sink file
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

// The bytes as they are heard: each channel's samples scaled by its half of the volume word (left
// in the low 16 bits), as the host's device scales what it plays.
void writeToSinkLocked(Device& d, const char* bytes, uint32_t count) {
  WavSink& sink = d.sink;
  if (d.volume == 0xFFFFFFFF) {
    sink.write(bytes, count);
    return;
  }
  const uint32_t gains[2] = {d.volume & 0xFFFF, d.volume >> 16};
  const uint32_t channels = d.format.nChannels;
  const uint32_t sampleBytes = d.format.wBitsPerSample / 8;
  char scaled[4096];
  const uint32_t chunk = sizeof scaled - sizeof scaled % d.format.nBlockAlign;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(chunk, count - done);
    for (uint32_t i = 0; i + sampleBytes <= n; i += sampleBytes) {
      const uint32_t channel = channels == 2 ? (i / sampleBytes) % 2 : 0;
      // A mono device is heard at its left channel's volume.
      const int64_t gain = gains[channel];
      if (sampleBytes == 2) {
        const auto v = static_cast<int16_t>(static_cast<uint8_t>(bytes[done + i]) |
                                            static_cast<uint8_t>(bytes[done + i + 1]) << 8);
        const auto out = static_cast<uint16_t>(static_cast<int16_t>(v * gain / 65535));
        scaled[i] = static_cast<char>(out & 0xFF);
        scaled[i + 1] = static_cast<char>(out >> 8);
      } else {
        const int64_t v = static_cast<uint8_t>(bytes[done + i]) - 128;
        scaled[i] = static_cast<char>(v * gain / 65535 + 128);
      }
    }
    for (uint32_t i = n - n % sampleBytes; i < n; ++i) scaled[i] = bytes[done + i];
    sink.write(scaled, n);
    done += n;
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
        writeToSinkLocked(d, h->lpData + d.headPlayed, n);
        d.headPlayed += n;
        d.position += n;
        if (n < left) break;
      }
      finishHeadLocked(d);
    }
  }
  if (d.queue.empty()) anchorLocked(d, now);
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
    const std::string path = sinkPathLocked();
    if (!path.empty() && !w.sinkBusy && d->sink.open(path, d->format)) d->ownsSink = w.sinkBusy = true;
    d->handle = reinterpret_cast<HWAVEOUT>(w.nextHandle);
    w.nextHandle += 4;
    anchorLocked(*d, currentClock().monotonicMs());
    try {
      d->driver = std::thread(driverThread, d);
    } catch (const std::system_error&) {
      if (d->ownsSink) w.sinkBusy = false;
      d->sink.close();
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
    d->sink.close();
    if (d->ownsSink) w.sinkBusy = false;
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
  if (d->hostStream != 0) {
    d->host->clear(d->hostStream);
    d->host->pause(d->hostStream, false);
  }
  anchorLocked(*d, now);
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
  return withDevice(device, [&](Device& d, uint64_t) -> MMRESULT {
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
