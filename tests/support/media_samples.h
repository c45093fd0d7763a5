// Small media files made in memory for tests: each builder writes a valid file of its format whose
// duration and picture size are known from its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

using Bytes = std::vector<uint8_t>;

inline void putLe16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putLe32(Bytes& b, uint32_t v) {
  putLe16(b, v & 0xFFFF);
  putLe16(b, v >> 16);
}
inline void putBe16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void putBe32(Bytes& b, uint32_t v) {
  putBe16(b, v >> 16);
  putBe16(b, v & 0xFFFF);
}
inline void putText(Bytes& b, const char* text) {
  for (const char* p = text; *p != 0; ++p) b.push_back(static_cast<uint8_t>(*p));
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// PCM samples whose bytes count up, so a copy that moves or drops bytes shows.
inline Bytes pcmRamp(size_t count) {
  Bytes b(count);
  for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(i * 13 + i / 251);
  return b;
}

// RIFF WAVE, PCM.
inline Bytes makeWav(uint32_t rate, uint16_t channels, uint16_t bits, const Bytes& pcm) {
  Bytes b;
  putText(b, "RIFF");
  putLe32(b, static_cast<uint32_t>(36 + pcm.size()));
  putText(b, "WAVEfmt ");
  putLe32(b, 16);
  putLe16(b, 1);
  putLe16(b, channels);
  putLe32(b, rate);
  const uint32_t align = channels * bits / 8u;
  putLe32(b, rate * align);
  putLe16(b, align);
  putLe16(b, bits);
  putText(b, "data");
  putLe32(b, static_cast<uint32_t>(pcm.size()));
  append(b, pcm);
  return b;
}

// A MIDI track chunk from its raw events.
inline Bytes midiTrack(const Bytes& events) {
  Bytes b;
  putText(b, "MTrk");
  putBe32(b, static_cast<uint32_t>(events.size()));
  append(b, events);
  return b;
}

// A format 1 file at 96 ticks a quarter note: track 0 sets 500,000 us a quarter at tick 0 and
// 250,000 at tick 192 and ends at 384; track 1 plays notes (with running status) until tick 480.
// Its length: 2 quarters of 0.5 s and 3 of 0.25 s, 1.75 s.
inline Bytes makeMidi() {
  Bytes b;
  putText(b, "MThd");
  putBe32(b, 6);
  putBe16(b, 1);
  putBe16(b, 2);
  putBe16(b, 96);
  append(b, midiTrack({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,          // tempo 500,000
                       0x81, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,    // +192: 250,000
                       0x81, 0x40, 0xFF, 0x2F, 0x00}));                   // +192: end
  append(b, midiTrack({0x00, 0xC0, 0x05,                                  // program change
                       0x00, 0x90, 0x3C, 0x64,                            // note on
                       0x83, 0x60, 0x3C, 0x00,                            // +480, running status
                       0x00, 0xFF, 0x2F, 0x00}));
  return b;
}

// MPEG-1 layer III at 128 kbit/s and 44,100 Hz: `frames` frames of 417 bytes, each 1152 samples.
// With `xingFrames` the first frame is an Info frame that gives that count instead.
inline Bytes makeMp3(int frames, uint32_t xingFrames = 0, bool id3 = false) {
  Bytes b;
  if (id3) {
    putText(b, "ID3");
    b.insert(b.end(), {3, 0, 0, 0, 0, 1, 0});  // version 3, size 128 (sync-safe)
    b.insert(b.end(), 128, 0);
  }
  for (int i = 0; i < frames; ++i) {
    const size_t start = b.size();
    putBe32(b, 0xFFFB9000);
    b.resize(start + 417, 0);
    if (i == 0 && xingFrames != 0) {
      Bytes info;
      putText(info, "Xing");
      putBe32(info, 1);
      putBe32(info, xingFrames);
      std::copy(info.begin(), info.end(), b.begin() + static_cast<long>(start + 36));
    }
  }
  return b;
}

// AAC in ADTS at 44,100 Hz, one raw block (1024 samples) a frame.
inline Bytes makeAdts(int frames) {
  Bytes b;
  const uint32_t length = 7 + 100;
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), {0xFF, 0xF1, static_cast<uint8_t>((1 << 6) | (4 << 2)),
                       static_cast<uint8_t>((2 << 6) | (length >> 11)), static_cast<uint8_t>(length >> 3),
                       static_cast<uint8_t>(((length & 7) << 5) | 0x1F), 0xFC});
    b.insert(b.end(), 100, 0x11);
  }
  return b;
}

// AMR (narrow band, 12.2 kbit/s frames of 32 bytes) or AMR-WB (23.85 kbit/s frames of 61 bytes),
// 20 ms each.
inline Bytes makeAmr(int frames, bool wide = false) {
  Bytes b;
  putText(b, wide ? "#!AMR-WB\n" : "#!AMR\n");
  for (int i = 0; i < frames; ++i) {
    b.push_back(wide ? (8 << 3) | 4 : (7 << 3) | 4);
    b.insert(b.end(), wide ? 60 : 31, 0x55);
  }
  return b;
}

inline Bytes isoBox(const char* type, const Bytes& body) {
  Bytes b;
  putBe32(b, static_cast<uint32_t>(8 + body.size()));
  putText(b, type);
  append(b, body);
  return b;
}

// A 3GP file with a video track of width x height and an audio track; the movie lasts
// durationMs (time scale 1000). Its tracks have no sample tables, so it holds no sample: its
// structure is recognised, but it cannot be played (tests/support/clips has real clips).
inline Bytes makeMp4(uint32_t width, uint32_t height, uint32_t durationMs) {
  Bytes ftyp;
  putText(ftyp, "3gp4");
  putBe32(ftyp, 0);
  putText(ftyp, "3gp4isom");
  Bytes mvhd(4, 0);  // version 0, flags
  putBe32(mvhd, 0);
  putBe32(mvhd, 0);
  putBe32(mvhd, 1000);
  putBe32(mvhd, durationMs);
  mvhd.resize(100, 0);
  auto track = [&](const char* handler, uint32_t w, uint32_t h) {
    Bytes tkhd(4, 0);
    tkhd.resize(4 + 20 + 8 + 8 + 36, 0);
    putBe32(tkhd, w << 16);
    putBe32(tkhd, h << 16);
    Bytes hdlr(8, 0);
    putText(hdlr, handler);
    hdlr.resize(24, 0);
    Bytes mdhd(4, 0);
    putBe32(mdhd, 0);
    putBe32(mdhd, 0);
    putBe32(mdhd, 600);
    putBe32(mdhd, durationMs * 6 / 10);
    putBe32(mdhd, 0);
    Bytes mdia = isoBox("mdhd", mdhd);
    append(mdia, isoBox("hdlr", hdlr));
    Bytes trak = isoBox("tkhd", tkhd);
    append(trak, isoBox("mdia", mdia));
    return isoBox("trak", trak);
  };
  Bytes moov = isoBox("mvhd", mvhd);
  append(moov, track("vide", width, height));
  append(moov, track("soun", 0, 0));
  Bytes b = isoBox("ftyp", ftyp);
  append(b, isoBox("moov", moov));
  append(b, isoBox("mdat", Bytes(64, 0)));
  return b;
}

// A format 0 file of one track of these raw events at 96 ticks a quarter note (120 quarter notes
// a minute unless the events set another tempo).
inline Bytes makeFormat0Midi(const Bytes& events) {
  Bytes b;
  putText(b, "MThd");
  putBe32(b, 6);
  putBe16(b, 0);
  putBe16(b, 1);
  putBe16(b, 96);
  append(b, midiTrack(events));
  return b;
}

// A format 0 file of one second at 96 ticks a quarter note and 120 quarter notes a minute: a flute
// (program 74, nearly a sine) plays A4 (440 Hz) from 0 to 0.5 s, then nothing until the end.
inline Bytes makeMelody() {
  return makeFormat0Midi({0x00, 0xC0, 73,             // flute
                          0x00, 0x90, 69, 100,        // A4 on
                          0x60, 0x80, 69, 0,          // +96: off
                          0x60, 0xFF, 0x2F, 0x00});  // +96: end
}

// A tone sequence of exactly 3 seconds at 120 beats a minute and resolution 64: a block of two
// eighth notes (16 units), played once, then a note repeated three times (48) and a half-note
// rest (32): 96 units of 31.25 ms.
inline Bytes makeToneSequence() {
  const int8_t seq[] = {-2, 1, -3, 30, -4, 64, -5, 0, 60, 8, 62, 8, -6, 0, -7, 0, -8, 80, -9, 3, 64, 16, -1, 32};
  return Bytes(reinterpret_cast<const uint8_t*>(seq), reinterpret_cast<const uint8_t*>(seq) + sizeof seq);
}

}  // namespace vorn::test
