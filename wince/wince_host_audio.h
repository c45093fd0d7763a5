// Where the mix of waveform output is heard besides its WAV sink: the host's audio device, when the
// desktop window opened one (wince_desktop_audio.h). The devices of wince_wave.cpp keep their own
// clock and their sound is mixed on it (one format, one timeline); the host plays that mix as the
// clock makes it, a little behind. Not part of the platform interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wince {

// The mix's one format: every device's sound is converted to it.
constexpr uint32_t kMixRate = 44100;
constexpr uint32_t kMixChannels = 2;  // 16-bit samples, left then right

class HostAudio {
 public:
  virtual ~HostAudio() = default;
  // Frames of the mix that the clock has just played, in order (kMixChannels interleaved samples a
  // frame). Called with the mixer's lock held: it must not wait.
  virtual void play(const int16_t* samples, size_t frames) = 0;
  // Frames of silence between sounds on the mix's timeline (also a long pause, all at once).
  virtual void silence(uint64_t frames) = 0;
};

// The host audio that the mix plays to from now on; null for none. The object must outlive its use:
// once this call returns with another, the mixer no longer calls it.
void setHostAudio(HostAudio* audio);

// Brings every device up to the clock, so that the mix of all that has played until now goes to
// the host audio: the host's audio thread calls it before it takes the frames it plays next.
void pumpWaveOut();

}  // namespace wince
