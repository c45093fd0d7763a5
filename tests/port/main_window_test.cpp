// The main window: the codes its procedure posts for message sequences, pause and resume, the
// flush timer, the orientation natives, and the UI thread's start and stop.
#include <gtest/gtest.h>

#include <windows.h>
#include <aygshell.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/object_model.h"
#include "kernel/run_glue.h"
#include "lcdui/font_cache.h"
#include "port/vorn_display.h"
#include "port/vorn_event_code.h"
#include "port/vorn_main_window.h"
#include "port/vorn_os_timer.h"
#include "port/vorn_properties.h"
#include "port/vorn_run_loop.h"
#include "tests/port/ui_thread_never_ready.h"
#include "tests/support/bounded_wait.h"
#include "tests/wince/ui_support.h"
#include "wince_testing.h"
#include "wince_ui_testing.h"

namespace {

// The codes posted so far, from any thread.
std::mutex g_postedLock;
std::vector<int32_t> g_posted;

void capture(int32_t code) {
  std::lock_guard<std::mutex> lock(g_postedLock);
  g_posted.push_back(code);
}

size_t postedCount() {
  std::lock_guard<std::mutex> lock(g_postedLock);
  return g_posted.size();
}

std::vector<int32_t> takePosted() {
  std::lock_guard<std::mutex> lock(g_postedLock);
  std::vector<int32_t> out;
  out.swap(g_posted);
  return out;
}

constexpr int32_t keyDown(int32_t code) { return code * 16 + 3; }
constexpr int32_t keyUp(int32_t code) { return code * 16 + 4; }

// The window procedure on a window of the test's own thread: messages sent to it are handled at
// once, so every sequence's codes can be read right after it.
class MainWindowProcedure : public ::testing::Test {
 protected:
  void SetUp() override {
    Vorn_resetMainWindowForTesting();
    Vorn_setEventPosterForTesting(capture);
    takePosted();
    uitest::registerClass(u"VornProcedureTest", Vorn_wndProc);
    window_ = CreateWindowExW(0, u"VornProcedureTest", u"", 0, 0, 0, 240, 268, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    vorn::runState().requestedState.store(kUntouched);
  }
  void TearDown() override {
    WinceUi_SetKeyState(VK_SHIFT, false);
    Vorn_setEventPosterForTesting(nullptr);
    Vorn_resetMainWindowForTesting();
    Vorn_removeProperty("TCKRunnerMIDP.URL");
  }

  LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageW(window_, message, wParam, lParam); }
  void key(WPARAM vk, bool down) { send(down ? WM_KEYDOWN : WM_KEYUP, vk, down ? 1 : 0xC0000001); }
  void press(WPARAM vk) {
    key(vk, true);
    key(vk, false);
  }
  int32_t requestedState() const { return vorn::runState().requestedState.load(); }

  static constexpr int32_t kUntouched = 77;
  HWND window_ = nullptr;
};

struct KeyStep {
  bool down;
  WPARAM vk;
  bool shift;
};
struct KeySequence {
  const char* name;
  std::vector<KeyStep> steps;
  std::vector<int32_t> codes;
  bool actionKeyAfter;
};

TEST_F(MainWindowProcedure, KeySequencesPostTheirCodes) {
  const KeySequence sequences[] = {
      // The joystick's press brings a VK_RETURN pair of its own: only VK_ACTION's events count.
      {"action with its return pair",
       {{true, VK_ACTION, false}, {true, VK_RETURN, false}, {false, VK_RETURN, false}, {false, VK_ACTION, false}},
       {keyDown(-5), keyUp(-5)},
       true},
      {"synthetic return while the action key is marked",
       {{true, VK_ACTION, false}, {true, VK_RETURN, false}, {true, VK_RETURN, false}},
       {keyDown(-5)},
       true},
      {"return alone is SELECT", {{true, VK_RETURN, false}, {false, VK_RETURN, false}}, {keyDown(-5), keyUp(-5)}, false},
      {"digits", {{true, '0', false}, {false, '0', false}, {true, '9', false}}, {keyDown('0'), keyUp('0'), keyDown('9')}, false},
      {"shift 3 is #, shift 8 is *, shift 5 is nothing",
       {{true, '3', true}, {true, '8', true}, {true, '5', true}, {false, '5', true}},
       {keyDown('#'), keyDown('*')},
       false},
      {"soft keys and clear go through the form window only",
       {{true, VK_F1, false}, {true, VK_F2, false}, {true, VK_BACK, false}, {true, VK_ESCAPE, false},
        {false, VK_DELETE, false}, {true, 'A', false}},
       {},
       false},
      {"send, end, arrows, F8 and F9",
       {{true, VK_F3, false}, {false, VK_F4, false}, {true, VK_UP, false}, {true, VK_DOWN, false},
        {true, VK_LEFT, false}, {false, VK_RIGHT, false}, {true, VK_F8, false}, {true, VK_F9, false}},
       {keyDown(-10), keyUp(-11), keyDown(-1), keyDown(-2), keyDown(-3), keyUp(-4), keyDown('*'), keyDown('#')},
       false},
  };
  for (const KeySequence& s : sequences) {
    SCOPED_TRACE(s.name);
    Vorn_resetMainWindowForTesting();
    for (const KeyStep& step : s.steps) {
      WinceUi_SetKeyState(VK_SHIFT, step.shift);
      key(step.vk, step.down);
    }
    EXPECT_EQ(takePosted(), s.codes);
    EXPECT_EQ(Vorn_mainWindowFlagsForTesting().actionKey, s.actionKeyAfter);
  }
  EXPECT_EQ(keyDown(-5), -77);
  EXPECT_EQ(keyDown('1'), 0x313);
}

TEST_F(MainWindowProcedure, VirtualKeyMap) {
  const int32_t rows[][2] = {{'0', 48},    {'7', 55},     {VK_UP, -1},  {VK_DOWN, -2}, {VK_LEFT, -3},  {VK_RIGHT, -4},
                             {VK_RETURN, -5}, {VK_ACTION, -5}, {VK_BACK, -8}, {VK_ESCAPE, -8}, {VK_DELETE, -8},
                             {VK_F1, -6},  {VK_F2, -7},   {VK_F3, -10}, {VK_F4, -11},  {VK_F8, 42},    {VK_F9, 35},
                             {'A', 0},     {VK_SPACE, 0}, {0, 0},       {0x77 + 1000, 0}};
  for (const auto& row : rows) EXPECT_EQ(Vorn_mapVirtualKey(row[0], 0), row[1]) << row[0];
  WinceUi_SetKeyState(VK_SHIFT, true);
  EXPECT_EQ(Vorn_mapVirtualKey('3', 0), '#');
  EXPECT_EQ(Vorn_mapVirtualKey('8', 0), '*');
  EXPECT_EQ(Vorn_mapVirtualKey('0', 0), 0);
  EXPECT_EQ(Vorn_mapVirtualKey(VK_UP, 0), -1) << "Shift changes only the digits";
}

TEST_F(MainWindowProcedure, CharactersAndBackspace) {
  for (WPARAM c : {WPARAM{'A'}, WPARAM{8}, WPARAM{13}, WPARAM{0x1F}, WPARAM{' '}, WPARAM{0x20AC}, WPARAM{0xFFFF}}) {
    EXPECT_EQ(send(WM_CHAR, c), 0);
  }
  EXPECT_EQ(takePosted(), (std::vector<int32_t>{0x41C, -116, 0x20C, 0x20AC * 16 + 12, 0xFFFF * 16 + 12}));
}

TEST_F(MainWindowProcedure, PointerCodesCarryXInBits19To31AndYIn6To17) {
  send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));  // no pen down: nothing
  send(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(takePosted().empty());

  send(WM_LBUTTONDOWN, 0, MAKELPARAM(100, 200));
  send(WM_MOUSEMOVE, 0, MAKELPARAM(8191, 4095));
  send(WM_MOUSEMOVE, 0, MAKELPARAM(0x2000 + 7, 0x1000 + 9));  // x cut to 13 bits, y to 12
  send(WM_LBUTTONUP, 0, MAKELPARAM(101, 202));
  send(WM_LBUTTONUP, 0, MAKELPARAM(101, 202));  // the pen is up already
  const std::vector<int32_t> codes = takePosted();
  ASSERT_EQ(codes.size(), 4u);
  EXPECT_EQ(codes[0], (100 << 19) | (200 << 6) | 1);
  EXPECT_EQ(static_cast<uint32_t>(codes[1]), 0xFFF80000u | (4095u << 6));
  EXPECT_LT(codes[1], 0) << "x in the top bits makes the code negative";
  EXPECT_EQ(codes[2], (7 << 19) | (9 << 6));
  EXPECT_EQ(codes[3], (101 << 19) | (202 << 6) | 2);
  for (int32_t c : codes) EXPECT_EQ(c & 0x40030, 0) << "bits 4, 5 and 18 stay clear";
  EXPECT_FALSE(Vorn_mainWindowFlagsForTesting().penDown);
}

TEST_F(MainWindowProcedure, DeactivationPausesAfter500MsAndActivationResumes) {
  wince::FakeClock clock;
  wince::ScopedClock installed(clock);
  send(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_EQ(requestedState(), vorn::kRunPaused) << "Java hears of the pause at once";
  // The window's thread goes on handling messages while Java answers; the mark comes 500 ms later.
  clock.advance(kVornPauseDelayMs - 1);
  uitest::pumpWaiting();
  EXPECT_EQ(Vorn_isPaused(), 0);
  clock.advance(1);
  uitest::pumpWaiting();
  EXPECT_EQ(Vorn_isPaused(), 1) << "the mark comes after the delay";
  send(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_EQ(requestedState(), vorn::kRunActive);
  EXPECT_EQ(Vorn_isPaused(), 0);

  // An activation within the delay: the loop is never marked paused.
  send(WM_ACTIVATE, WA_INACTIVE);
  clock.advance(kVornPauseDelayMs / 2);
  uitest::pumpWaiting();
  send(WM_ACTIVATE, WA_ACTIVE);
  clock.advance(kVornPauseDelayMs);
  uitest::pumpWaiting();
  EXPECT_EQ(Vorn_isPaused(), 0);
  EXPECT_EQ(requestedState(), vorn::kRunActive);
  EXPECT_TRUE(takePosted().empty());
}

TEST_F(MainWindowProcedure, DeactivationAfterEndOrPlatformRequestDoesNotPauseOnce) {
  wince::FakeClock clock;
  wince::ScopedClock installed(clock);
  press(VK_F4);  // END, on its way to Java too
  EXPECT_EQ(takePosted(), (std::vector<int32_t>{keyDown(-11), keyUp(-11)}));
  EXPECT_TRUE(Vorn_mainWindowFlagsForTesting().noPauseOnce);
  send(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_EQ(requestedState(), kUntouched);
  EXPECT_EQ(Vorn_isPaused(), 0);
  EXPECT_FALSE(Vorn_mainWindowFlagsForTesting().noPauseOnce);
  send(WM_ACTIVATE, WA_INACTIVE);  // the next one pauses
  EXPECT_EQ(requestedState(), vorn::kRunPaused);
  clock.advance(kVornPauseDelayMs);
  uitest::pumpWaiting();
  EXPECT_EQ(Vorn_isPaused(), 1);

  // A platform request: the block is the UI thread's to free (LSan sees a leak otherwise).
  send(WM_ACTIVATE, WA_ACTIVE);
  auto* url = static_cast<char16_t*>(std::malloc(sizeof u"tel:123"));
  std::memcpy(url, u"tel:123", sizeof u"tel:123");
  send(kVornPlatformRequest, reinterpret_cast<WPARAM>(url));
  vorn::runState().requestedState.store(kUntouched);
  send(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_EQ(requestedState(), kUntouched);
  EXPECT_EQ(Vorn_isPaused(), 0);
}

TEST_F(MainWindowProcedure, TestRunnerAndMenuToggleNeverPause) {
  Vorn_setProperty("TCKRunnerMIDP.URL", "http://runner/");
  send(WM_ACTIVATE, WA_INACTIVE);
  press(VK_F4);
  send(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_EQ(requestedState(), kUntouched);
  EXPECT_TRUE(Vorn_mainWindowFlagsForTesting().noPauseOnce) << "an ignored activation clears no flag";
  Vorn_removeProperty("TCKRunnerMIDP.URL");

  Vorn_resetMainWindowForTesting();
  jpl_setMenuToggle(1);
  EXPECT_EQ(jpl_getMenuToggle(), 1);
  send(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_EQ(requestedState(), kUntouched);
  EXPECT_EQ(Vorn_isPaused(), 0);
}

TEST_F(MainWindowProcedure, DestroyRequestsTheShutdownOnce) {
  send(WM_DESTROY);
  send(WM_DESTROY);
  EXPECT_EQ(takePosted(), std::vector<int32_t>{kVornShutdownCode});
  EXPECT_TRUE(Vorn_mainWindowFlagsForTesting().closing);
  // Each one ends the thread's message loop.
  MSG msg;
  int quits = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) quits += msg.message == WM_QUIT;
  EXPECT_GE(quits, 1);
}

TEST_F(MainWindowProcedure, SystemEventsAndOrientation) {
  send(kVornOutsideMessage);
  send(WM_SIZE);  // the display stands upright here
  EXPECT_EQ(takePosted(), (std::vector<int32_t>{0x39, 0x69}));

  for (int32_t index = 0; index < 4; ++index) EXPECT_EQ(OPL_os_setOrientation(nullptr, index), 1);
  EXPECT_EQ(OPL_os_setOrientation(nullptr, 4), 0);
  EXPECT_EQ(OPL_os_setOrientation(nullptr, -1), 0);
  EXPECT_EQ(takePosted(), (std::vector<int32_t>{0x69, 0x1069, 0x2069, 0x3069}));

  struct {
    vorn::ObjectHeader header;
    int32_t index;
  } holder{{}, 7};
  EXPECT_EQ(OPL_os_getOrientation(nullptr, &holder.header), 0);
  EXPECT_EQ(holder.index, 0);
  EXPECT_EQ(Vorn_mainWindowFlagsForTesting().orientationIndex, 0);

  send(WM_HOTKEY, 0, MAKELPARAM(0, '5'));
  EXPECT_TRUE(takePosted().empty()) << "hot keys post nothing";
  EXPECT_EQ(Vorn_getScreenDC(), nullptr);
}

TEST_F(MainWindowProcedure, FlushTimerKeepsTheEarlierDeadlineAndPostsTheFlushEvent) {
  ASSERT_EQ(g_mainWindow, window_) << "WM_CREATE records the window";
  Vorn_scheduleTimer(1000, 1040);
  Vorn_scheduleTimer(1000, 1030);
  EXPECT_EQ(Vorn_mainWindowFlagsForTesting().flushDeadline, 1030) << "an earlier deadline is armed";
  Vorn_scheduleTimer(1000, 1040);
  EXPECT_EQ(Vorn_mainWindowFlagsForTesting().flushDeadline, 1030) << "a later one changes nothing";

  uitest::pumpUntil([] { return Vorn_mainWindowFlagsForTesting().flushDeadline == 0; });
  EXPECT_EQ(takePosted(), std::vector<int32_t>{0x59});
  send(WM_TIMER, kVornFlushTimerId + 1);  // another timer is not the flush
  EXPECT_TRUE(takePosted().empty());
}

TEST_F(MainWindowProcedure, SocketAndMediaMessagesPostNothing) {
  send(kVornSocketNotify, 12345, MAKELPARAM(1, 0));  // an unknown socket: nothing to complete
  send(kVornMediaNotify, 0, 0);
  EXPECT_TRUE(takePosted().empty());
}

TEST(InputPanel, VisibleWhileShown) {
  EXPECT_EQ(Vorn_isSipVisible(), 0);
  ASSERT_TRUE(SipShowIM(SIPF_ON));
  EXPECT_EQ(Vorn_isSipVisible(), 1);
  ASSERT_TRUE(SipShowIM(SIPF_OFF));
  EXPECT_EQ(Vorn_isSipVisible(), 0);
  SIPINFO wrong{};
  wrong.cbSize = 48;  // the 32-bit record's size is refused on this platform
  EXPECT_FALSE(SipGetInfo(&wrong));
}

// ---- The UI thread ----

std::atomic<int> g_uiPriority{-1};
constexpr UINT kAskPriority = WM_APP + 1;

// A message loop like the UI thread's that also answers the test's priority question.
void loopWithPriorityProbe(HINSTANCE, HANDLE ready) {
  SetEvent(ready);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kAskPriority) g_uiPriority.store(GetThreadPriority(GetCurrentThread()));
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class UiThread : public ::testing::Test {
 protected:
  void SetUp() override {
    Vorn_resetMainWindowForTesting();
    Vorn_setEventPosterForTesting(capture);
    takePosted();
  }
  void TearDown() override {
    Vorn_setEventPosterForTesting(nullptr);
    Vorn_setUiThreadBodyForTesting(nullptr);
  }
  uitest::Watchdog watchdog_{20};
};

TEST_F(UiThread, StartsTheHiddenMainWindowAndStopsWithoutAShutdownRequest) {
  Vorn_setUiThreadBodyForTesting(loopWithPriorityProbe);
  ASSERT_EQ(Vorn_uiStart(), 0);
  ASSERT_NE(g_mainWindow, nullptr);
  EXPECT_EQ(FindWindowW(kVornMainWindowClass, nullptr), g_mainWindow);
  EXPECT_FALSE(IsWindowVisible(g_mainWindow));
  char16_t title[64] = {};
  GetWindowTextW(g_mainWindow, title, 64);
  EXPECT_EQ(std::u16string(title), u"Quendrix Vorn MIDP 2.0");
  RECT r{};
  GetWindowRect(g_mainWindow, &r);
  EXPECT_EQ(r.right - r.left, 240);
  EXPECT_EQ(r.bottom - r.top, 320 - 2 * 26);
  EXPECT_EQ(Vorn_displayDepth(), 16);
  EXPECT_NE(vorn::lcdui_fontCache.slots, nullptr) << "the start makes the font cache";

  PostMessageW(g_mainWindow, kAskPriority, 0, 0);
  PostMessageW(g_mainWindow, WM_KEYDOWN, '1', 1);  // translated: the key, then its character
  EXPECT_TRUE(testsupport::waitUntil([] { return postedCount() >= 2; }, "the key and its character from the UI thread"));
  EXPECT_EQ(g_uiPriority.load(), THREAD_PRIORITY_HIGHEST);

  Vorn_uiStop();
  EXPECT_EQ(g_mainWindow, nullptr) << "the thread has ended";
  EXPECT_EQ(vorn::lcdui_fontCache.slots, nullptr) << "the stop ends the font cache";
  EXPECT_EQ(takePosted(), (std::vector<int32_t>{keyDown('1'), 0x31C}))
      << "no shutdown code from the stop's WM_CLOSE";
}

TEST_F(UiThread, ClosingTheWindowRequestsTheShutdownOnceAndStopStillWaits) {
  ASSERT_EQ(Vorn_uiStart(), 0);
  HWND window = g_mainWindow;
  PostMessageW(window, WM_CLOSE, 0, 0);  // as when the form window goes
  EXPECT_TRUE(testsupport::waitUntil([] { return postedCount() >= 1; }, "the shutdown code from the UI thread"));
  Vorn_uiStop();
  EXPECT_EQ(takePosted(), std::vector<int32_t>{kVornShutdownCode});
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(g_mainWindow, nullptr);
}

// A UI that ended while paused (a shutdown during the pause) leaves no mark on the next one, whose
// run loop would otherwise never step.
TEST_F(UiThread, ANewUiStartsActiveAfterOneThatEndedWhilePaused) {
  ASSERT_EQ(Vorn_uiStart(), 0);
  SendMessageW(g_mainWindow, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
  SendMessageW(g_mainWindow, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  ASSERT_TRUE(testsupport::waitUntil([] { return Vorn_isPaused() == 1; }, "the paused mark 500 ms after the deactivation"));
  Vorn_uiStop();
  ASSERT_EQ(Vorn_uiStart(), 0);
  EXPECT_EQ(Vorn_isPaused(), 0);
  EXPECT_FALSE(Vorn_mainWindowFlagsForTesting().penDown);
  Vorn_uiStop();
  takePosted();
}

// The form window's end deactivates it as it goes: no pause for Java to answer, and no delay for
// the program's end to wait for.
TEST_F(UiThread, TheWindowsEndAtTheStopPausesNothing) {
  wince::FakeClock clock;
  wince::ScopedClock installed(clock);
  ASSERT_EQ(Vorn_uiStart(), 0);
  ASSERT_NE(GetActiveWindow(), nullptr) << "the form window is active";
  constexpr int32_t kUntouched = 77;
  vorn::runState().requestedState.store(kUntouched);
  // Nothing moves the fake clock: a delay on the way would hold the stop until the watchdog ends
  // the test.
  Vorn_uiStop();
  EXPECT_EQ(g_mainWindow, nullptr) << "the UI thread has ended";
  EXPECT_EQ(vorn::runState().requestedState.load(), kUntouched);
  EXPECT_EQ(Vorn_isPaused(), 0);
  takePosted();
}

// The UI thread that never got ready ends within the start's wait for its end, or outlives that
// wait too: then the program's end still knows of it, and the main thread waits for it until the
// ending's deadline and hears whether it ended, so that the process never tears down what a
// running UI thread uses.
TEST_F(UiThread, StartFailsCleanlyWhenTheUiThreadIsNotReadyIn10Seconds) {
  for (const bool outlivesTheStart : {false, true}) {
    SCOPED_TRACE(outlivesTheStart ? "the UI thread outlives the start" : "the UI thread ends within the start");
    wince::FakeClock clock;
    wince::ScopedClock installed(clock);
    porttest::UiThreadNeverReady ui;
    std::atomic<int32_t> result{1};
    std::atomic<bool> started{false};
    std::thread vmThread([&] {
      result.store(Vorn_uiStart());
      started = true;
    });
    EXPECT_TRUE(ui.runOutTheWait(
        clock, [&] { EXPECT_EQ(result.load(), 1) << "still waiting 1 ms before the time-out"; },
        [&] { return started.load(); }));
    if (outlivesTheStart) {
      clock.advance(kVornUiStopTimeoutMs);
      vmThread.join();
      EXPECT_FALSE(Vorn_awaitUiThreadEnd(OPL_os_monotonicMillis())) << "the UI thread still runs at the deadline";
      ui.release();
      EXPECT_TRUE(Vorn_awaitUiThreadEnd(OPL_os_monotonicMillis() + kVornTeardownMs)) << "it ends within the wait";
    } else {
      EXPECT_EQ(result.load(), 1);
      ui.release();
      vmThread.join();
    }
    EXPECT_EQ(result.load(), kVornUiNotReady) << "start-up ends instead of the VM thread running the UI";
    EXPECT_TRUE(Vorn_mainWindowFlagsForTesting().closing);
    EXPECT_EQ(g_mainWindow, nullptr) << "the UI thread has ended";
    EXPECT_TRUE(Vorn_awaitUiThreadEnd(-1)) << "no UI thread left to wait for";
    EXPECT_TRUE(takePosted().empty()) << "no shutdown code: start-up reports the failure itself";
    Vorn_uiStop();  // nothing left to stop
  }
}

}  // namespace
