// The media graph's decoders and the sound the graph plays with them: MIDI synthesised, tone
// sequences as tones, at the right pitch, level and length, after seeks too; and what the graph's
// audio device writes into the WAV sink at a volume.
#include <dshow.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/media_samples.h"
#include "tests/support/pcm_analysis.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/temp_folder.h"
#include "wince/wince_media_decode.h"
#include "wince/wince_media_sniff.h"
#include "wince_wave_testing.h"

namespace {

using vorn::test::Bytes;
constexpr double kRate = wince::kDecodedRate;

std::unique_ptr<wince::AudioDecoder> decoderOf(const Bytes& bytes) {
  wince::MediaInfo info;
  EXPECT_TRUE(wince::sniffMedia(bytes.data(), bytes.size(), &info));
  std::string why;
  auto decoder = wince::makeAudioDecoder(info, bytes, &why);
  EXPECT_NE(decoder, nullptr) << why;
  return decoder;
}

// Every frame the decoder gives, in calls of `chunk` frames.
std::vector<int16_t> decodeAll(wince::AudioDecoder& d, size_t chunk = 1000, size_t limit = 10 * 44100) {
  std::vector<int16_t> all;
  std::vector<int16_t> buffer(chunk * 2);
  while (all.size() / 2 < limit) {
    const size_t got = d.render(buffer.data(), chunk);
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got * 2));
    if (got < chunk) break;
  }
  return all;
}

double msFrames(double ms) { return ms * kRate / 1000; }

std::vector<double> stretch(const std::vector<int16_t>& s, double fromMs, double toMs) {
  return vorn::test::channel(s.data(), 2, static_cast<size_t>(msFrames(fromMs)), static_cast<size_t>(msFrames(toMs)));
}

// The tone sequence of three seconds: C4 and D4 (a block), E4 three times at volume 80, a rest;
// each at its pitch by its zero crossings and at its level, the rest silent, every frame there.
TEST(MediaDecode, ToneSequencePlaysEachNoteAtItsPitchLevelAndLength) {
  auto decoder = decoderOf(vorn::test::makeToneSequence());
  const std::vector<int16_t> s = decodeAll(*decoder, 777);
  EXPECT_EQ(s.size() / 2, static_cast<size_t>(3 * kRate)) << "three seconds, to the frame";
  const struct {
    double fromMs, toMs, hz, level;
  } notes[] = {{20, 230, 261.63, 1.0}, {270, 480, 293.66, 1.0}, {520, 1980, 329.63, 0.8}};
  const double full = 0.5 * 32767 / std::sqrt(2.0);  // a sine at half the full scale
  for (const auto& n : notes) {
    const std::vector<double> x = stretch(s, n.fromMs, n.toMs);
    EXPECT_NEAR(vorn::test::zeroCrossingHz(x, kRate), n.hz, 1.0) << n.fromMs;
    EXPECT_NEAR(vorn::test::rms(x), full * n.level, full * 0.02) << n.fromMs;
  }
  EXPECT_EQ(vorn::test::rms(stretch(s, 2000, 3000)), 0) << "the rest";
  for (size_t i = 0; i < s.size(); i += 2) ASSERT_EQ(s[i], s[i + 1]) << "both channels alike, frame " << i / 2;
}

// A seek lands inside a note: the note goes on at its pitch and volume from there, and the
// sequence still ends at its end.
TEST(MediaDecode, ToneSequenceSeeksIntoBlocksAndRepeats) {
  for (double ms : {0.0, 100.0, 375.0, 1234.0, 2500.0, 3000.0}) {
    auto decoder = decoderOf(vorn::test::makeToneSequence());
    decoder->seek(static_cast<uint64_t>(msFrames(ms)));
    const std::vector<int16_t> s = decodeAll(*decoder);
    EXPECT_EQ(s.size() / 2, static_cast<size_t>(3 * kRate - static_cast<uint64_t>(msFrames(ms)))) << ms;
    if (ms > 500 && ms < 1900) {
      const std::vector<double> x = stretch(s, 20, 100);
      EXPECT_NEAR(vorn::test::peakHz(x, kRate, 200, 400), 330, 15) << ms;
      EXPECT_NEAR(vorn::test::rms(x), 0.8 * 0.5 * 32767 / std::sqrt(2.0), 300) << "the block's volume holds " << ms;
    }
  }
}

// A flute's A4 for half a second, then its release: loud and at 440 Hz while it sounds, silent
// by the end; the file's second is there to the frame.
TEST(MediaDecode, MidiSynthesisesTheNotesAtTheirPitch) {
  auto decoder = decoderOf(vorn::test::makeMelody());
  const std::vector<int16_t> s = decodeAll(*decoder, 512);
  ASSERT_EQ(s.size() / 2, static_cast<size_t>(kRate)) << "one second";
  const std::vector<double> note = stretch(s, 100, 450);
  EXPECT_GT(vorn::test::rms(note), 1500) << "audible";
  EXPECT_NEAR(vorn::test::peakHz(note, kRate, 300, 600), 440, 3);
  EXPECT_LT(vorn::test::rms(stretch(s, 900, 1000)), 0.03 * vorn::test::rms(note)) << "released";

  // From the middle of the note: the note is not struck again, the program stays (no sound of
  // another instrument), and the length is what is left.
  decoder->seek(static_cast<uint64_t>(msFrames(600)));
  const std::vector<int16_t> rest = decodeAll(*decoder);
  EXPECT_EQ(rest.size() / 2, static_cast<size_t>(msFrames(400)));
  EXPECT_LT(vorn::test::rms(stretch(rest, 0, 400)), 50);
  decoder->seek(0);
  const std::vector<int16_t> again = decodeAll(*decoder, 512);
  EXPECT_NEAR(vorn::test::peakHz(stretch(again, 100, 450), kRate, 300, 600), 440, 3) << "from the start again";
}

// A MIDI file played after another whose player was closed in the middle of loud, held notes (its
// synthesizer and SoundFont, which the next player takes over, kept loaded): the next file starts
// from silence, with nothing of the last one's notes or their reverb, and plays its own notes.
TEST(MediaDecode, TheNextMidiFileStartsFromSilence) {
  const Bytes chord = vorn::test::makeFormat0Midi({0x00, 0xC0, 48, 0x00, 0xB0, 91, 127,  // strings, all reverb
                                                   0x00, 0x90, 60, 127, 0x00, 0x90, 64, 127, 0x00, 0x90, 67, 127,
                                                   0x83, 0x00, 0xFF, 0x2F, 0x00});  // held for 2 s
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      auto loud = decoderOf(chord);
      std::vector<int16_t> held(2 * 22050);
      ASSERT_EQ(loud->render(held.data(), 22050), 22050u);
      ASSERT_GT(vorn::test::rms(vorn::test::channel(held.data(), 2, 11025, 22050)), 1500) << "the chord sounds";
    }
    // A quarter of a second's rest, then a flute's A4 for half a second.
    auto next = decoderOf(vorn::test::makeFormat0Midi({0x00, 0xC0, 73, 0x30, 0x90, 69, 100, 0x60, 0x80, 69, 0,
                                                       0x00, 0xFF, 0x2F, 0x00}));
    const std::vector<int16_t> s = decodeAll(*next, 512);
    ASSERT_EQ(s.size() / 2, static_cast<size_t>(msFrames(750)));
    EXPECT_LT(vorn::test::rms(stretch(s, 0, 240)), 2) << "silence";
    const std::vector<double> flute = stretch(s, 350, 700);
    EXPECT_GT(vorn::test::rms(flute), 1500);
    EXPECT_NEAR(vorn::test::peakHz(flute, kRate, 300, 600), 440, 3);
  }
}

TEST(MediaDecode, MidiWithoutItsSoundFontIsRefused) {
  setenv("VORN_SOUNDFONT", "/nonexistent/none.sf2", 1);
  const Bytes bytes = vorn::test::makeMelody();
  wince::MediaInfo info;
  ASSERT_TRUE(wince::sniffMedia(bytes.data(), bytes.size(), &info));
  std::string why;
  bool noSoundFont = false;
  EXPECT_EQ(wince::makeAudioDecoder(info, bytes, &why, &noSoundFont), nullptr);
  EXPECT_NE(why.find("/nonexistent/none.sf2"), std::string::npos) << why;
  EXPECT_TRUE(noSoundFont) << "the SoundFont is what is missing, not a decoder for the file";
  unsetenv("VORN_SOUNDFONT");
}

// ---- What the graph plays ----

uint32_t le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// Plays a file through a graph at a volume until its completion (on the real clock: the device
// plays in real time) and gives the samples of the WAV sink; without `sound`, the graph must have
// had nothing to decode and opened no audio device.
std::vector<int16_t> playThroughGraph(const Bytes& media, LONG volume, std::string* header) {
  testsupport::TempDeviceRoot root;
  root.write("media/clip", std::string(media.begin(), media.end()));
  testsupport::TempFolder sinkFolder;
  const std::string sink = sinkFolder.file("sink.wav");
  wince::setWaveOutSink(sink.c_str());
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  IGraphBuilder* graph = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  IBasicAudio* audio = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
  graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
  EXPECT_EQ(graph->RenderFile(u"\\media\\clip", nullptr), S_OK);
  EXPECT_EQ(audio->put_Volume(volume), S_OK);
  EXPECT_EQ(control->Run(), S_OK);
  LONG code = 0;
  LONG_PTR p1, p2;
  // Bounded: the clip lasts well under the ten seconds.
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 10000), S_OK) << "the completion within ten seconds";
  EXPECT_EQ(code, EC_COMPLETE);
  control->Stop();
  audio->Release();
  events->Release();
  control->Release();
  graph->Release();  // closes the graph's device, whose sound is all in the sink
  CoUninitialize();
  wince::setWaveOutSink(nullptr);
  std::ifstream in(sink, std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GE(wav.size(), 44u);
  if (wav.size() < 44) return {};
  *header = wav.substr(0, 44);
  std::vector<int16_t> samples((wav.size() - 44) / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(le(wav, 44 + 2 * i, 2));
  return samples;
}

// A tone sequence played by the graph reaches the audio device's WAV file whole, in the graph's
// format, and scaled by the graph's volume (hundredths of a decibel): -602 is half the amplitude,
// -10000 silence.
TEST(MediaGraphSound, TheGraphPlaysDecodedSoundAtItsVolume) {
  // One note, A4, of 600 ms at volume 100 (tempo 50, resolution 120: 10 ms a unit).
  const int8_t seq[] = {-2, 1, -3, 50, -4, 120, 69, 60};
  const Bytes tone(reinterpret_cast<const uint8_t*>(seq), reinterpret_cast<const uint8_t*>(seq) + sizeof seq);
  const double full = 0.5 * 32767 / std::sqrt(2.0);
  const struct {
    LONG volume;
    double level;
  } cases[] = {{0, 1.0}, {-602, 0.5}, {-10000, 0.0}};
  for (const auto& c : cases) {
    std::string header;
    const std::vector<int16_t> s = playThroughGraph(tone, c.volume, &header);
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(le(header, 22, 2), 2u) << "stereo";
    EXPECT_EQ(le(header, 24, 4), 44100u);
    EXPECT_EQ(le(header, 34, 2), 16u);
    // Every sample once, to within one 20 ms audio frame at the end (the device counts whole
    // milliseconds on a clock that a loaded machine reads late).
    EXPECT_LE(s.size() / 2, static_cast<size_t>(msFrames(600))) << c.volume;
    EXPECT_GE(s.size() / 2, static_cast<size_t>(msFrames(580))) << c.volume;
    const std::vector<double> x = vorn::test::channel(s.data(), 2, 2000, 24000);
    EXPECT_NEAR(vorn::test::rms(x), full * c.level, full * 0.01 + 1) << c.volume;
    if (c.level > 0) {
      EXPECT_NEAR(vorn::test::zeroCrossingHz(x, kRate), 440, 1) << c.volume;
    }
  }
}

// Compressed clips through the graph: a whole MP3 is heard at its level for its second; one cut
// in half and one with bytes overwritten still end (EC_COMPLETE within the bounded wait), never
// longer than the duration they declare. (A file of which not a frame decodes is refused when it
// is rendered.)
TEST(MediaGraphSound, CompressedClipsPlayAndBrokenOnesEnd) {
  std::ifstream in(std::string(MEDIA_FIXTURES) + "/sine1k.mp3", std::ios::binary);
  const Bytes mp3((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(mp3.size(), 1000u);
  Bytes scrambled = mp3;
  for (size_t i = 200; i < scrambled.size(); i += 37) scrambled[i] = static_cast<uint8_t>(scrambled[i] * 7 + 1);
  const double full = 0.5 * 32767 / std::sqrt(2.0);
  const struct {
    const char* what;
    Bytes bytes;
    double level;  // in the middle of the first half second; negative: anything
  } cases[] = {
      {"whole", mp3, 1.0},
      {"cut in half", Bytes(mp3.begin(), mp3.begin() + static_cast<ptrdiff_t>(mp3.size() / 2)), 1.0},
      {"scrambled", scrambled, -1},
  };
  for (const auto& c : cases) {
    wince::MediaInfo info;
    ASSERT_TRUE(wince::sniffMedia(c.bytes.data(), c.bytes.size(), &info)) << c.what;
    std::string header;
    const std::vector<int16_t> s = playThroughGraph(c.bytes, 0, &header);
    ASSERT_EQ(header.size(), 44u) << c.what;
    // The device plays the clip at its own rate, which the mix brings to its 44,100 Hz.
    const double rate = le(header, 24, 4);
    EXPECT_EQ(rate, 44100) << c.what;
    EXPECT_LE(s.size() / 2, static_cast<size_t>(static_cast<double>(info.duration) * rate / 1e7) + 1) << c.what;
    if (c.level < 0 || s.size() / 2 < static_cast<size_t>(rate * 0.45)) continue;
    const std::vector<double> x = vorn::test::channel(s.data(), 2, static_cast<size_t>(rate / 10), static_cast<size_t>(rate * 0.4));
    EXPECT_NEAR(vorn::test::rms(x), full * c.level, full * 0.08 + 1) << c.what;
  }
}

}  // namespace
