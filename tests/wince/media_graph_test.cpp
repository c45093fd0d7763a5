// The stand-in's media graph: what it recognises in files, its clock and events, and its video
// window.
#include <dshow.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/support/media_samples.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/video_clips.h"
#include "wince/wince_media_sniff.h"
#include "wince_testing.h"
#include "wince_ui_testing.h"

namespace {

using vorn::test::Bytes;
using wince::MediaFormat;
using wince::MediaInfo;

// Media times are in 100-nanosecond units, as IMediaSeeking reports them, so one second is
// 10,000,000 and a fake-clock advance of 999 ms reads back as a position of 999 * 10000.
constexpr int64_t kSecond = 10000000;

// A refusal marks the test failed but still returns the default MediaInfo, so the caller's own
// checks go on to report the mismatching fields.
MediaInfo sniff(const Bytes& b) {
  MediaInfo info;
  EXPECT_TRUE(wince::sniffMedia(b.data(), b.size(), &info));
  return info;
}

// Used where refusal is the expected outcome, so unlike sniff it records no expectation of its
// own.
bool sniffs(const Bytes& b) {
  MediaInfo info;
  return wince::sniffMedia(b.data(), b.size(), &info);
}

// Each expected duration follows from what the builder wrote. For example, 100 MP3 frames of 1152
// samples at 44100 Hz give 100 * 1152 * 10^7 / 44100 = 26,122,448 after integer division, and
// 8-bit stereo WAV data of 22050 bytes at 22050 Hz is 11025 frames, or half a second. For the xing
// case, the duration comes from the count of 1000 and not from the three frames present.
TEST(MediaSniff, KnowsEachFormatsDuration) {
  const struct {
    const char* name;
    Bytes bytes;
    MediaFormat format;
    int64_t duration;
  } cases[] = {
      {"wav 1 s", vorn::test::makeWav(8000, 1, 16, Bytes(16000)), MediaFormat::Wave, kSecond},
      {"wav stereo 0.5 s", vorn::test::makeWav(22050, 2, 8, Bytes(22050)), MediaFormat::Wave, kSecond / 2},
      {"midi with tempo change", vorn::test::makeMidi(), MediaFormat::Midi, 17500000},
      {"mp3 100 frames", vorn::test::makeMp3(100), MediaFormat::Mp3, 100LL * 1152 * kSecond / 44100},
      {"mp3 after id3", vorn::test::makeMp3(50, 0, true), MediaFormat::Mp3, 50LL * 1152 * kSecond / 44100},
      {"mp3 xing count", vorn::test::makeMp3(3, 1000), MediaFormat::Mp3, 1000LL * 1152 * kSecond / 44100},
      {"adts 43 frames", vorn::test::makeAdts(43), MediaFormat::Adts, 43LL * 1024 * kSecond / 44100},
      {"amr 50 frames", vorn::test::makeAmr(50), MediaFormat::Amr, kSecond},
      {"amr-wb 25 frames", vorn::test::makeAmr(25, true), MediaFormat::AmrWideband, kSecond / 2},
      {"3gp", vorn::test::makeMp4(176, 144, 5000), MediaFormat::Mp4, 5 * kSecond},
      {"tone sequence", vorn::test::makeToneSequence(), MediaFormat::ToneSequence, 3 * kSecond},
  };
  // Every case is expected to report audio, and only the Mp4 case is expected to report video.
  for (const auto& c : cases) {
    const MediaInfo info = sniff(c.bytes);
    EXPECT_EQ(info.format, c.format) << c.name;
    EXPECT_EQ(info.duration, c.duration) << c.name;
    EXPECT_TRUE(info.audio) << c.name;
    EXPECT_EQ(info.video, c.format == MediaFormat::Mp4) << c.name;
  }
  // Only the ISO case carries a picture size, and it must be the one the builder was given.
  const MediaInfo video = sniff(vorn::test::makeMp4(176, 144, 5000));
  EXPECT_EQ(video.videoWidth, 176);
  EXPECT_EQ(video.videoHeight, 144);
}

TEST(MediaSniff, CutsShortFilesToWhatTheyHold) {
  // A data chunk longer than the file plays what is there; a frame cut short does not count.
  Bytes wav = vorn::test::makeWav(8000, 1, 8, Bytes(8000));
  // This keeps the 44-byte header and 4000 of the 8000 data bytes, so at 8000 one-byte frames a
  // second the sniffer must report half a second rather than the length the data chunk declares.
  wav.resize(44 + 4000);
  EXPECT_EQ(sniff(wav).duration, kSecond / 2);
  Bytes amr = vorn::test::makeAmr(10);
  amr.pop_back();
  // Losing one byte spoils the last of ten AMR frames, leaving 9 frames of 20 ms, which is
  // 1,800,000.
  EXPECT_EQ(sniff(amr).duration, 9 * kSecond / 50);
  Bytes mp3 = vorn::test::makeMp3(10);
  mp3.resize(mp3.size() - 5);
  EXPECT_EQ(sniff(mp3).duration, 9LL * 1152 * kSecond / 44100);
  // Damage between frames: the walk resumes at the next frame that is followed by another.
  Bytes damaged = vorn::test::makeMp3(4);
  // The five inserted bytes begin like a frame header but no frame follows them, so the expected
  // duration still counts exactly the four real frames.
  damaged.insert(damaged.begin() + 417 * 2, {0xFF, 0xFB, 0x00, 0x13, 0x37});
  EXPECT_EQ(sniff(damaged).duration, 4LL * 1152 * kSecond / 44100);
}

// Values are cast to uint8_t, so negative tone-sequence codes such as -2 become their
// two's-complement bytes.
TEST(MediaSniff, RefusesWhatItCannotPlay) {
  auto bytesOf = [](std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(static_cast<uint8_t>(v));
    return b;
  };
  // Ten data bytes are enough, because only the damaged header is under test.
  Bytes noFormat = vorn::test::makeWav(8000, 1, 8, Bytes(10));
  noFormat[12] = 'x';  // the fmt chunk is gone
  Bytes noTracks = vorn::test::makeMidi();
  // In the standard MIDI layout, byte 11 is the low byte of the MThd track count, and this case
  // expects the zeroed count to be refused.
  noTracks[11] = 0;
  // This is an ftyp box with eight zero bytes and no moov box after it.
  Bytes noMovie = vorn::test::isoBox("ftyp", Bytes(8, 0));
  // Each tone case breaks the single rule its name states, so a refusal pins down that rule alone.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"text", bytesOf({'h', 'e', 'l', 'l', 'o'})},
      {"wav without fmt", noFormat},
      {"midi without tracks", noTracks},
      {"iso without moov", noMovie},
      {"lone mpeg sync", bytesOf({0xFF, 0xFB, 0x90, 0x00, 0x01, 0x02})},
      {"tone version 2", bytesOf({-2, 2, 60, 8})},
      {"tone note without duration", bytesOf({-2, 1, 60})},
      {"tone zero duration", bytesOf({-2, 1, 60, 0})},
      {"tone block plays itself", bytesOf({-2, 1, -5, 0, -7, 0, -6, 0})},
      {"tone block never ended", bytesOf({-2, 1, -5, 0, 60, 8})},
      {"tone block ends another", bytesOf({-2, 1, -5, 0, 60, 8, -6, 1})},
      {"tone undefined block", bytesOf({-2, 1, -7, 3})},
      {"tone repeat once", bytesOf({-2, 1, -9, 1, 60, 8})},
      {"tone volume 101", bytesOf({-2, 1, -8, 101})},
      {"tone tempo 4", bytesOf({-2, 1, -3, 4, 60, 8})},
  };
  // This uses sniffs and not sniff, because sniff would itself expect success.
  for (const auto& c : cases) EXPECT_FALSE(sniffs(c.bytes)) << c.name;
}

// ---- The graph ----

class MediaGraphTest : public ::testing::Test {
 protected:
  // COM is joined as multithreaded before any graph exists. The result of registering the class is
  // not checked, so a later test that registers it again still goes on. The 240x300 popup receives
  // event notifications and owns the video windows.
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MediaGraphTestWindow";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"MediaGraphTestWindow", u"", WS_POPUP, 0, 0, 240, 300, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The graph's thread may be waiting on the fake clock: it ends before the clock goes.
    if (graph_ != nullptr) graph_->Release();
    scopedClock_.reset();
    DestroyWindow(window_);
    // This balances SetUp's CoInitializeEx, and it comes after graph_ and its windows are gone.
    CoUninitialize();
  }

  // Installs the fixture's fake clock until the test ends.
  void useFakeClock() { scopedClock_ = std::make_unique<wince::ScopedClock>(clock_); }

  // Writes a file of the device's "media" folder and gives its device path.
  std::u16string file(const char* name, const Bytes& bytes) {
    // The file lands under the temporary device root that root_ owns, and it is removed with the
    // fixture.
    root_.write(std::string("media/") + name, std::string(bytes.begin(), bytes.end()));
    std::u16string path = u"\\media\\";
    // Each char is widened as it stands, so only ASCII names give the intended device path.
    for (const char* c = name; *c != 0; ++c) path += static_cast<char16_t>(*c);
    return path;
  }

  // QueryInterface adds a reference that is dropped at once. The pointer is therefore good only
  // while graph_ lives, and loops that build a new graph fetch it again.
  template <class T>
  T* as(REFIID iid) {
    T* p = nullptr;
    EXPECT_EQ(graph_->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
    p->Release();  // the graph itself holds on; the test keeps graph_
    return p;
  }

  // This assigns graph_ without releasing an earlier graph, so tests that build several graphs
  // release graph_ and null it first.
  void makeGraph() {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph_)),
              S_OK);
  }

  // Waits in real time for a message posted to the test window.
  bool awaitMessage(UINT message, MSG* out) {
    // The graph posts from its own thread after a clock advance, so this polls every millisecond
    // for up to ten real seconds. PM_REMOVE consumes each message, so every notification is
    // counted once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (PeekMessageW(out, window_, message, message, PM_REMOVE)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The temporary device root that file() writes the "media" folder under.
  testsupport::TempDeviceRoot root_;
  // This clock is in effect only after useFakeClock, and it stays put until a test advances it.
  wince::FakeClock clock_;
  std::unique_ptr<wince::ScopedClock> scopedClock_;
  HWND window_ = nullptr;
  // It stays null while no graph exists; TearDown releases a graph left here.
  IGraphBuilder* graph_ = nullptr;
};

TEST_F(MediaGraphTest, RunsOnTheClockAndAnnouncesItsEnd) {
  // The clock is installed before the graph is built, as in every test that drives it.
  useFakeClock();
  wince::FakeClock& clock = clock_;
  makeGraph();
  auto* events = as<IMediaEventEx>(IID_IMediaEventEx);
  // Both event interfaces are the same object.
  EXPECT_EQ(as<IMediaEvent>(IID_IMediaEvent), static_cast<IMediaEvent*>(events));
  auto* control = as<IMediaControl>(IID_IMediaControl);
  auto* seeking = as<IMediaSeeking>(IID_IMediaSeeking);
  // The message number and lParam are the test's own choice; the lParam is checked when the
  // message arrives.
  ASSERT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window_), 0x4C8, 0x1234), S_OK);
  // Fifty AMR frames of 20 ms each make exactly one second.
  ASSERT_EQ(graph_->RenderFile(file("a.amr", vorn::test::makeAmr(50)).c_str(), nullptr), S_OK);
  LONGLONG duration = 0;
  ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, kSecond);

  ASSERT_EQ(control->Run(), S_OK);
  // This stops one millisecond short of the end, so GetEvent with a zero timeout finds the queue
  // empty and returns E_ABORT.
  clock.advance(999);
  LONGLONG at = 0;
  ASSERT_EQ(seeking->GetCurrentPosition(&at), S_OK);
  EXPECT_EQ(at, 999 * 10000);
  LONG code;
  LONG_PTR p1, p2;
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  // The last millisecond reaches the end, and the graph's thread then posts the notification.
  clock.advance(1);
  MSG msg;
  ASSERT_TRUE(awaitMessage(0x4C8, &msg));
  EXPECT_EQ(msg.lParam, 0x1234);
  ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  // Each taken event's parameters are freed before the queue is read again.
  EXPECT_EQ(events->FreeEventParams(code, p1, p2), S_OK);
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT) << "one completion";
  OAFilterState state;
  ASSERT_EQ(control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running) << "the graph runs on at its end until it is stopped";
  ASSERT_EQ(seeking->GetCurrentPosition(&at), S_OK);
  // The position stays at the duration while the graph keeps running.
  EXPECT_EQ(at, kSecond);

  // Stopped, rewound and run again: a second completion.
  ASSERT_EQ(control->Stop(), S_OK);
  // A stop does not rewind the graph, so it has to be seeked to zero before the second run.
  LONGLONG zero = 0;
  ASSERT_EQ(seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  // A full second from zero reaches the end again.
  clock.advance(1000);
  ASSERT_TRUE(awaitMessage(0x4C8, &msg));
  ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

// A graph told to play three times goes on from the start at each end with EC_END_OF_SEGMENT (two
// ends passed at once are two events, counted also when a pause comes before the graph's timer;
// the position is within the play under way) and ends the third play with EC_COMPLETE; told to play for ever it never completes, and a stop within the play
// keeps its count; a stop position before the end plays once. Counts of 0 or below -1 are refused.
TEST_F(MediaGraphTest, PlaysItsCountOfTimesAndAnnouncesEachEnd) {
  // Fifty 20 ms AMR frames give one second a play, and all the arithmetic below rests on that.
  useFakeClock();
  wince::FakeClock& clock = clock_;
  makeGraph();
  auto* events = as<IMediaEventEx>(IID_IMediaEventEx);
  auto* control = as<IMediaControl>(IID_IMediaControl);
  auto* seeking = as<IMediaSeeking>(IID_IMediaSeeking);
  auto* looping = as<IMediaLooping>(IID_IMediaLooping);
  ASSERT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window_), 0x4C8, 0), S_OK);
  ASSERT_EQ(graph_->RenderFile(file("a.amr", vorn::test::makeAmr(50)).c_str(), nullptr), S_OK);
  LONG plays = 0;
  ASSERT_EQ(looping->GetPlayCount(&plays), S_OK);
  EXPECT_EQ(plays, 1);
  // A count of -1 means play for ever and is used further on; 0 and -2 are refused.
  for (LONG bad : {0, -2}) EXPECT_EQ(looping->SetPlayCount(bad), E_INVALIDARG) << bad;
  // Every event queued until now, oldest first, once the notification of the last has come.
  const auto take = [&](size_t count) {
    std::vector<LONG> codes;
    MSG msg;
    for (size_t i = 0; i < count && awaitMessage(0x4C8, &msg); ++i) {
      LONG code;
      LONG_PTR p1, p2;
      if (events->GetEvent(&code, &p1, &p2, 0) == S_OK) codes.push_back(code);
    }
    return codes;
  };
  // If the call fails, the result stays at -1, which no expectation accepts.
  const auto position = [&] {
    LONGLONG at = -1;
    seeking->GetCurrentPosition(&at);
    return at;
  };

  ASSERT_EQ(looping->SetPlayCount(3), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  // With three plays of a second, 2500 ms passes the ends at 1000 and 2000 ms and lands 500 ms
  // into the third play.
  clock.advance(2500);
  // Paused at once, whether or not the graph's timer has come: the ends passed are counted.
  ASSERT_EQ(control->Pause(), S_OK);
  EXPECT_EQ(take(2), (std::vector<LONG>{EC_END_OF_SEGMENT, EC_END_OF_SEGMENT}));
  EXPECT_EQ(position(), 500 * 10000);
  // The reported count is the plays left, including the one under way.
  ASSERT_EQ(looping->GetPlayCount(&plays), S_OK);
  EXPECT_EQ(plays, 1) << "the last play is under way";
  ASSERT_EQ(control->Run(), S_OK);
  // The remaining 500 ms end the third play, and that end is a completion, not a segment end.
  clock.advance(500);
  EXPECT_EQ(take(1), (std::vector<LONG>{EC_COMPLETE}));
  EXPECT_EQ(position(), kSecond);

  LONGLONG zero = 0;
  ASSERT_EQ(control->Stop(), S_OK);
  ASSERT_EQ(seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_EQ(looping->SetPlayCount(-1), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  // At 1250 ms one end has passed, and the play under way is 250 ms in.
  clock.advance(1250);
  EXPECT_EQ(take(1), (std::vector<LONG>{EC_END_OF_SEGMENT}));
  ASSERT_EQ(control->Pause(), S_OK);
  EXPECT_EQ(position(), 250 * 10000);
  // While paused, five seconds of clock bring no ends and no movement.
  clock.advance(5000);
  ASSERT_EQ(control->Run(), S_OK);
  // 250 + 9750 = 10,000 ms is ten more ends, and the position lands exactly at the start of the
  // next play.
  clock.advance(9750);
  EXPECT_EQ(take(10), std::vector<LONG>(10, EC_END_OF_SEGMENT));
  EXPECT_EQ(position(), 0);
  ASSERT_EQ(looping->GetPlayCount(&plays), S_OK);
  EXPECT_EQ(plays, -1);

  LONGLONG half = kSecond / 2;
  ASSERT_EQ(control->Stop(), S_OK);
  // The stop position of half a second cuts the play short even with the count still at -1.
  ASSERT_EQ(seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, &half, AM_SEEKING_AbsolutePositioning), S_OK);
  ASSERT_EQ(control->Run(), S_OK);
  // 600 ms passes the 500 ms stop position, and the position is expected to be held there.
  clock.advance(600);
  EXPECT_EQ(take(1), (std::vector<LONG>{EC_COMPLETE})) << "a stop position before the end plays once";
  EXPECT_EQ(position(), half);
}

// A file is rendered whole or refused with what it lacks: content the graph does not play, tracks
// without samples, video or sound that cannot be decoded. Real clips of each codec render.
TEST_F(MediaGraphTest, RendersAFileWholeOrRefusesIt) {
  // Each case gets a fresh graph, because a graph renders one file only. No clock is installed,
  // since nothing runs.
  const struct {
    const char* name;
    Bytes bytes;
    HRESULT result;
  } cases[] = {
      {"v.wav", vorn::test::makeWav(8000, 1, 16, Bytes(16000)), VFW_E_UNSUPPORTED_STREAM},
      {"v.bin", Bytes(100, 7), VFW_E_UNSUPPORTED_STREAM},
      {"no_samples.3gp", vorn::test::readClip("no_samples.3gp"), VFW_E_INVALID_FILE_FORMAT},
      {"no_sample_tables.3gp", vorn::test::makeMp4(176, 144, 2000), VFW_E_INVALID_FILE_FORMAT},
      {"red_blue_mjpeg.3gp", vorn::test::readClip("red_blue_mjpeg.3gp"), VFW_E_UNSUPPORTED_VIDEO},
      {"nothing.aac", vorn::test::makeAdts(20), VFW_E_UNSUPPORTED_AUDIO},
      {"red_blue_h263.3gp", vorn::test::readClip("red_blue_h263.3gp"), S_OK},
      {"red_blue_mpeg4.mp4", vorn::test::readClip("red_blue_mpeg4.mp4"), S_OK},
      {"red_blue_h264.mp4", vorn::test::readClip("red_blue_h264.mp4"), S_OK},
      {"red_blue_h263_aac.3gp", vorn::test::readClip("red_blue_h263_aac.3gp"), S_OK},
  };
  for (const auto& c : cases) {
    makeGraph();
    // This guards against a clip that failed to load, which would otherwise test the empty-file
    // path.
    ASSERT_GT(c.bytes.size(), 0u) << c.name;
    EXPECT_EQ(graph_->RenderFile(file(c.name, c.bytes).c_str(), nullptr), c.result) << c.name;
    // graph_ is released and nulled before the next makeGraph assigns it.
    graph_->Release();
    graph_ = nullptr;
  }
}

TEST_F(MediaGraphTest, RateSeekPauseAndStop) {
  useFakeClock();
  wince::FakeClock& clock = clock_;
  makeGraph();
  auto* control = as<IMediaControl>(IID_IMediaControl);
  auto* seeking = as<IMediaSeeking>(IID_IMediaSeeking);
  ASSERT_EQ(graph_->RenderFile(file("a.mid", vorn::test::makeMidi()).c_str(), nullptr), S_OK);
  // The rate is set before the run, so the first advance is already scaled.
  ASSERT_EQ(seeking->SetRate(1.25), S_OK);
  double rate = 0;
  ASSERT_EQ(seeking->GetRate(&rate), S_OK);
  EXPECT_EQ(rate, 1.25);
  ASSERT_EQ(control->Run(), S_OK);
  // 400 ms of clock at rate 1.25 is 500 ms of media.
  clock.advance(400);
  LONGLONG at = 0;
  ASSERT_EQ(seeking->GetCurrentPosition(&at), S_OK);
  EXPECT_EQ(at, 500 * 10000);
  ASSERT_EQ(control->Pause(), S_OK);
  clock.advance(1000);
  ASSERT_EQ(seeking->GetCurrentPosition(&at), S_OK);
  EXPECT_EQ(at, 500 * 10000) << "paused";
  ASSERT_EQ(control->Stop(), S_OK);
  ASSERT_EQ(seeking->GetCurrentPosition(&at), S_OK);
  EXPECT_EQ(at, 500 * 10000) << "a stop does not rewind";

  // The requested position is far beyond the end. It is clamped to the 1.75 s MIDI duration that
  // the sniff test also expects.
  LONGLONG beyond = 100 * kSecond;
  ASSERT_EQ(seeking->SetPositions(&beyond, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  ASSERT_EQ(seeking->GetCurrentPosition(&at), S_OK);
  EXPECT_EQ(at, 17500000) << "kept within the duration";
  LONGLONG back = -kSecond;
  // A relative seek of minus one second from 1.75 s lands at 0.75 s.
  ASSERT_EQ(seeking->SetPositions(&back, AM_SEEKING_RelativePositioning, nullptr, 0), S_OK);
  ASSERT_EQ(seeking->GetCurrentPosition(&at), S_OK);
  EXPECT_EQ(at, 7500000);
  // A zero rate, a negative rate and 17 are all refused.
  for (double bad : {0.0, -1.0, 17.0}) EXPECT_EQ(seeking->SetRate(bad), E_INVALIDARG) << bad;
}

TEST_F(MediaGraphTest, RefusalsAndWhatAGraphWithoutVideoLacks) {
  // No clock is installed, and nothing here runs.
  makeGraph();
  auto* control = as<IMediaControl>(IID_IMediaControl);
  auto* seeking = as<IMediaSeeking>(IID_IMediaSeeking);
  auto* audio = as<IBasicAudio>(IID_IBasicAudio);
  auto* window = as<IVideoWindow>(IID_IVideoWindow);
  auto* video = as<IBasicVideo>(IID_IBasicVideo);
  LONGLONG duration;
  // Before any file is rendered there is no duration, and Run fails.
  EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL) << "nothing rendered yet";
  EXPECT_EQ(control->Run(), E_FAIL);
  EXPECT_EQ(graph_->RenderFile(u"\\media\\missing.wav", nullptr), VFW_E_NOT_FOUND);
  EXPECT_EQ(graph_->RenderFile(file("x.bin", Bytes(100, 7)).c_str(), nullptr), VFW_E_UNSUPPORTED_STREAM);
  ASSERT_EQ(graph_->RenderFile(file("a.amr", vorn::test::makeAmr(5)).c_str(), nullptr), S_OK);
  // A graph that has already rendered a file refuses a second one.
  EXPECT_EQ(graph_->RenderFile(file("b.amr", vorn::test::makeAmr(5)).c_str(), nullptr), VFW_E_CANNOT_RENDER);

  LONG volume = 1;
  ASSERT_EQ(audio->get_Volume(&volume), S_OK);
  // The volume starts at 0, full level, and accepts values from -10000 to 0. A refused value
  // leaves the last accepted one in place.
  EXPECT_EQ(volume, 0);
  EXPECT_EQ(audio->put_Volume(-5000), S_OK);
  EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
  EXPECT_EQ(audio->put_Volume(-10001), E_INVALIDARG);
  ASSERT_EQ(audio->get_Volume(&volume), S_OK);
  EXPECT_EQ(volume, -5000);

  LONG width;
  // The video interfaces are obtainable, but with only audio rendered each call answers
  // E_NOINTERFACE.
  EXPECT_EQ(video->get_VideoWidth(&width), E_NOINTERFACE);
  EXPECT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(window_)), E_NOINTERFACE);
  EXPECT_EQ(window->put_Visible(OATRUE), E_NOINTERFACE);
  void* other = reinterpret_cast<void*>(1);
  constexpr IID kUnknownInterface = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Following the COM rule, a refused query also nulls the out pointer, which is why it was primed
  // with a non-null value.
  EXPECT_EQ(graph_->QueryInterface(kUnknownInterface, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

// The colour the composed screen shows at a point.
COLORREF screenAt(int x, int y) {
  // Composes the whole screen now, so each call sees the current state.
  const WinceUi_Frame frame = WinceUi_ComposeScreen();
  const uint16_t p = frame.at(x, y);
  // The pixel is RGB565 and each field is shifted up without filling the low bits. Full blue,
  // 0x1F, therefore reads back as 248, which is why the tests expect RGB(0, 0, 248).
  return RGB((p >> 11) << 3, ((p >> 5) & 0x3F) << 2, (p & 0x1F) << 3);
}

// A COLORREF as 0xRRGGBB.
uint32_t rgbOf(COLORREF c) { return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// Waits in real time until the composed screen's colour at a point passes `test`.
template <class Test>
bool awaitScreenThat(int x, int y, Test test) {
  // Frames are decoded and composed asynchronously, so the screen is polled every 2 ms for up to
  // ten real seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (test(rgbOf(screenAt(x, y)))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}


TEST_F(MediaGraphTest, ShowsItsVideoWindowInsideTheOwner) {
  makeGraph();
  auto* window = as<IVideoWindow>(IID_IVideoWindow);
  auto* video = as<IBasicVideo>(IID_IBasicVideo);
  ASSERT_EQ(graph_->RenderFile(file("v.3gp", vorn::test::readClip("red_blue_h263.3gp")).c_str(), nullptr), S_OK);
  LONG size = 0;
  ASSERT_EQ(video->get_VideoWidth(&size), S_OK);
  EXPECT_EQ(size, 176);
  ASSERT_EQ(video->get_VideoHeight(&size), S_OK);
  EXPECT_EQ(size, 144);
  ShowWindow(window_, SW_SHOW);
  // The borderless popup's client origin lies at screen (0, 10), so a client point (x, y) is read
  // on screen at (x, y + 10).
  MoveWindow(window_, 0, 10, 240, 300, TRUE);

  ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(window_)), S_OK);
  ASSERT_EQ(window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
  ASSERT_EQ(window->SetWindowPosition(16, 20, 80, 40), S_OK);
  // The renderer's window is the owner's first child, created by put_Owner.
  HWND child = GetWindow(window_, GW_CHILD);
  ASSERT_NE(child, nullptr);
  WCHAR name[32];
  GetClassNameW(child, name, 32);
  EXPECT_EQ(std::u16string(name), u"VornVideoRenderer");
  EXPECT_FALSE(IsWindowVisible(child)) << "hidden until put_Visible";
  ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
  EXPECT_TRUE(IsWindowVisible(child));

  // The clip's first frame, red, fills the window and nothing beside it.
  EXPECT_TRUE(awaitScreenThat(16, 10 + 20, vorn::test::isClipRed));
  // The window is 80x40 at (16, 20), so its far pixel is (16 + 79, 20 + 39). The next check reads
  // one column past the right edge.
  EXPECT_TRUE(awaitScreenThat(16 + 79, 10 + 20 + 39, vorn::test::isClipRed));
  EXPECT_FALSE(vorn::test::isClipRed(rgbOf(screenAt(16 + 80, 10 + 20 + 5))));

  // The source rectangle stays within the picture.
  EXPECT_EQ(video->put_SourceLeft(88), E_INVALIDARG) << "the full width from 88 passes the picture's edge";
  ASSERT_EQ(video->put_SourceWidth(88), S_OK);
  // 88 + 88 = 176, which exactly reaches the edge; the width of 89 that follows would overshoot by
  // one.
  ASSERT_EQ(video->put_SourceLeft(88), S_OK);
  EXPECT_EQ(video->put_SourceWidth(89), E_INVALIDARG);
  // The right half of the first frame is still red, stretched over the whole window.
  EXPECT_TRUE(awaitScreenThat(16 + 2, 10 + 20 + 5, vorn::test::isClipRed));

  ASSERT_EQ(window->put_Visible(OAFALSE), S_OK);
  EXPECT_FALSE(IsWindowVisible(child));
  LONG left, top, width, height;
  ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
  // The four values are compared through their sum, 16 + 20 + 80 + 40 = 156.
  EXPECT_EQ(left + top + width + height, 16 + 20 + 80 + 40);
  graph_->Release();
  graph_ = nullptr;
  // Releasing the graph destroys its child window, so IsWindow must be false.
  EXPECT_FALSE(IsWindow(child)) << "the video window goes with the graph";
}

// The video shows on the display's overlay: what its owner draws over the child window never
// covers it, while a top-level window above the owner does, and a hidden video shows nothing.
TEST_F(MediaGraphTest, TheVideoShowsOverWhatItsOwnerDrawsAndUnderWindowsAbove) {
  makeGraph();
  auto* window = as<IVideoWindow>(IID_IVideoWindow);
  ASSERT_EQ(graph_->RenderFile(file("v.3gp", vorn::test::readClip("red_blue_h263.3gp")).c_str(), nullptr), S_OK);
  ShowWindow(window_, SW_SHOW);
  MoveWindow(window_, 0, 10, 240, 300, TRUE);
  ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(window_)), S_OK);
  ASSERT_EQ(window->SetWindowPosition(16, 20, 80, 40), S_OK);
  ASSERT_EQ(window->put_Visible(OATRUE), S_OK);

  // The owner paints its whole client area blue, as a canvas flush does.
  const auto paintOwnerBlue = [this] {
    HDC dc = GetDC(window_);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 240, 300};
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    ReleaseDC(window_, dc);
  };
  paintOwnerBlue();
  const auto red = [](COLORREF c) { return vorn::test::isClipRed(rgbOf(c)); };
  EXPECT_TRUE(awaitScreenThat(16 + 35, 10 + 20 + 5, vorn::test::isClipRed));
  paintOwnerBlue();
  EXPECT_TRUE(red(screenAt(16 + 35, 10 + 20 + 5)));
  // Client y 20 + 45 lies below the 40-pixel-tall picture, where the owner's blue shows as 248
  // after the RGB565 expansion.
  EXPECT_EQ(screenAt(16 + 35, 10 + 20 + 45), RGB(0, 0, 248)) << "below the picture, the owner's blue";

  // A window above the owner covers the picture where it lies.
  HWND cover = CreateWindowExW(0, u"MediaGraphTestWindow", u"", WS_POPUP | WS_VISIBLE, 44, 0, 16, 320, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(cover, nullptr);
  EXPECT_FALSE(red(screenAt(16 + 35, 10 + 20 + 5)));
  EXPECT_TRUE(red(screenAt(16 + 55, 10 + 20 + 5))) << "the picture beside the cover";
  DestroyWindow(cover);
  EXPECT_TRUE(red(screenAt(16 + 35, 10 + 20 + 5)));

  ASSERT_EQ(window->put_Visible(OAFALSE), S_OK);
  paintOwnerBlue();
  // With the video hidden, the owner's blue shows even inside the picture's rectangle.
  EXPECT_EQ(screenAt(16 + 35, 10 + 20 + 5), RGB(0, 0, 248)) << "hidden, the video shows nothing";
}

// A clip of each codec (red for a second, then blue) in the video window: the frame of the
// position while running, after seeks back and forth while paused, held when stopped; scaled to
// the window, whatever its size; and the current frame whole from GetCurrentImage.
TEST_F(MediaGraphTest, ShowsTheFrameOfItsPositionScaledToTheWindow) {
  using vorn::test::isClipBlue;
  using vorn::test::isClipRed;
  // The clips are red for their first second, and the fake clock decides which frame is due.
  useFakeClock();
  wince::FakeClock& clock = clock_;
  ShowWindow(window_, SW_SHOW);
  MoveWindow(window_, 0, 10, 240, 300, TRUE);
  for (const char* name : vorn::test::kVideoClips) {
    SCOPED_TRACE(name);
    makeGraph();
    auto* control = as<IMediaControl>(IID_IMediaControl);
    auto* seeking = as<IMediaSeeking>(IID_IMediaSeeking);
    auto* window = as<IVideoWindow>(IID_IVideoWindow);
    auto* video = as<IBasicVideo>(IID_IBasicVideo);
    ASSERT_EQ(graph_->RenderFile(file(name, vorn::test::readClip(name)).c_str(), nullptr), S_OK);
    LONG size = 0;
    ASSERT_EQ(video->get_VideoWidth(&size), S_OK);
    EXPECT_EQ(size, 176);
    ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(window_)), S_OK);
    // The 88x72 window is half the picture in each direction, so the picture is scaled down; on
    // screen it spans (16, 30) to (103, 101).
    ASSERT_EQ(window->SetWindowPosition(16, 20, 88, 72), S_OK);
    ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
    // The first frame shows before the graph runs, in the whole window and not beside it.
    EXPECT_TRUE(awaitScreenThat(16, 30, isClipRed));
    EXPECT_TRUE(awaitScreenThat(16 + 87, 30 + 71, isClipRed));
    // The pixel is one column past the window's right edge.
    EXPECT_FALSE(isClipRed(static_cast<uint32_t>(GetRValue(screenAt(16 + 88, 30 + 71))) << 16));

    LONGLONG at = 0;
    ASSERT_EQ(control->Run(), S_OK);
    // At 900 ms the red first second is still showing.
    clock.advance(900);
    EXPECT_TRUE(awaitScreenThat(16 + 40, 30 + 30, isClipRed));
    // 1200 ms is inside the blue second second.
    clock.advance(300);
    EXPECT_TRUE(awaitScreenThat(16 + 40, 30 + 30, isClipBlue))
        << "the second second's frames, at " << (seeking->GetCurrentPosition(&at), at) << ": " << std::hex
        << screenAt(16 + 40, 30 + 30);
    ASSERT_EQ(control->Pause(), S_OK);
    at = 400 * 10000;
    // Seeks made while paused must still bring their frame to the screen.
    ASSERT_EQ(seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_TRUE(awaitScreenThat(16 + 40, 30 + 30, isClipRed)) << "back, paused";
    at = 1900 * 10000;
    ASSERT_EQ(seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_TRUE(awaitScreenThat(16 + 40, 30 + 30, isClipBlue)) << "forward, paused";
    ASSERT_EQ(control->Stop(), S_OK);
    // Five seconds of clock after the stop must leave the blue frame held.
    clock.advance(5000);

    // The whole window at another size; the frame held after the stop.
    ASSERT_EQ(window->SetWindowPosition(0, 0, 240, 300), S_OK);
    EXPECT_TRUE(awaitScreenThat(0, 10 + 30, isClipBlue)) << "(the shell's bar covers the top)";
    EXPECT_TRUE(awaitScreenThat(239, 10 + 299, isClipBlue));

    LONG bytes = 0;
    // A null buffer asks for the size, which is the 40-byte header plus 176 * 144 * 4 = 101,376
    // pixel bytes.
    ASSERT_EQ(video->GetCurrentImage(&bytes, nullptr), S_OK);
    ASSERT_EQ(bytes, static_cast<LONG>(sizeof(BITMAPINFOHEADER) + 176 * 144 * 4));
    // The buffer is rounded up by one LONG so that it always holds the whole size.
    std::vector<LONG> image(static_cast<size_t>(bytes) / sizeof(LONG) + 1);
    LONG small = bytes - 1;
    // One byte short is refused.
    EXPECT_EQ(video->GetCurrentImage(&small, image.data()), E_OUTOFMEMORY);
    ASSERT_EQ(video->GetCurrentImage(&bytes, image.data()), S_OK);
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.data(), sizeof header);
    EXPECT_EQ(header.biWidth, 176);
    EXPECT_EQ(header.biHeight, 144);
    EXPECT_EQ(header.biBitCount, 32);
    uint32_t pixel;
    // Row 72 and column 88 of 176x144 are the picture's centre; the top byte is masked off before
    // the colour test.
    std::memcpy(&pixel, reinterpret_cast<const uint8_t*>(image.data()) + sizeof header + 4 * (72 * 176 + 88), 4);
    EXPECT_TRUE(isClipBlue(pixel & 0xFFFFFF)) << std::hex << pixel;
    // Each clip gets its own graph, and the interface pointers are fetched again on the next pass.
    graph_->Release();
    graph_ = nullptr;
  }
}

}  // namespace
