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

}  // namespace
