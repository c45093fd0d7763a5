// The media port and its players over the stand-in's waveOut, media graph and file family: feed
// modes and the memory threshold, spool files, PCM play into the sound sink on the fake clock,
// media-graph durations and events through the main window's hook, controls, destroyed players,
// locators, and the threads that meet at a player.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "media/jpl_media.h"
#include "media/media_player.h"
#include "tests/media/media_windows.h"
#include "tests/support/media_samples.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/video_clips.h"
#include "wince_com_testing.h"
#include "wince_testing.h"
#include "wince_wave_testing.h"

namespace {

using vorn::media::DirectShowPlayer;
using vorn::media::WaveOutPlayer;
using vorn::test::Bytes;

// A file of the media graph's decoder fixtures (tests/wince/media_fixtures).
Bytes readFixture(const char* name) {
  std::ifstream in(std::string(MEDIA_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct PostedEvent {
  int32_t player;
  int32_t event;
  int32_t value;
};

// Every media event as it is posted, from whichever thread.
struct EventLog {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<PostedEvent> events;

  size_t count(int32_t player) {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<size_t>(
        std::count_if(events.begin(), events.end(), [&](const PostedEvent& e) { return e.player == player; }));
  }
  // Waits in real time for `n` events of the player.
  bool await(int32_t player, size_t n) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] {
      return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                               [&](const PostedEvent& e) { return e.player == player; })) >= n;
    });
  }
};
EventLog* g_log = nullptr;

void observe(int32_t player, int32_t event, int32_t value) {
  {
    std::lock_guard<std::mutex> guard(g_log->lock);
    g_log->events.push_back({player, event, value});
  }
  g_log->changed.notify_all();
}

class MediaPort : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log_;
    jpl_media_setEventObserver(observe);
    wince::setWaveOutSink(root_.host("sink.wav").c_str());
    windows_ = std::make_unique<mediatest::MediaWindows>();
    formWindow_ = windows_->form();
    ASSERT_EQ(jpl_media_comInit(), 0);
  }
  void TearDown() override {
    for (int32_t p : players_) jpl_media_control(p, 0, 2, 0, 0, 0, 0);
    EXPECT_EQ(jpl_media_livePlayerCount(), 0);
    jpl_media_comUninit();
    EXPECT_EQ(jpl_media_userCount(), 0);
    windows_.reset();
    jpl_media_setEventObserver(nullptr);
    wince::setWaveOutSink(nullptr);
    scopedClock_.reset();
    g_log = nullptr;
  }

  void useFakeClock() { scopedClock_ = std::make_unique<wince::ScopedClock>(clock_); }

  int32_t make(int32_t type, const Bytes& first = {}) {
    const int32_t p = jpl_media_createPlayer(type, 0, first.empty() ? nullptr : first.data(), static_cast<int32_t>(first.size()));
    if (p != -1) players_.push_back(p);
    return p;
  }
  int32_t feed(int32_t player, const Bytes& bytes, int32_t mode = 0) {
    return jpl_media_feed(player, bytes.data(), static_cast<int32_t>(bytes.size()), mode);
  }
  int32_t control(int32_t player, int32_t code, int32_t a = 0, int32_t b = 0) {
    return jpl_media_control(player, 0, code, a, b, 0, 0);
  }
  // A realized player of a 3GP clip of 176 x 144 pixels; 0 when it could not be made.
  int32_t realizedVideo() {
    const int32_t p = make(20, vorn::test::readClip("red_blue_h263.3gp"));
    feed(p, {}, 1);
    return jpl_media_realize(20, 0, p, nullptr, 0) == p ? p : 0;
  }
  // A PCM player of samples in the mix's format (44,100 Hz 16-bit stereo), its device open; 0
  // when it could not be made.
  int32_t mixFormatPcm(const Bytes& samples) {
    const int32_t p = make(3);
    feedAll(p, samples);
    return jpl_media_openPcm(0, 44100, 16, 2, 1, 0, p, nullptr, 0) == p ? p : 0;
  }
  // Feeds content in chunks of 64 KiB and ends it.
  void feedAll(int32_t player, const Bytes& content) {
    for (size_t at = 0; at < content.size(); at += 65536) {
      const Bytes chunk(content.begin() + static_cast<long>(at),
                        content.begin() + static_cast<long>(std::min(content.size(), at + 65536)));
      ASSERT_EQ(feed(player, chunk), static_cast<int32_t>(chunk.size()));
    }
    feed(player, {}, 1);
  }
  // The names in the device's temporary folder.
  std::vector<std::string> tempFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root_.host("Temp"), ec)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
  // The one spool of the temporary folder, "DAC" + a number + the extension, beside the folder's
  // unique file of that number that keeps the name taken.
  std::string spoolName(const std::string& extension) {
    std::vector<std::string> names = tempFiles();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 2u);
    if (names.size() != 2) return "";
    const std::string stem = names[0].substr(0, names[0].find('.'));
    EXPECT_TRUE(std::regex_match(stem, std::regex("DAC[0-9A-F]+"))) << stem;
    const std::string& spool = extension < ".tmp" ? names[0] : names[1];
    const std::string& unique = extension < ".tmp" ? names[1] : names[0];
    EXPECT_EQ(spool, stem + extension);
    EXPECT_EQ(unique, stem + ".tmp");
    return spool;
  }
  // Handles what the main window has been sent until the player has `n` events.
  bool pumpUntil(int32_t player, size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (log_.count(player) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  testsupport::TempDeviceRoot root_;
  wince::FakeClock clock_;
  std::unique_ptr<wince::ScopedClock> scopedClock_;
  EventLog log_;
  std::unique_ptr<mediatest::MediaWindows> windows_;
  HWND formWindow_ = nullptr;
  std::vector<int32_t> players_;
};

TEST_F(MediaPort, PcmBelowTheThresholdStaysInMemoryFromItOnItIsSpooled) {
  const int32_t small = make(3);
  ASSERT_EQ(feed(small, vorn::test::pcmRamp(8191)), 8191);
  auto* pcm = dynamic_cast<WaveOutPlayer*>(jpl_media_playerForTesting(small));
  ASSERT_NE(pcm, nullptr);
  EXPECT_TRUE(pcm->holdsDataInMemory());
  EXPECT_EQ(pcm->spool(), nullptr);
  EXPECT_TRUE(tempFiles().empty()) << "below 8192 bytes nothing touches the file system";

  const int32_t large = make(3);
  const Bytes content = vorn::test::pcmRamp(8192);
  ASSERT_EQ(feed(large, content), 8192);
  auto* spooled = dynamic_cast<WaveOutPlayer*>(jpl_media_playerForTesting(large));
  ASSERT_NE(spooled->spool(), nullptr);
  EXPECT_FALSE(spooled->holdsDataInMemory());
  const std::string spool = spoolName(".wav");
  EXPECT_EQ(root_.read("Temp/" + spool), std::string(content.begin(), content.end()));
  // The end of data reads the spool back into memory and deletes it.
  ASSERT_EQ(feed(large, {}, 1), 0);
  EXPECT_TRUE(spooled->holdsDataInMemory());
  EXPECT_TRUE(tempFiles().empty());
  EXPECT_EQ(feed(large, {}, 1), 0) << "a second end changes nothing";
}

// Spools made at the same moment get names of their own, and neither overwrites the other.
TEST_F(MediaPort, SpoolsMadeTogetherKeepTheirOwnNames) {
  useFakeClock();
  const Bytes a = vorn::test::pcmRamp(9000);
  const Bytes b(10000, 'b');
  const int32_t first = make(3, a);
  const int32_t second = make(3, b);
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  std::vector<std::string> names = tempFiles();
  EXPECT_EQ(names.size(), 4u);
  std::vector<std::string> contents;
  for (const std::string& n : names) {
    if (n.size() > 4 && n.substr(n.size() - 4) == ".wav") contents.push_back(root_.read("Temp/" + n));
  }
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_TRUE((contents[0] == std::string(a.begin(), a.end()) && contents[1] == std::string(b.begin(), b.end())) ||
              (contents[1] == std::string(a.begin(), a.end()) && contents[0] == std::string(b.begin(), b.end())));
  ASSERT_EQ(control(first, 2), 0);
  ASSERT_EQ(control(second, 2), 0);
  players_.clear();
  EXPECT_TRUE(tempFiles().empty());
}

// The sink's samples (16-bit stereo at 44,100 Hz) after its header.
std::vector<int16_t> sinkSamples(const std::string& wav) {
  std::vector<int16_t> s(wav.size() < 44 ? 0 : (wav.size() - 44) / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<int16_t>(static_cast<uint8_t>(wav[44 + 2 * i]) | static_cast<uint8_t>(wav[45 + 2 * i]) << 8);
  }
  return s;
}

TEST_F(MediaPort, ASecondSmallChunkReplacesTheFirstAndAbortEndsTheContent) {
  useFakeClock();
  const int32_t p = make(3);
  ASSERT_EQ(feed(p, Bytes(100, 0xF0)), 100);
  ASSERT_EQ(feed(p, Bytes(50, 0x10)), 50);
  ASSERT_EQ(jpl_media_openPcm(0, 8000, 8, 1, 0, 0, p, nullptr, 0), p);
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(50);
  ASSERT_TRUE(log_.await(p, 1));
  // The 50 samples of the second chunk only (8-bit 0x10, -28,672 in 16-bit steps), 276 frames at
  // the mix's rate.
  const std::vector<int16_t> heard = sinkSamples(root_.read("sink.wav"));
  ASSERT_EQ(heard.size(), 2u * 276);
  double sum = 0;
  for (size_t i = 2 * 60; i < 2 * 216; ++i) sum += heard[i];
  EXPECT_NEAR(sum / (2 * 156), -28672, 28672 * 0.05);

  const int32_t q = make(3, Bytes(9000, 'x'));
  ASSERT_NE(q, -1);
  spoolName(".wav");
  EXPECT_EQ(feed(q, {}, -1), -1);
  EXPECT_TRUE(tempFiles().empty()) << "abort deletes the spool";
  EXPECT_EQ(feed(q, {}, 1), -1) << "no content";
  EXPECT_EQ(feed(q, {}, 7), -1) << "no such mode";
}

TEST_F(MediaPort, StartingWithoutDataEndsAtOnce) {
  const int32_t pcm = make(3);
  ASSERT_EQ(control(pcm, 3), 0);
  EXPECT_EQ(log_.count(pcm), 1u);
  const int32_t graph = make(5);
  ASSERT_EQ(control(graph, 3), 0);
  ASSERT_EQ(log_.count(graph), 1u);
  std::lock_guard<std::mutex> guard(log_.lock);
  EXPECT_EQ(log_.events[0].event, 3);
  EXPECT_EQ(log_.events[0].value, 0);
}

// A WAV's samples play into the sink: exactly its PCM (of the mix's format, which passes through
// as it is), one end of media, the media time its length.
TEST_F(MediaPort, PcmPlaysIntoTheSinkWithOneEndOfMedia) {
  useFakeClock();
  const Bytes samples = vorn::test::pcmRamp(176400);  // one second at 44,100 Hz, 16-bit stereo
  const int32_t p = mixFormatPcm(samples);
  ASSERT_NE(p, 0);
  EXPECT_EQ(control(p, 7), 0);
  auto* pcm = dynamic_cast<WaveOutPlayer*>(jpl_media_playerForTesting(p));
  ASSERT_EQ(control(p, 3), 0);
  EXPECT_EQ(pcm->playState(), 1);
  clock_.advance(500);
  EXPECT_EQ(control(p, 7), 500);
  clock_.advance(500);
  ASSERT_TRUE(log_.await(p, 1));
  EXPECT_EQ(control(p, 7), 1000);
  EXPECT_EQ(pcm->playState(), 0);
  EXPECT_EQ(root_.read("sink.wav").substr(44), std::string(samples.begin(), samples.end()));
  clock_.advance(1000);
  EXPECT_EQ(log_.count(p), 1u) << "one end of media";
}

// The bytes of `content` (44,100 Hz 16-bit stereo) from `fromMs` to `toMs`.
std::string pcmBetween(const Bytes& content, int fromMs, int toMs) {
  return std::string(content.begin() + fromMs * 176400 / 1000, content.begin() + toMs * 176400 / 1000);
}

// A stretch of the sound in the sink (44,100 Hz 16-bit stereo): its bytes, and where a fade lies
// at its start (the sound before it stopped there: a pause, or a seek that went on at once), the
// bytes that sound would have played on, which fade out under the stretch's first 5 ms.
struct Stretch {
  std::string bytes;
  std::string cutShort;  // empty where the stretch follows on without a fade
};

// 5 ms of the mix, 220 frames: how long a fade takes.
constexpr size_t kFadeBytes = 880;

// The 16-bit sample at byte `at`.
int sampleAt(const std::string& bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The sink holds the stretches one after the other: exactly, but for the first 5 ms after each
// fade, where the sound cut short fades out as the stretch comes in. There nothing jumps: the
// fade's first frame is the sound cut short, its last the stretch, and each sample lies between
// what the sound cut short would have played and what the stretch plays (a cut without a fade, a
// sum louder than either, or sound turned down past the fade would not).
void expectStretches(const std::string& sink, const std::vector<Stretch>& stretches) {
  std::string expected;
  for (const Stretch& s : stretches) expected += s.bytes;
  ASSERT_EQ(sink.size(), expected.size());
  size_t from = 0;
  for (size_t k = 0; k < stretches.size(); ++k) {
    const Stretch& s = stretches[k];
    SCOPED_TRACE("stretch " + std::to_string(k));
    size_t exactFrom = 0;
    if (!s.cutShort.empty()) {
      ASSERT_EQ(s.cutShort.size(), kFadeBytes);
      exactFrom = kFadeBytes;
      size_t outside = 0, firstOutside = kFadeBytes;
      for (size_t at = 0; at < kFadeBytes; at += 2) {
        const int cut = sampleAt(s.cutShort, at), next = sampleAt(s.bytes, at), heard = sampleAt(sink, from + at);
        if (at < 4) {
          EXPECT_LE(std::abs(heard - cut), std::abs(heard - next)) << "the fade's first frame, byte " << at;
        }
        if (at >= kFadeBytes - 4) {
          EXPECT_LE(std::abs(heard - next), std::abs(heard - cut)) << "its last frame, byte " << at;
        }
        if (heard >= std::min(cut, next) - 1 && heard <= std::max(cut, next) + 1) continue;
        ++outside;
        firstOutside = std::min(firstOutside, at);
      }
      EXPECT_EQ(outside, 0u) << "samples of the fade beyond both sounds, the first at byte " << firstOutside;
    }
    size_t differing = 0, first = s.bytes.size();
    for (size_t at = exactFrom; at < s.bytes.size(); ++at) {
      if (sink[from + at] == s.bytes[at]) continue;
      ++differing;
      first = std::min(first, at);
    }
    EXPECT_EQ(differing, 0u) << "the first at byte " << first;
    from += s.bytes.size();
  }
}

// A PCM player seeks whatever its state: the time read back is the one set (clamped to the
// content); before its start, paused or at its end it starts from there, and while it plays it
// goes on from there at once. The sink holds exactly what that played (the mix's format passes
// through as it is), the pause as silence, but for 5 ms after the seek while it plays, where the
// sound it left fades out as the sound it went to fades in, and after the pause, where it fades
// out.
TEST_F(MediaPort, APcmPlayerSeeksInEveryState) {
  useFakeClock();
  const Bytes samples = vorn::test::pcmRamp(176400);  // one second at 44,100 Hz, 16-bit stereo
  const int32_t p = mixFormatPcm(samples);
  ASSERT_NE(p, 0);
  EXPECT_EQ(control(p, 8, 600), 600) << "before the start";
  EXPECT_EQ(control(p, 7), 600);
  EXPECT_EQ(control(p, 8, 5000), 1000) << "beyond the end: the end";
  EXPECT_EQ(control(p, 8, -5), 0) << "before 0: 0";
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(500);
  EXPECT_EQ(control(p, 8, 250), 250) << "while it plays";
  EXPECT_EQ(control(p, 7), 250);
  clock_.advance(250);
  EXPECT_EQ(control(p, 7), 500);
  ASSERT_EQ(control(p, 4), 0);
  EXPECT_EQ(control(p, 8, 900), 900) << "paused";
  EXPECT_EQ(control(p, 7), 900);
  clock_.advance(300);
  EXPECT_EQ(control(p, 7), 900) << "nothing plays until the start";
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(100);
  ASSERT_TRUE(log_.await(p, 1));
  EXPECT_EQ(control(p, 7), 1000);
  EXPECT_EQ(control(p, 8, 800), 800) << "at the end";
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(200);
  ASSERT_TRUE(log_.await(p, 2));
  const std::string fadingFrom500 = pcmBetween(samples, 500, 1000).substr(0, kFadeBytes);
  expectStretches(root_.read("sink.wav").substr(44), {{pcmBetween(samples, 0, 500), ""},
                                                      {pcmBetween(samples, 250, 500), fadingFrom500},
                                                      {std::string(300 * 176400 / 1000, '\0'), fadingFrom500},
                                                      {pcmBetween(samples, 900, 1000), ""},
                                                      {pcmBetween(samples, 800, 1000), ""}});

  // To the end while it plays: the play ends there, with one end of media.
  ASSERT_EQ(control(p, 8, 0), 0);
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(100);
  EXPECT_EQ(control(p, 8, 1000), 1000);
  ASSERT_TRUE(log_.await(p, 3));
  clock_.advance(1000);
  EXPECT_EQ(log_.count(p), 3u);
  EXPECT_EQ(control(p, 7), 1000);
}

// A seek within a loop moves within the play under way and keeps the plays still to come: three
// plays of 200 ms, the second sent from 50 ms to 100 ms, make two loop ends and one end of media,
// and the sink holds the first play, the second's first 50 ms and its rest from 100 ms (what
// followed 50 ms fading out under its first 5 ms), and the third, its seam without a fade.
TEST_F(MediaPort, APcmSeekWithinALoopKeepsThePlaysToCome) {
  useFakeClock();
  const Bytes samples = vorn::test::pcmRamp(176400 / 5);
  const int32_t p = mixFormatPcm(samples);
  ASSERT_NE(p, 0);
  ASSERT_EQ(control(p, 111, 3), 3);
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(250);
  ASSERT_TRUE(log_.await(p, 1));
  EXPECT_EQ(control(p, 8, 100), 100);
  EXPECT_EQ(control(p, 112), 2) << "the play under way and the third";
  clock_.advance(300);
  ASSERT_TRUE(log_.await(p, 3));
  {
    std::lock_guard<std::mutex> guard(log_.lock);
    std::vector<int32_t> events;
    for (const PostedEvent& e : log_.events) events.push_back(e.event);
    EXPECT_EQ(events, (std::vector<int32_t>{5, 5, 3}));
  }
  expectStretches(root_.read("sink.wav").substr(44),
                  {{pcmBetween(samples, 0, 200) + pcmBetween(samples, 0, 50), ""},
                   {pcmBetween(samples, 100, 200) + pcmBetween(samples, 0, 200),
                    pcmBetween(samples, 50, 200).substr(0, kFadeBytes)}});
}

TEST_F(MediaPort, VolumeAndRateOfThePcmPlayer) {
  useFakeClock();
  const int32_t p = make(3, Bytes(4000, 1));
  EXPECT_EQ(control(p, 9), 100) << "without a device";
  EXPECT_EQ(control(p, 103), 100000);
  ASSERT_EQ(jpl_media_openPcm(0, 8000, 8, 1, 0, 0, p, nullptr, 0), p);
  const struct {
    int32_t asked;
    int32_t got;
  } levels[] = {{50, 50}, {100, 100}, {0, 0}, {150, 100}, {-5, 0}, {73, 73}};
  for (const auto& l : levels) EXPECT_EQ(control(p, 10, l.asked), l.got) << l.asked;
  // 150,000 thousandths of a percent: 1.5 in 16.16, counted in 64 bits, and back.
  EXPECT_EQ(control(p, 102, 150000), 150000);
  EXPECT_EQ(control(p, 103), 150000);
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(200);
  EXPECT_EQ(control(p, 7), 300);
  ASSERT_EQ(control(p, 4), 0);
  clock_.advance(1000);
  EXPECT_EQ(control(p, 7), 300) << "paused";
  ASSERT_EQ(control(p, 3), 0);
  ASSERT_EQ(control(p, 5), 0);
  EXPECT_EQ(control(p, 7), 0) << "a stop rewinds";
  clock_.advance(5000);
  EXPECT_EQ(log_.count(p), 0u) << "a stopped player does not end";
  EXPECT_EQ(control(p, 12), -2);
  EXPECT_EQ(control(p, 11), 8192);
  EXPECT_EQ(control(p, 17), 0);
  EXPECT_EQ(control(p, 99), -1);
}

// Times past 2^32 / 1000 samples and seeks past 2^31 / 10000 ms are counted in 64 bits.
TEST_F(MediaPort, LongMediaKeepTheirTimes) {
  useFakeClock();
  const int32_t pcm = make(3);
  feedAll(pcm, Bytes(4410000, 0x80));  // 100 s of 8-bit mono at 44,100 Hz
  ASSERT_EQ(jpl_media_openPcm(0, 44100, 8, 1, 0, 0, pcm, nullptr, 0), pcm);
  ASSERT_EQ(control(pcm, 3), 0);
  clock_.advance(99000);
  EXPECT_EQ(control(pcm, 7), 99000) << "4,365,900 samples x 1000 overflows 32 bits";
  ASSERT_EQ(control(pcm, 5), 0);

  const int32_t amr = make(4);
  feedAll(amr, vorn::test::makeAmr(15000));  // 300 s
  ASSERT_EQ(jpl_media_realize(4, 0, amr, nullptr, 0), amr);
  EXPECT_EQ(control(amr, 6), 300000);
  EXPECT_EQ(control(amr, 8, 250000), 250000) << "250,000 ms x 10,000 overflows 32 bits";
}

TEST_F(MediaPort, VolumeFiftyIsHalfOfBothChannels) {
  const int32_t p = make(3, Bytes(100, 1));
  ASSERT_EQ(jpl_media_openPcm(0, 8000, 8, 1, 0, 0, p, nullptr, 0), p);
  EXPECT_EQ(control(p, 10, 50), 50);
  DWORD both = 0;
  auto* pcm = dynamic_cast<WaveOutPlayer*>(jpl_media_playerForTesting(p));
  ASSERT_EQ(waveOutGetVolume(pcm->deviceForTesting(), &both), MMSYSERR_NOERROR);
  EXPECT_EQ(both, 0x7FFF7FFFu);
}

TEST_F(MediaPort, MediaGraphsKnowTheirDurationsAndEndThroughTheMainWindow) {
  useFakeClock();
  const Bytes mp3 = vorn::test::makeMp3(400);  // 400 x 1152 samples at 44,100 Hz: 10.448 s
  const int32_t p = make(5);
  feedAll(p, mp3);
  spoolName(".mp3");
  EXPECT_EQ(control(p, 6), -1) << "no graph before realize";
  ASSERT_EQ(jpl_media_realize(5, 0, p, nullptr, 0), p);
  EXPECT_EQ(control(p, 6), 400 * 1152 * 1000 / 44100);
  EXPECT_EQ(control(p, 401), -1) << "no picture";

  const int32_t midi = make(2, vorn::test::makeMidi());
  feed(midi, {}, 1);
  ASSERT_EQ(jpl_media_realize(2, 0, midi, nullptr, 0), midi);
  EXPECT_EQ(control(midi, 6), 1750);
  EXPECT_EQ(control(midi, 100), 0) << "MIDI has no picture";

  ASSERT_EQ(control(p, 3), 0);
  EXPECT_EQ(control(p, 102, 125000), 120000) << "1.25 reads back as 120000";
  clock_.advance(2000);
  EXPECT_EQ(control(p, 7), 2500);
  EXPECT_EQ(control(p, 8, 1000000), 10448) << "a seek beyond the end stops at the duration";
  EXPECT_EQ(control(p, 8, -5), 0);
  EXPECT_EQ(control(p, 102, 100000), 100000);
  clock_.advance(10448);  // 10448.98 ms: not yet
  MSG early;
  while (PeekMessageW(&early, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&early);
  EXPECT_EQ(log_.count(p), 0u);
  clock_.advance(1);
  ASSERT_TRUE(pumpUntil(p, 1));
  EXPECT_EQ(control(p, 7), 10448) << "the player stopped at the end";
  clock_.advance(20000);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(log_.count(p), 1u);
  EXPECT_EQ(control(p, 7), 10448);
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(1000);
  EXPECT_EQ(control(p, 7), 1000) << "started again, it plays from the beginning";
}

// A stop time before the end pauses the running graph there: event 4 with that media time, the
// position kept while paused, the stop time gone, so started again the player plays on to the end
// of the media. A stop time the running graph has passed stops it at once where it is; one beyond
// the duration is the end; a player without a graph, or a PCM player, has none.
TEST_F(MediaPort, AGraphPausesAtItsStopTimeAndGoesOnFromThere) {
  useFakeClock();
  const int32_t p = make(5);
  feedAll(p, vorn::test::makeMp3(400));  // 10,448 ms
  EXPECT_EQ(control(p, 110, 3000), -1) << "no graph before realize";
  ASSERT_EQ(jpl_media_realize(5, 0, p, nullptr, 0), p);
  ASSERT_EQ(control(p, 110, 3000), 0);
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(2999);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(log_.count(p), 0u);
  clock_.advance(1);
  ASSERT_TRUE(pumpUntil(p, 1));
  EXPECT_EQ(log_.events.back().event, 4);
  EXPECT_EQ(log_.events.back().value, 3000);
  clock_.advance(1000);
  EXPECT_EQ(control(p, 7), 3000) << "paused at the stop time";
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(10448 - 3000 + 1);
  ASSERT_TRUE(pumpUntil(p, 2));
  EXPECT_EQ(log_.events.back().event, 3) << "no stop time is left: the end of the media";
  EXPECT_EQ(control(p, 7), 10448) << "stopped at the end";

  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(5000);
  ASSERT_EQ(control(p, 110, 2000), 0);
  ASSERT_TRUE(pumpUntil(p, 3));
  EXPECT_EQ(log_.events.back().event, 4);
  EXPECT_EQ(log_.events.back().value, 5000) << "a stop time passed stops the graph where it is";
  ASSERT_EQ(control(p, 110, 1000000), 0);
  ASSERT_EQ(control(p, 3), 0);
  clock_.advance(10448 - 5000 + 1);
  ASSERT_TRUE(pumpUntil(p, 4));
  EXPECT_EQ(log_.events.back().event, 3) << "a stop time beyond the duration is the end";

  const int32_t pcm = make(3, vorn::test::pcmRamp(1000));
  EXPECT_EQ(control(pcm, 110, 10), -1) << "waveOut has no stop position";
}

TEST_F(MediaPort, VolumeOfAGraphIsStoredAndAppliedWhileItRuns) {
  const int32_t p = make(4, vorn::test::makeAmr(50));
  feed(p, {}, 1);
  ASSERT_EQ(jpl_media_realize(4, 0, p, nullptr, 0), p);
  EXPECT_EQ(control(p, 9), 100);
  EXPECT_EQ(control(p, 10, 130), 100) << "clamped";
  EXPECT_EQ(control(p, 10, 40), 40);
  ASSERT_EQ(control(p, 3), 0);
  EXPECT_EQ(control(p, 9), 40) << "the stored volume was applied at the start";
  EXPECT_EQ(control(p, 10, -20), 0);
  EXPECT_EQ(control(p, 9), 0);
}

TEST_F(MediaPort, CallsAfterTheEndFailAndAStaleNotificationIsIgnored) {
  const int32_t p = make(5, vorn::test::makeMp3(20));
  feed(p, {}, 1);
  ASSERT_EQ(jpl_media_realize(5, 0, p, nullptr, 0), p);
  ASSERT_EQ(control(p, 2), 0);
  players_.clear();
  EXPECT_EQ(jpl_media_livePlayerCount(), 0);
  EXPECT_TRUE(tempFiles().empty()) << "the spool went with the player";
  EXPECT_EQ(control(p, 7), -1);
  EXPECT_EQ(control(p, 2), -1);
  EXPECT_EQ(feed(p, Bytes(10, 1)), -1);
  EXPECT_EQ(jpl_media_realize(5, 0, p, nullptr, 0), 0);
  // The graph's notification for the gone player, and one for a word that was never a player.
  EXPECT_EQ(jpl_media_onNotify(WM_MEDIA_NOTIFY, 0, p), 1);
  EXPECT_EQ(jpl_media_onNotify(WM_MEDIA_NOTIFY, 0, 0x1234), 1);
  EXPECT_EQ(jpl_media_onNotify(WM_MEDIA_NOTIFY, 0, -8), 1);
  EXPECT_EQ(jpl_media_onNotify(WM_MEDIA_NOTIFY, 0, 0), 0);
  EXPECT_EQ(jpl_media_onNotify(WM_USER, 0, p), 0);
  EXPECT_EQ(log_.count(p), 0u);
  EXPECT_EQ(control(0x1234, 3), -1);
}

// Players an ended run never closed (one playing from its spool, one holding the audio device
// open, one half fed) and its COM uses are all given back by the run loop's cleanup.
TEST_F(MediaPort, TheCleanupAfterARunEndsWhatItsPlayersHeld) {
  useFakeClock();
  const int comUsesBefore = wince::comInitCount();
  const int32_t midi = make(2, vorn::test::makeMidi());
  feed(midi, {}, 1);
  ASSERT_EQ(jpl_media_realize(2, 0, midi, nullptr, 0), midi);
  ASSERT_EQ(control(midi, 3), 0);
  const int32_t pcm = make(3, vorn::test::pcmRamp(16000));
  feed(pcm, {}, 1);
  ASSERT_EQ(jpl_media_openPcm(0, 8000, 16, 1, 1, 0, pcm, nullptr, 0), pcm);
  ASSERT_EQ(control(pcm, 3), 0);
  ASSERT_NE(make(5, vorn::test::makeMp3(20)), -1);
  ASSERT_EQ(jpl_media_comInit(), 0);  // a second player's use
  EXPECT_FALSE(tempFiles().empty());

  jpl_media_cleanupAfterRun();
  players_.clear();
  EXPECT_EQ(jpl_media_livePlayerCount(), 0);
  EXPECT_EQ(jpl_media_userCount(), 0);
  EXPECT_EQ(wince::comInitCount(), comUsesBefore - 1) << "the fixture's use went too";
  EXPECT_TRUE(tempFiles().empty());
  EXPECT_EQ(control(midi, 7), -1);
  clock_.advance(5000);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(log_.count(midi), 0u) << "a destroyed player never ends";
  EXPECT_EQ(log_.count(pcm), 0u);
  // The next run starts afresh.
  ASSERT_EQ(jpl_media_comInit(), 0);
}

TEST_F(MediaPort, LocatorsAreTakenWholeAndTheirFilesKept) {
  root_.write("Storage Card/song.mp3", std::string(reinterpret_cast<const char*>(vorn::test::makeMp3(30).data()),
                                                   vorn::test::makeMp3(30).size()));
  const std::string path = "\\Storage Card\\song.mp3";
  const int32_t p = make(88, Bytes(path.begin(), path.end()));
  ASSERT_NE(p, -1);
  EXPECT_EQ(feed(p, {}, 1), 0) << "a locator is complete at once";
  ASSERT_EQ(jpl_media_realize(88, 0, p, nullptr, 0), p);
  EXPECT_EQ(control(p, 6), 30 * 1152 * 1000 / 44100);
  EXPECT_EQ(feed(p, {}, -1), -1);
  EXPECT_NE(root_.read("Storage Card/song.mp3"), "<missing>") << "an abort never deletes a locator's file";
  ASSERT_EQ(control(p, 2), 0);
  players_.clear();
  EXPECT_NE(root_.read("Storage Card/song.mp3"), "<missing>") << "nor does the player's end";

  // Paths that do not fit are refused, never cut: 259 characters fit, 260 and 261 bytes do not.
  const std::string fits = "\\" + std::string(258, 'a');
  EXPECT_NE(make(88, Bytes(fits.begin(), fits.end())), -1);
  for (size_t length : {260, 261, 400}) {
    const std::string longer = "\\" + std::string(length - 1, 'a');
    EXPECT_EQ(make(88, Bytes(longer.begin(), longer.end())), -1) << length;
  }
  // 259 characters in more bytes than 260 are a path that fits in characters, but not the
  // 260-byte buffer a locator may take.
  std::string accents = "\\";
  for (int i = 0; i < 130; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(make(88, Bytes(accents.begin(), accents.end())), -1);
  const std::string withNul = std::string("\\a") + '\0' + "b";
  EXPECT_EQ(make(88, Bytes(withNul.begin(), withNul.end())), -1);
  const std::string badUtf8 = "\\a\xC3";
  EXPECT_EQ(make(88, Bytes(badUtf8.begin(), badUtf8.end())), -1);
}

TEST_F(MediaPort, VideoWindowIsAChildOfTheFormWindow) {
  const int32_t p = realizedVideo();
  ASSERT_NE(p, 0);
  EXPECT_EQ(control(p, 401), 176);
  EXPECT_EQ(control(p, 400), 144);
  EXPECT_EQ(control(p, 100), 176);
  ASSERT_EQ(control(p, 404, 10, 20), 0);
  ASSERT_EQ(control(p, 405, 88, 72), 0);
  ASSERT_EQ(control(p, 3), 0);
  HWND video = GetWindow(formWindow_, GW_CHILD);
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(IsWindowVisible(video));
  RECT r;
  GetWindowRect(video, &r);
  EXPECT_EQ(r.right - r.left, 88);
  EXPECT_EQ(r.bottom - r.top, 72);
  testing::internal::CaptureStderr();
  EXPECT_EQ(control(p, 406, 0), 0);
  EXPECT_EQ(control(p, 406, 0), 0);
  EXPECT_EQ(control(p, 406, 7), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[media] Set Visible = FALSE (val 0) \n");
  EXPECT_FALSE(IsWindowVisible(video));
  EXPECT_EQ(control(p, 406, 1), 0);
  EXPECT_TRUE(IsWindowVisible(video));
  EXPECT_EQ(control(p, 403, 1000, 1000), -1) << "a source larger than the picture";
  EXPECT_EQ(control(p, 20, 2), 0);
  ASSERT_EQ(control(p, 5), 0);
  EXPECT_FALSE(IsWindowVisible(video)) << "a stop hides the video";
}

// A player made before the form window was given to the port knows no display size: its video
// shows at the picture's own size, in the form window it finds when it starts (never a window of
// no size, or one with no owner). Hidden by its control, it stays hidden when it starts.
TEST_F(MediaPort, AVideoMadeBeforeTheFormWindowShowsAtThePicturesSizeInIt) {
  jpl_media_setWindows(windows_->main(), nullptr);
  const int32_t p = realizedVideo();
  jpl_media_setWindows(windows_->main(), formWindow_);
  ASSERT_NE(p, 0);
  testing::internal::CaptureStderr();
  ASSERT_EQ(control(p, 406, 0), 0);
  ASSERT_EQ(control(p, 3), 0);
  HWND video = GetWindow(formWindow_, GW_CHILD);
  ASSERT_NE(video, nullptr);
  EXPECT_FALSE(IsWindowVisible(video)) << "hidden before it started";
  ASSERT_EQ(control(p, 406, 1), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(IsWindowVisible(video));
  RECT r;
  GetWindowRect(video, &r);
  EXPECT_EQ(r.right - r.left, 176);
  EXPECT_EQ(r.bottom - r.top, 144);
}

// Control 407 puts the video window into another window (a form item's), at the display
// rectangle there; 0 gives it back to the form window; a handle of no window is refused.
TEST_F(MediaPort, TheVideoWindowMovesIntoTheOwnerItIsGiven) {
  HWND item = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 5, 50, 100, 80, formWindow_, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(item, nullptr);
  const int32_t p = realizedVideo();
  ASSERT_NE(p, 0);
  const auto word = [](HWND h) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(h)); };
  EXPECT_EQ(control(p, 407, word(item) + 4096), -1);
  ASSERT_EQ(control(p, 407, word(item)), 0);
  ASSERT_EQ(control(p, 404, 0, 0), 0);
  ASSERT_EQ(control(p, 405, 88, 72), 0);
  ASSERT_EQ(control(p, 3), 0);
  HWND video = GetWindow(item, GW_CHILD);
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(IsWindowVisible(video));
  RECT r;
  GetWindowRect(video, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 26 + 50);
  EXPECT_EQ(r.right - r.left, 88);
  ASSERT_EQ(control(p, 407, 0), 0);
  video = GetWindow(formWindow_, GW_CHILD);
  while (video == item) video = GetWindow(video, GW_HWNDNEXT);
  ASSERT_NE(video, nullptr) << "back in the form window";
  EXPECT_EQ(GetWindow(item, GW_CHILD), nullptr);
  EXPECT_TRUE(IsWindowVisible(video));
  GetWindowRect(video, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 26);
  DestroyWindow(item);
}

TEST_F(MediaPort, PropertiesAndUnsupportedCalls) {
  EXPECT_EQ(jpl_media_getProperty(3, 202), 1000000);
  EXPECT_EQ(jpl_media_getProperty(3, 203), 10000);
  EXPECT_EQ(jpl_media_getProperty(3, 204), 1);
  EXPECT_EQ(jpl_media_getProperty(5, 204), 0);
  EXPECT_EQ(jpl_media_getProperty(5, 205), 8192);
  EXPECT_EQ(jpl_media_getProperty(5, 206), 0);
  EXPECT_EQ(jpl_media_getMetadataSize(0, "title"), -1);
  EXPECT_EQ(jpl_media_unsupported(0, 1, 2, 3), -1);
}

// The UI thread pumps a graph's events while the VM thread drives and finally ends the player:
// the player's lock keeps them apart and the live set keeps the pump off a freed player.
TEST_F(MediaPort, TheEventPumpAndTheControlsNeverOverlap) {
  const Bytes adts = readFixture("sine440.aac");
  ASSERT_FALSE(adts.empty());
  for (int round = 0; round < 20; ++round) {
    const int32_t p = make(8, adts);
    feed(p, {}, 1);
    ASSERT_EQ(jpl_media_realize(8, 0, p, nullptr, 0), p);
    std::atomic<bool> done{false};
    std::thread ui([&] {
      while (!done) jpl_media_onNotify(WM_MEDIA_NOTIFY, 0, p);
    });
    for (int i = 0; i < 50; ++i) {
      control(p, 3);
      control(p, 10, i);
      control(p, 8, i * 3);
      control(p, 5);
    }
    ASSERT_EQ(control(p, 2), 0);
    players_.pop_back();
    done = true;
    ui.join();
  }
}

// Posts from several threads meet the source's end and a new one without harm.
TEST_F(MediaPort, PostsRaceTheEventSourcesEndSafely) {
  const int32_t p = make(3);
  auto* player = jpl_media_playerForTesting(p);
  std::atomic<bool> done{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < 3; ++t) {
    posters.emplace_back([&] {
      while (!done) media_postEvent(player, 3, 0);
    });
  }
  for (int i = 0; i < 200; ++i) {
    jpl_media_comInit();
    jpl_media_comUninit();
  }
  done = true;
  for (std::thread& t : posters) t.join();
}

}  // namespace
