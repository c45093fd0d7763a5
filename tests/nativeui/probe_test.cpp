// The LCDUI as MIDlets meet it, through vorn: the probe MIDlets of probes/ run by the program built
// over their suite, driven by key scripts; the tests read what they print and the screens the
// program writes (VORN_SCREEN_PNG). The screen is 240 x 320: the task bar's 26 rows, the form
// window's 268 and the soft-key bar's 26 at the bottom.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/scripted_run.h"
#include "tests/support/vorn_program.h"

namespace {

using testsupport::linesWith;
using testsupport::readScreen;
using testsupport::Screen;
using testsupport::ScreenWatcher;

constexpr int kBar = 26;                      // the task bar's and the soft-key bar's height
constexpr int kFormTop = kBar;                // the form window's first row
constexpr int kFormBottom = 320 - kBar;       // the row below the form window
constexpr int kFormHeight = kFormBottom - kFormTop;

class Probes : public ::testing::Test, protected testsupport::ScriptedRun {
 protected:
  int run(const std::string& midlet, const std::string& keys, std::string* output) {
    return runScripted(VORN_LCDUI_PROBES, {midlet}, keys, output);
  }
};

// ---- Notifications before the first paint ----

// On every road to a shown Canvas the MIDlet hears that the screen before it was hidden and that
// the canvas was shown before the canvas's first paint: from a callSerially Runnable, at the end
// of an Alert's timeout, and from another thread while the event thread is busy painting an item.
TEST_F(Probes, ACanvasHearsItIsShownBeforeItsFirstPaintOnEveryRoad) {
  const std::string keys =
      "await printed notice: A painted\n"
      "key 1\n"
      "await printed notice: B painted\n"
      "key 2\n"
      "await printed notice: C painted\n"
      "key 3\n"
      "await printed notice: D painted\n"
      "key #\n";
  std::string output;
  EXPECT_EQ(run("NoticeOrder", keys, &output), 0) << output;
  const std::vector<std::string> expected = {
      "notice: A shown",  "notice: A painted",
      // callSerially
      "notice: A hidden", "notice: B shown",   "notice: B painted",
      // the Alert's timeout
      "notice: B hidden", "notice: C shown",   "notice: C painted",
      // another thread, while the event thread paints the Form's custom item
      "notice: C hidden", "notice: D shown",   "notice: D painted",
  };
  EXPECT_EQ(linesWith(output, "notice: "), expected) << output;
}

// ---- A Canvas under a Ticker ----

// The rows of a colour across the screen (at both sides of it): the first and how many; first -1
// when there are none.
struct Rows {
  int first = -1;
  int count = 0;
  int last() const { return first + count - 1; }
};
Rows rowsOf(const Screen& s, uint32_t colour) {
  Rows r;
  for (int y = 0; y < s.height; ++y) {
    if (s.at(10, y) == colour && s.at(s.width - 10, y) == colour) {
      if (r.first < 0) r.first = y;
      ++r.count;
    }
  }
  return r;
}
constexpr uint32_t kMagenta = 0xf800f8;
constexpr uint32_t kGreen = 0x00fc00;

// The probe canvas whole on the screen: its magenta first rows at `top`, its green last rows right
// above the soft-key bar.
bool canvasWhole(const Screen& s, int top) {
  const Rows first = rowsOf(s, kMagenta);
  const Rows last = rowsOf(s, kGreen);
  return first.first == top && first.count == 4 && last.count == 4 && last.last() == kFormBottom - 1;
}

// A Canvas under a Ticker is given the height left below the ticker's band, and its picture starts
// below the band: its last rows show right above the soft keys. The pen's point is the canvas's own
// (the script's taps are in the form window's coordinates).
// Taking the ticker away gives it the whole height (sizeChanged), bringing it back the band's.
TEST_F(Probes, ACanvasUnderATickerHasTheHeightBelowItsBand) {
  const std::string keys =
      "await printed ticker: painted\n"
      "await 10000 file " + go("tickered") + "\n"
      "tap 100 200\n"
      "await printed ticker: pointer\n"
      "key 7\n"
      "await 10000 file " + go("untickered") + "\n"
      "key 7\n"
      "await 10000 file " + go("tickered-again") + "\n"
      "key #\n";
  // The band's height is what the canvas misses: the magenta rows tell where the canvas starts.
  ScreenWatcher watcher(png_, {{[](const Screen& s) { return canvasWhole(s, rowsOf(s, kMagenta).first) &&
                                                             rowsOf(s, kMagenta).first > kFormTop; },
                                go("tickered")},
                               {[](const Screen& s) { return canvasWhole(s, kFormTop); }, go("untickered")},
                               {[](const Screen& s) { return canvasWhole(s, rowsOf(s, kMagenta).first) &&
                                                             rowsOf(s, kMagenta).first > kFormTop; },
                                go("tickered-again")}});
  std::string output;
  const int status = run("TickerCanvas", keys, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  const Screen tickered = watcher.seen(0);
  ASSERT_GT(tickered.width, 0) << "the canvas whole below the ticker\n" << output;
  const int band = rowsOf(tickered, kMagenta).first - kFormTop;
  const std::string below = "240x" + std::to_string(kFormHeight - band);
  const std::string whole = "240x" + std::to_string(kFormHeight);
  const std::vector<std::string> expected = {
      "ticker: painted " + below,
      "ticker: pointer 100," + std::to_string(200 - band),
      "ticker: sizeChanged " + whole, "ticker: painted " + whole,
      "ticker: sizeChanged " + below, "ticker: painted " + below,
  };
  EXPECT_EQ(linesWith(output, "ticker: "), expected) << output;
  EXPECT_GT(watcher.seen(2).width, 0) << "the ticker's band back over the whole canvas";
}

// ---- What a MIDlet asks of a Canvas and a DateField ----

// The capabilities match what a Canvas is given (the pen, its drags, held keys' repeats); the keys
// the window delivers (letters, the space bar, characters an input method types) have names and
// no game action; a DATE field gives back its day at midnight.
TEST_F(Probes, CanvasCapabilitiesKeyNamesAndDates) {
  const std::string keys =
      "await printed api: ready\n"
      "key a\n"
      "key 0x20\n"
      "text Q\n"
      "key 5\n"
      "key #\n"
      "await 10000 printed api: date DATE_TIME\n";
  std::string output;
  EXPECT_EQ(run("ApiChecks", keys, &output), 0) << output;
  // 17 May 2024, 13:45:30.250 GMT and its midnight.
  const std::vector<std::string> expected = {
      "api: pointer true motion true repeat true",
      "api: ready",
      "api: key 97 a 0",
      "api: key 32 SPACE 0",
      "api: key 81 Q 0",
      "api: key 53 5 8",
      "api: key 35 # 0",
      "api: date DATE 1715904000000",
      "api: date TIME null",
      "api: date DATE_TIME 1715953530250",
  };
  EXPECT_EQ(linesWith(output, "api: "), expected) << output;
}

}  // namespace
