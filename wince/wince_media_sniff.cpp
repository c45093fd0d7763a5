// The media graph's format recognition. Each reader walks its format's structure far enough to
// know the duration: the chunks of RIFF WAVE, every event of a MIDI file, every frame of MPEG
// audio, AMR and ADTS, the boxes of an ISO media file, every event of a tone sequence.
#include "wince/wince_media_sniff.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace wince {
namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100-ns units
constexpr int64_t kMaxDuration = INT64_MAX / 2;

using u128 = unsigned __int128;

int64_t clampDuration(u128 units) { return units > static_cast<u128>(kMaxDuration) ? kMaxDuration : static_cast<int64_t>(units); }

// `count` things of `per` seconds each, over `rate`: count * per * 10^7 / rate, without overflow.
int64_t durationOf(uint64_t count, uint64_t per, uint64_t rate) {
  if (rate == 0) return 0;
  return clampDuration(static_cast<u128>(count) * per * kUnitsPerSecond / rate);
}

// Bounds-checked big- and little-endian reads; every caller checks `has` first.
struct Bytes {
  const uint8_t* data;
  size_t size;

  bool has(uint64_t at, uint64_t count) const { return at <= size && count <= size - at; }
  uint32_t be16(size_t at) const { return static_cast<uint32_t>(data[at]) << 8 | data[at + 1]; }
  uint32_t be24(size_t at) const { return be16(at) << 8 | data[at + 2]; }
  uint32_t be32(size_t at) const { return be16(at) << 16 | be16(at + 2); }
  uint64_t be64(size_t at) const { return static_cast<uint64_t>(be32(at)) << 32 | be32(at + 4); }
  uint32_t le16(size_t at) const { return data[at] | static_cast<uint32_t>(data[at + 1]) << 8; }
  uint32_t le32(size_t at) const { return le16(at) | le16(at + 2) << 16; }
  bool tag(size_t at, const char* text) const {
    const size_t n = std::strlen(text);
    return has(at, n) && std::memcmp(data + at, text, n) == 0;
  }
};

// ---- RIFF WAVE ----

bool sniffWave(const Bytes& b, MediaInfo* info) {
  if (!b.tag(0, "RIFF") || !b.tag(8, "WAVE")) return false;
  const uint64_t riffEnd = std::min<uint64_t>(b.size, 8 + static_cast<uint64_t>(b.le32(4)));
  uint32_t byteRate = 0;
  uint32_t channels = 0;
  bool haveData = false;
  uint64_t dataBytes = 0;
  for (uint64_t at = 12; at + 8 <= riffEnd;) {
    const uint64_t length = b.le32(at + 4);
    const uint64_t body = at + 8;
    if (b.tag(at, "fmt ")) {
      if (length < 16 || !b.has(body, 16)) return false;
      channels = b.le16(body + 2);
      byteRate = b.le32(body + 8);
    } else if (b.tag(at, "data")) {
      haveData = true;
      dataBytes = std::min<uint64_t>(length, riffEnd - body);  // what the file holds of it
    }
    at = body + length + (length & 1);  // chunks are padded to even sizes
  }
  if (byteRate == 0 || channels == 0 || !haveData) return false;
  info->format = MediaFormat::Wave;
  info->duration = durationOf(dataBytes, 1, byteRate);
  info->audio = true;
  return true;
}

// ---- Standard MIDI files ----

// A variable-length quantity of at most four bytes; false when it runs past `end`.
bool readVarLength(const Bytes& b, uint64_t* at, uint64_t end, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (*at >= end) return false;
    const uint8_t byte = b.data[(*at)++];
    v = (v << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) {
      *value = v;
      return true;
    }
  }
  return false;
}

// Walks one track's events: its last tick and its tempo changes.
uint64_t walkTrack(const Bytes& b, uint64_t at, uint64_t end, std::vector<MidiTempo>* tempos) {
  return walkMidiTrack(b.data, at, end, [tempos](const MidiTrackEvent& e) {
    if (e.status == 0xFF && e.metaType == 0x51 && e.length == 3) {
      tempos->push_back({e.tick, static_cast<uint32_t>(e.data[0] << 16 | e.data[1] << 8 | e.data[2])});
    }
  });
}

int64_t ticksToTime(uint64_t ticks, uint32_t division, const std::vector<MidiTempo>& tempos) {
  if (division & 0x8000) {
    // SMPTE time: frames a second (29 stands for 29.97) and ticks a frame; tempo plays no part.
    const int framesPerSecond = -static_cast<int8_t>(division >> 8);
    const uint32_t ticksPerFrame = division & 0xFF;
    if (framesPerSecond <= 0 || ticksPerFrame == 0) return 0;
    if (framesPerSecond == 29) return clampDuration(static_cast<u128>(ticks) * kUnitsPerSecond * 1001 / (30000u * ticksPerFrame));
    return durationOf(ticks, 1, static_cast<uint64_t>(framesPerSecond) * ticksPerFrame);
  }
  if (division == 0) return 0;
  // Microseconds times the ticks per quarter note, summed tempo section by tempo section.
  u128 scaled = 0;
  uint64_t last = 0;
  uint32_t tempo = 500000;  // 120 quarter notes a minute until the first tempo event
  for (const MidiTempo& change : tempos) {
    if (change.tick >= ticks) break;
    scaled += static_cast<u128>(change.tick - last) * tempo;
    last = change.tick;
    tempo = change.microsPerQuarter;
  }
  scaled += static_cast<u128>(ticks - last) * tempo;
  return clampDuration(scaled * 10 / division);
}

bool sniffMidi(const Bytes& b, MediaInfo* info) {
  if (!b.tag(0, "MThd") || !b.has(0, 14)) return false;
  const uint32_t headerLength = b.be32(4);
  const uint32_t format = b.be16(8);
  const uint32_t tracks = b.be16(10);
  const uint32_t division = b.be16(12);
  if (headerLength < 6 || format > 2 || tracks == 0) return false;
  if ((division & 0x8000) == 0 && division == 0) return false;
  uint64_t at = 8 + static_cast<uint64_t>(headerLength);
  std::vector<MidiTempo> tempos;
  uint64_t lastTick = 0;
  int64_t sequential = 0;  // format 2: the tracks play one after the other
  uint32_t found = 0;
  while (found < tracks && b.has(at, 8)) {
    const uint64_t length = b.be32(at + 4);
    const uint64_t body = at + 8;
    const uint64_t end = std::min<uint64_t>(body + length, b.size);
    if (b.tag(at, "MTrk")) {
      ++found;
      if (format == 2) {
        std::vector<MidiTempo> own;
        const uint64_t ticks = walkTrack(b, body, end, &own);
        sequential = std::min(kMaxDuration, sequential + ticksToTime(ticks, division, own));
      } else {
        lastTick = std::max(lastTick, walkTrack(b, body, end, &tempos));
      }
    }
    at = body + length;  // other chunks are skipped
  }
  if (found == 0) return false;
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const MidiTempo& x, const MidiTempo& y) { return x.tick < y.tick; });
  info->format = MediaFormat::Midi;
  info->duration = format == 2 ? sequential : ticksToTime(lastTick, division, tempos);
  info->audio = true;
  return true;
}

// ---- ID3v2 tags ----

// The offset after an ID3v2 tag at the start (0 when there is none).
uint64_t skipId3v2(const Bytes& b) {
  if (!b.tag(0, "ID3") || !b.has(0, 10)) return 0;
  uint64_t length = 0;
  for (int i = 6; i < 10; ++i) {
    if (b.data[i] & 0x80) return 0;  // sizes are sync-safe: seven bits a byte
    length = (length << 7) | b.data[i];
  }
  const bool footer = (b.data[5] & 0x10) != 0;
  return 10 + length + (footer ? 10 : 0);
}

// ---- MPEG audio ----

struct MpegFrame {
  uint32_t version;  // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
  uint32_t layer;    // 1, 2 or 3
  uint32_t sampleRate;
  uint32_t samples;  // per frame
  uint32_t length;   // bytes, header included
  bool mono;
};

bool parseMpegHeader(uint32_t h, MpegFrame* f) {
  if ((h >> 21) != 0x7FF) return false;
  const uint32_t versionBits = (h >> 19) & 3;
  const uint32_t layerBits = (h >> 17) & 3;
  const uint32_t bitrateIndex = (h >> 12) & 15;
  const uint32_t rateIndex = (h >> 10) & 3;
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 ||
      (h & 3) == 2) {
    return false;
  }
  static const uint16_t kBitrates[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 layers II, III
  };
  static const uint32_t kRates[3] = {44100, 48000, 32000};
  f->version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
  f->layer = 4 - layerBits;
  f->sampleRate = kRates[rateIndex] >> (f->version - 1);
  const int row = f->version == 1 ? static_cast<int>(f->layer) - 1 : (f->layer == 1 ? 3 : 4);
  const uint32_t bitrate = kBitrates[row][bitrateIndex] * 1000u;
  const uint32_t padding = (h >> 9) & 1;
  if (f->layer == 1) {
    f->samples = 384;
    f->length = (12 * bitrate / f->sampleRate + padding) * 4;
  } else {
    f->samples = (f->layer == 3 && f->version != 1) ? 576 : 1152;
    f->length = f->samples / 8 * bitrate / f->sampleRate + padding;
  }
  f->mono = ((h >> 6) & 3) == 3;
  return f->length >= 4;
}

bool sameStream(const MpegFrame& a, const MpegFrame& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// Whether a frame of the stream `like` (or any, for null) begins at `at`.
bool mpegFrameAt(const Bytes& b, uint64_t at, const MpegFrame* like, MpegFrame* f) {
  return b.has(at, 4) && parseMpegHeader(b.be32(at), f) && (like == nullptr || sameStream(*like, *f));
}

// A frame whose successor starts right behind it, or that ends the data: a frame header found by
// chance is rarely followed by another.
bool confirmedMpegFrameAt(const Bytes& b, uint64_t at, const MpegFrame* like, MpegFrame* f) {
  if (!mpegFrameAt(b, at, like, f)) return false;
  const uint64_t next = at + f->length;
  MpegFrame second;
  return next == b.size || mpegFrameAt(b, next, f, &second);
}

// What a Xing/Info or VBRI header in the first frame says: how many frames follow it (0 when there
// is no header) and, from the encoder's extension of a Xing/Info header, how many samples of them
// are the encoder's delay and padding rather than sound (the decoder leaves them out).
struct VbrHeader {
  uint64_t frames = 0;
  uint64_t padding = 0;
};

VbrHeader vbrHeader(const Bytes& b, uint64_t at, const MpegFrame& f) {
  VbrHeader v;
  if (f.layer != 3) return v;
  const uint64_t sideInfo = f.version == 1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17);
  const uint64_t xing = at + 4 + sideInfo;
  if ((b.tag(xing, "Xing") || b.tag(xing, "Info")) && b.has(xing, 12) && (b.be32(xing + 4) & 1)) {
    v.frames = b.be32(xing + 8);
    // The fields present: frames, bytes, a table of contents, a quality; then the extension, whose
    // 12-bit delay and padding follow its 9-character encoder name and 12 bytes of other fields.
    const uint32_t flags = b.be32(xing + 4);
    const uint64_t extension = xing + 8 + 4 + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if ((b.tag(extension, "LAME") || b.tag(extension, "Lavf") || b.tag(extension, "Lavc")) && b.has(extension, 24)) {
      const uint32_t both = b.be24(extension + 21);
      v.padding = std::min<uint64_t>((both >> 12) + (both & 0xFFF), v.frames * f.samples);
    }
    return v;
  }
  const uint64_t vbri = at + 4 + 32;
  if (b.tag(vbri, "VBRI") && b.has(vbri, 18)) v.frames = b.be32(vbri + 14);
  return v;
}

bool sniffMpegAudio(const Bytes& b, uint64_t start, MediaInfo* info) {
  // Up to 64 KiB of other bytes may come before the first frame.
  MpegFrame first;
  uint64_t at = start;
  const uint64_t searchEnd = std::min<uint64_t>(b.size, start + 65536);
  while (at < searchEnd && !confirmedMpegFrameAt(b, at, nullptr, &first)) ++at;
  if (at >= searchEnd) return false;
  const VbrHeader vbr = vbrHeader(b, at, first);
  uint64_t frames = 0;
  if (vbr.frames > 0) {
    frames = vbr.frames;
  } else {
    MpegFrame f;
    while (at < b.size) {
      if (mpegFrameAt(b, at, &first, &f) && f.length <= b.size - at) {
        ++frames;
        at += f.length;
        continue;
      }
      // A tag at the end, or damage: go on at the next confirmed frame.
      if (b.tag(at, "TAG") || b.tag(at, "APETAGEX") || b.tag(at, "LYRICS")) break;
      ++at;
      while (at < b.size && !confirmedMpegFrameAt(b, at, &first, &f)) ++at;
    }
  }
  info->format = MediaFormat::Mp3;
  info->duration = durationOf(frames * first.samples - vbr.padding, 1, first.sampleRate);
  info->audio = true;
  return true;
}

// ---- AAC in ADTS ----

struct AdtsFrame {
  uint32_t sampleRate;
  uint32_t samples;
  uint32_t length;
};

bool adtsFrameAt(const Bytes& b, uint64_t at, AdtsFrame* f) {
  static const uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                      22050, 16000, 12000, 11025, 8000,  7350};
  if (!b.has(at, 7)) return false;
  const uint8_t* h = b.data + at;
  if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) return false;  // sync word and layer 0
  const uint32_t rateIndex = (h[2] >> 2) & 15;
  if (rateIndex >= 13) return false;
  const uint32_t headerLength = (h[1] & 1) ? 7 : 9;
  f->length = (static_cast<uint32_t>(h[3] & 3) << 11) | (static_cast<uint32_t>(h[4]) << 3) | (h[5] >> 5);
  if (f->length < headerLength) return false;
  f->sampleRate = kRates[rateIndex];
  f->samples = 1024 * ((h[6] & 3) + 1u);
  return true;
}

bool confirmedAdtsFrameAt(const Bytes& b, uint64_t at, AdtsFrame* f) {
  if (!adtsFrameAt(b, at, f)) return false;
  AdtsFrame second;
  const uint64_t next = at + f->length;
  return next == b.size || (adtsFrameAt(b, next, &second) && second.sampleRate == f->sampleRate);
}

bool sniffAdts(const Bytes& b, uint64_t start, MediaInfo* info) {
  AdtsFrame first;
  if (!confirmedAdtsFrameAt(b, start, &first)) return false;
  uint64_t samples = 0;
  uint64_t at = start;
  AdtsFrame f;
  while (adtsFrameAt(b, at, &f) && f.sampleRate == first.sampleRate && f.length <= b.size - at) {
    samples += f.samples;
    at += f.length;
  }
  info->format = MediaFormat::Adts;
  info->duration = durationOf(samples, 1, first.sampleRate);
  info->audio = true;
  return true;
}

// ---- AMR and AMR-WB storage format ----

bool sniffAmr(const Bytes& b, MediaInfo* info) {
  // Frame sizes by frame type, the table-of-contents byte included; every frame is 20 ms.
  static const uint8_t kNarrow[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
  static const uint8_t kWide[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 1, 1, 1, 1, 1, 1};
  const uint8_t* sizes;
  uint64_t at;
  if (b.tag(0, "#!AMR\n")) {
    sizes = kNarrow;
    at = 6;
    info->format = MediaFormat::Amr;
  } else if (b.tag(0, "#!AMR-WB\n")) {
    sizes = kWide;
    at = 9;
    info->format = MediaFormat::AmrWideband;
  } else {
    return false;
  }
  uint64_t frames = 0;
  while (at < b.size) {
    const uint32_t length = sizes[(b.data[at] >> 3) & 15];
    if (length > b.size - at) break;  // a frame cut short does not play
    at += length;
    ++frames;
  }
  info->duration = durationOf(frames, 20, 1000);
  info->audio = true;
  return true;
}

// ---- ISO media files (3GP, MP4) ----

struct Box {
  uint64_t start;  // of the header
  uint64_t body;
  uint64_t end;
  char type[5];
};

// The box at `at` within [at, limit); false when its header does not fit or its size is wrong.
bool readBox(const Bytes& b, uint64_t at, uint64_t limit, Box* box) {
  if (at + 8 > limit) return false;
  uint64_t size = b.be32(at);
  uint64_t header = 8;
  if (size == 1) {
    if (at + 16 > limit) return false;
    size = b.be64(at + 8);
    header = 16;
  } else if (size == 0) {
    size = limit - at;  // to the end of the enclosing box
  }
  if (size < header || size > limit - at) return false;
  box->start = at;
  box->body = at + header;
  box->end = at + size;
  std::memcpy(box->type, b.data + at + 4, 4);
  box->type[4] = 0;
  return true;
}

// Calls f(box) for every box in [at, end) until f returns false or a box is broken.
template <class F>
void forEachBox(const Bytes& b, uint64_t at, uint64_t end, F f) {
  Box box;
  while (readBox(b, at, end, &box)) {
    if (!f(box)) return;
    at = box.end;
  }
}

// A full box's version and the time scale and duration of mvhd and mdhd, whose layouts agree.
bool readTimes(const Bytes& b, const Box& box, uint64_t* timescale, uint64_t* duration) {
  if (!b.has(box.body, 4) || box.body + 4 > box.end) return false;
  const uint32_t version = b.data[box.body];
  const uint64_t at = box.body + 4;
  if (version == 1) {
    if (at + 28 > box.end) return false;
    *timescale = b.be32(at + 16);
    *duration = b.be64(at + 20);
    return *duration != UINT64_MAX;
  }
  if (at + 16 > box.end) return false;
  *timescale = b.be32(at + 8);
  *duration = b.be32(at + 12);
  return *duration != 0xFFFFFFFFu;  // unknown
}

struct Track {
  bool video = false;
  bool audio = false;
  uint32_t width = 0;  // from the track header, 16.16 truncated
  uint32_t height = 0;
  uint32_t entryWidth = 0;  // from the first visual sample entry
  uint32_t entryHeight = 0;
  uint64_t timescale = 0;
  uint64_t duration = 0;
};

void readTrackHeader(const Bytes& b, const Box& box, Track* t) {
  if (box.body + 4 > box.end) return;
  const uint32_t version = b.data[box.body];
  // After version and flags: times, id, reserved and duration (20 or 32 bytes), reserved 8, layer,
  // group, volume, reserved (8), the matrix (36), then width and height in 16.16.
  const uint64_t at = box.body + 4 + (version == 1 ? 32 : 20) + 8 + 8 + 36;
  if (at + 8 > box.end) return;
  t->width = b.be32(at) >> 16;
  t->height = b.be32(at + 4) >> 16;
}

void readSampleTable(const Bytes& b, const Box& stbl, Track* t) {
  forEachBox(b, stbl.body, stbl.end, [&](const Box& box) {
    if (std::strcmp(box.type, "stsd") != 0) return true;
    Box entry;
    // Version and flags, the entry count, then the first sample entry: reserved 6, data reference
    // 2, then for video pre-defined and reserved 16 bytes before width and height.
    if (readBox(b, box.body + 8, box.end, &entry) && entry.body + 28 <= entry.end) {
      t->entryWidth = b.be16(entry.body + 24);
      t->entryHeight = b.be16(entry.body + 26);
    }
    return false;
  });
}

void readTrack(const Bytes& b, const Box& trak, Track* t) {
  forEachBox(b, trak.body, trak.end, [&](const Box& box) {
    if (std::strcmp(box.type, "tkhd") == 0) {
      readTrackHeader(b, box, t);
    } else if (std::strcmp(box.type, "mdia") == 0) {
      forEachBox(b, box.body, box.end, [&](const Box& inner) {
        if (std::strcmp(inner.type, "mdhd") == 0) {
          readTimes(b, inner, &t->timescale, &t->duration);
        } else if (std::strcmp(inner.type, "hdlr") == 0 && inner.body + 12 <= inner.end) {
          t->video = b.tag(inner.body + 8, "vide");
          t->audio = b.tag(inner.body + 8, "soun");
        } else if (std::strcmp(inner.type, "minf") == 0) {
          forEachBox(b, inner.body, inner.end, [&](const Box& m) {
            if (std::strcmp(m.type, "stbl") == 0) readSampleTable(b, m, t);
            return true;
          });
        }
        return true;
      });
    }
    return true;
  });
}

bool sniffIsoMedia(const Bytes& b, MediaInfo* info) {
  static const char* const kTopLevel[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
  Box first;
  if (!readBox(b, 0, b.size, &first)) return false;
  if (std::none_of(std::begin(kTopLevel), std::end(kTopLevel),
                   [&](const char* t) { return std::strcmp(first.type, t) == 0; })) {
    return false;
  }
  bool haveMovie = false;
  uint64_t timescale = 0, duration = 0;
  std::vector<Track> tracks;
  forEachBox(b, 0, b.size, [&](const Box& top) {
    if (std::strcmp(top.type, "moov") != 0) return true;
    haveMovie = true;
    forEachBox(b, top.body, top.end, [&](const Box& box) {
      if (std::strcmp(box.type, "mvhd") == 0) {
        if (!readTimes(b, box, &timescale, &duration)) timescale = duration = 0;
      } else if (std::strcmp(box.type, "trak") == 0 && tracks.size() < 64) {
        tracks.emplace_back();
        readTrack(b, box, &tracks.back());
      }
      return true;
    });
    return false;
  });
  if (!haveMovie) return false;
  for (const Track& t : tracks) {
    if (t.video && !info->video) {
      info->video = true;
      info->videoWidth = static_cast<int32_t>(t.width != 0 ? t.width : t.entryWidth);
      info->videoHeight = static_cast<int32_t>(t.height != 0 ? t.height : t.entryHeight);
    }
    info->audio = info->audio || t.audio;
  }
  if (!info->audio && !info->video) return false;
  if (timescale != 0) {
    info->duration = durationOf(duration, 1, timescale);
  } else {
    for (const Track& t : tracks) {
      if (t.timescale != 0) info->duration = std::max(info->duration, durationOf(t.duration, 1, t.timescale));
    }
  }
  info->format = MediaFormat::Mp4;
  return true;
}

// ---- Tone sequences ----

class ToneSequenceReader {
 public:
  ToneSequenceReader(const Bytes& b, ToneSequence* s) : b_(b), s_(*s) {}

  bool read() {
    if (byte(0) != kToneVersion || byte(1) != 1 || b_.size < 2) return false;
    at_ = 2;
    if (at_ < b_.size && byte(at_) == kToneTempo) {
      s_.tempo = byte(at_ + 1);
      if (!has(2) || s_.tempo < 5) return false;
      at_ += 2;
    }
    if (at_ < b_.size && byte(at_) == kToneResolution) {
      s_.resolution = byte(at_ + 1);
      if (!has(2) || s_.resolution < 1) return false;
      at_ += 2;
    }
    while (at_ < b_.size && byte(at_) == kToneBlockStart) {
      if (!has(2)) return false;
      const int id = byte(at_ + 1);
      if (id < 0 || s_.blocks[id].defined) return false;
      at_ += 2;
      ToneBlock block;
      block.start = at_;
      if (!events(id, &block.units, &block.volume)) return false;
      block.defined = true;
      s_.blocks[id] = block;
    }
    s_.mainStart = at_;
    int volume = -1;
    return events(-1, &s_.units, &volume);
  }

 private:
  int byte(uint64_t at) const { return at < b_.size ? static_cast<int8_t>(b_.data[at]) : 0; }
  bool has(uint64_t count) const { return b_.has(at_, count); }
  static uint64_t add(uint64_t a, uint64_t b) { return a > UINT64_MAX / 4 - b ? UINT64_MAX / 4 : a + b; }

  // One note or silence: its duration in units.
  bool note(uint64_t* units) {
    if (!has(2)) return false;
    const int duration = byte(at_ + 1);
    if (duration < 1) return false;
    at_ += 2;
    *units = static_cast<uint64_t>(duration);
    return true;
  }

  // Events up to the end of the block being defined (block >= 0) or of the sequence: their units
  // and the volume they leave set.
  bool events(int block, uint64_t* total, int* volume) {
    while (at_ < b_.size) {
      const int command = byte(at_);
      uint64_t units = 0;
      if (command >= 0 || command == kToneSilence) {
        if (!note(&units)) return false;
      } else if (command == kToneRepeat) {
        if (!has(2)) return false;
        const int times = byte(at_ + 1);
        at_ += 2;
        if (times < 2 || at_ >= b_.size || (byte(at_) < 0 && byte(at_) != kToneSilence) || !note(&units)) return false;
        units *= static_cast<uint64_t>(times);
      } else if (command == kTonePlayBlock) {
        if (!has(2)) return false;
        const int played = byte(at_ + 1);
        if (played < 0 || !s_.blocks[played].defined) return false;  // a block cannot play itself
        units = s_.blocks[played].units;
        if (s_.blocks[played].volume >= 0) *volume = s_.blocks[played].volume;
        at_ += 2;
      } else if (command == kToneSetVolume) {
        if (!has(2) || byte(at_ + 1) < 0 || byte(at_ + 1) > 100) return false;
        *volume = byte(at_ + 1);
        at_ += 2;
      } else if (command == kToneBlockEnd && block >= 0) {
        if (!has(2) || byte(at_ + 1) != block) return false;
        at_ += 2;
        return true;
      } else {
        return false;
      }
      *total = add(*total, units);
    }
    return block < 0;  // a block must be ended
  }

  const Bytes& b_;
  ToneSequence& s_;
  uint64_t at_ = 0;
};

bool sniffToneSequence(const Bytes& b, MediaInfo* info) {
  ToneSequence sequence;
  if (!ToneSequenceReader(b, &sequence).read()) return false;
  // A whole note is four beats and the tempo byte counts beats a minute in fours, so a unit lasts
  // 60 / (tempo * resolution) seconds.
  info->format = MediaFormat::ToneSequence;
  info->duration = durationOf(sequence.units, 60, static_cast<uint64_t>(sequence.tempo) * sequence.resolution);
  info->audio = true;
  return true;
}

}  // namespace

bool readToneSequence(const uint8_t* data, size_t size, ToneSequence* sequence) {
  *sequence = ToneSequence();
  return ToneSequenceReader(Bytes{data, size}, sequence).read();
}

int64_t midiTime(uint64_t ticks, uint32_t division, const std::vector<MidiTempo>& tempos) {
  return ticksToTime(ticks, division, tempos);
}

uint64_t walkMidiTrack(const uint8_t* data, uint64_t at, uint64_t end,
                       const std::function<void(const MidiTrackEvent&)>& visit) {
  const Bytes b{data, static_cast<size_t>(end)};
  uint64_t tick = 0;
  uint8_t running = 0;
  while (at < end) {
    uint32_t delta;
    if (!readVarLength(b, &at, end, &delta) || at >= end) break;
    const uint64_t eventTick = tick + delta;
    const uint8_t first = b.data[at];
    if (first == 0xFF) {  // meta event; cancels running status
      if (at + 1 >= end) break;
      const uint8_t type = b.data[at + 1];
      at += 2;
      uint32_t length;
      if (!readVarLength(b, &at, end, &length) || length > end - at) break;
      tick = eventTick;
      visit({tick, 0xFF, type, b.data + at, length});
      at += length;
      running = 0;
      if (type == 0x2F) break;  // end of track
      continue;
    }
    if (first == 0xF0 || first == 0xF7) {  // system exclusive; cancels running status
      ++at;
      uint32_t length;
      if (!readVarLength(b, &at, end, &length) || length > end - at) break;
      tick = eventTick;
      visit({tick, first, 0, b.data + at, length});
      at += length;
      running = 0;
      continue;
    }
    uint8_t status = running;
    if (first & 0x80) {
      status = first;
      ++at;
      running = first < 0xF0 ? first : 0;
    }
    if (status == 0) break;  // data byte without a status
    uint64_t dataBytes = 2;
    if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 || status == 0xF1 || status == 0xF3) {
      dataBytes = 1;
    } else if (status >= 0xF4) {
      dataBytes = 0;
    }
    if (dataBytes > end - at) break;
    tick = eventTick;
    visit({tick, status, 0, b.data + at, static_cast<uint32_t>(dataBytes)});
    at += dataBytes;
  }
  return tick;
}

bool sniffMedia(const uint8_t* data, size_t size, MediaInfo* info) {
  if (data == nullptr || info == nullptr) return false;
  const Bytes b{data, size};
  *info = MediaInfo{};
  if (sniffWave(b, info) || sniffMidi(b, info) || sniffAmr(b, info) || sniffIsoMedia(b, info)) return true;
  *info = MediaInfo{};
  if (sniffToneSequence(b, info)) return true;
  *info = MediaInfo{};
  const uint64_t start = skipId3v2(b);
  if (start >= size) return false;
  // Both frame syncs begin with twelve set bits; layer bits 00 mark ADTS.
  if (sniffAdts(b, start, info)) return true;
  *info = MediaInfo{};
  return sniffMpegAudio(b, start, info);
}

}  // namespace wince
