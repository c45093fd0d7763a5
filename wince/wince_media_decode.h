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

// The synthesizer's gain: the level MIDI plays at, chosen so that a dense General MIDI song stays
// below the full scale by itself. FluidSynth's own (0.2) leaves room for more voices than a song
// sounds at once; at 1.5 a game's music (drums and chords on seven channels, about -11 dBFS RMS)
// is flat at the full scale thousands of times in 20 s. At 0.7 the probe suite's dense song
// (DenseMidi: seven channels of chords, bass and lead at velocity 90 and drums at 127, as loud as
// that music) plays at -16.4 dBFS RMS, 7 dB below a tone at the same volume (a sine of half the
// full amplitude), and peaks 1.7 dB below the full scale, as FluidSynth's own player renders it
// at this gain; with its melodic channels at velocity 100 it would still peak below it. A lighter
// song of melody, bass, chords and drums (media_mix_bench) plays 12 dB below the tone.
constexpr double kMidiGain = 0.7;

// The SoundFont MIDI plays with: VORN_SOUNDFONT when it is set, else the General MIDI SoundFont
// setup installs.
std::string midiSoundFontPath();

// At start: when the SoundFont MIDI plays with is not a file that can be read, one line on stderr
// names it and where its path came from (VORN_SOUNDFONT, or the default); nothing otherwise.
void noteMissingMidiSoundFont();

// A decoder of the bytes `info` describes, or null with `why` saying why they cannot be decoded
// (a format without a decoder, or no SoundFont for MIDI: then *noSoundFont, when given, is set).
std::unique_ptr<AudioDecoder> makeAudioDecoder(const MediaInfo& info, std::vector<uint8_t> bytes, std::string* why,
                                               bool* noSoundFont = nullptr);

}  // namespace wince
