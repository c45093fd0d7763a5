// The media API as a MIDlet suite meets it in vorn (the program built over the probe suite,
// probe_suite/): a WAV played from a DataSource to its end, heard in the WAV file the stand-in's
// audio device writes; the rules of the time base, the stop time, the rate and the tags; DataSources
// that misbehave; every member of the API; and the spool files a killed run left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/media/probe_run.h"
#include "tests/support/media_samples.h"
#include "tests/support/medley_sound.h"
#include "tests/support/pcm_analysis.h"
#include "tests/support/program_lines.h"
#include "tests/support/scripted_run.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/video_clips.h"
#include "tests/support/vorn_program.h"

namespace {

using mediaprobe::atMs;
using mediaprobe::expectNothingLeftOpen;
using mediaprobe::le;
using mediaprobe::mixSamples;
using mediaprobe::runProbe;
using testsupport::linesWith;

// A MIDlet makes a player of a DataSource that names its content type only through its stream's
// descriptor and hands out its WAV 1000 bytes a read: the source is connected when the player is
// made, started and read at realize (no further than the WAV file: a live source is never asked for
// its end), stopped and disconnected at close; the tags of its INFO list are the player's metadata;
// the player plays to END_OF_MEDIA once, and the audio device played exactly the file's samples:
// its 750 ms of 8,000 Hz mono, heard on both sides at the mix's rate.
TEST(MediaSuite, AWavFromADataSourcePlaysToItsEnd) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "SourcePlay", &output, "sink.wav"), 0) << output;
  const std::vector<std::string> expected = {
      "source: made: connect streams type; audio/x-wav, state 100",
      "source: realized: connect streams type start",
      "source: controls: VolumeControl MetaDataControl",
      "source: title Ramp, author Probe",
      "source: duration 750000 us",
      "source: END_OF_MEDIA at 750000 us, then state 300",
      "source: closed: connect streams type start stop disconnect",
      "source: events: started endOfMedia closed",
      "source: done"};
  EXPECT_EQ(linesWith(output, "source: "), expected) << output;
  expectNothingLeftOpen(output);

  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  ASSERT_EQ(s.size(), 2 * atMs(750)) << "every sample, once";
  // The ramp (sample i is i * 7, wrapping round once, after sample 4681) where the mix's frame
  // falls between the samples, away from the wrap and the ends, where the resampler's filter rings.
  // Its ringing at the wrap, a jump from the top of the format to its bottom, passes the format's
  // limits: the limiter turns what follows down, a quarter at most, and brings it back over the
  // following tenths of a second.
  for (size_t f = atMs(5); f < atMs(745); ++f) {
    const double at = static_cast<double>(f) * 8000 / 44100;
    if (std::abs(at - 4681.5) < 40) continue;
    const double ramp = at * 7 - (at > 4681.5 ? 65536 : 0);
    if (at < 4681.5) {
      ASSERT_NEAR(s[2 * f], ramp, 4) << "frame " << f;
    } else {
      ASSERT_LE(s[2 * f], 0.75 * ramp + 4) << "frame " << f;
      ASSERT_GE(s[2 * f], ramp - 4) << "frame " << f;
    }
    ASSERT_EQ(s[2 * f + 1], s[2 * f]) << "frame " << f << ": mono is heard on both sides";
  }
}

// An ID3v2.3 frame: its id, its size, no flags, its body.
std::string id3Frame(const char* id, const std::string& body) {
  std::string f = id;
  for (int shift = 24; shift >= 0; shift -= 8) f += static_cast<char>(body.size() >> shift);
  return f + std::string(2, '\0') + body;
}

// An MP3 file of 40 frames with both tags: an ID3v2.3 tag with a title, a picture frame of
// 100,000 bytes and an artist, and an ID3v1 tag whose title and artist the first one overrides and
// whose year it lacks.
std::string taggedMp3() {
  const std::string frames = id3Frame("TIT2", std::string(1, '\0') + "From a card") +
                             id3Frame("APIC", std::string(100000, 'p')) +
                             id3Frame("TPE1", std::string(1, '\0') + "Card Artist");
  std::string tag = "ID3";
  tag += std::string{3, 0, 0};
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((frames.size() >> shift) & 0x7F);
  const vorn::test::Bytes audio = vorn::test::makeMp3(40);
  std::string v1(128, '\0');
  v1.replace(0, 3, "TAG");
  v1.replace(3, 8, "Old name");
  v1.replace(33, 10, "Old artist");
  v1.replace(93, 4, "2001");
  return tag + frames + std::string(audio.begin(), audio.end()) + v1;
}

// The rules of the API documentation, as a MIDlet meets them: every player follows the system
// time base, which it may be given again but no other; a stop time pauses a media graph's player
// there with STOPPED_AT_TIME (and goes), may not be set twice on a started player, and stops at once
// a player already past it; a rate is clamped and stepped as the graph plays it, kept over a
// deallocate, and carried out (sixteen times as fast, ten seconds of MIDI end within ten); a PCM
// player has neither; tags of every kind the player reads (RIFF INFO, ID3v2.2 to 2.4, ID3v1 and
// both, from memory and from a file on the card past a frame of 100,000 bytes) give the metadata,
// and broken ones give none while the content still plays.
TEST(MediaSuite, TheTimeBaseAndTheControlsKeepTheirRules) {
  testsupport::TempDeviceRoot root;
  root.write("Storage Card/tagged.mp3", taggedMp3());
  std::string output;
  ASSERT_EQ(runProbe(root, "Rules", &output), 0) << output;
  const std::vector<std::string> timeBase = {
      "timebase: the system's: one, in microseconds that never go back",
      "timebase: unrealized: get IllegalStateException, set IllegalStateException",
      "timebase: realized: get the system's, set the system's ok, set null (then get) the system's, set its own "
      "MediaException",
      "timebase: started: get the system's, set the system's IllegalStateException",
      "timebase: closed: get IllegalStateException, set IllegalStateException"};
  EXPECT_EQ(linesWith(output, "timebase: "), timeBase) << output;
  const std::vector<std::string> stopTime = {
      "stoptime: at first RESET",
      "stoptime: STOPPED_AT_TIME at 300000 us, then prefetched at 300000 us, the stop time RESET",
      "stoptime: set again while started: IllegalStateException",
      "stoptime: STOPPED_AT_TIME at 1800000 us",
      "stoptime: started again: END_OF_MEDIA at 2000000 us",
      "stoptime: a stop time passed before the start: STOPPED_AT_TIME at 1500000 us",
      "stoptime: events: started stoppedAtTime started stoppedAtTime started endOfMedia started stoppedAtTime",
      "stoptime: a PCM player: VolumeControl, StopTimeControl null, RateControl null"};
  EXPECT_EQ(linesWith(output, "stoptime: "), stopTime) << output;
  const std::vector<std::string> rate = {
      "rate: 10000 to 1600000, now 100000",
      "rate: set 125000: 120000 5: 10000 -200000: 10000 2147483647: 1600000 200000: 200000",
      "rate: after deallocate and prefetch: 200000",
      "rate: sixteen times as fast: END_OF_MEDIA at 10000000 us, in less than the ten seconds"};
  EXPECT_EQ(linesWith(output, "rate: "), rate) << output;
  const std::vector<std::string> tags = {
      "tags: wav: author=Probe, copyright=(c) Vorn, date=2024-05-01, title=Ramp, prefetched",
      "tags: wav in UTF-8: title=Caf\xC3\xA9, prefetched",
      "tags: mp3 ID3v2.3: author=\xC3\x85sa, copyright=2004 Vorn, date=2004, title=Latin One, prefetched",
      "tags: mp3 ID3v2.4: date=2024-05-01, title=Caf\xC3\xA9 au lait, prefetched",
      "tags: mp3 ID3v2.2: author=Old Tagger, title=Two, prefetched",
      "tags: mp3 ID3v1: author=Tail Artist, date=1999, title=Tail Title, prefetched",
      // The version 2 tag's values win; the version 1 tag adds what it lacks.
      "tags: mp3 ID3v2 and v1: author=Tail Artist, date=2024-05-01, title=Caf\xC3\xA9 au lait, prefetched",
      "tags: mp3 untagged: no MetaDataControl, prefetched",
      "tags: mp3 compressed frame: author=Plain, prefetched",
      "tags: mp3 frame past the tag: no MetaDataControl, prefetched",
      // A character cut off is U+FFFD; UTF-16 text without its byte-order mark is none.
      "tags: mp3 broken texts: title=Bad \\ufffd, prefetched",
      "tags: mp3 tag size not sync-safe: no MetaDataControl, prefetched",
      "tags: wav LIST past the file: no MetaDataControl, prefetched",
      "tags: midi: no MetaDataControl, prefetched",
      "tags: mp3 file: author=Card Artist, date=2001, title=From a card, prefetched",
      "tags: the key null: IllegalArgumentException, a key it lacks: IllegalArgumentException, its keys after a "
      "change to what getKeys gave: title"};
  EXPECT_EQ(linesWith(output, "tags: "), tags) << output;
  EXPECT_EQ(linesWith(output, "rules: "), std::vector<std::string>{"rules: done"}) << output;
  expectNothingLeftOpen(output);
}

// DataSources that throw or return what no stream may, one way each: createPlayer throws the
// IOException of connect or a MediaException (and disconnects the source), realize a MediaException
// that says what the stream did (the player can be closed, and stops and disconnects the source),
// a failure of stop or disconnect at close is reported and the close completes; a realize after a
// failed one does not read the used content again; a MIDlet's InputStream that reads 0 bytes is
// refused the same way (it used to keep the player reading for good); afterwards a good source
// plays to its end.
TEST(MediaSuite, MisbehavingDataSourcesGiveExceptionsAndTheVmGoesOn) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "BadSources", &output), 0) << output;
  const std::string read = "realize: MediaException cannot read the content: ";
  const std::string all = "connect streams type start stop disconnect";
  const std::vector<std::string> expected = {
      "bad: well: realized, closed true; " + all,
      "bad: connect throws IOException: createPlayer: IOException no line; connect",
      "bad: connect throws ArithmeticException: createPlayer: MediaException the DataSource cannot connect: "
      "java.lang.ArithmeticException: connect divided by zero; connect",
      "bad: no streams: createPlayer: MediaException the DataSource has no stream; connect streams disconnect",
      "bad: a null stream: createPlayer: MediaException the DataSource has no stream; connect streams disconnect",
      "bad: getContentType throws: createPlayer: MediaException the DataSource failed: "
      "java.lang.IllegalStateException: no type today; connect streams type disconnect",
      "bad: start throws IOException: " + read + "cannot start, closed true; connect streams type start disconnect",
      "bad: read gives 0: " + read + "the content's stream read 0 of 12 bytes, closed true; " + all,
      "bad: read gives more than asked: " + read + "the content's stream read 17 of 12 bytes, closed true; " + all,
      "bad: read gives -7: " + read + "the content's stream read -7 of 12 bytes, closed true; " + all,
      "bad: read throws NullPointerException: " + read +
          "the content's stream failed: java.lang.NullPointerException: read lost its way, closed true; " + all,
      "bad: read throws IOException: " + read + "the line dropped, closed true; " + all,
      "bad: stop and disconnect throw: realized, closed true; " + all,
      "bad: the stream lies about its length: realized, closed true; " + all,
      "bad: no content type: createPlayer: MediaException the DataSource names no content type; connect streams "
      "type disconnect",
      "bad: text/plain: createPlayer: MediaException unsupported content type: text/plain; connect streams type "
      "disconnect",
      "bad: realize after a failed realize: " + read +
          "the line dropped, then realize: MediaException the content was read before, by a realize that failed; "
          "connect streams type start",
      "bad: closed: " + all,
      "bad: an InputStream that reads 0: " + read + "the content's stream read 0 of 12 bytes",
      "bad: then a good source: END_OF_MEDIA at 500000 us; " + all,
      "bad: done"};
  EXPECT_EQ(linesWith(output, "bad: "), expected) << output;
  // The failures of stop and disconnect are reported with their stack traces.
  EXPECT_EQ(linesWith(output, "Uncaught exception in a MIDlet callback:").size(), 2u) << output;
  EXPECT_NE(output.find("java.io.IOException: stop failed on purpose"), std::string::npos) << output;
  EXPECT_NE(output.find("java.lang.IllegalStateException: disconnect failed on purpose"), std::string::npos) << output;
  expectNothingLeftOpen(output);
}

// A run that was killed left its players' spool files in Temp ("DAC", a hexadecimal number of one
// to four digits, ".tmp" or a content type's extension): the next run that plays media deletes them
// before it spools its own, and leaves every other file alone; its own spool goes when its player
// closes.
TEST(MediaSuite, SpoolFilesAKilledRunLeftGoWhenTheNextRunPlays) {
  testsupport::TempDeviceRoot root;
  const std::vector<std::string> stale = {"DAC1F.mid", "DAC1F.tmp", "dac2a.wav", "DAC0B0B.3gp", "DACE.mp3"};
  const std::vector<std::string> others = {"notes.txt", "DACZ.mid", "DAC12345.mp3", "DAC1F.txt", "DAC.tmp"};
  for (const std::string& name : stale) root.write("Temp/" + name, "stale");
  for (const std::string& name : others) root.write("Temp/" + name, "keep");
  std::string output;
  ASSERT_EQ(runProbe(root, "SourcePlay", &output), 0) << output;
  EXPECT_EQ(linesWith(output, "source: done"), std::vector<std::string>{"source: done"}) << output;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(root.host("Temp"))) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  std::vector<std::string> kept = others;
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
}

TEST(MediaSuite, EveryMemberOfTheApiIsThere) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "ApiProbe", &output), 0) << output;
  EXPECT_EQ(linesWith(output, "api: "), std::vector<std::string>{"api: 46 constants as documented"}) << output;
}

// A MIDlet plays a MIDI file to its end: the audio device's WAV file holds its second (to within
// a 20 ms audio frame, as the device counts whole milliseconds from when it starts), the flute's
// A4 at 440 Hz for the first half, then the note's end.
TEST(MediaSuite, AMidiFileIsHeard) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "Music", &output, "sink.wav"), 0) << output;
  const std::vector<std::string> expected = {"music: midi: duration 1000000 us", "music: midi: END_OF_MEDIA true",
                                             "music: done"};
  EXPECT_EQ(linesWith(output, "music: "), expected) << output;
  expectNothingLeftOpen(output);
  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  EXPECT_LE(s.size() / 2, 44100u);
  EXPECT_GE(s.size() / 2, 44100u - 882u);
  if (s.size() / 2 < atMs(960)) return;
  const std::vector<double> flute = vorn::test::channel(s.data(), 2, atMs(100), atMs(450));
  EXPECT_GT(vorn::test::rms(flute), 1500) << "the flute is heard";
  EXPECT_NEAR(vorn::test::peakHz(flute, 44100, 300, 600), 440, 3);
  EXPECT_LT(vorn::test::rms(vorn::test::channel(s.data(), 2, atMs(880), atMs(960))), 0.03 * vorn::test::rms(flute))
      << "its note has ended";
}

// A MIDlet plays a tone sequence (A4 at half the full amplitude, 1.2 s) and, once it has played
// 300 ms, a WAV of 1,000 Hz (amplitude 10,000, 400 ms) side by side, as a game plays music and a
// sound effect: the WAV file holds the tone alone, then both summed at their own levels for the
// WAV's 400 ms, then what still plays alone.
TEST(MediaSuite, TwoPlayersSideBySideAreBothHeard) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "SideBySide", &output, "sink.wav"), 0) << output;
  const std::vector<std::string> expected = {"music: side: tone at 300 ms: true", "music: side: wav: END_OF_MEDIA true",
                                             "music: side: tone: END_OF_MEDIA true", "music: done"};
  EXPECT_EQ(linesWith(output, "music: "), expected) << output;
  expectNothingLeftOpen(output);

  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  const size_t channels = 2, rate = 44100;
  const size_t frames = s.size() / channels;
  EXPECT_GE(frames, rate * 1200 / 1000 - rate / 50) << "at least the tone's 1.2 s";

  // In 50 ms blocks, each sound by the amplitude of its frequency: A the tone alone, B the WAV
  // alone, + both at their full levels, S silence, - a block across an edge.
  const double toneLevel = 0.5 * 32767, wavLevel = 10000;
  const size_t block = rate / 20;
  std::string kinds;
  std::vector<double> toneWhileBoth;
  for (size_t at = 0; at + block <= frames; at += block) {
    const std::vector<double> x = vorn::test::channel(s.data(), channels, at, at + block);
    const double tone = 2 * std::sqrt(vorn::test::powerAt(x, 440, rate));
    const double effect = 2 * std::sqrt(vorn::test::powerAt(x, 1000, rate));
    const bool hasTone = tone > 0.9 * toneLevel && tone < 1.1 * toneLevel;
    const bool hasEffect = effect > 0.85 * wavLevel && effect < 1.1 * wavLevel;
    const bool noTone = tone < 0.02 * toneLevel, noEffect = effect < 0.05 * wavLevel;
    char kind = '-';
    if (hasTone && hasEffect) {
      kind = '+';
      toneWhileBoth.push_back(tone);
    } else if (hasTone && noEffect) {
      kind = 'A';
    } else if (hasEffect && noTone) {
      kind = 'B';
    } else if (noTone && noEffect) {
      kind = 'S';
    }
    kinds += kind;
  }
  const size_t firstBoth = kinds.find('+');
  ASSERT_NE(firstBoth, std::string::npos) << "both are heard at once: " << kinds;
  EXPECT_GE(firstBoth, 5u) << "the tone alone for its first 300 ms: " << kinds;
  EXPECT_EQ(kinds.find_first_not_of("A-"), firstBoth) << kinds;
  const size_t lastBoth = kinds.rfind('+');
  EXPECT_EQ(kinds.substr(firstBoth, lastBoth - firstBoth + 1).find_first_not_of('+'), std::string::npos) << kinds;
  // The WAV's 400 ms: with the tone, and alone when the tone ended first.
  const size_t effectBlocks = static_cast<size_t>(std::count(kinds.begin(), kinds.end(), '+') +
                                                  std::count(kinds.begin(), kinds.end(), 'B'));
  EXPECT_NEAR(static_cast<double>(effectBlocks), 8, 1.5) << kinds;
  const std::string after = kinds.substr(lastBoth + 1);
  EXPECT_TRUE(after.find_first_not_of("A-S") == std::string::npos || after.find_first_not_of("B-S") == std::string::npos)
      << "then one of them alone: " << kinds;
}

// LoudMix's noise sample `i` (LoudMix.noiseSample): a 32-bit linear congruential sequence, mixed,
// its high bits spread over -peak..peak.
int16_t loudMixNoise(uint32_t i, int peak) {
  uint32_t x = i * 1103515245u + 12345u;
  x ^= x >> 15;
  x *= 747796405u;
  x ^= x >> 13;
  return static_cast<int16_t>(static_cast<int64_t>((static_cast<uint64_t>(x >> 1) * static_cast<uint64_t>(2 * peak + 1)) >> 31) - peak);
}

// The first frame from `from` on with a sample of more than `above`, or the end.
size_t soundFrom(const std::vector<int16_t>& s, size_t from, int above) {
  while (from < s.size() / 2 && std::abs(s[2 * from]) <= above && std::abs(s[2 * from + 1]) <= above) ++from;
  return from;
}

// A MIDlet plays a second of noise at half the full scale (-6 dBFS, 44,100 Hz 16-bit stereo)
// alone, then four sines at the full scale at once (8,000 Hz WAVs, 3 s): the noise is in the WAV
// file bit for bit, and the four together are turned down so that no sample reaches the format's
// limits, each heard as loud as the others, their sum's peaks at one step inside the limits.
TEST(MediaSuite, LoudPlayersTogetherAreTurnedDownAndASoundAtHalfScalePassesAsItIs) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "LoudMix", &output, "sink.wav"), 0) << output;
  EXPECT_EQ(linesWith(output, "loud: "),
            (std::vector<std::string>{"loud: alone: END_OF_MEDIA true", "loud: four: END_OF_MEDIA true true true true",
                                      "loud: done"}))
      << output;
  expectNothingLeftOpen(output);
  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  const size_t alone = soundFrom(s, 0, 0);
  ASSERT_LE(alone + 44100, s.size() / 2) << "the noise's second";
  size_t differ = 0;
  for (uint32_t i = 0; i < 2 * 44100; ++i) differ += s[2 * alone + i] != loudMixNoise(i, 16422);
  EXPECT_EQ(differ, 0u) << "samples of the noise not as they are in its file, of 88,200";
  EXPECT_LT(alone, atMs(2)) << "the file starts with the first sound";

  const size_t four = soundFrom(s, alone + 44100, 0);
  ASSERT_GE(four, alone + 44100 + atMs(200)) << "the four come after a pause";
  ASSERT_GE(s.size() / 2, four + atMs(2900)) << "their three seconds";
  int peak = 0;
  size_t atTheLimits = 0;
  for (size_t i = 2 * four; i < s.size(); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    atTheLimits += s[i] == 32767 || s[i] == -32768;
  }
  EXPECT_EQ(atTheLimits, 0u);
  EXPECT_EQ(peak, 32766);
  const std::vector<double> x = vorn::test::channel(s.data(), 2, four + atMs(500), four + atMs(2500));
  for (double hz : {400, 500, 800, 1000}) {
    EXPECT_NEAR(2 * std::sqrt(vorn::test::powerAt(x, hz, 44100)), 32767 * 0.32, 32767 * 0.04) << hz << " Hz";
  }
}

// A MIDlet stops a WAV (a 500 Hz sine of amplitude 20,000) 300 ms after its start and starts it
// again 200 ms later: the media time stays where the stop left it, the sound fades out at the stop
// and in at the start, never stepping from one sample to the next by more than the sine's own
// steps (it used to stop in one sample), and the whole second is heard, the pause between.
TEST(MediaSuite, AStopAndAStartFadeTheSoundWithoutAClick) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "StopStart", &output, "sink.wav"), 0) << output;
  const std::vector<std::string> lines = linesWith(output, "stopstart: ");
  ASSERT_EQ(lines.size(), 2u) << output;
  int stoppedMs = -1, endMs = -1;
  char still[8] = {}, ended[8] = {};
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "stopstart: stopped at %d ms, still there %7s END_OF_MEDIA %7s at %d ms",
                        &stoppedMs, still, ended, &endMs),
            4)
      << lines[0];
  EXPECT_GE(stoppedMs, 250) << lines[0];  // later on a busy machine, within the play all the same
  EXPECT_LT(stoppedMs, 1000) << lines[0];
  EXPECT_STREQ(still, "true,");
  EXPECT_STREQ(ended, "true");
  EXPECT_EQ(endMs, 1000);
  expectNothingLeftOpen(output);
  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  const int ownStep = static_cast<int>(std::ceil(20000 * 2 * M_PI * 500 / 44100));
  // Away from the first and last 5 ms of the file: the sound's own start and end, where the
  // resampler's filter rings.
  int step = 0;
  size_t at = 0;
  for (size_t i = 2 * atMs(5); i + 2 * atMs(5) < s.size(); ++i) {
    if (std::abs(s[i] - s[i - 2]) > step) {
      step = std::abs(s[i] - s[i - 2]);
      at = i / 2;
    }
  }
  EXPECT_LE(step, ownStep) << "at frame " << at << " of " << s.size() / 2;
  // The second of sound and the pause: 10 ms blocks of the sine, then of near silence, then the sine.
  std::string kinds;
  for (size_t b = 0; b + 441 <= s.size() / 2; b += 441) {
    const double r = vorn::test::rms(vorn::test::channel(s.data(), 2, b, b + 441)) / (20000 / std::sqrt(2.0));
    kinds += r > 0.9 && r < 1.1 ? 'L' : r < 0.01 ? 'S' : '-';
  }
  EXPECT_NEAR(static_cast<double>(std::count(kinds.begin(), kinds.end(), 'L')), 97, 3) << kinds;
  const size_t pause = kinds.find('S', kinds.find('L'));
  ASSERT_NE(pause, std::string::npos) << kinds;
  EXPECT_GE(kinds.find('L', pause) - pause, 18u) << "200 ms or more (a busy machine sleeps longer): " << kinds;
}

// A WAV file and a screen PNG that cannot be made (their folder is missing, or a file stands where
// the folder should be) are each named once, in one line with the reason, when vorn first writes
// them (the sound's when the first player opens its audio device, four times here; the screen's at
// its first write); the MIDlet plays as it would without them.
TEST(MediaSuite, ASoundOrScreenFileThatCannotBeWrittenIsNamedOnce) {
  testsupport::TempDeviceRoot root;
  root.write("file", "x");
  const struct {
    std::string folder, reason;
  } cases[] = {{root.host("missing"), "No such file or directory"}, {root.host("file"), "Not a directory"}};
  for (const auto& c : cases) {
    setenv("VORN_WAVE_OUT", (c.folder + "/sink.wav").c_str(), 1);
    setenv("VORN_SCREEN_PNG", (c.folder + "/screen.png").c_str(), 1);
    std::string output;
    const int status = testsupport::runProgram(VORN_PROGRAM, {VORN_MEDIA_PROBES, "ToneMusic"}, &output);
    unsetenv("VORN_WAVE_OUT");
    unsetenv("VORN_SCREEN_PNG");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(linesWith(output, "music: ").size(), 5u) << output;
    std::vector<std::string> named = linesWith(output, "vorn: cannot write ");
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{
                         "vorn: cannot write the screen to " + c.folder + "/screen.png (VORN_SCREEN_PNG): " + c.reason,
                         "vorn: cannot write the sound to " + c.folder + "/sink.wav (VORN_WAVE_OUT): " + c.reason}))
        << output;
  }
}

// A game plays five sound effects (8-bit mono WAVs of 8,000 Hz, each on a player of its own: the
// first audio device the run opens is of that format) and then its General MIDI music: the WAV file
// holds them all in the mix's format (44,100 Hz 16-bit stereo, whatever the devices played), each
// effect at its pitch and level for its 150 ms, and the music at a level near theirs at the same
// volume: within 14 dB below a sine of half the full amplitude (a sparse song of four channels;
// a dense one plays within 9 dB), and never at the full scale.
TEST(MediaSuite, AGamesEffectsAndMusicAreHeardAtTheirLevels) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "Medley", &output, "sink.wav"), 0) << output;
  EXPECT_EQ(linesWith(output, "medley: "),
            (std::vector<std::string>{"medley: effect 600 Hz: END_OF_MEDIA true", "medley: effect 700 Hz: END_OF_MEDIA true",
                                      "medley: effect 800 Hz: END_OF_MEDIA true", "medley: effect 1000 Hz: END_OF_MEDIA true",
                                      "medley: effect 1100 Hz: END_OF_MEDIA true", "medley: song: END_OF_MEDIA true",
                                      "medley: done"}))
      << output;
  expectNothingLeftOpen(output);
  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  const vorn::test::MedleyHeard heard = vorn::test::hearMedley(s.data(), s.size() / 2);
  EXPECT_TRUE(heard.inOrder()) << heard.blocks;
  for (char effect = 'a'; effect <= 'e'; ++effect) {
    EXPECT_NEAR(static_cast<double>(heard.count(effect)), 14, 1) << effect << ": " << heard.blocks;
  }
  const double sine = vorn::test::kMedleyEffectAmplitude / std::sqrt(2.0);
  EXPECT_GT(heard.songRms, 0.2 * sine) << heard.blocks;
  EXPECT_LT(heard.songRms, sine) << heard.blocks;
  EXPECT_EQ(heard.songSaturated, 0u);
}

// A MIDlet turns a playing WAV (a 1,000 Hz sine, 2 s, one buffer of the audio device) down from
// volume 100 to 50 half a second in, asking the player nothing meanwhile: the WAV file holds the
// sine at its level up to the change and at half of it from there to the end. What played before
// the change keeps the level it was heard at.
TEST(MediaSuite, ASoundTurnedDownWhileItPlaysIsQuieterFromThen) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "LevelChange", &output, "sink.wav"), 0) << output;
  const std::vector<std::string> lines = linesWith(output, "music: ");
  ASSERT_EQ(lines.size(), 3u) << output;
  int byMs = -1;  // the media time read right after the change
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "music: level: 50 by %d ms", &byMs), 1) << output;
  EXPECT_EQ(lines[1], "music: level: END_OF_MEDIA true at level 50") << output;
  EXPECT_EQ(lines[2], "music: done") << output;
  expectNothingLeftOpen(output);

  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  EXPECT_EQ(s.size(), 2 * atMs(2000)) << "the two seconds, once";
  // 10 ms blocks: L at the sine's level (within 15%), H at half of it, - a block across the change.
  std::string kinds;
  const double full = 20000 / std::sqrt(2.0);
  for (size_t at = 0; at + 441 <= s.size() / 2; at += 441) {
    const double r = vorn::test::rms(vorn::test::channel(s.data(), 2, at, at + 441)) / full;
    kinds += r > 0.85 && r < 1.15 ? 'L' : r > 0.42 && r < 0.58 ? 'H' : r > 0.58 && r < 0.85 ? '-' : '?';
  }
  const size_t loud = kinds.find_first_not_of('L');
  const size_t half = kinds.find('H');
  ASSERT_NE(loud, std::string::npos) << kinds;
  EXPECT_GE(loud, 49u) << "at its level for the half second before the change: " << kinds;
  EXPECT_LE(loud, static_cast<size_t>(byMs) / 10 + 1) << "changed by " << byMs << " ms: " << kinds;
  ASSERT_NE(half, std::string::npos) << kinds;
  EXPECT_LE(half, loud + 1) << "one block across the change at most: " << kinds;
  EXPECT_EQ(kinds.find_first_not_of('H', half), std::string::npos) << "at half the level to the end: " << kinds;
}

// A MIDlet plays a tone sequence on the tone device at volume 100, 50, 0 and muted: the WAV file
// holds the four plays one after the other, from its start: A4 at full level for 300 ms, at half
// the amplitude for 300 ms, then 600 ms of nothing (and between the plays the silence of the time
// the MIDlet took to start the next).
TEST(MediaSuite, ToneSequencesAreHeardAtTheirVolume) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "ToneMusic", &output, "sink.wav"), 0) << output;
  const std::vector<std::string> expected = {
      "music: tone: level 100, END_OF_MEDIA true", "music: tone: level 50, END_OF_MEDIA true",
      "music: tone: level 0, END_OF_MEDIA true", "music: tone: level 100 muted, END_OF_MEDIA true", "music: done"};
  EXPECT_EQ(linesWith(output, "music: "), expected) << output;
  expectNothingLeftOpen(output);
  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  const size_t frames = s.size() / 2;
  EXPECT_GE(frames, 4 * 13230u - 4 * 882u);

  // In 10 ms blocks: loud, then half as loud, then silent.
  const double full = 0.5 * 32767 / std::sqrt(2.0);
  std::string kinds;  // L loud, H half, S silent, - a block across a note's edge
  for (size_t at = 0; at + 441 <= frames; at += 441) {
    const double level = vorn::test::rms(vorn::test::channel(s.data(), 2, at, at + 441));
    kinds += level > 0.97 * full ? 'L' : (level > 0.48 * full && level < 0.52 * full) ? 'H' : level < 1 ? 'S' : '-';
  }
  const size_t firstLoud = kinds.find('L');
  const size_t lastLoud = kinds.rfind('L');
  const size_t firstHalf = kinds.find('H');
  const size_t lastHalf = kinds.rfind('H');
  ASSERT_NE(firstLoud, std::string::npos) << kinds;
  ASSERT_NE(firstHalf, std::string::npos) << kinds;
  EXPECT_LE(firstLoud, 1u) << "the file starts with the first sound: " << kinds;
  EXPECT_LT(lastLoud, firstHalf) << kinds;
  // 300 ms of each (counted, not spanned: a device the graph fed late has a gap in the timeline).
  EXPECT_NEAR(static_cast<double>(std::count(kinds.begin(), kinds.end(), 'L')), 29, 2) << kinds;
  EXPECT_NEAR(static_cast<double>(std::count(kinds.begin(), kinds.end(), 'H')), 29, 2) << kinds;
  const std::string after = kinds.substr(lastHalf + 1);
  EXPECT_EQ(after.find_first_not_of("S-"), std::string::npos) << "level 0 and muted are silent: " << kinds;
  EXPECT_GE(after.size(), 55u) << kinds;
  const std::vector<double> tone = vorn::test::channel(s.data(), 2, 441 * (firstLoud + 1), 441 * (firstLoud + 20));
  EXPECT_NEAR(vorn::test::zeroCrossingHz(tone, 44100), 440, 1);
}

// A MIDlet plays each shipped clip (red for a second, then blue) in a Form and takes snapshots:
// each is a PNG that vorn's own Image reads back, of the picture's size (or the one asked for, in
// the picture's proportions), red or blue as the media time says, whether set while prefetched
// or reached while playing; image types other than PNG, and bad sizes, are refused.
TEST(MediaSuite, VideoSnapshotsAreTheFramesOfTheirTime) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "VideoSnap", &output), 0) << output;
  std::vector<std::string> expected;
  for (const char* clip : {"red_blue_h263.3gp", "red_blue_mpeg4.mp4", "red_blue_h264.mp4"}) {
    expected.push_back(std::string("snap: ") + clip +
                       ": at 0.3 s 176x144 red, at 1.5 s 176x144 blue, playing 44x36 blue, END_OF_MEDIA true");
    expected.push_back(std::string("snap: ") + clip +
                       ": [encoding=jpeg] refused [encoding=png&width=0] refused [encoding=png&height=x] refused "
                       "[png] refused [] refused");
  }
  expected.push_back("snap: done");
  EXPECT_EQ(linesWith(output, "snap: "), expected) << output;
  expectNothingLeftOpen(output);
}

class VideoScreen : public testsupport::ScriptedRun, public ::testing::Test {};

// A MIDlet shows the H.263 clip on a full-screen Canvas at (10, 20), 200 x 160, plays it, pauses
// it at 0.3 s (a key) and sets 1.5 s (another key): the screen PNG shows the clip's red, then its
// blue, filling exactly the display rectangle over the canvas's grey.
TEST_F(VideoScreen, TheScreenShowsTheFrameOfEachTime) {
  using testsupport::Screen;
  const auto filled = [](const Screen& s, bool (*colour)(uint32_t)) {
    for (const auto& [x, y] : {std::pair{10, 20}, std::pair{209, 20}, std::pair{10, 179}, std::pair{209, 179},
                               std::pair{110, 100}}) {
      if (!colour(s.at(x, y))) return false;
    }
    const uint32_t grey = s.at(230, 300);
    return !colour(grey) && s.at(9, 100) == grey && s.at(210, 100) == grey && s.at(110, 19) == grey &&
           s.at(110, 180) == grey;
  };
  testsupport::ScreenWatcher watcher(
      png_, {{[&](const Screen& s) { return filled(s, vorn::test::isClipRed); }, go("red")},
             {[&](const Screen& s) { return filled(s, vorn::test::isClipBlue); }, go("blue")}});
  std::string output;
  const int status = runScripted(VORN_PROGRAM, {VORN_MEDIA_PROBES, "VideoScreen"},
                                 "await printed screen: playing\n"
                                 "key 1\n"
                                 "await printed screen: at 0.3 s\n"
                                 "await file " + go("red") + "\n"
                                 "key 2\n"
                                 "await printed screen: at 1.5 s\n"
                                 "await file " + go("blue") + "\n"
                                 "key 0\n",
                                 &output);
  watcher.stop();
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(linesWith(output, "screen: "),
            (std::vector<std::string>{"screen: playing", "screen: at 0.3 s", "screen: at 1.5 s", "screen: done"}))
      << output;
  EXPECT_GT(watcher.seen(0).width, 0) << "red";
  EXPECT_GT(watcher.seen(1).width, 0) << "blue";
}

// The 10 ms blocks (of `block` frames) of decoded sound as letters: L at the level of the clip's
// sine (within 15%), H at half of it, S silent, - anything else (a block across a play's edge).
std::string levelBlocks(const std::vector<int16_t>& s, double level, size_t block) {
  std::string kinds;
  for (size_t at = 0; at + block <= s.size() / 2; at += block) {
    const double r = vorn::test::rms(vorn::test::channel(s.data(), 2, at, at + block)) / level;
    kinds += r > 0.85 && r < 1.15 ? 'L' : r > 0.42 && r < 0.58 ? 'H' : r * level < 1 ? 'S' : '-';
  }
  return kinds;
}

// A MIDlet plays the one-second 1 kHz MP3 four times on one player: at volume 100, at 50 from half
// a second in, at 0 and muted. The WAV file holds a second at the sine's level and pitch, half a
// second at half the amplitude, then silence: each play as long as the media is from where it
// started (to within a 20 ms audio frame, as the device counts whole milliseconds).
TEST(MediaSuite, AnMp3IsHeardAtItsVolumeFromWhereItStarts) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "Mp3Music", &output, "sink.wav"), 0) << output;
  // The encoder's delay and padding that its header names are not part of the media.
  EXPECT_EQ(linesWith(output, "clips: "), (std::vector<std::string>{"clips: mp3: duration 1000000 us",
                                            "clips: mp3: level 100 from 0 ms, END_OF_MEDIA true",
                                            "clips: mp3: level 50 from 500 ms, END_OF_MEDIA true",
                                            "clips: mp3: level 0 from 0 ms, END_OF_MEDIA true",
                                            "clips: mp3: level 100 muted from 0 ms, END_OF_MEDIA true", "clips: done"}))
      << output;
  expectNothingLeftOpen(output);
  const uint32_t rate = 44100;
  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  const size_t frames = s.size() / 2;
  const size_t block = rate / 100;
  // The file follows the clock, so the time between the plays is silence in it: only the plays
  // themselves bound its length from below; the block counts below check each play's length.
  EXPECT_GE(frames, 3 * rate + rate / 2 - 4 * rate / 50);
  const double full = 0.5 * 32767 / std::sqrt(2.0);
  const std::string kinds = levelBlocks(s, full, block);
  const size_t firstLoud = kinds.find('L');
  const size_t lastLoud = kinds.rfind('L');
  const size_t firstHalf = kinds.find('H');
  const size_t lastHalf = kinds.rfind('H');
  ASSERT_NE(firstLoud, std::string::npos) << kinds;
  ASSERT_NE(firstHalf, std::string::npos) << kinds;
  EXPECT_LT(lastLoud, firstHalf) << kinds;
  EXPECT_NEAR(static_cast<double>(lastLoud - firstLoud + 1), 98, 3) << kinds;
  EXPECT_NEAR(static_cast<double>(lastHalf - firstHalf + 1), 49, 3) << kinds;
  const std::string after = kinds.substr(lastHalf + 1);
  EXPECT_EQ(after.find_first_not_of("S-"), std::string::npos) << "level 0 and muted are silent: " << kinds;
  const std::vector<double> loud = vorn::test::channel(s.data(), 2, block * (firstLoud + 2), block * (firstLoud + 90));
  EXPECT_NEAR(vorn::test::zeroCrossingHz(loud, rate), 1000, 5);
  const std::vector<double> half = vorn::test::channel(s.data(), 2, block * (firstHalf + 2), block * (firstHalf + 45));
  EXPECT_NEAR(vorn::test::zeroCrossingHz(half, rate), 1000, 5);
}

// A MIDlet plays the one-second 440 Hz AMR-NB clip: the WAV file holds its second at the pitch and
// the level that the speech codec leaves of the sine.
TEST(MediaSuite, AnAmrClipIsHeard) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "AmrMusic", &output, "sink.wav"), 0) << output;
  EXPECT_EQ(linesWith(output, "clips: "),
            (std::vector<std::string>{"clips: amr: duration 1000000 us",
                                      "clips: amr: level 100 from 0 ms, END_OF_MEDIA true", "clips: done"}))
      << output;
  expectNothingLeftOpen(output);
  const std::vector<int16_t> s = mixSamples(root.read("sink.wav"));
  EXPECT_LE(s.size() / 2, 44100u);
  EXPECT_GE(s.size() / 2, 44100u - 882u);
  if (s.size() / 2 < atMs(900)) return;
  const std::vector<double> x = vorn::test::channel(s.data(), 2, atMs(100), atMs(900));
  EXPECT_NEAR(vorn::test::zeroCrossingHz(x, 44100), 440, 2);
  const double full = 0.5 * 32767 / std::sqrt(2.0);
  EXPECT_NEAR(vorn::test::rms(x), 0.86 * full, 0.08 * full);
}

// The longest run of frames in [from, to) whose every sample lies within `quiet` of zero.
size_t longestQuiet(const std::vector<int16_t>& s, size_t channels, size_t from, size_t to, int quiet) {
  size_t longest = 0;
  size_t run = 0;
  for (size_t f = from; f < to && (f + 1) * channels <= s.size(); ++f) {
    bool still = true;
    for (size_t c = 0; c < channels; ++c) still = still && std::abs(s[f * channels + c]) <= quiet;
    run = still ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// A MIDlet loops an MP3 (through the media graph) and a PCM WAV (through its audio device) three
// times while a thread of its own computes without a pause: each end comes as END_OF_MEDIA and the
// start again as STARTED, the last leaves the player prefetched at the end; in the WAV file the
// three plays follow each other sample to sample: no stretch of silence of a millisecond (an MP3
// frame of the 22,050 Hz clip lasts 26 ms), the clip's pitch throughout. Looped for ever, it plays
// on across two ends, a stop within the play and a start.
TEST(MediaSuite, LoopsPlaySeamToSeam) {
  const struct {
    const char* midlet;
    const char* name;
    double playSeconds;
    double amplitude;
    double hz;
  } cases[] = {
      {"LoopMp3", "mp3", 1.0, 0.5 * 32767, 1000},
      {"LoopWav", "wav", 0.5, 16000, 440},
  };
  for (const auto& c : cases) {
    testsupport::TempDeviceRoot root;
    std::string output;
    ASSERT_EQ(runProbe(root, c.midlet, &output, "sink.wav"), 0) << output;
    const std::string n = c.name;
    EXPECT_EQ(linesWith(output, "loops: "),
              (std::vector<std::string>{
                  "loops: " + n + ": three plays: END_OF_MEDIA 3 times true: started endOfMedia started endOfMedia "
                                  "started endOfMedia; then state 300, at the end true",
                  "loops: " + n + ": for ever: END_OF_MEDIA twice true, stopped within the play true, started "
                                  "again: END_OF_MEDIA true, still started true",
                  "loops: done"}))
        << output;
    expectNothingLeftOpen(output);

    // The file has the mix's format, whatever the clip's own.
    const std::string wav = root.read("sink.wav");
    ASSERT_GT(wav.size(), 44u);
    const size_t channels = le(wav, 22, 2);
    const uint32_t rate = le(wav, 24, 4);
    ASSERT_TRUE((channels == 1 || channels == 2) && rate >= 8000 && le(wav, 34, 2) == 16) << c.midlet;
    std::vector<int16_t> s((wav.size() - 44) / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(le(wav, 44 + 2 * i, 2));
    const int quiet = static_cast<int>(c.amplitude / 50);
    size_t first = 0;
    while (first < s.size() && std::abs(s[first]) <= quiet) ++first;
    first /= channels;
    const auto playFrames = static_cast<size_t>(c.playSeconds * rate);
    const size_t end = first + 3 * playFrames;
    ASSERT_GE(s.size() / channels, end) << c.midlet << ": three plays at least";
    // The encoder's first and last samples of a play are its own: the seams are what is looked at.
    EXPECT_LE(longestQuiet(s, channels, first, end - playFrames / 10, quiet), rate / 1000) << c.midlet;
    const std::vector<double> x = vorn::test::channel(s.data(), channels, first, end - playFrames / 10);
    EXPECT_NEAR(vorn::test::zeroCrossingHz(x, rate), c.hz, c.hz / 100) << c.midlet;
    EXPECT_NEAR(vorn::test::rms(x), c.amplitude / std::sqrt(2.0), c.amplitude * 0.05) << c.midlet;
  }
}

// A MIDlet realizes content that cannot be played: a 3GP whose video has no decoder (Motion JPEG),
// a 3GP whose tracks hold no samples and a WAV of IMA ADPCM each give MediaException naming why,
// and leave the player unrealized; a real 3GP with sound realizes and plays to its end.
TEST(MediaSuite, ContentThatCannotPlayIsRefusedAtRealize) {
  testsupport::TempDeviceRoot root;
  std::string output;
  ASSERT_EQ(runProbe(root, "BadClips", &output), 0) << output;
  EXPECT_EQ(linesWith(output, "bad: "),
            (std::vector<std::string>{
                "bad: mjpeg 3gp: MediaException \"cannot realize video/3gpp: no decoder for the video\", then state 100",
                "bad: empty 3gp: MediaException \"cannot realize video/3gpp: the content holds no samples\", then state "
                "100",
                "bad: adpcm wav: MediaException \"cannot realize audio/x-wav: the content is in a format not offered\", "
                "then state 100",
                "bad: h263 aac 3gp: realized, duration 2000000 us, END_OF_MEDIA true", "bad: done"}))
      << output;
  expectNothingLeftOpen(output);
}

}  // namespace
