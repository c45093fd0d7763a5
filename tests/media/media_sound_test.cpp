// What a game hears of its players in vorn (MIDlets of the probe suite, their sound read back from
// the WAV file the audio devices played into): WAV players that seek in every format and every
// state, MIDI that stays below the full scale by itself and ends without a click, and a missing
// SoundFont named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/media/probe_run.h"
#include "tests/support/pcm_analysis.h"
#include "tests/support/temp_device_root.h"

namespace {

using mediaprobe::atMs;
using mediaprobe::expectNothingLeftOpen;
using mediaprobe::mixSamples;
using mediaprobe::runProbe;
using testsupport::linesWith;

struct Span {
  size_t from;
  size_t to;  // past the last frame of sound
  size_t frames() const { return to - from; }
};

// The sounds of 16-bit stereo frames: the stretches between runs of at least `gap` frames of
// silence (both samples 0, which is what the WAV file holds where nothing played).
std::vector<Span> soundsOf(const std::vector<int16_t>& s, size_t gap) {
  std::vector<Span> spans;
  for (size_t i = 0; i < s.size() / 2; ++i) {
    if (s[2 * i] == 0 && s[2 * i + 1] == 0) continue;
    if (!spans.empty() && i - spans.back().to < gap) {
      spans.back().to = i + 1;
    } else {
      spans.push_back({i, i + 1});
    }
  }
  return spans;
}

// The sounds as "from+length" in ms, for a test's failure.
std::string listed(const std::vector<Span>& sounds) {
  std::string list;
  for (const Span& x : sounds) {
    list += std::to_string(x.from * 1000 / 44100) + "+" + std::to_string(x.frames() * 1000 / 44100) + " ";
  }
  return list;
}

// How many samples of sound `x`, from its frame `skip` on, differ from as many last frames of sound
// `a`: 0 when `x` ends as `a` does, sample for sample.
size_t differingFromTheEnd(const std::vector<int16_t>& s, Span x, Span a, size_t skip) {
  if (x.frames() <= skip) return 0;
  const size_t n = x.frames() - skip;
  if (n > a.frames()) return 2 * n;
  size_t differing = 0;
  for (size_t k = 0; k < 2 * n; ++k) differing += s[2 * (x.to - n) + k] != s[2 * (a.to - n) + k];
  return differing;
}

// Where a sample of Content.ramp's left channel lies in its play of `playMs`, in ms.
double rampMs(double sample, double playMs) { return (sample + 30000) / 50000 * playMs; }

// ---- WAV players seek ----

// The probes pause 300 ms between their sounds; a shorter silence lies within a sound, where the
// machine held up a MIDlet's thread on its way to the next write (the mix follows the clock).
const size_t kBetweenSounds = atMs(200);

constexpr double kRampMs = 800;  // the probes' ramps: 800 ms, seeks 100 ms in and more as a busy machine makes it

// A MIDlet seeks in PCM WAVs of six formats (8 and 16 bits, mono and stereo, 8,000 to 48,000 Hz):
// before the first start, to 0 while it plays, to 0 after a stop within the play, and to the middle
// after its end, each seek giving the time set (clamped to [0, the duration]) and the media time
// following it. The WAV file holds, for each format: the whole play from the start (A), at the
// file's level and on its sides; the play that went back to 0 while it played, which ends as A
// does sample for sample; after a stop and a seek to 0, a play that is A again, sample for sample;
// and after a seek to the middle, A's second half, sample for sample once the resampler has its
// first frames.
TEST(MediaSound, WavPlayersSeekInEveryFormat) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "WavSeek", &output, "sink.wav"), 0) << output;
  const struct {
    int rate, bits, channels;
  } formats[] = {{8000, 8, 1}, {11025, 16, 1}, {16000, 16, 2}, {22050, 8, 2}, {44100, 16, 2}, {48000, 16, 1}};
  std::vector<std::string> expected;
  for (const auto& f : formats) {
    expected.push_back("seek: " + std::to_string(f.bits) + "-bit " + (f.channels == 1 ? "mono " : "stereo ") +
                       std::to_string(f.rate) +
                       " Hz: duration 800000; before the start: -5 -> 0 (at 0), 8000000 -> 800000 (at 800000), 0 -> 0 "
                       "(at 0); started: 0; stopped: 0 -> 0 (at 0); at the end: 400000 -> 400000 (at 400000); "
                       "END_OF_MEDIA 4 times true");
  }
  expected.push_back("seek: done");
  EXPECT_EQ(linesWith(output, "seek: "), expected) << output;
  expectNothingLeftOpen(output);

  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  const std::vector<Span> sounds = soundsOf(s, kBetweenSounds);
  ASSERT_EQ(sounds.size(), 5 * std::size(formats)) << "A, B, E1, E2 and C for each format: " << listed(sounds);
  const size_t skip = atMs(10);
  for (size_t i = 0; i < std::size(formats); ++i) {
    SCOPED_TRACE(std::to_string(formats[i].rate) + " Hz, " + std::to_string(formats[i].bits) + " bits, " +
                 std::to_string(formats[i].channels) + " channel(s)");
    const Span a = sounds[5 * i], b = sounds[5 * i + 1], e2 = sounds[5 * i + 3], c = sounds[5 * i + 4];
    EXPECT_NEAR(static_cast<double>(a.frames()), static_cast<double>(atMs(kRampMs)), 8);
    // The file's first samples, heard on their sides: the left channel's ramp from -30,000 (8-bit
    // samples in steps of 256, 4 ms of the ramp each), the right its mirror, or the left again for
    // mono.
    const size_t at = a.from + skip;
    EXPECT_NEAR(rampMs(s[2 * at], kRampMs), 10, 4.5);
    EXPECT_NEAR(s[2 * at + 1], formats[i].channels == 1 ? s[2 * at] : -s[2 * at], 260);
    // B went back to 0 after 100 ms at least, and played the whole file from there.
    EXPECT_GE(b.frames(), a.frames() + atMs(100) - 8);
    EXPECT_EQ(differingFromTheEnd(s, b, a, b.frames() - a.frames() + skip), 0u);
    // E2 is A again.
    EXPECT_NEAR(static_cast<double>(e2.frames()), static_cast<double>(a.frames()), 2);
    EXPECT_EQ(differingFromTheEnd(s, e2, a, skip), 0u);
    // C is A's second half.
    EXPECT_NEAR(static_cast<double>(c.frames()), static_cast<double>(atMs(kRampMs / 2)), 8);
    EXPECT_NEAR(rampMs(s[2 * (c.from + skip)], kRampMs), kRampMs / 2 + 10, 4.5);
    EXPECT_EQ(differingFromTheEnd(s, c, a, skip), 0u);
  }
}

// A stretch of a sound over which Content.ramp's place moves on evenly: where in the play it
// starts, and how long it lasts, in ms.
struct Piece {
  double startMs;
  double lengthMs;
};

// The pieces of a ramp's sound: a new one wherever the place jumps (a seek, or the start of a
// loop's next play). The place is read from the left channel as the mean of 2 ms windows, which
// moves on by 2 ms from one window to the next within a piece: the resampler's filter rings for a
// millisecond about a jump and about the sound's edges, and a window's mean passes over that.
// Silence within the sound (a MIDlet's thread that the machine held up, as the mix follows the
// clock) is passed over: a piece that goes on after it where it stopped is the same piece.
std::vector<Piece> piecesOf(const std::vector<int16_t>& s, Span sound, double playMs) {
  constexpr size_t kWindow = 88, kQuiet = 16;
  const double windowMs = kWindow * 1000.0 / 44100;
  // The frames that sound, runs of kQuiet silent frames and more left out.
  std::vector<size_t> frames;
  for (size_t f = sound.from; f < sound.to;) {
    size_t quiet = f;
    while (quiet < sound.to && s[2 * quiet] == 0 && s[2 * quiet + 1] == 0) ++quiet;
    if (quiet - f < kQuiet) {
      for (; f <= quiet && f < sound.to; ++f) frames.push_back(f);
    } else {
      f = quiet;
    }
  }
  std::vector<double> place;  // each window's mean place
  for (size_t w = 0; (w + 1) * kWindow <= frames.size(); ++w) {
    double sum = 0;
    for (size_t i = w * kWindow; i < (w + 1) * kWindow; ++i) sum += rampMs(s[2 * frames[i]], playMs);
    place.push_back(sum / kWindow);
  }
  // The pieces begin where the sound does and after each run of windows that do not move on as a
  // piece does: at the run's middle, their place read from the first window after it.
  std::vector<Piece> pieces;
  double cut = 0;        // where the piece under way began, in windows
  size_t clean = 1;      // its first window clear of the ringing
  const auto close = [&](double end) {
    if (clean >= place.size() || end - cut < 5 / windowMs) return;
    // Where each clean window puts the piece's start; the median, as the mix may turn the sound
    // after a loop's seam down for a moment (the ramp jumps there from 20,000 to -30,000, and the
    // resampler's filter rings past full scale over the jump), which reads as a later place.
    std::vector<double> starts;
    for (size_t w = clean; w < place.size() && static_cast<double>(w) + 1 <= end; ++w) {
      starts.push_back(place[w] - (static_cast<double>(w) + 0.5 - cut) * windowMs);
    }
    if (starts.empty()) starts.push_back(place[clean] - (static_cast<double>(clean) + 0.5 - cut) * windowMs);
    std::nth_element(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(starts.size() / 2), starts.end());
    const Piece piece{starts[starts.size() / 2], (end - cut) * windowMs};
    if (!pieces.empty() && std::abs(pieces.back().startMs + pieces.back().lengthMs - piece.startMs) < 5) {
      pieces.back().lengthMs += piece.lengthMs;
    } else {
      pieces.push_back(piece);
    }
  };
  for (size_t w = 0; w + 1 < place.size();) {
    if (std::abs(place[w + 1] - place[w] - windowMs) <= 10) {
      ++w;
      continue;
    }
    size_t last = w;
    while (last + 2 < place.size() && std::abs(place[last + 2] - place[last + 1] - windowMs) > 10) ++last;
    const double at = (static_cast<double>(w) + static_cast<double>(last)) / 2 + 1;
    close(at);
    cut = at;
    clean = last + 2;
    w = last + 1;
  }
  close(static_cast<double>(frames.size()) / kWindow);
  return pieces;
}

// The pieces as "start+length" in whole 10 ms, a piece cut short by a seek after at least 100 ms of
// play (how much more depends on the machine's pace) as "start+cut".
std::string describe(const std::vector<Piece>& pieces, double playMs) {
  std::string d;
  for (const Piece& p : pieces) {
    const long start = std::lround(p.startMs / 10) * 10;
    const long length = std::lround(p.lengthMs / 10) * 10;
    const bool cut = start == 0 && p.lengthMs >= 95 && p.lengthMs < playMs - 10;
    d += (d.empty() ? "" : " ") + std::to_string(start) + "+" + (cut ? "cut" : std::to_string(length));
  }
  return d;
}

// A MIDlet seeks an 800 ms PCM WAV to 0, the middle, the end, beyond it and before 0, on a player of
// its own for each: while it plays (100 ms in), stopped within the play, stopped at its end, and
// 100 ms into the first of three plays of a loop. Each seek gives the time set, clamped to the
// content; a player that plays goes on from there (one at the end has ended: END_OF_MEDIA, or the
// loop's next play), and the plays of a loop stay three; any other player is at the time set. The
// WAV file holds what each case played, piece by piece.
TEST(MediaSound, WavSeeksTakeEffectInEveryState) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "SeekRules", &output, "sink.wav"), 0) << output;
  const auto played = [](const std::string& ends, const std::string& events) {
    return "(on from there true, END_OF_MEDIA " + ends + " times true: " + events + ")";
  };
  const std::string once = played("1", "started endOfMedia");
  const std::string loop = played("3", "started endOfMedia started endOfMedia started endOfMedia");
  const auto stopped = [](const std::string& state) {
    return "rules: " + state +
           ": 0 -> 0 (at 0), 400000 -> 400000 (at 400000), 800000 -> 800000 (at 800000), 1600000 -> 800000 (at "
           "800000), -1000 -> 0 (at 0)";
  };
  EXPECT_EQ(linesWith(output, "rules: "),
            (std::vector<std::string>{
                "rules: started: 0 -> 0 " + once + ", 400000 -> 400000 " + once + ", 800000 -> 800000 " + once +
                    ", 1600000 -> 800000 " + once + ", -1000 -> 0 " + once,
                stopped("stopped within the play"), stopped("stopped at the end"),
                "rules: within a loop: 0 -> 0 " + loop + ", 400000 -> 400000 " + loop + ", 800000 -> 800000 " + loop +
                    ", 1600000 -> 800000 " + loop + ", -1000 -> 0 " + loop,
                "rules: done"}))
      << output;
  expectNothingLeftOpen(output);

  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  const std::vector<Span> sounds = soundsOf(s, kBetweenSounds);
  ASSERT_EQ(sounds.size(), 20u) << "a sound for each case: " << listed(sounds);
  const std::string heard[20] = {
      // Started: back to 0, on to the middle, to the end (and beyond): the play ends there.
      "0+cut 0+800", "0+cut 400+400", "0+cut", "0+cut", "0+cut 0+800",
      // Stopped within the play: what played before the stop.
      "0+cut", "0+cut", "0+cut", "0+cut", "0+cut",
      // Stopped at the end: the whole play before.
      "0+800", "0+800", "0+800", "0+800", "0+800",
      // Within a loop: the first play until the seek, on from the new place (none from the end:
      // the next play follows at once), the second and the third.
      "0+cut 0+800 0+800 0+800", "0+cut 400+400 0+800 0+800", "0+cut 0+800 0+800", "0+cut 0+800 0+800",
      "0+cut 0+800 0+800 0+800"};
  for (size_t i = 0; i < sounds.size(); ++i) {
    EXPECT_EQ(describe(piecesOf(s, sounds[i], kRampMs), kRampMs), heard[i]) << "case " << i;
  }
}

// ---- MIDI ----

// The loudest sample of frames [from, to), both channels, and how many are at the limits of 16 bits.
struct Peak {
  int loudest = 0;
  size_t atTheRails = 0;
};
Peak peakOf(const std::vector<int16_t>& s, size_t from, size_t to) {
  Peak p;
  for (size_t i = 2 * from; i < 2 * to && i < s.size(); ++i) {
    p.loudest = std::max(p.loudest, std::abs(static_cast<int>(s[i])));
    p.atTheRails += s[i] == 32767 || s[i] == -32768;
  }
  return p;
}

// A MIDlet plays a dense General MIDI song for 20 s (seven channels of chords, bass and lead at
// velocity 90 and drums at 127, as loud as a game's music gets): the WAV file holds the 20 s at a
// level near the other media's (above -21 dBFS RMS) with no sample at the limits of 16 bits and the
// loudest a decibel below them.
TEST(MediaSound, ADenseMidiSongStaysBelowTheFullScale) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "DenseMidi", &output, "sink.wav"), 0) << output;
  EXPECT_EQ(linesWith(output, "dense: "),
            (std::vector<std::string>{"dense: duration 20000000 us", "dense: END_OF_MEDIA true", "dense: done"}))
      << output;
  expectNothingLeftOpen(output);
  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  const std::vector<Span> sounds = soundsOf(s, kBetweenSounds);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_GE(sounds[0].frames(), atMs(20000) - atMs(20)) << "the 20 s";
  const Peak peak = peakOf(s, 0, s.size() / 2);
  const double rms = vorn::test::rms(vorn::test::channel(s.data(), 2, sounds[0].from, sounds[0].to));
  const std::string level = "peak " + std::to_string(peak.loudest) + ", RMS " +
                            std::to_string(20 * std::log10(rms / 32768)) + " dBFS";
  EXPECT_EQ(peak.atTheRails, 0u) << level;
  EXPECT_LT(peak.loudest, 29205) << "1 dB below the full scale: " << level;
  EXPECT_GT(rms, 32768 * std::pow(10, -21.0 / 20)) << level;
}

// A MIDlet plays a MIDI file whose ocarina holds a note up to its very end (2 s), once and then
// looped three times. Once: the sound lasts as long as the file, and its end fades into silence,
// no step between two samples in the last 25 ms and on into the silence larger than the largest
// inside the song (a note cut at the end is a step twenty times as large). Looped: the plays follow each other without a gap and without a fade at their
// seams, and only the last one fades out.
TEST(MediaSound, MidiFadesIntoItsEndAndLoopsOnWithoutAFade) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "MidiEnd", &output, "sink.wav"), 0) << output;
  EXPECT_EQ(linesWith(output, "end: "),
            (std::vector<std::string>{
                "end: once: END_OF_MEDIA true, at the end true",
                "end: three times: END_OF_MEDIA true: started endOfMedia started endOfMedia started endOfMedia "
                "started endOfMedia",
                "end: done"}))
      << output;
  expectNothingLeftOpen(output);
  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  const std::vector<Span> sounds = soundsOf(s, kBetweenSounds);
  ASSERT_EQ(sounds.size(), 2u);
  const size_t play = atMs(2000), tail = atMs(100);

  // The largest step between two samples of a channel over frames [from, to), and into the frame `to`.
  const auto largestStep = [&](size_t from, size_t to) {
    int largest = 0;
    for (size_t f = from; f < to && f + 1 < s.size() / 2; ++f) {
      for (size_t c = 0; c < 2; ++c) largest = std::max(largest, std::abs(s[2 * (f + 1) + c] - s[2 * f + c]));
    }
    return largest;
  };
  const auto levelOver = [&](size_t from, size_t to) {
    return vorn::test::rms(vorn::test::channel(s.data(), 2, from, to));
  };

  const Span once = sounds[0];
  EXPECT_NEAR(static_cast<double>(once.frames()), static_cast<double>(play), atMs(10));
  // Around the end: its last 25 ms and on into the silence after it.
  const size_t around = atMs(25);
  const int inside = largestStep(once.from, once.to - around);
  EXPECT_LE(largestStep(once.to - around, once.to + 10), inside) << "the song's own largest step " << inside;
  EXPECT_GT(levelOver(once.to - tail, once.to - atMs(50)), 2000) << "the note sounds up to the fade";

  const Span looped = sounds[1];
  EXPECT_NEAR(static_cast<double>(looped.frames()), static_cast<double>(3 * play), atMs(10));
  // A fade takes the last 10 ms below a tenth of the level before them.
  const auto lastTenthsOfTheLevel = [&](size_t end) {
    return levelOver(end - atMs(10), end) / levelOver(end - tail, end - atMs(10));
  };
  for (size_t seam = 1; seam <= 2; ++seam) {
    SCOPED_TRACE("seam " + std::to_string(seam));
    const size_t at = looped.from + seam * play;
    EXPECT_GT(lastTenthsOfTheLevel(at), 0.5) << "no fade before the next play";
    const double before = levelOver(at - tail, at - atMs(10));
    for (size_t block = at - atMs(50); block < at + atMs(50); block += atMs(10)) {
      EXPECT_GT(levelOver(block, block + atMs(10)), 0.3 * before) << "no gap: " << block - at;
    }
  }
  EXPECT_LT(lastTenthsOfTheLevel(once.to), 0.2) << "a play that ends fades";
  EXPECT_LT(lastTenthsOfTheLevel(looped.to), 0.2) << "the last play of a loop fades";
  EXPECT_LE(largestStep(looped.to - around, looped.to + 10), largestStep(looped.from, looped.to - around));
}

// With no SoundFont to play MIDI with (VORN_SOUNDFONT naming no file, or a folder), vorn says so in
// one line as it starts, naming the path and the variable, and a MIDI player's realize says there is
// none; a file that is not a SoundFont is found only at the realize, which says the same.
TEST(MediaSound, AMissingSoundFontIsNamedAtTheStart) {
  testsupport::TempDeviceRoot root;
  root.write("not_a_font.sf2", "a text, not a SoundFont");
  const struct {
    std::string font;
    bool namedAtTheStart;
  } cases[] = {{root.host("none.sf2"), true}, {root.path(), true}, {root.host("not_a_font.sf2"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    std::string output;
    setenv("VORN_SOUNDFONT", c.font.c_str(), 1);
    const int status = runProbe(root, "Music", &output);
    unsetenv("VORN_SOUNDFONT");
    ASSERT_EQ(status, 0) << output;
    std::vector<std::string> said;
    if (c.namedAtTheStart) said.push_back("vorn: no SoundFont at " + c.font + " (VORN_SOUNDFONT); MIDI does not play");
    EXPECT_EQ(linesWith(output, "vorn: no SoundFont"), said) << output;
    EXPECT_EQ(linesWith(output, "music: "),
              (std::vector<std::string>{
                  "music: failed: javax.microedition.media.MediaException: cannot realize audio/midi: no SoundFont",
                  "music: done"}))
        << output;
    expectNothingLeftOpen(output);
  }
}

}  // namespace
