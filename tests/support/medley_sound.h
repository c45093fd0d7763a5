// What the media probe suite's Medley MIDlet plays, told apart in the sound it left (a WAV file,
// or what the host's audio device played): five sound effects, sines of 600, 700, 800, 1,000 and
// 1,100 Hz at half the full amplitude for 150 ms each, one after the other, then a two-second
// General MIDI song.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/pcm_analysis.h"

namespace vorn::test {

inline constexpr double kMedleyEffectHz[] = {600, 700, 800, 1000, 1100};
inline constexpr double kMedleyEffectAmplitude = 64 * 256;  // 64 steps of 8-bit sound
inline constexpr size_t kMedleyBlock = 441;                  // 10 ms at 44,100 Hz

struct MedleyHeard {
  // A letter for each 10 ms block: 'a' to 'e' the effect of that place alone at its pitch and level,
  // 'M' music, 'S' silence, '-' anything else (a block across an effect's edge).
  std::string blocks;
  // The song: its first block (npos when none follows the effects), its RMS and its samples at the
  // limits of 16 bits, over its two seconds less a tenth at either end.
  size_t songBlock = std::string::npos;
  double songRms = 0;
  size_t songSaturated = 0;

  // Blocks of effect `letter`.
  size_t count(char letter) const { return static_cast<size_t>(std::count(blocks.begin(), blocks.end(), letter)); }
  // Whether the effects come one after the other in their order, and then the song.
  bool inOrder() const {
    size_t last = 0;
    for (char letter = 'a'; letter <= 'e'; ++letter) {
      const size_t first = blocks.find(letter);
      if (first == std::string::npos || first < last) return false;
      last = blocks.rfind(letter);
    }
    return songBlock != std::string::npos && songBlock > last;
  }
};

// 16-bit stereo frames at 44,100 Hz, heard by their left channel.
inline MedleyHeard hearMedley(const int16_t* frames, size_t count) {
  MedleyHeard heard;
  for (size_t at = 0; at + kMedleyBlock <= count; at += kMedleyBlock) {
    const std::vector<double> x = channel(frames, 2, at, at + kMedleyBlock);
    char kind = rms(x) < 30 ? 'S' : '-';
    double loudest = 0;
    for (size_t k = 0; k < std::size(kMedleyEffectHz); ++k) {
      const double amplitude = 2 * std::sqrt(powerAt(x, kMedleyEffectHz[k], 44100));
      loudest = std::max(loudest, amplitude);
      if (std::abs(amplitude - kMedleyEffectAmplitude) < 0.05 * kMedleyEffectAmplitude &&
          residualBeside(x, kMedleyEffectHz[k], 44100) < 0.05 * kMedleyEffectAmplitude) {
        kind = static_cast<char>('a' + k);
      }
    }
    if (kind == '-' && loudest < 0.2 * kMedleyEffectAmplitude && rms(x) > 1000) kind = 'M';
    heard.blocks += kind;
  }
  const size_t afterEffects = heard.blocks.rfind('e');
  if (afterEffects == std::string::npos) return heard;
  heard.songBlock = heard.blocks.find('M', afterEffects);
  if (heard.songBlock == std::string::npos) return heard;
  const size_t from = (heard.songBlock + 10) * kMedleyBlock, to = std::min(count, from + 180 * kMedleyBlock);
  double sum = 0;
  for (size_t i = 2 * from; i < 2 * to; ++i) {
    sum += static_cast<double>(frames[i]) * frames[i];
    heard.songSaturated += frames[i] == 32767 || frames[i] == -32768;
  }
  heard.songRms = to > from ? std::sqrt(sum / static_cast<double>(2 * (to - from))) : 0;
  return heard;
}

}  // namespace vorn::test
