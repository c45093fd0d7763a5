// What the media graph recognises in a file: the format, the duration and, for video, the
// picture size. Not part of the platform interface (the graph of wince_dshow.cpp and the fuzz
// target use it).
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace wince
