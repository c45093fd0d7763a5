// The media graph's decoders: what turns the bytes of a recognised media file (wince_media_sniff)
// into the PCM the graph plays through waveOut. Not part of the platform interface (the graph of
// wince_dshow.cpp, its tests, fuzz targets and benchmark use it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wince/wince_media_sniff.h"

namespace wince {

// Every decoder gives 16-bit stereo, the format of the graph's audio device: MIDI and tone
// sequences are synthesised at kDecodedRate, compressed audio is given at its own rate (that of its
// first frame), which the audio device takes as it is: no decoder resamples what the device's
// mixer converts anyway.
constexpr uint32_t kDecodedRate = 44100;
constexpr uint32_t kDecodedChannels = 2;

class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;
  // Frames a second of what render gives.
  virtual uint32_t rate() const { return kDecodedRate; }
  // Writes up to `frames` frames (interleaved left, right) from the current place on: how many,
  // fewer only at the end of the media (the rest of `out` is left as it was).
  virtual size_t render(int16_t* out, size_t frames) = 0;
  // Moves the current place to `frame` frames from the beginning.
  virtual void seek(uint64_t frame) = 0;
};

// The SoundFont MIDI plays with: VORN_SOUNDFONT when it is set, else the General MIDI SoundFont
// setup installs.
std::string midiSoundFontPath();

// A decoder of the bytes `info` describes, or null with `why` saying why they cannot be decoded
// (a format without a decoder, or no SoundFont for MIDI).
std::unique_ptr<AudioDecoder> makeAudioDecoder(const MediaInfo& info, std::vector<uint8_t> bytes, std::string* why);

}  // namespace wince
