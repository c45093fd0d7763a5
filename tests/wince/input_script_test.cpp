// Scripted key and pen input: the script's grammar, and the feeder posting into windows in order.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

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
  EXPECT_EQ(steps[0].card, WinceUi_CardChange::kInsert);
  EXPECT_EQ(steps[0].cardName, u"SD Card");
  EXPECT_EQ(steps[1].card, WinceUi_CardChange::kNone);
  EXPECT_EQ(steps[3].card, WinceUi_CardChange::kRemove);
  EXPECT_EQ(steps[3].cardName, u"Karte \u00e4");
  EXPECT_EQ(errorOf("card eject x\n"), "line 1: card takes insert or remove and a name");
  EXPECT_EQ(errorOf("card insert\n"), "line 1: card takes insert or remove and a name");
  EXPECT_EQ(errorOf("card insert \xC0\x80\n"), "line 1: card name is not UTF-8");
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

  clock.awaitBlockedThreads(1);
  clock.advance(499);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "nothing before the first wait is over";
  clock.advance(1);
  // The key and the tap arrive together; then the feeder waits again.
  while (!PeekMessageW(&msg, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) Sleep(0);
  clock.awaitBlockedThreads(1);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE));
  clock.advance(250);
  ASSERT_EQ(WaitForSingleObject(feeder, INFINITE), WAIT_OBJECT_0);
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
  ASSERT_EQ(WaitForSingleObject(feeder, INFINITE), WAIT_OBJECT_0);
  CloseHandle(feeder);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, focus);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  DestroyWindow(focus);
  DestroyWindow(fallback);
}

}  // namespace
