// Where waveform output is heard besides its WAV sink: the host's audio device, when the desktop
// window opened one (wince_desktop.h). The devices of wince_wave.cpp keep their own clock; the host
// only plays what they were given, as soon as they were given it. Not part of the platform
// interface.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace wince {

class HostAudio {
 public:
  virtual ~HostAudio() = default;
  // A stream that plays PCM of this format, or 0 when the host cannot play it. It starts playing
  // (silence until bytes are queued).
  virtual uint32_t open(const WAVEFORMATEX& format) = 0;
  // Bytes played after those already queued; whole blocks of the stream's format.
  virtual void queue(uint32_t stream, const uint8_t* bytes, size_t count) = 0;
  virtual void pause(uint32_t stream, bool paused) = 0;
  // The platform's volume word: left channel in the low 16 bits, right in the high 16 bits.
  virtual void setVolume(uint32_t stream, DWORD volume) = 0;
  // Drops what is queued and not yet played.
  virtual void clear(uint32_t stream) = 0;
  // Ends the stream once what is queued has played (at once when it is paused).
  virtual void close(uint32_t stream) = 0;
};

// The host audio that devices opened from now on play to; null for none. The object must outlive
// every stream it opened.
void setHostAudio(HostAudio* audio);

}  // namespace wince
