// The media classes through the engine: the test image's com/vorn/media/MediaJavaTest plays a WAV
// through Manager.createPlayer while this test moves the fake clock and drains the upcall queues;
// controls, tone sequences, the video control's canvas routines and a video on a canvas.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/engine.h"
#include "kernel/vorn_upcall.h"
#include "media/jpl_media.h"
#include "media/media_player.h"
#include "tests/media/media_windows.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/support/media_samples.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/video_clips.h"
#include "wince_file_testing.h"
#include "wince_testing.h"
#include "wince_wave_testing.h"

namespace vorn {
namespace {

constexpr const char* kTestClass = "com/vorn/media/MediaJavaTest";

// Heap modes: normal, and the debug mode that collects and compacts at every allocation.
class MediaJava : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
    wince::setWaveOutSink(device_.host("sink.wav").c_str());
    windows_ = std::make_unique<mediatest::MediaWindows>();
    formWindow_ = windows_->form();
    startVmWithRuntimeTypes(GetParam());
    runBootInitialisers();
  }
  void TearDown() override {
    if (!vmStopped_) stopVm();
    EXPECT_EQ(jpl_media_livePlayerCount(), 0);
    while (jpl_media_userCount() > 0) jpl_media_comUninit();
    windows_.reset();
    wince::setWaveOutSink(nullptr);
    scopedClock_.reset();
  }

  static int32_t call(const char* method) {
    return static_cast<int32_t>(engine::callJava(methodOf(kTestClass, method), nullptr));
  }
  // Waits in real time for a posted upcall event, handling the main window's messages meanwhile.
  static bool awaitEvent() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (Vorn_eventsPending()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  testsupport::TempDeviceRoot device_;
  wince::FakeClock clock_;
  std::unique_ptr<wince::ScopedClock> scopedClock_ = std::make_unique<wince::ScopedClock>(clock_);
  std::unique_ptr<mediatest::MediaWindows> windows_;
  HWND formWindow_ = nullptr;
  bool vmStopped_ = false;
};

// A Java program plays a WAV (of the mix's format, 44,100 Hz 16-bit stereo, which passes through as
// it is) through Manager.createPlayer at volume 50: END_OF_MEDIA once, and the sound sink holds
// exactly the file's PCM at that volume.
TEST_P(MediaJava, PlaysAWavToItsEndOnce) {
  ASSERT_EQ(call("startWav"), 0);
  clock_.advance(999);
  EXPECT_EQ(Vorn_eventsPending(), 0);
  clock_.advance(1);
  ASSERT_TRUE(awaitEvent());
  ASSERT_EQ(Vorn_drainEventQueues(), 1);
  EXPECT_EQ(call("deliver"), 1);
  clock_.advance(5000);
  EXPECT_EQ(Vorn_eventsPending(), 0);
  EXPECT_EQ(call("checkEnded"), 0);
  // Played at volume 50: each 16-bit sample at half its amplitude (both channels 32767 of 65535),
  // rounded to the nearest step.
  std::vector<uint8_t> pcm = test::pcmRamp(176400);
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    const auto v = static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8);
    const auto half = static_cast<uint16_t>(std::lrint(static_cast<float>(v) * (32767.0f / 65535.0f)));
    pcm[i] = static_cast<uint8_t>(half);
    pcm[i + 1] = static_cast<uint8_t>(half >> 8);
  }
  EXPECT_EQ(device_.read("sink.wav").substr(44), std::string(pcm.begin(), pcm.end()));
}

TEST_P(MediaJava, ControlsAndRefusals) { EXPECT_EQ(call("controls"), 0); }

TEST_P(MediaJava, ToneSequences) { EXPECT_EQ(call("tones"), 0); }

TEST_P(MediaJava, NativesCheckTheirSlices) { EXPECT_EQ(call("slices"), 0); }

TEST_P(MediaJava, VideoControlCanvasRoutines) { EXPECT_EQ(call("videoRoutines"), 0); }

TEST_P(MediaJava, AnApplicationsCanvasIsAVideoTarget) { EXPECT_EQ(call("realCanvas"), 0); }

// A video file of the storage card shown on a canvas: the video window is a child of the form
// window at the display rectangle (the canvas's origin, (3, 4) here, plus the display location),
// and hides when the canvas does.
TEST_P(MediaJava, VideoOnACanvasInTheFormWindow) {
  const std::vector<uint8_t> clip = test::readClip("red_blue_h263.3gp");
  device_.write("Storage Card/clip.3gp", std::string(clip.begin(), clip.end()));
  ASSERT_EQ(call("startVideo"), 0);
  HWND video = GetWindow(formWindow_, GW_CHILD);
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(IsWindowVisible(video));
  RECT r;
  GetWindowRect(video, &r);
  EXPECT_EQ(r.left, 3 + 8);
  EXPECT_EQ(r.top, 26 + 4 + 16);
  EXPECT_EQ(r.right - r.left, 88);
  EXPECT_EQ(r.bottom - r.top, 72);
  ASSERT_EQ(call("hideVideo"), 0);
  EXPECT_FALSE(IsWindowVisible(video));
  ASSERT_EQ(call("closeVideo"), 0);
  EXPECT_FALSE(IsWindow(video));
}

// A thread that holds a player's lock, as a graph or an audio device that is slow to answer keeps
// the port busy with the player, until the test lets go (or 20 s have passed).
class PlayerHold {
 public:
  explicit PlayerHold(media::MediaPlayer* player) {
    std::unique_lock<std::mutex> guard(lock_);
    thread_ = std::thread([this, player] {
      std::lock_guard<std::mutex> held(player->lock());
      std::unique_lock<std::mutex> guard(lock_);
      holding_ = true;
      changed_.notify_all();
      timedOut_ = !changed_.wait_for(guard, std::chrono::seconds(20), [this] { return released_; });
    });
    changed_.wait(guard, [this] { return holding_; });
  }
  ~PlayerHold() { release(); }

  // Lets go; false when the hold had ended by its time limit before.
  bool release() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      released_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return !timedOut_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
  bool timedOut_ = false;
  std::thread thread_;
};

// A Java thread whose media call waits for the port (a start, while the player is busy) leaves the
// other Java threads running: they run on, turn after turn, while it waits, and its start returns
// once the port has done it.
TEST_P(MediaJava, AThreadWaitingForTheMediaPortLeavesTheOthersRunning) {
  const int32_t word = call("prefetchWav");
  ASSERT_NE(word, 0);
  PlayerHold hold(jpl_media_playerForTesting(word));
  EXPECT_EQ(call("startOnAnotherThread"), 0);
  EXPECT_TRUE(hold.release()) << "the start waited for the hold's end";
  EXPECT_EQ(call("awaitStart"), 0);
}

// A run that ends while one of its threads waits for the port gives the wait up and ends: the
// operation finishes on the media thread unheard, and the cleanup after the run waits for it
// before it ends the run's players.
TEST_P(MediaJava, ARunEndsWithoutWaitingForAThreadsMediaCall) {
  const int32_t word = call("prefetchWav");
  ASSERT_NE(word, 0);
  PlayerHold hold(jpl_media_playerForTesting(word));
  EXPECT_EQ(call("startOnAnotherThread"), 0);
  stopVm();
  vmStopped_ = true;
  EXPECT_TRUE(hold.release()) << "the run's end waited for the hold's end";
  jpl_media_cleanupAfterRun();
  EXPECT_EQ(jpl_media_livePlayerCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Heap, MediaJava, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
