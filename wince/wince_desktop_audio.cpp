// The host's audio device behind waveform output: one SDL audio device per open waveOut device,
// fed from a queue that SDL's audio thread drains, with the device's volume applied as it plays.
#include "wince_desktop_audio.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "wince_host_audio.h"
#include "wince_sdl.h"

namespace wince {
namespace {

// What a stream may still play after its device was closed, beyond its queued sound's length.
constexpr auto kDrainSlack = std::chrono::milliseconds(500);

struct Stream {
  SDL_AudioDeviceID device = 0;
  int bytesPerSecond = 0;
  int channels = 1;
  int bits = 16;
  Uint8 silence = 0;
  std::mutex lock;  // the queue, shared with SDL's audio thread
  std::condition_variable drained;
  std::vector<uint8_t> queued;
  size_t played = 0;  // bytes of `queued` already played
  DWORD volume = 0xFFFFFFFF;
  bool paused = false;

  size_t waiting() const { return queued.size() - played; }
};

// A channel's sample scaled by its 16-bit volume (0xFFFF: as it is).
int16_t scaled16(int16_t sample, uint32_t volume) { return static_cast<int16_t>(sample * static_cast<int32_t>(volume) / 0xFFFF); }
uint8_t scaled8(uint8_t sample, uint32_t volume) {
  return static_cast<uint8_t>(128 + (static_cast<int32_t>(sample) - 128) * static_cast<int32_t>(volume) / 0xFFFF);
}

// SDL's audio thread: the next `length` bytes, silence where nothing is queued.
void SDLCALL fill(void* user, Uint8* out, int length) {
  Stream& s = *static_cast<Stream*>(user);
  std::lock_guard<std::mutex> lk(s.lock);
  const size_t n = std::min(s.waiting(), static_cast<size_t>(length));
  std::memset(out + n, s.silence, static_cast<size_t>(length) - n);
  if (n == 0) return;
  const uint8_t* in = s.queued.data() + s.played;
  const uint32_t left = s.volume & 0xFFFF;
  const uint32_t right = s.channels == 2 ? s.volume >> 16 : left;
  if (left == 0xFFFF && right == 0xFFFF) {
    std::memcpy(out, in, n);
  } else if (s.bits == 8) {
    for (size_t i = 0; i < n; ++i) out[i] = scaled8(in[i], (i % static_cast<size_t>(s.channels)) != 0 ? right : left);
  } else {
    // Little-endian 16-bit samples, whole frames: the queue holds whole blocks only.
    for (size_t i = 0; i + 1 < n; i += 2) {
      const auto sample = static_cast<int16_t>(in[i] | in[i + 1] << 8);
      const auto v = static_cast<uint16_t>(scaled16(sample, ((i / 2) % static_cast<size_t>(s.channels)) != 0 ? right : left));
      out[i] = static_cast<uint8_t>(v);
      out[i + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  s.played += n;
  if (s.waiting() == 0) {
    s.queued.clear();
    s.played = 0;
    s.drained.notify_all();
  }
}

class SdlAudio final : public HostAudio {
 public:
  uint32_t open(const WAVEFORMATEX& format) override {
    auto s = std::make_shared<Stream>();
    s->bytesPerSecond = static_cast<int>(format.nAvgBytesPerSec);
    s->channels = format.nChannels;
    s->bits = format.wBitsPerSample;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.nSamplesPerSec);
    want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.nChannels);
    // About 20 ms a period: what the host lags behind the device clock.
    Uint16 samples = 256;
    while (samples < 4096 && samples * 50 < want.freq) samples = static_cast<Uint16>(samples * 2);
    want.samples = samples;
    want.callback = fill;
    want.userdata = s.get();
    std::lock_guard<std::mutex> lk(lock_);
    if (!running_) return 0;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the host's device takes.
    s->device = sdl_->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s->device == 0) return 0;
    s->silence = have.silence;
    sdl_->PauseAudioDevice(s->device, 0);
    const uint32_t id = next_++;
    streams_[id] = std::move(s);
    return id;
  }

  void queue(uint32_t id, const uint8_t* bytes, size_t count) override {
    if (auto s = find(id)) {
      std::lock_guard<std::mutex> lk(s->lock);
      s->queued.insert(s->queued.end(), bytes, bytes + count);
    }
  }

  void pause(uint32_t id, bool paused) override {
    if (auto s = find(id)) {
      sdl_->PauseAudioDevice(s->device, paused ? 1 : 0);
      std::lock_guard<std::mutex> lk(s->lock);
      s->paused = paused;
      s->drained.notify_all();
    }
  }

  void setVolume(uint32_t id, DWORD volume) override {
    if (auto s = find(id)) {
      std::lock_guard<std::mutex> lk(s->lock);
      s->volume = volume;
    }
  }

  void clear(uint32_t id) override {
    if (auto s = find(id)) {
      std::lock_guard<std::mutex> lk(s->lock);
      s->queued.clear();
      s->played = 0;
      s->drained.notify_all();
    }
  }

  void close(uint32_t id) override {
    std::shared_ptr<Stream> s;
    {
      std::lock_guard<std::mutex> lk(lock_);
      auto it = streams_.find(id);
      if (it == streams_.end()) return;
      s = std::move(it->second);
      streams_.erase(it);
    }
    {
      // What is queued plays out first, bounded by its own length.
      std::unique_lock<std::mutex> lk(s->lock);
      const auto left = std::chrono::milliseconds(s->waiting() * 1000 / static_cast<size_t>(std::max(1, s->bytesPerSecond)));
      s->drained.wait_for(lk, left + kDrainSlack, [&] { return s->paused || s->waiting() == 0; });
    }
    sdl_->CloseAudioDevice(s->device);
  }

  void start(const Sdl* sdl) {
    std::lock_guard<std::mutex> lk(lock_);
    sdl_ = sdl;
    running_ = true;
  }

  // Every stream stops where it is.
  void stop() {
    std::unordered_map<uint32_t, std::shared_ptr<Stream>> streams;
    {
      std::lock_guard<std::mutex> lk(lock_);
      running_ = false;
      streams.swap(streams_);
    }
    for (auto& [id, s] : streams) sdl_->CloseAudioDevice(s->device);
  }

 private:

  std::shared_ptr<Stream> find(uint32_t id) {
    std::lock_guard<std::mutex> lk(lock_);
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second;
  }

  std::mutex lock_;
  const Sdl* sdl_ = nullptr;
  bool running_ = false;
  uint32_t next_ = 1;
  std::unordered_map<uint32_t, std::shared_ptr<Stream>> streams_;
};

// Never destroyed: a waveOut device keeps its address until it is closed.
SdlAudio& sdlAudio() {
  static SdlAudio* audio = new SdlAudio();
  return *audio;
}

}  // namespace

std::string openDesktopAudio(const Sdl* sdl) {
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl->GetError();
  sdlAudio().start(sdl);
  setHostAudio(&sdlAudio());
  return {};
}

void closeDesktopAudio(const Sdl* sdl) {
  setHostAudio(nullptr);
  sdlAudio().stop();
  sdl->QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace wince
