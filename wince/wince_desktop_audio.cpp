// The host's audio device behind waveform output: one SDL audio device for the whole run, opened
// with the window in the mix's format (44,100 Hz 16-bit stereo; SDL converts to whatever the host
// takes) and kept open. It plays the mix of every waveOut device: before each period SDL's audio
// thread brings the mix up to the clock (pumpWaveOut), which hands the new frames to a queue here,
// and the period is taken from the queue. The queue keeps a small cushion ahead of the host, so the
// host plays the clock's sound a steady few tens of milliseconds behind it.
#include "wince_desktop_audio.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "wince_host_audio.h"
#include "wince_sdl.h"

namespace wince {
namespace {

// Frames SDL asks for at once: about 12 ms.
constexpr Uint16 kPeriodFrames = 512;
// What the queue holds beyond the period being played, as the mix's frames arrive at the clock's
// pace and the host takes them at its own: ten milliseconds more than a period of the device.
constexpr size_t kCushionSlack = kMixRate / 100;
// A host that stops taking frames (a suspended sound server) leaves the queue growing; past this
// much beyond the cushion the oldest frames go, so that what it plays when it resumes is current.
constexpr size_t kMostLate = kMixRate / 5;

class SdlAudio final : public HostAudio {
 public:
  std::string start(const Sdl* sdl) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kMixRate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(kMixChannels);
    want.samples = kPeriodFrames;
    want.callback = fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts the mix to whatever the host's device takes.
    const SDL_AudioDeviceID device = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return sdl->GetError();
    {
      std::lock_guard<std::mutex> lk(lock_);
      sdl_ = sdl;
      device_ = device;
      cushion_ = std::max<size_t>(have.samples, kPeriodFrames) + kCushionSlack;
      ring_.assign((cushion_ + kMostLate + 1) * kMixChannels, 0);
      head_ = 0;
      queued_ = 0;
    }
    setHostAudio(this);
    sdl->PauseAudioDevice(device, 0);
    return {};
  }

  // Lets the host play what the clock has played (a sound that ended just before the run ends),
  // bounded by that sound's length; then detaches the mix, so that no frame arrives while the
  // device closes.
  void stop() {
    {
      std::unique_lock<std::mutex> lk(lock_);
      const auto left = std::chrono::milliseconds(1000 * (queued_ + 2 * cushion_) / kMixRate);
      dryPeriods_ = 0;
      drained_.wait_for(lk, left, [&] { return dryPeriods_ > 0; });
    }
    setHostAudio(nullptr);
    SDL_AudioDeviceID device;
    {
      std::lock_guard<std::mutex> lk(lock_);
      device = device_;
      device_ = 0;
    }
    if (device != 0) sdl_->CloseAudioDevice(device);
  }

  void play(const int16_t* samples, size_t frames) override {
    std::lock_guard<std::mutex> lk(lock_);
    // The host ran dry (this is the first sound, or the clock's frames came late): the cushion
    // of silence comes first again, so that the next periods find their frames waiting.
    if (queued_ == 0) pushSilenceLocked(cushion_);
    for (size_t i = 0; i < frames; ++i) pushLocked(samples + i * kMixChannels);
  }

  // A gap between sounds is heard in full when the queue still plays the sound before it; once
  // the host has run out of that sound it has played silence meanwhile, and only what brings the
  // queue back to its cushion is added.
  void silence(uint64_t frames) override {
    std::lock_guard<std::mutex> lk(lock_);
    if (queued_ < cushion_) pushSilenceLocked(static_cast<size_t>(std::min<uint64_t>(frames, cushion_ - queued_)));
  }

 private:
  size_t capacity() const { return ring_.size() / kMixChannels; }

  void pushLocked(const int16_t* frame) {
    if (queued_ == capacity()) {
      // The host is not taking frames: the oldest go.
      const size_t drop = queued_ - cushion_;
      head_ = (head_ + drop) % capacity();
      queued_ -= drop;
    }
    std::memcpy(&ring_[((head_ + queued_) % capacity()) * kMixChannels], frame, kMixChannels * sizeof(int16_t));
    ++queued_;
  }

  void pushSilenceLocked(size_t frames) {
    static constexpr int16_t kSilence[kMixChannels] = {};
    for (size_t i = 0; i < frames; ++i) pushLocked(kSilence);
  }

  // SDL's audio thread: the next `length` bytes of the mix, silence where the queue has none.
  static void SDLCALL fill(void* user, Uint8* out, int length) {
    pumpWaveOut();
    auto& self = *static_cast<SdlAudio*>(user);
    std::lock_guard<std::mutex> lk(self.lock_);
    if (self.queued_ == 0) {
      // Everything queued so far has gone to the host.
      ++self.dryPeriods_;
      self.drained_.notify_all();
    }
    const size_t wanted = static_cast<size_t>(length) / (kMixChannels * sizeof(int16_t));
    size_t done = 0;
    while (done < wanted && self.queued_ > 0 && self.capacity() > 0) {
      const size_t n = std::min({wanted - done, self.queued_, self.capacity() - self.head_});
      std::memcpy(out + done * kMixChannels * sizeof(int16_t), &self.ring_[self.head_ * kMixChannels],
                  n * kMixChannels * sizeof(int16_t));
      self.head_ = (self.head_ + n) % self.capacity();
      self.queued_ -= n;
      done += n;
    }
    std::memset(out + done * kMixChannels * sizeof(int16_t), 0, static_cast<size_t>(length) - done * kMixChannels * sizeof(int16_t));
  }

  std::mutex lock_;  // the queue, shared with SDL's audio thread
  std::condition_variable drained_;
  uint64_t dryPeriods_ = 0;  // periods asked for with nothing queued
  const Sdl* sdl_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  size_t cushion_ = 0;
  std::vector<int16_t> ring_;  // the queue: `queued_` frames from frame `head_` on, wrapping
  size_t head_ = 0;
  size_t queued_ = 0;
};

// Never destroyed: SDL's audio thread may still hold it while the process ends.
SdlAudio& sdlAudio() {
  static SdlAudio* audio = new SdlAudio();
  return *audio;
}

}  // namespace

std::string openDesktopAudio(const Sdl* sdl) {
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl->GetError();
  std::string why = sdlAudio().start(sdl);
  if (!why.empty()) sdl->QuitSubSystem(SDL_INIT_AUDIO);
  return why;
}

void closeDesktopAudio(const Sdl* sdl) {
  sdlAudio().stop();
  sdl->QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace wince
