// What the media graph recognises in a file: the format, the duration and, for video, the
// picture size. Not part of the platform interface (the graph of wince_dshow.cpp and the fuzz
// target use it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace wince {

enum class MediaFormat { Wave, Midi, Mp3, Amr, AmrWideband, Adts, Mp4, ToneSequence };

struct MediaInfo {
  MediaFormat format = MediaFormat::Wave;
  int64_t duration = 0;  // 100-nanosecond units
  bool audio = false;
  bool video = false;
  int32_t videoWidth = 0;
  int32_t videoHeight = 0;
};

// Reads the bytes of a media file: true with `info` filled when they are RIFF WAVE, a standard
// MIDI file, MPEG audio (MP3, with or without an ID3v2 tag), AMR or AMR-WB in their storage
// format, AAC in ADTS frames, an ISO media file (3GP/MP4) or a tone sequence; false for anything
// else and for a file of one of these formats that is too broken to play. Every length read from
// the bytes is checked against the bytes there are.
bool sniffMedia(const uint8_t* data, size_t size, MediaInfo* info);

// One event of a standard MIDI file's track.
struct MidiTrackEvent {
  uint64_t tick;
  uint8_t status;       // 0xFF a meta event, 0xF0 or 0xF7 system exclusive, else a message's status
  uint8_t metaType;     // a meta event's type
  const uint8_t* data;  // the meta event's, system exclusive's or message's data bytes
  uint32_t length;
};

// A MIDI file's tempo from a tick on.
struct MidiTempo {
  uint64_t tick;
  uint32_t microsPerQuarter;
};

// The time of `ticks` under a MIDI file's division and its tempo changes (sorted by tick), in
// 100-nanosecond units.
int64_t midiTime(uint64_t ticks, uint32_t division, const std::vector<MidiTempo>& tempos);

// Walks the events of the track whose bytes are data[at, end), giving each to `visit` (running
// status resolved); a track cut short or malformed ends where it breaks, and an end-of-track event
// ends it. Its last tick.
uint64_t walkMidiTrack(const uint8_t* data, uint64_t at, uint64_t end,
                       const std::function<void(const MidiTrackEvent&)>& visit);

// The bytes of a tone sequence are signed: notes 0 to 127 and these commands.
constexpr int kToneSilence = -1;
constexpr int kToneVersion = -2;
constexpr int kToneTempo = -3;
constexpr int kToneResolution = -4;
constexpr int kToneBlockStart = -5;
constexpr int kToneBlockEnd = -6;
constexpr int kTonePlayBlock = -7;
constexpr int kToneSetVolume = -8;
constexpr int kToneRepeat = -9;

// A block of a tone sequence: where its events start, how long it plays (in units of 1 /
// resolution of a whole note) and the volume it leaves set (-1 when it sets none).
struct ToneBlock {
  bool defined = false;
  uint64_t start = 0;
  uint64_t units = 0;
  int volume = -1;
};

// What a tone sequence declares before its events, and where they start.
struct ToneSequence {
  int tempo = 30;  // beats of 4 quarter notes a minute / 4: 120 quarter notes a minute
  int resolution = 64;
  uint64_t units = 0;  // the whole sequence's length
  uint64_t mainStart = 0;
  ToneBlock blocks[128];
};

// Reads a tone sequence whole, with the checks sniffMedia makes: false when it is not one.
bool readToneSequence(const uint8_t* data, size_t size, ToneSequence* sequence);

}  // namespace wince
