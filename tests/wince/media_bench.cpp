// What synthesising MIDI costs: a three-minute General MIDI song (melody, bass, chords and drums)
// decoded by the media graph's MIDI decoder, beside FluidSynth's own MIDI file player rendering the
// same file with the same synthesizer settings, in CPU time and as a share of one core in real
// time. Run from an optimised build: build/release/tests/wince/media_bench
#include <fluidsynth.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/cpu_time.h"
#include "wince/wince_media_decode.h"
#include "wince/wince_media_sniff.h"

namespace {

using Bytes = std::vector<uint8_t>;

void varLength(Bytes& b, uint32_t v) {
  uint8_t parts[4];
  int n = 0;
  do {
    parts[n++] = v & 0x7F;
    v >>= 7;
  } while (v != 0);
  while (n > 1) b.push_back(parts[--n] | 0x80);
  b.push_back(parts[0]);
}

void be(Bytes& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A track of notes: each step of `step` ticks plays `notes` (0 for a rest) for `length` ticks.
Bytes track(uint8_t channel, uint8_t program, const std::vector<std::vector<int>>& pattern, uint32_t step,
            uint32_t length, uint32_t totalTicks) {
  Bytes e;
  varLength(e, 0);
  e.insert(e.end(), {static_cast<uint8_t>(0xC0 | channel), program});
  uint32_t tick = 0, last = 0;
  for (size_t i = 0; tick + step <= totalTicks; ++i, tick += step) {
    const std::vector<int>& notes = pattern[i % pattern.size()];
    for (int n : notes) {
      varLength(e, tick - last);
      last = tick;
      e.insert(e.end(), {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(n), 96});
    }
    for (int n : notes) {
      varLength(e, tick + length - last);
      last = tick + length;
      e.insert(e.end(), {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(n), 0});
    }
  }
  varLength(e, totalTicks - last);
  e.insert(e.end(), {0xFF, 0x2F, 0x00});
  Bytes t = {'M', 'T', 'r', 'k'};
  be(t, static_cast<uint32_t>(e.size()), 4);
  t.insert(t.end(), e.begin(), e.end());
  return t;
}

// 180 s at 120 quarter notes a minute, 96 ticks a quarter: 360 quarters.
Bytes song() {
  const uint32_t total = 96 * 360;
  Bytes b = {'M', 'T', 'h', 'd'};
  be(b, 6, 4);
  be(b, 1, 2);
  be(b, 4, 2);
  be(b, 96, 2);
  const std::vector<Bytes> tracks = {
      track(0, 0, {{60}, {62}, {64}, {65}, {67}, {65}, {64}, {62}}, 48, 44, total),           // piano, eighths
      track(1, 33, {{36}, {43}, {41}, {43}}, 96, 90, total),                                    // bass, quarters
      track(2, 48, {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}, 384, 380, total),  // strings
      track(9, 0, {{36, 42}, {42}, {38, 42}, {42}}, 48, 10, total),                             // drums
  };
  for (const Bytes& t : tracks) b.insert(b.end(), t.begin(), t.end());
  return b;
}

constexpr size_t kChunk = 4096;

// The media graph's decoder: CPU seconds for the whole song, and its frames.
double vornDecoder(const Bytes& file, uint64_t* frames) {
  wince::MediaInfo info;
  if (!wince::sniffMedia(file.data(), file.size(), &info)) return -1;
  const double start = testsupport::processCpuSeconds();
  std::string why;
  auto decoder = wince::makeAudioDecoder(info, file, &why);
  if (decoder == nullptr) {
    std::fprintf(stderr, "no decoder: %s\n", why.c_str());
    return -1;
  }
  std::vector<int16_t> out(kChunk * 2);
  *frames = 0;
  for (;;) {
    const size_t got = decoder->render(out.data(), kChunk);
    *frames += got;
    if (got < kChunk) break;
  }
  return testsupport::processCpuSeconds() - start;
}

// FluidSynth's MIDI file player with the decoder's settings.
double fluidPlayer(const Bytes& file, uint64_t* frames) {
  const double start = testsupport::processCpuSeconds();
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", wince::kDecodedRate);
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings, "synth.polyphony", 64);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setnum(settings, "synth.gain", wince::kMidiGain);  // the decoder's gain
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_synth_sfload(synth, wince::midiSoundFontPath().c_str(), 1);
  fluid_player_t* player = new_fluid_player(synth);
  fluid_player_add_mem(player, file.data(), file.size());
  fluid_player_play(player);
  std::vector<int16_t> out(kChunk * 2);
  *frames = 0;
  while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING) {
    fluid_synth_write_s16(synth, kChunk, out.data(), 0, 2, out.data(), 1, 2);
    *frames += kChunk;
  }
  delete_fluid_player(player);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return testsupport::processCpuSeconds() - start;
}

}  // namespace

int main() {
  const Bytes file = song();
  uint64_t vornFrames = 0, fluidFrames = 0;
  const double vorn = vornDecoder(file, &vornFrames);
  const double fluid = fluidPlayer(file, &fluidFrames);
  if (vorn < 0) return 1;
  const double vornSeconds = static_cast<double>(vornFrames) / wince::kDecodedRate;
  const double fluidSeconds = static_cast<double>(fluidFrames) / wince::kDecodedRate;
  std::printf("MIDI song of %.1f s (%zu bytes, 4 tracks), %u Hz stereo, SoundFont %s\n", vornSeconds, file.size(),
              wince::kDecodedRate, wince::midiSoundFontPath().c_str());
  std::printf("  media graph decoder:  %.3f s CPU, %.2f%% of one core in real time\n", vorn,
              100.0 * vorn / vornSeconds);
  std::printf("  FluidSynth's player:  %.3f s CPU, %.2f%% of one core in real time (%.1f s played)\n", fluid,
              100.0 * fluid / fluidSeconds, fluidSeconds);
  return 0;
}
