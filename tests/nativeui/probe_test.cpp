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
