// How loud MIDI plays and how soon it starts, beside a tone at the same volume, measured on vorn
// itself from an optimised build: the MIDlet MidiLevel of the media probe suite plays, each player
// prefetched at volume 100, a tone (A4, a second), an eight-second General MIDI song (piano
// melody, bass, strings, drums) and a dense one of 20 s (seven channels and drums, as loud as a
// game's music gets) one after the other, then five rounds each of a beep (a PCM WAV,
// which its audio device plays as it is written) followed by the tone's, or the song's, start. The
// run's WAV file (VORN_WAVE_OUT) gives the levels (RMS and peak over each) and each start's delay:
// where the sound began after the beep's, less the time the MIDlet measured between the two
// start() calls. It also prints how long the MIDlet's prefetch of a MIDI player took (the first of
// the run, which loads the SoundFont, one while another is open, one after those were closed).
// A benchmark program, not a test: run media_mix_bench by hand from an optimised build.
//   media_mix_bench [--vorn PROGRAM]
// measures the vorn it was built with, or another (that of another build, to compare).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/program_lines.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_program.h"

namespace {

// A sample above this is sound; silence between the MidiLevel's sounds is at least 100 ms, and
// shorter quiet stretches (the song's rests between notes) belong to the sound around them.
constexpr int kSoundAbove = 50;
constexpr double kGapSeconds = 0.06;

uint32_t le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

struct Span {
  size_t from;
  size_t to;  // past the last frame of sound
};

// The stretches of sound, by the louder channel of each frame.
std::vector<Span> sounds(const std::vector<int16_t>& s, double rate) {
  std::vector<Span> spans;
  const size_t frames = s.size() / 2;
  const auto gap = static_cast<size_t>(rate * kGapSeconds);
  for (size_t i = 0; i < frames; ++i) {
    if (std::max(std::abs(s[2 * i]), std::abs(s[2 * i + 1])) <= kSoundAbove) continue;
    if (!spans.empty() && i - spans.back().to < gap) {
      spans.back().to = i + 1;
    } else {
      spans.push_back({i, i + 1});
    }
  }
  return spans;
}

struct Level {
  double rms = 0;
  int peak = 0;
  size_t saturated = 0;  // samples at the format's limits
};

Level levelOf(const std::vector<int16_t>& s, size_t from, size_t to) {
  Level l;
  double sum = 0;
  for (size_t i = 2 * from; i < 2 * to; ++i) {
    sum += static_cast<double>(s[i]) * s[i];
    l.peak = std::max(l.peak, std::abs(static_cast<int>(s[i])));
    l.saturated += s[i] == 32767 || s[i] == -32768;
  }
  l.rms = std::sqrt(sum / static_cast<double>(2 * (to - from)));
  return l;
}

double dbfs(double rms) { return 20 * std::log10(rms / 32768); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? NAN : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string vorn = VORN_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--vorn") == 0) vorn = argv[i + 1];
  }
  testsupport::TempDeviceRoot root;
  setenv("VORN_HEADLESS", "1", 1);
  setenv("VORN_WAVE_OUT", root.host("mix.wav").c_str(), 1);
  std::string output;
  const int status = testsupport::runProgram(vorn, {VORN_MEDIA_PROBES, "MidiLevel"}, &output);
  const std::vector<std::string> lines = testsupport::linesWith(output, "midilevel: ");
  if (status != 0 || lines.empty() || lines.back() != "midilevel: done") {
    std::fprintf(stderr, "the MIDlet did not run through (status %d):\n%s\n", status, output.c_str());
    return 1;
  }
  std::vector<double> toneStarts, songStarts;  // ms from the beep's start() to the player's
  for (const std::string& line : lines) {
    char name[8];
    int ms = 0;
    if (std::sscanf(line.c_str(), "midilevel: delay: %7s started %d ms after the beep", name, &ms) == 2) {
      (std::strcmp(name, "tone") == 0 ? toneStarts : songStarts).push_back(ms);
    }
  }
  std::ifstream in(root.host("mix.wav"), std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file's frames as 16-bit stereo at its rate (vorn writes 44,100 Hz 16-bit stereo; another
  // build's may have written the format of the first audio device opened).
  if (wav.size() < 44) return 1;
  const uint32_t channels = le(wav, 22, 2), bits = le(wav, 34, 2);
  const double rate = le(wav, 24, 4);
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return 1;
  std::vector<int16_t> s((wav.size() - 44) / (channels * bits / 8) * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t at = 44 + (i / 2 * channels + (channels == 2 ? i % 2 : 0)) * bits / 8;
    s[i] = static_cast<int16_t>(bits == 16 ? le(wav, at, 2) : (static_cast<int>(le(wav, at, 1)) - 128) * 256);
  }
  const std::vector<Span> spans = sounds(s, rate);
  if (spans.size() != 3 + toneStarts.size() + songStarts.size() || toneStarts.size() != 5 || songStarts.size() != 5) {
    std::fprintf(stderr, "%zu sounds in the file, %zu starts printed\n", spans.size(), toneStarts.size() + songStarts.size());
    return 1;
  }
  // The tone and the song alone, less their first and last tenth of a second.
  const size_t tenth = static_cast<size_t>(rate / 10);
  const Level tone = levelOf(s, spans[0].from + tenth, spans[0].to - tenth);
  const Level song = levelOf(s, spans[1].from + tenth, spans[1].to - tenth);
  const Level dense = levelOf(s, spans[2].from + tenth, spans[2].to - tenth);

  // Each round: the beep's 50 ms from the start of its sound, then the player's first sound.
  std::vector<double> toneDelays, songDelays;
  for (size_t round = 0; round < 10; ++round) {
    const Span& r = spans[3 + round];
    size_t at = r.from + static_cast<size_t>(rate * 0.05);
    while (at < r.to && std::max(std::abs(s[2 * at]), std::abs(s[2 * at + 1])) <= kSoundAbove) ++at;
    const double afterBeep = static_cast<double>(at - r.from) * 1000 / rate;
    if (round < 5) {
      toneDelays.push_back(afterBeep - toneStarts[round]);
    } else {
      songDelays.push_back(afterBeep - songStarts[round - 5]);
    }
  }
  std::printf("vorn: %s (its WAV file: %.0f Hz, %u-bit, %u channels)\n", vorn.c_str(), rate, bits, channels);
  std::printf("levels at volume 100 (16-bit samples; RMS in dB of full scale):\n");
  std::printf("  tone (A4 sine)        RMS %6.0f (%5.1f dBFS), peak %5d\n", tone.rms, dbfs(tone.rms), tone.peak);
  std::printf("  General MIDI song     RMS %6.0f (%5.1f dBFS), peak %5d, %zu samples saturated; %+.1f dB beside the tone\n",
              song.rms, dbfs(song.rms), song.peak, song.saturated, dbfs(song.rms) - dbfs(tone.rms));
  std::printf("  dense General MIDI    RMS %6.0f (%5.1f dBFS), peak %5d (%5.1f dBFS), %zu samples saturated; %+.1f dB "
              "beside the tone\n",
              dense.rms, dbfs(dense.rms), dense.peak, dbfs(dense.peak), dense.saturated, dbfs(dense.rms) - dbfs(tone.rms));
  std::printf("start delay of a prefetched player, from start() to its first sound (median of 5, range):\n");
  const auto range = [](const std::vector<double>& v) {
    return std::pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
  };
  std::printf("  tone                  %6.1f ms (%.1f to %.1f)\n", median(toneDelays), range(toneDelays).first,
              range(toneDelays).second);
  std::printf("  General MIDI song     %6.1f ms (%.1f to %.1f)\n", median(songDelays), range(songDelays).first,
              range(songDelays).second);
  for (const std::string& line : testsupport::linesWith(output, "midilevel: prefetch: ")) {
    std::printf("%s\n", line.substr(std::strlen("midilevel: ")).c_str());
  }
  return 0;
}
