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
// Then what playing costs, in processor time (user and system, the whole process) as a share of one
// core in real time: the MIDlet PlayFiles plays a minute of a 128 kbit/s 44.1 kHz stereo MP3 (chords
// over pink noise, made with FFmpeg's program and LAME), less what the same MIDlet costs doing
// nothing for as long, beside FFmpeg's program decoding the same file alone (`ffmpeg -threads 1 -i
// song.mp3 -f null -`, the median of three); and 1, 2 and 4 PCM players at once (20 s of 44,100 Hz
// 16-bit stereo WAV each, which the mixer takes as they are), less the idle MIDlet, per player.
// A benchmark program, not a test: run media_mix_bench by hand from an optimised build.
//   media_mix_bench [levels | costs] [--vorn PROGRAM]
// measures the vorn it was built with, or another (that of another build, to compare); both parts
// without a name.
#include <sys/resource.h>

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

double cpuSeconds(const rusage& used) {
  return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
         static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

// The processor time of a run of vorn on PlayFiles: the files (file: URLs apart by spaces) played
// at once to their ends, or none and the MIDlet idle for `idleMs`. Negative when the run failed.
double playCpu(const std::string& vorn, const std::string& files, int64_t idleMs) {
  std::string output;
  rusage used{};
  const int status = testsupport::runProgram(
      vorn, {"-Dbench.files=" + files, "-Dbench.ms=" + std::to_string(idleMs), VORN_MEDIA_PROBES, "PlayFiles"}, &output,
      nullptr, &used);
  const std::vector<std::string> lines = testsupport::linesWith(output, "play: ");
  const bool played = files.empty() ? lines.size() == 2 && lines[0] == "play: idle"
                                    : lines.size() == 2 && lines[0].find(" of ") != std::string::npos &&
                                          lines[0].substr(6, lines[0].find(" of ") - 6) ==
                                              lines[0].substr(lines[0].find(" of ") + 4, lines[0].find(" ended") -
                                                                                            lines[0].find(" of ") - 4);
  if (status != 0 || !played) {
    std::fprintf(stderr, "the MIDlet did not play through (status %d):\n%s\n", status, output.c_str());
    return -1;
  }
  return cpuSeconds(used);
}

// A WAV of 44,100 Hz 16-bit stereo: `seconds` of a chord of three sines and a little noise.
std::string chordWav(int seconds) {
  const uint32_t frames = 44100u * static_cast<uint32_t>(seconds);
  std::string wav = "RIFF....WAVEfmt ";
  const auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>(v >> (8 * i)));
  };
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(44100, 4);
  put(44100 * 4, 4);
  put(4, 2);
  put(16, 2);
  wav += "data";
  put(frames * 4, 4);
  uint32_t noise = 1;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    for (int c = 0; c < 2; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const double v = 4000 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * (c ? 277.2 : 329.6) * t)) +
                       500.0 * (static_cast<int32_t>(noise) / 2147483648.0);
      put(static_cast<uint32_t>(static_cast<int16_t>(std::lround(v))), 2);
    }
  }
  for (int i = 0; i < 4; ++i) wav[4 + static_cast<size_t>(i)] = static_cast<char>((36 + frames * 4) >> (8 * i));
  return wav;
}

// The processor time FFmpeg's program takes to decode the file alone, and whether it did.
double ffmpegCpu(const std::string& file) {
  std::string output;
  rusage used{};
  const int status = testsupport::runProgram("/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-threads", "1", "-i", file,
                                                                 "-f", "null", "-"},
                                             &output, nullptr, &used);
  if (status != 0) {
    std::fprintf(stderr, "ffmpeg failed (status %d):\n%s\n", status, output.c_str());
    return -1;
  }
  return cpuSeconds(used);
}

int costs(const std::string& vorn) {
  testsupport::TempDeviceRoot root;
  setenv("VORN_HEADLESS", "1", 1);
  setenv("VORN_WAVE_OUT", root.host("mix.wav").c_str(), 1);
  constexpr int kSongSeconds = 60;
  root.mkdirs("Storage Card");
  const std::string song = root.host("Storage Card/song.mp3");
  std::string output;
  const std::string chords = "aevalsrc=exprs='0.15*sin(2*PI*(220+55*floor(mod(t,8)/2))*t)+0.1*sin(2*PI*330*t)|"
                             "0.15*sin(2*PI*(277+55*floor(mod(t,8)/2))*t)+0.1*sin(2*PI*440*t)':s=44100:d=" +
                             std::to_string(kSongSeconds);
  if (testsupport::runProgram("/usr/bin/ffmpeg",
                              {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", chords, "-f", "lavfi", "-i",
                               "anoisesrc=c=pink:a=0.05:r=44100:d=" + std::to_string(kSongSeconds), "-filter_complex",
                               "[0][1]amix=inputs=2:normalize=0", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", song},
                              &output) != 0) {
    std::fprintf(stderr, "FFmpeg's program could not make the MP3 (it is the ffmpeg package):\n%s\n", output.c_str());
    return 1;
  }
  std::vector<double> reference;
  for (int i = 0; i < 3; ++i) reference.push_back(ffmpegCpu(song));
  const double idleSong = playCpu(vorn, "", kSongSeconds * 1000);
  const double played = playCpu(vorn, "file:///Storage%20Card/song.mp3", 0);
  if (*std::min_element(reference.begin(), reference.end()) < 0 || idleSong < 0 || played < 0) return 1;
  const double ffmpeg = median(reference);
  std::printf("playing a minute of MP3 (128 kbit/s, 44.1 kHz stereo); CPU as a share of one core in real time:\n");
  std::printf("  vorn, less an idle MIDlet    %6.3f%% (%.3f s less %.3f s)\n", 100 * (played - idleSong) / kSongSeconds,
              played, idleSong);
  std::printf("  ffmpeg -threads 1 -f null    %6.3f%% (%.3f s)\n", 100 * ffmpeg / kSongSeconds, ffmpeg);
  std::printf("  ratio                        %6.2fx\n", (played - idleSong) / ffmpeg);

  constexpr int kWavSeconds = 20;
  root.write("Storage Card/chord.wav", chordWav(kWavSeconds));
  const double idle = playCpu(vorn, "", kWavSeconds * 1000);
  if (idle < 0) return 1;
  std::printf("PCM players at once (20 s of 44,100 Hz 16-bit stereo each), less an idle MIDlet (%.3f s):\n", idle);
  for (int players : {1, 2, 4}) {
    std::string files;
    for (int i = 0; i < players; ++i) files += std::string(i == 0 ? "" : " ") + "file:///Storage%20Card/chord.wav";
    const double cpu = playCpu(vorn, files, 0);
    if (cpu < 0) return 1;
    std::printf("  %d player%s  %6.3f%% of a core, %6.3f%% a player (%.3f s)\n", players, players == 1 ? " " : "s",
                100 * (cpu - idle) / kWavSeconds, 100 * (cpu - idle) / kWavSeconds / players, cpu);
  }
  return 0;
}

int levels(const std::string& vorn) {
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

}  // namespace

int main(int argc, char** argv) {
  std::string vorn = VORN_PROGRAM;
  std::string part;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--vorn") == 0 && i + 1 < argc) {
      vorn = argv[++i];
    } else {
      part = argv[i];
    }
  }
  if (part != "costs" && levels(vorn) != 0) return 1;
  return part != "levels" && costs(vorn) != 0 ? 1 : 0;
}
