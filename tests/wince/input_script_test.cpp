// Scripted key and pen input: the script's grammar, and the feeder posting into windows in order.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/handle_wait.h"
#include "tests/wince/ui_support.h"
#include "wince_testing.h"
#include "wince_ui_testing.h"

namespace {

struct Step {
  DWORD delay;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Step&) const = default;
};

std::vector<Step> parse(const char* text) {
  std::vector<WinceUi_InputStep> steps;
  std::string error;
  EXPECT_TRUE(WinceUi_ParseInputScript(text, &steps, &error)) << error;
  std::vector<Step> out;
  for (const auto& s : steps) out.push_back({s.delayMs, s.message, s.wParam, s.lParam});
  return out;
}

std::string errorOf(const char* text) {
  std::vector<WinceUi_InputStep> steps(1);
  std::string error;
  EXPECT_FALSE(WinceUi_ParseInputScript(text, &steps, &error)) << text;
  EXPECT_TRUE(steps.empty());
  return error;
}

constexpr LPARAM kDown = 1;
constexpr LPARAM kUp = 0xC0000001;

TEST(InputScript, CommandsBecomeMessages) {
  const std::vector<Step> steps = parse(
      "# the demo\n"
      "  wait 1500\n"
      "key 5\r\n"
      "\n"
      "wait 10\n"
      "wait 0x14\n"
      "down up\n"
      "up UP\n"
      "key select\n"
      "key #\n"
      "key *\n"
      "key End\n"
      "key 0x86\n"
      "text a# \xE2\x82\xAC\n"
      "pen down 100 200\n"
      "pen move 8191 0\n"
      "pen UP 101 202\n"
      "tap 1 2\n");
  const std::vector<Step> expected = {
      {1500, WM_KEYDOWN, '5', kDown},      {0, WM_KEYUP, '5', kUp},
      {30, WM_KEYDOWN, VK_UP, kDown},      {0, WM_KEYUP, VK_UP, kUp},
      {0, WM_KEYDOWN, VK_RETURN, kDown},   {0, WM_KEYUP, VK_RETURN, kUp},
      {0, WM_KEYDOWN, VK_F9, kDown},       {0, WM_KEYUP, VK_F9, kUp},
      {0, WM_KEYDOWN, VK_F8, kDown},       {0, WM_KEYUP, VK_F8, kUp},
      {0, WM_KEYDOWN, VK_F4, kDown},       {0, WM_KEYUP, VK_F4, kUp},
      {0, WM_KEYDOWN, VK_ACTION, kDown},   {0, WM_KEYUP, VK_ACTION, kUp},
      {0, WM_CHAR, 'a', kDown},            {0, WM_CHAR, '#', kDown},
      {0, WM_CHAR, ' ', kDown},            {0, WM_CHAR, 0x20AC, kDown},
      {0, WM_LBUTTONDOWN, 0, MAKELPARAM(100, 200)},
      {0, WM_MOUSEMOVE, 0, MAKELPARAM(8191, 0)},
      {0, WM_LBUTTONUP, 0, MAKELPARAM(101, 202)},
      {0, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 2)},
      {0, WM_LBUTTONUP, 0, MAKELPARAM(1, 2)},
  };
  EXPECT_EQ(steps, expected);
  EXPECT_TRUE(parse("").empty());
  EXPECT_TRUE(parse("wait 100\n").empty()) << "a trailing wait feeds nothing";
}

// A card step carries the rest of its line as the card's name and the waits before it; it posts
// no message.
TEST(InputScript, CardsGoInAndOutWithTheirWholeNames) {
  std::vector<WinceUi_InputStep> steps;
  std::string error;
  ASSERT_TRUE(WinceUi_ParseInputScript("wait 100\ncard insert SD Card  \nkey 1\ncard REMOVE Karte \xC3\xA4\n", &steps,
                                       &error))
      << error;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].delayMs, 100u);
  EXPECT_EQ(steps[0].card, WinceUi_CardChange::Insert);
  EXPECT_EQ(steps[0].cardName, u"SD Card");
  EXPECT_EQ(steps[1].card, WinceUi_CardChange::None);
  EXPECT_EQ(steps[3].card, WinceUi_CardChange::Remove);
  EXPECT_EQ(steps[3].cardName, u"Karte \u00e4");
  EXPECT_EQ(errorOf("card eject x\n"), "line 1: card takes insert or remove and a name");
  EXPECT_EQ(errorOf("card insert\n"), "line 1: card takes insert or remove and a name");
  EXPECT_EQ(errorOf("card insert \xC0\x80\n"), "line 1: card name is not UTF-8");
}

// A turn step turns the display (a quarter on without an orientation) after the waits before it;
// it posts no message.
TEST(InputScript, TurnsTakeAnOrientationOrNone) {
  std::vector<WinceUi_InputStep> steps;
  std::string error;
  ASSERT_TRUE(WinceUi_ParseInputScript("turn\nwait 5\nturn 90\nTURN 0\n", &steps, &error)) << error;
  ASSERT_EQ(steps.size(), 3u);
  const int degrees[] = {-1, 90, 0};
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(steps[i].turn) << i;
    EXPECT_EQ(steps[i].turnDegrees, degrees[i]) << i;
    EXPECT_EQ(steps[i].message, 0u) << i;
  }
  EXPECT_EQ(steps[1].delayMs, 5u);
  for (const char* bad : {"turn 45\n", "turn 360\n", "turn -90\n", "turn 90 180\n", "turn left\n"}) {
    EXPECT_EQ(errorOf(bad), "line 1: turn takes nothing, 0, 90, 180 or 270") << bad;
  }
}

// A held key: the press, the keyboard driver's repeats (bit 30 set: the key was down) after the
// first delay and then at each interval while it is held, and the release when its time is up.
TEST(InputScript, AHeldKeyRepeatsAtTheDriversRate) {
  constexpr LPARAM kRepeat = 0x40000001;
  using V = std::vector<Step>;
  struct Case {
    const char* script;
    V steps;
  };
  const Case cases[] = {
      {"wait 7\nhold 5 820\n",
       V{{7, WM_KEYDOWN, '5', kDown},
         {500, WM_KEYDOWN, '5', kRepeat},
         {100, WM_KEYDOWN, '5', kRepeat},
         {100, WM_KEYDOWN, '5', kRepeat},
         {100, WM_KEYDOWN, '5', kRepeat},
         {20, WM_KEYUP, '5', kUp}}},
      // A release that falls on a repeat's time comes instead of it.
      {"hold UP 600\n", V{{0, WM_KEYDOWN, VK_UP, kDown}, {500, WM_KEYDOWN, VK_UP, kRepeat}, {100, WM_KEYUP, VK_UP, kUp}}},
      {"hold # 500\n", V{{0, WM_KEYDOWN, VK_F9, kDown}, {500, WM_KEYUP, VK_F9, kUp}}},
      {"hold select 0\n", V{{0, WM_KEYDOWN, VK_RETURN, kDown}, {0, WM_KEYUP, VK_RETURN, kUp}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.script), c.steps) << c.script;
  for (const char* bad : {"hold 5\n", "hold 5 -1\n", "hold 5 3600001\n", "hold F13 100\n", "hold 5 100 2\n"}) {
    EXPECT_EQ(errorOf(bad), "line 1: hold takes a key and milliseconds (0 to 3600000)") << bad;
  }
}

TEST(InputScript, MalformedLinesAreRefusedWithTheirNumber) {
  EXPECT_EQ(errorOf("key 1\njump 3\n"), "line 2: unknown command");
  EXPECT_EQ(errorOf("key\n"), "line 1: unknown key");
  EXPECT_EQ(errorOf("key 1 2\n"), "line 1: unknown key");
  EXPECT_EQ(errorOf("key F13\n"), "line 1: unknown key");
  EXPECT_EQ(errorOf("key 0x0\n"), "line 1: unknown key");
  EXPECT_EQ(errorOf("key 0xFF\n"), "line 1: unknown key");
  EXPECT_EQ(errorOf("wait -1\n"), "line 1: wait takes milliseconds (0 to 3600000)");
  EXPECT_EQ(errorOf("wait 3600001\n"), "line 1: wait takes milliseconds (0 to 3600000)");
  EXPECT_EQ(errorOf("wait 99999999999999999999\n"), "line 1: wait takes milliseconds (0 to 3600000)");
  EXPECT_EQ(errorOf("wait 1x\n"), "line 1: wait takes milliseconds (0 to 3600000)");
  EXPECT_EQ(errorOf("\n\npen down 1\n"), "line 3: pen positions are two numbers from 0 to 32767");
  EXPECT_EQ(errorOf("pen down 1 32768\n"), "line 1: pen positions are two numbers from 0 to 32767");
  EXPECT_EQ(errorOf("tap -1 0\n"), "line 1: pen positions are two numbers from 0 to 32767");
  EXPECT_EQ(errorOf("pen lift 1 1\n"), "line 1: pen takes down, move or up");
  EXPECT_EQ(errorOf("text\n"), "line 1: text needs characters");
  EXPECT_EQ(errorOf("text \xC0\x80\n"), "line 1: text is not UTF-8");
  EXPECT_EQ(errorOf("await\n"), "line 1: await takes printed, title or file");
  EXPECT_EQ(errorOf("await ready\n"), "line 1: await takes printed, title or file");
  EXPECT_EQ(errorOf("await 10\n"), "line 1: await takes printed, title or file");
  EXPECT_EQ(errorOf("await printed\n"), "line 1: await needs the text it waits for");
  EXPECT_EQ(errorOf("await title   \n"), "line 1: await needs the text it waits for");
  EXPECT_EQ(errorOf("await 0 printed x\n"), "line 1: await's limit is milliseconds (1 to 3600000)");
  EXPECT_EQ(errorOf("await 3600001 title x\n"), "line 1: await's limit is milliseconds (1 to 3600000)");
  EXPECT_EQ(errorOf("await 5s printed x\n"), "line 1: await's limit is milliseconds (1 to 3600000)");
  EXPECT_EQ(errorOf("await printed \xC0\x80\n"), "line 1: await's text is not UTF-8");
}

// An await is a step of its own: the text it looks for (the rest of the line without the blanks
// around it), its limit, and the line it came from; the waits before it go before it.
TEST(InputScript, AwaitsKeepTheirTextLimitAndLine) {
  std::vector<WinceUi_InputStep> steps;
  std::string error;
  ASSERT_TRUE(WinceUi_ParseInputScript("# ready?\n"
                                       "await printed demo: started, 240x268\n"
                                       "wait 20\n"
                                       "AWAIT 1500 Title   List demo  \r\n"
                                       "key 1\n"
                                       "await 7 printed 12 #3\n",
                                       &steps, &error))
      << error;
  struct Expected {
    DWORD delayMs;
    UINT message;
    WinceUi_Await await;
    const char* text;
    DWORD limitMs;
    int line;
  };
  const Expected expected[] = {
      {0, 0, WinceUi_Await::Printed, "demo: started, 240x268", kWinceUi_AwaitDefaultMs, 2},
      {20, 0, WinceUi_Await::Title, "List demo", 1500, 4},
      {0, WM_KEYDOWN, WinceUi_Await::None, "", 0, 5},
      {0, WM_KEYUP, WinceUi_Await::None, "", 0, 5},
      {0, 0, WinceUi_Await::Printed, "12 #3", 7, 6},  // kept at the end of the script
  };
  ASSERT_EQ(steps.size(), std::size(expected));
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].delayMs, expected[i].delayMs);
    EXPECT_EQ(steps[i].message, expected[i].message);
    EXPECT_EQ(steps[i].await, expected[i].await);
    EXPECT_EQ(steps[i].text, expected[i].text);
    EXPECT_EQ(steps[i].limitMs, expected[i].limitMs);
    EXPECT_EQ(steps[i].line, expected[i].line);
  }
}

// Records what the window receives, in order.
std::vector<Step> g_received;
LRESULT CALLBACK recorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP ||
      msg == WM_MOUSEMOVE) {
    g_received.push_back({0, msg, wParam, lParam});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(InputScript, FeederPostsInOrderAfterTheWaitsToTheFocusWindowElseTheFallback) {
  uitest::Watchdog watchdog(20);
  g_received.clear();
  wince::FakeClock clock;
  wince::ScopedClock installed(clock);
  uitest::registerClass(u"InputScriptTarget", recorder);
  HWND fallback = CreateWindowExW(0, u"InputScriptTarget", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(fallback, nullptr);
  std::vector<WinceUi_InputStep> steps;
  std::string error;
  ASSERT_TRUE(WinceUi_ParseInputScript("wait 500\nkey 1\ntap 3 4\nwait 250\ntext x\n", &steps, &error)) << error;
  HANDLE feeder = WinceUi_StartInputFeeder(steps, fallback);
  ASSERT_NE(feeder, nullptr);

  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the feeder's first wait"));
  clock.advance(499);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "nothing before the first wait is over";
  clock.advance(1);
  // The key and the tap arrive together, then the feeder waits again: once it has blocked anew
  // after the advance, everything before its second wait is in the queue.
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the feeder's second wait"));
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE));
  clock.advance(250);
  ASSERT_TRUE(testsupport::waitForHandle(feeder, "the feeder's end"));
  CloseHandle(feeder);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  const std::vector<Step> expected = {{0, WM_KEYDOWN, '1', kDown},
                                      {0, WM_KEYUP, '1', kUp},
                                      {0, WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4)},
                                      {0, WM_LBUTTONUP, 0, MAKELPARAM(3, 4)},
                                      {0, WM_CHAR, 'x', kDown}};
  EXPECT_EQ(g_received, expected);

  // With a focus window, the input goes there.
  g_received.clear();
  HWND focus = CreateWindowExW(0, u"InputScriptTarget", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetFocus(focus);
  ASSERT_TRUE(WinceUi_ParseInputScript("key 2\n", &steps, &error));
  feeder = WinceUi_StartInputFeeder(steps, fallback);
  ASSERT_TRUE(testsupport::waitForHandle(feeder, "the feeder's end"));
  CloseHandle(feeder);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, focus);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  uitest::pumpWaiting();  // the release: the next test starts with an empty queue
  DestroyWindow(focus);
  DestroyWindow(fallback);
}

// The next key message of this thread's queue, waiting for it (the watchdog bounds the wait).
MSG nextMessage() {
  MSG msg{};
  EXPECT_GT(GetMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYUP), 0);
  return msg;
}

bool keyWaiting() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE);
}

// Input after an await waits for its condition: a printed line that contains the text (also one
// printed in pieces, or before the feeder reached the await; each await needs a line of its own)
// and the active window's title.
TEST(InputScript, AwaitsHoldTheInputBackUntilTheLineIsPrintedOrTheTitleShown) {
  uitest::Watchdog watchdog(20);
  wince::FakeClock clock;
  wince::ScopedClock installed(clock);
  uitest::registerClass(u"InputScriptTarget", recorder);
  HWND window = CreateWindowExW(0, u"InputScriptTarget", u"First", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SetActiveWindow(window);
  SetFocus(window);
  std::vector<WinceUi_InputStep> steps;
  std::string error;
  char folder[] = "/tmp/vorn-script-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string go = std::string(folder) + "/go";
  ASSERT_TRUE(WinceUi_ParseInputScript("await printed ready\nkey 1\nawait printed ready\nkey 2\n"
                                       "await title Second\nkey 3\nawait file " + go + "\nkey 4\n",
                                       &steps, &error))
      << error;
  HANDLE feeder = WinceUi_StartInputFeeder(steps, window);
  ASSERT_NE(feeder, nullptr);
  OutputDebugStringW(u"[JAVA]ready, steady\n");
  EXPECT_EQ(nextMessage().wParam, static_cast<WPARAM>('1'));
  EXPECT_EQ(nextMessage().message, static_cast<UINT>(WM_KEYUP));
  // The feeder took its deadline, so it is in the second await.
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the second await"));
  EXPECT_FALSE(keyWaiting()) << "the first line counts once";
  OutputDebugStringW(u"[JAVA]rea");
  OutputDebugStringW(u"dy\r\n");
  EXPECT_EQ(nextMessage().wParam, static_cast<WPARAM>('2'));
  EXPECT_EQ(nextMessage().message, static_cast<UINT>(WM_KEYUP));
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the title await"));
  EXPECT_FALSE(keyWaiting()) << "the title is still First";
  SetWindowTextW(window, u"Second");
  EXPECT_EQ(nextMessage().wParam, static_cast<WPARAM>('3'));
  EXPECT_EQ(nextMessage().message, static_cast<UINT>(WM_KEYUP));
  // The feeder looks for the file every 10 ms of its clock.
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the file await"));
  clock.advance(10);
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the file await after a look"));
  EXPECT_FALSE(keyWaiting()) << "no file yet";
  std::ofstream(go).put('\n');
  clock.advance(10);
  EXPECT_EQ(nextMessage().wParam, static_cast<WPARAM>('4'));
  EXPECT_EQ(nextMessage().message, static_cast<UINT>(WM_KEYUP));
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(testsupport::waitForHandle(feeder, "the feeder's end"));
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeThread(feeder, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(feeder);
  DestroyWindow(window);
}

// An await whose limit passes ends the feeder with its own status, and says on standard error
// which line waited for what; the input after it is never posted. What comes close does not count.
TEST(InputScript, AnAwaitThatGivesUpEndsTheFeederAndSaysWhy) {
  struct Case {
    const char* script;
    DWORD limitMs;
    const char16_t* printed;  // printed before the limit passes
    const char16_t* title;    // the active window's title meanwhile
    const char* report;
  };
  const Case cases[] = {
      {"# the demo\n\nawait 1000 printed ready\nkey 1\n", 1000, u"[JAVA]steady\n[JAVA]rea", u"ready",
       "input script line 3: gave up after 1000 ms waiting for a printed line containing \"ready\"\n"},
      {"await 500 title Second\nkey 1\n", 500, u"Second\n", u"Second screen",
       "input script line 1: gave up after 500 ms waiting for the active window's title \"Second\"\n"},
      {"wait 5\nawait 50 file /nonexistent/go\nkey 1\n", 50, u"/nonexistent/go\n", u"go",
       "input script line 2: gave up after 50 ms waiting for the file \"/nonexistent/go\"\n"},
  };
  uitest::Watchdog watchdog(20);
  uitest::registerClass(u"InputScriptTarget", recorder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    wince::FakeClock clock;
    wince::ScopedClock installed(clock);
    HWND window = CreateWindowExW(0, u"InputScriptTarget", c.title, WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SetActiveWindow(window);
    std::vector<WinceUi_InputStep> steps;
    std::string error;
    ASSERT_TRUE(WinceUi_ParseInputScript(c.script, &steps, &error)) << error;
    testing::internal::CaptureStderr();
    HANDLE feeder = WinceUi_StartInputFeeder(steps, window);
    ASSERT_NE(feeder, nullptr);
    OutputDebugStringW(c.printed);
    ASSERT_TRUE(clock.awaitBlockedThreads(1, "the await"));
    clock.advance(steps.front().delayMs);
    ASSERT_TRUE(clock.awaitBlockedThreads(1, "the await after the wait before it"));
    clock.advance(c.limitMs - 1);
    // Woken by the advance, the feeder has looked at everything printed and waits on.
    ASSERT_TRUE(clock.awaitBlockedThreads(1, "the await with 1 ms left"));
    clock.advance(1);
    ASSERT_TRUE(testsupport::waitForHandle(feeder, "the feeder's end"));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(report.ends_with(c.report)) << report;
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(feeder, &code));
    EXPECT_EQ(code, static_cast<DWORD>(kWinceUi_InputScriptGaveUp));
    CloseHandle(feeder);
    EXPECT_FALSE(keyWaiting()) << "nothing after the await was fed";
    DestroyWindow(window);
  }
}

}  // namespace
