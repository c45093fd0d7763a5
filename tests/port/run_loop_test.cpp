// The VM run loop over the real kernel and the test image, whose manager class
// (vorn/startup/TestManager.java) reports each run, pause, resume and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include <windows.h>

#include "kernel/run_glue.h"
#include "port/jpl_ams_upcallevent.h"
#include "port/jpl_zip.h"
#include "port/vorn_main_window.h"
#include "port/vorn_os_timer.h"
#include "port/vorn_properties.h"
#include "port/vorn_run_loop.h"
#include "tests/port/startup_test_natives.h"
#include "tests/port/ui_thread_never_ready.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/temp_device_root.h"
#include "wince_testing.h"

namespace {

using namespace startuptest;

int countOf(What what) {
  int n = 0;
  for (const Report& r : reports()) n += r.what == what ? 1 : 0;
  return n;
}

using testsupport::waitUntil;

// Beyond the loop's wait while paused: each advance by it ends that wait.
constexpr uint64_t kPausedRoundMs = 1000;

class RunLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    clearReports();
    Vorn_setProperty("com.vorn.ams.Main.manager", "vorn.startup.TestManager");
  }
  void TearDown() override {
    if (loop_.joinable()) {
      if (!waitUntil([this] { return done_.load(); }, "the run loop's end")) {
        ADD_FAILURE() << "the run loop did not end";
        loop_.detach();
        return;
      }
      loop_.join();
    }
  }
  // Runs the loop on its own thread, as the VM thread does.
  void start(const char* mode) {
    loop_ = std::thread([this, mode] {
      const char* args[] = {mode};
      Vorn_vmRunLoop(1, args);
      done_ = true;
    });
    ASSERT_TRUE(waitUntil([] { return countOf(kRun) == 1; }, "the first run"));
  }
  // A deactivation of the main window (the loop started the UI thread): run state 1 and a wake-up,
  // which the Java side obeys and reports while the UI thread waits 500 ms; then the paused mark.
  // On the fake clock the 500 ms pass when the test says so, and on return the loop waits with no
  // step under way: whatever wakes it next, it looks at the mark before it steps again.
  // Only the loop (and the UI thread's 500 ms) then block on the clock: the test turns the slice
  // timer off once the VM runs (the idle manager's threads only wait, so nothing needs slicing).
  static void pause(wince::FakeClock& clock) {
    // Posted, not sent: the UI thread answers only once its 500 ms have passed.
    PostMessageW(g_mainWindow, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    ASSERT_TRUE(waitUntil([] { return countOf(kPaused) == 1; }, "the Java side's pause"));
    ASSERT_EQ(Vorn_isPaused(), 0) << "the mark comes after the 500 ms";
    // The answer may come before the UI thread begins its wait, so the clock moves on by 500 ms at
    // a time until the mark comes.
    ASSERT_TRUE(waitUntil(
        [&] {
          if (Vorn_isPaused() == 1) return true;
          clock.advance(kVornPauseDelayMs);
          return false;
        },
        "the paused mark"));
    // A step begun before the mark ends before the loop waits; an advance counts only waits begun
    // after it.
    ASSERT_TRUE(clock.awaitBlockedThreads(1, "the loop's wait once the mark is set"));
  }
  // Starts the idle manager on the fake clock.
  void startIdle() {
    fakeTime_.emplace();
    start("idle");
    Vorn_disarmSliceTimer();
    // A slice timer started just before goes off now (and does nothing).
    clock().advance(kPausedRoundMs);
  }
  // The rest of the run goes on the host's clock: the stop's own waits are not the test's to drive.
  void backToTheHostClock() { fakeTime_.reset(); }
  ::testing::AssertionResult ended() { return waitUntil([this] { return done_.load(); }, "the run loop's end"); }

  struct FakeTime {
    wince::FakeClock clock;
    wince::ScopedClock installed{clock};
  };
  wince::FakeClock& clock() { return fakeTime_->clock; }

  testsupport::TempDeviceRoot root_;
  // Declared before the loop's thread: the thread has ended (or been given up on) before the clock
  // it may wait on goes.
  std::optional<FakeTime> fakeTime_;
  std::thread loop_;
  std::atomic<bool> done_{false};
};

TEST_F(RunLoop, ExitStatusTwoStartsOneMoreRunWithoutArgumentsAndZeroEndsIt) {
  const char* args[] = {"exit2then0"};
  Vorn_vmRunLoop(1, args);
  const std::vector<Report> r = reports();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].what, kRun);
  EXPECT_EQ(r[0].value, 1);  // the arguments of the first run
  EXPECT_EQ(r[1].what, kRun);
  EXPECT_EQ(r[1].value, 0);  // a restart has none
  EXPECT_EQ(Vorn_lastExitStatus(), 0);
  EXPECT_EQ(vorn::runState().currentState, 0);
}

TEST_F(RunLoop, PauseAndResumeChangeTheRunStateAndNoStepRunsWhilePaused) {
  startIdle();
  pause(clock());
  // While the mark is set the loop only waits, so a request made meanwhile is not seen by Java. Its
  // wake-up ends the loop's wait, and the loop goes round waiting anew: a step would have run the
  // Java side's answer before the loop waited again.
  vorn::Vorn_setRunState(vorn::kRunActive, 0, nullptr);
  OPL_os_wakeup();
  for (int round = 1; round <= 3; ++round) {
    clock().advance(kPausedRoundMs);
    ASSERT_TRUE(clock().awaitBlockedThreads(1, "the paused loop's next wait")) << "round " << round;
  }
  EXPECT_EQ(countOf(kResumed), 0);
  backToTheHostClock();
  // Activation clears the mark and asks for state 3 again: Java reports it as its own.
  SendMessageW(g_mainWindow, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
  ASSERT_TRUE(waitUntil([] { return countOf(kResumed) == 1; }, "the Java side's resume"));
  EXPECT_TRUE(waitUntil([] { return vorn::runState().currentState == vorn::kRunActive; }, "run state 3"));
  // The shutdown code ends the run; its exit status 1 asks for no new run after a shutdown.
  OPL_os_postIntEvent(-1);
  ASSERT_TRUE(ended());
  EXPECT_EQ(countOf(kStopped), 1);
  EXPECT_EQ(countOf(kRun), 1);
  EXPECT_EQ(Vorn_lastExitStatus(), 1);
}

// A MIDlet's key handler or paint that throws does not end the event thread: the input code after
// a failed one still reaches the UI, and idle rounds go on after a failed one.
TEST_F(RunLoop, AUiThatThrowsKeepsGettingInputAndIdleRounds) {
  start("failingui");
  ASSERT_TRUE(waitUntil([] { return countOf(kIdle) >= 1; }, "the first idle round"));
  OPL_os_postIntEvent(0x10);
  ASSERT_TRUE(waitUntil([] { return countOf(kInput) == 1; }, "the first input code"));
  OPL_os_postIntEvent(0x20);
  EXPECT_TRUE(waitUntil([] { return countOf(kInput) == 2; }, "the input code after the failed one"));
  EXPECT_TRUE(waitUntil([] { return countOf(kIdle) >= 3; }, "idle rounds after the failed one"));
  OPL_os_postIntEvent(-1);
  ASSERT_TRUE(ended());
}

// The application manager's queue lives for the run: an install request handed over by a second
// instance and the run-state changes reach the manager through it, and it is gone once the run
// has ended.
TEST_F(RunLoop, TheManagersQueueCarriesInstallRequestsAndRunStatesDuringTheRun) {
  startIdle();
  ASSERT_NE(jpl_ams_getUpcallQueue(), nullptr);
  jpl_ams_postInstallRequest("http://host/suite.jad");
  OPL_os_wakeup();
  const auto upcalls = [](int32_t subCode) {
    int n = 0;
    for (const Report& r : reports()) n += r.what == kUpcall && r.value == subCode ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(waitUntil([&] { return upcalls(2) == 1; }, "the install request's upcall"));
  pause(clock());
  ASSERT_TRUE(waitUntil([&] { return upcalls(5) >= 1; }, "the run-state upcall"));
  backToTheHostClock();
  SendMessageW(g_mainWindow, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
  OPL_os_postIntEvent(-1);
  ASSERT_TRUE(ended());
  EXPECT_EQ(upcalls(-1), 0);
  EXPECT_EQ(jpl_ams_getUpcallQueue(), nullptr);
}

TEST_F(RunLoop, AShutdownWhilePausedEndsTheLoop) {
  startIdle();
  pause(clock());
  backToTheHostClock();
  OPL_os_postIntEvent(-1);
  ASSERT_TRUE(ended());
  EXPECT_EQ(countOf(kStopped), 1);
  EXPECT_EQ(countOf(kRun), 1);
  EXPECT_EQ(Vorn_lastExitStatus(), 1);
}

// The shutdown code is honoured also while no sink is registered (the UI went away while the Java
// side was not listening), so the loop never runs on with nobody to stop it.
TEST_F(RunLoop, AShutdownPostedWithoutASinkIsKept) {
  start("idle");
  OPL_os_clearEventSink();
  OPL_os_postIntEvent(-1);
  ASSERT_TRUE(ended());
  EXPECT_EQ(countOf(kStopped), 1);
}

// A UI thread that never gets ready: after 10 s the loop ends without a run and with status -1 (the
// VM thread does not take the UI over and stay in its message loop).
TEST_F(RunLoop, AUiThreadNotReadyIn10SecondsEndsTheLoopWithoutARun) {
  wince::FakeClock clock;
  wince::ScopedClock installed(clock);
  porttest::UiThreadNeverReady ui;
  loop_ = std::thread([this] {
    const char* args[] = {"idle"};
    Vorn_vmRunLoop(1, args);
    done_ = true;
  });
  ASSERT_TRUE(ui.runOutTheWait(
      clock, [this] { EXPECT_FALSE(done_.load()) << "still waiting 1 ms before the time-out"; },
      [this] { return done_.load(); }));
  ui.release();
  ASSERT_TRUE(ended());
  EXPECT_EQ(Vorn_lastExitStatus(), -1);
  EXPECT_EQ(countOf(kRun), 0);
  EXPECT_EQ(g_mainWindow, nullptr);
}

// java.util.Timer on the monotonic clock: a one-shot task runs once, a fixed-rate task three times
// until it cancels itself, and nothing runs after that.
TEST_F(RunLoop, TimerTasksRunOnTheirScheduleInTheEngine) {
  const char* args[] = {"timer"};
  Vorn_vmRunLoop(1, args);
  std::vector<int32_t> order;
  for (const Report& r : reports()) {
    if (r.what == kTimer) order.push_back(r.value);
  }
  EXPECT_EQ(std::count(order.begin(), order.end(), 1), 1);
  EXPECT_EQ(std::count(order.begin(), order.end(), 2), 3);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), 2);  // the fixed-rate task starts at once
  EXPECT_EQ(Vorn_lastExitStatus(), 0);
}

// Streams that a run's objects still held when it ended (their finalizers never ran) are ended
// and freed with the run.
TEST_F(RunLoop, ARunsUnclosedZipStreamsGoWithIt) {
  const int32_t before = Vorn_liveZipStreams();
  const char* args[] = {"zipleft"};
  Vorn_vmRunLoop(1, args);
  EXPECT_EQ(Vorn_lastExitStatus(), 0);
  EXPECT_EQ(countOf(kRun), 1);
  EXPECT_EQ(Vorn_liveZipStreams(), 0) << before << " before the run";
}

TEST_F(RunLoop, TheSliceTimerFollowsTheKernelsSliceLength) {
  OPL_os_setTimerPeriod(10000);
  EXPECT_EQ(Vorn_sliceTimerPeriod(), 10u);
  OPL_os_setTimerPeriod(999);
  EXPECT_EQ(Vorn_sliceTimerPeriod(), 0u);
  Vorn_disarmSliceTimer();
  EXPECT_EQ(Vorn_sliceTimerPeriod(), 0u);
  // Other input codes are dropped without a sink.
  OPL_os_clearEventSink();
  OPL_os_postIntEvent(0x13);
}

}  // namespace
