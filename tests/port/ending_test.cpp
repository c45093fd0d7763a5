// How a MIDlet's run ends, and text in scripts the device's font lacks, through vorn on the suite
// tests/port/ending_suites/ending: a MIDlet that destroys itself while its threads loop, sleep and
// wait hears nothing more from them and vorn ends at once; a Canvas that draws a Japanese and a
// Chinese line shows a distinct glyph for every character, and its Font measures what it drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"
#include "tests/support/vorn_program.h"

namespace {

constexpr int kRunMs = 120000;  // one run of a MIDlet, a loaded machine and the sanitizers included

struct MidletRun {
  int status = -1;
  std::vector<std::string> lines;  // after "ending: "
  std::string output;
};

MidletRun run(const testsupport::TempDeviceRoot& root, const std::string& midlet,
              std::map<std::string, std::string> settings = {}) {
  settings.emplace("VORN_DEVICE_ROOT", root.path());
  testsupport::VornChild child(VORN_PROGRAM, {VORN_ENDING_SUITE, midlet}, settings);
  MidletRun r;
  r.status = child.finish(kRunMs);
  r.output = child.output();
  for (const std::string& line : child.lines("ending: ")) r.lines.push_back(line.substr(8));
  return r;
}

// Once notifyDestroyed has been called, the MIDlet's threads never run again: the looping one does
// not see the end, the sleeping and the waiting one (woken after 1 s) do not print, the one that
// called notifyDestroyed stops there, and vorn does not wait for any of them. The same with threads
// of the highest priority (the application manager's own), and when a thread of the MIDlet's ends
// it while startApp has not returned.
TEST(Ending, ADestroyedMidletsThreadsStopWithIt) {
  for (const char* midlet : {"Leave", "LeaveEager", "LeaveLater"}) {
    SCOPED_TRACE(midlet);
    testsupport::TempDeviceRoot root;
    const MidletRun r = run(root, midlet);
    EXPECT_EQ(r.status, 0) << r.output;
    std::set<std::string> running;
    for (const std::string& line : r.lines) {
      if (line.size() > 8 && line.substr(line.size() - 8) == " running") running.insert(line);
    }
    EXPECT_EQ(running.size(), 3u) << "the looper, the sleeper and the waiter ran before the end\n" << r.output;
    ASSERT_FALSE(r.lines.empty()) << r.output;
    EXPECT_EQ(r.lines.back(), "destroying") << "the MIDlet's threads printed after the end\n" << r.output;
  }
}

// ---- Text in other scripts ----

// What the MIDlet printed of one line: "line N y Y height H width W chars c1 c2 ... sum S
// charsWidth C substringWidth U".
struct LineReport {
  int y = 0;
  int height = 0;
  int width = 0;
  std::vector<int> chars;
  int sum = 0;
  int charsWidth = 0;
  int substringWidth = 0;
};

bool parseLine(const std::string& text, int* index, LineReport* r) {
  std::istringstream in(text);
  std::string word;
  if (!(in >> word) || word != "line" || !(in >> *index)) return false;
  while (in >> word) {
    if (word == "y") in >> r->y;
    else if (word == "height") in >> r->height;
    else if (word == "width") in >> r->width;
    else if (word == "sum") in >> r->sum;
    else if (word == "charsWidth") in >> r->charsWidth;
    else if (word == "substringWidth") in >> r->substringWidth;
    else if (word == "chars") {
      int w;
      while (in >> w) r->chars.push_back(w);
      in.clear();
    }
  }
  return true;
}

// The MIDlet draws in red (0xff0000, which the screen keeps as 0xf80000) on white.
bool isInk(uint32_t p) { return p == 0xf80000; }

// Every character of the line gets a glyph of its own: the ink in each character's cell (its
// advance wide, the line's height high) differs from every other cell's, and no cell is empty,
// as they would be all alike if the characters were drawn as the font's missing-glyph box. The
// line's ink ends within its measured width and reaches into its last character's cell.
TEST(Ending, JapaneseAndChineseLinesShowAGlyphForEachCharacterAndMeasureWhatIsDrawn) {
  testsupport::TempDeviceRoot root;
  const std::string png = root.host("screen.png");
  const MidletRun r = run(root, "Script", {{"VORN_SCREEN_PNG", png}});
  ASSERT_EQ(r.status, 0) << r.output;
  testsupport::Screen screen;
  ASSERT_TRUE(testsupport::readScreen(png, &screen)) << "vorn wrote no screen\n" << r.output;
  // The full-screen Canvas starts at the screen's top left corner.
  std::map<int, LineReport> reports;
  for (const std::string& line : r.lines) {
    int index = -1;
    LineReport report;
    if (parseLine(line, &index, &report)) reports[index] = report;
  }
  ASSERT_EQ(reports.size(), 2u) << r.output;
  for (const auto& [index, line] : reports) {
    SCOPED_TRACE("line " + std::to_string(index));
    ASSERT_EQ(line.chars.size(), index == 0 ? 9u : 8u) << r.output;
    // Measured widths agree with each other.
    EXPECT_EQ(line.width, line.sum);
    EXPECT_EQ(line.charsWidth, line.width);
    EXPECT_EQ(line.substringWidth, line.width);
    // Han and kana are full-width: each character as wide as the others and about a square.
    for (int w : line.chars) {
      EXPECT_EQ(w, line.chars[0]);
      EXPECT_GE(2 * w, line.height) << "a character narrower than half the line's height";
    }
    ASSERT_GT(line.y + line.height, 0);
    ASSERT_LE(line.y + line.height, screen.height);
    int inkRight = -1;
    for (int y = line.y; y < line.y + line.height; ++y) {
      for (int x = 0; x < screen.width; ++x) {
        if (isInk(screen.at(x, y))) inkRight = std::max(inkRight, x);
      }
    }
    EXPECT_LT(inkRight, line.width) << "ink beyond the measured width";
    EXPECT_GE(inkRight, line.width - line.chars.back()) << "the last character drew nothing";
    std::set<std::vector<bool>> shapes;
    int left = 0;
    for (int w : line.chars) {
      std::vector<bool> cell;
      int ink = 0;
      for (int y = line.y; y < line.y + line.height; ++y) {
        for (int x = left; x < left + w && x < screen.width; ++x) {
          cell.push_back(isInk(screen.at(x, y)));
          ink += cell.back() ? 1 : 0;
        }
      }
      EXPECT_GT(ink, 0) << "an empty cell at x " << left;
      shapes.insert(cell);
      left += w;
    }
    EXPECT_EQ(shapes.size(), line.chars.size()) << "characters drawn with the same shape";
  }
}

}  // namespace
