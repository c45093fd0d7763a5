// The LCDUI as MIDlets meet it, through vorn: the probe MIDlets of probes/ run by the program built
// over their suite, driven by key scripts; the tests read what they print and the screens the
// program writes (VORN_SCREEN_PNG). The screen is 240 x 320: the task bar's 26 rows, the form
// window's 268 and the soft-key bar's 26 at the bottom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/scripted_run.h"
#include "tests/support/vorn_program.h"

namespace {

using testsupport::inkRuns;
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
    return runScripted(VORN_PROGRAM, {VORN_LCDUI_PROBES, midlet}, keys, output);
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

// callSerially's Runnable runs after the repaint asked for before it has been painted, whether
// the event thread or another thread asked; a repaint asked for inside a Runnable is painted
// before the Runnable queued after it.
TEST_F(Probes, CallSeriallyRunsAfterTheRepaintAskedBeforeIt) {
  const std::string keys =
      "await printed serial: first paint\n"
      "key 5\n"
      "await printed serial: 5 after\n"
      "key 6\n"
      "await printed serial: inner after\n"
      "key #\n";
  std::string output;
  EXPECT_EQ(run("SerialOrder", keys, &output), 0) << output;
  const std::vector<std::string> expected = {"serial: first paint", "serial: 5 after 1 paints", "serial: 6 after 1 paints",
                                             "serial: inner after 1 paints"};
  EXPECT_EQ(linesWith(output, "serial: "), expected) << output;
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


// ---- Soft-key menus ----

// The pop-up menu of the right soft key, found by its selected row on the form window: navy at the
// screen's right edge (the menu stands right-aligned on the soft-key bar) but not at its left (a
// List's selected row spans the screen). The menu runs from that row's top to the bar; its left
// edge is where the row's navy starts.
constexpr uint32_t kNavy = 0x000080;
struct Menu {
  int left = -1;
  int top = -1;     // the selected row's first row
  int rowEnd = -1;  // the row below the selected row
  bool shown() const { return top >= 0; }
};
Menu menuOf(const Screen& s) {
  Menu m;
  for (int y = kFormTop; y < kFormBottom; ++y) {
    const bool row = s.at(s.width - 5, y) == kNavy && s.at(1, y) != kNavy;
    if (row && m.top < 0) m.top = y;
    if (!row && m.top >= 0) {
      m.rowEnd = y;
      break;
    }
  }
  if (m.top < 0) return m;
  for (m.left = s.width - 5; m.left > 0 && s.at(m.left - 1, m.top) == kNavy;) --m.left;
  return m;
}

// The input panel up: at its left end, below the menu, the grey between its first two keys and
// the white of the first key's face beside its label.
bool panelShown(const Screen& s) {
  const int y = kFormBottom - 10;
  return s.at(24, y) == 0xd0d0c8 && s.at(3, y) == 0xf8fcf8;
}

// The white of the input panel's key faces within the menu below its selected row: none when the
// menu is whole on top of the panel.
int whiteUnderTheSelectedRow(const Screen& s, const Menu& m) {
  int white = 0;
  for (int y = m.rowEnd; y < kFormBottom - 1; ++y) {
    for (int x = m.left + 2; x < s.width - 2; ++x) white += s.at(x, y) == 0xf8fcf8;
  }
  return white;
}

// The text rows (runs of rows with dark pixels) between two rows of a column range.
int textLines(const Screen& s, int top, int bottom, int left, int right) {
  int lines = 0;
  bool inLine = false;
  for (int y = top; y < bottom; ++y) {
    bool ink = false;
    for (int x = left; x < right && !ink; ++x) ink = (s.at(x, y) >> 16) < 100 && (s.at(x, y) & 0xff) < 100;
    if (ink && !inLine) ++lines;
    inLine = ink;
  }
  return lines;
}

// A command chosen from the menu that leaves the screen as it is takes the menu's picture with it;
// CLEAR (the Back key) and END close the menu without a command. Over a TextBox, whose editor has
// the input panel up, the menu is on top of the panel: all seven entries show.
TEST_F(Probes, SoftKeyMenusLeaveTheScreenWhenClosedAndStandAboveTheInputPanel) {
  const std::string keys =
      "await printed menus: started\n"
      "key SOFT2\n"
      "await 10000 file " + go("open") + "\n"
      "key SELECT\n"  // Info, the first entry
      "await printed menus: command Info\n"
      "await 10000 file " + go("closed") + "\n"
      "key SOFT2\n"
      "await 10000 file " + go("open-for-clear") + "\n"
      "key CLEAR\n"
      "await 10000 file " + go("cleared") + "\n"
      "key SOFT2\n"
      "await 10000 file " + go("open-for-end") + "\n"
      "key END\n"
      "await 10000 file " + go("ended") + "\n"
      "key SOFT2\nkey DOWN\nkey SELECT\n"  // Edit: the TextBox
      "await printed menus: shown Note\n"
      "key SOFT2\n"
      "await 10000 file " + go("over-the-panel") + "\n"
      "key UP\nkey SELECT\n"  // Back, the last entry
      "await printed menus: shown Fruit\n"
      "key SOFT2\nkey UP\nkey SELECT\n"  // Exit
      "await 10000 printed menus: command Exit\n";
  const auto open = [](const Screen& s) { return menuOf(s).shown(); };
  const auto closed = [](const Screen& s) { return !menuOf(s).shown(); };
  ScreenWatcher watcher(png_, {{open, go("open")},
                               {closed, go("closed")},
                               {open, go("open-for-clear")},
                               {closed, go("cleared")},
                               {open, go("open-for-end")},
                               {closed, go("ended")},
                               {[](const Screen& s) { return menuOf(s).shown() && panelShown(s); }, go("over-the-panel")}});
  std::string output;
  const int status = run("Menus", keys, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {"menus: started",      "menus: command Info", "menus: command Edit",
                                             "menus: shown Note",   "menus: command Back", "menus: shown Fruit",
                                             "menus: command Exit"};
  EXPECT_EQ(linesWith(output, "menus: "), expected) << output;
  const Screen panel = watcher.seen(6);
  ASSERT_GT(panel.width, 0) << "the TextBox's menu with the input panel up\n" << output;
  const Menu m = menuOf(panel);
  EXPECT_EQ(whiteUnderTheSelectedRow(panel, m), 0) << "no key of the input panel shows through the menu";
  EXPECT_EQ(textLines(panel, m.rowEnd, kFormBottom - 1, m.left + 2, panel.width - 2), 6)
      << "the six entries below the selected one";
}

// ---- A POPUP choice group ----

// Right and Left step a POPUP group through its elements (round from the last to the first);
// SELECT opens its list under the group's label, where the user chooses. The form's listener
// hears of each change.
TEST_F(Probes, APopupChoiceGroupStepsWithLeftAndRightAndOpensUnderItsLabel) {
  const std::string keys =
      "await printed popup: started\n"
      "key RIGHT\nkey RIGHT\nkey RIGHT\nkey LEFT\n"
      "await 10000 printed popup: Fruit Cherry\n"
      "key SELECT\n"
      "await 10000 title Fruit\n"
      "key UP\nkey SELECT\n"
      "await printed popup: Fruit Banana\n"
      "key SOFT1\n"
      "await 10000 printed popup: done\n";
  std::string output;
  EXPECT_EQ(run("PopupAndPanel", keys, &output), 0) << output;
  const std::vector<std::string> expected = {
      "popup: started",       "popup: Fruit Banana", "popup: Fruit Cherry", "popup: Fruit Apple",
      "popup: Fruit Cherry",  "popup: Fruit Banana", "popup: done ",
  };
  EXPECT_EQ(linesWith(output, "popup: "), expected) << output;
}

// ---- A screen turn ----

constexpr uint32_t kRed = 0xf80000;
constexpr uint32_t kBarGrey = 0xd0d0c8;

// The display turned by the key script's command while a Canvas is shown: the screen is 320 x 240,
// the canvas hears of its new size (the height between the task bar and the soft keys) before it
// paints at it, and its frame runs around the new area above the soft-key bar, which spans the new
// width. A Form shown then wraps its text at the new width, and lays it out again when the display
// turns back; the canvas, hidden meanwhile, hears of its size again before it is shown.
TEST_F(Probes, AScreenTurnResizesTheCanvasTheFormAndTheSoftKeys) {
  const std::string keys =
      "await printed turn: painted 240x268\n"
      "turn\n"
      "await 10000 printed turn: painted 320x188\n"
      "await 10000 file " + go("turned-canvas") + "\n"
      "key SOFT1\n"
      "await printed turn: command Form\n"
      "await 10000 file " + go("turned-form") + "\n"
      "turn 180\n"
      "await 10000 file " + go("upright-form") + "\n"
      "key SOFT1\n"
      "await 10000 printed turn: painted 240x268\n"
      "key #\n";
  // The form's text, and at the new width.
  const auto textBeyond = [](const Screen& s, int left) { return inkRuns(s, kFormTop + 1, kFormTop + 80, left, s.width - 2); };
  ScreenWatcher watcher(
      png_, {{[](const Screen& s) {
                return s.width == 320 && s.height == 240 && s.at(160, kFormTop) == kRed && s.at(160, 213) == kRed &&
                       s.at(0, 100) == kRed && s.at(319, 100) == kRed && s.at(160, 214) != kRed &&
                       s.at(319, 236) == kBarGrey;
              },
              go("turned-canvas")},
             {[&](const Screen& s) { return s.width == 320 && textBeyond(s, 240) > 0; }, go("turned-form")},
             {[&](const Screen& s) { return s.width == 240 && s.height == 320 && textBeyond(s, 0) > 5 &&
                                            s.at(239, 316) == kBarGrey; },
              go("upright-form")}});
  std::string output;
  const int status = run("Turn", keys, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      "turn: painted 240x268",
      "turn: sizeChanged 320x188 getWidth 320 getHeight 188",
      "turn: painted 320x188",
      "turn: command Form",
      "turn: command Canvas",
      "turn: sizeChanged 240x268 getWidth 240 getHeight 268",
      "turn: painted 240x268",
  };
  // While the window manager moves the windows the canvas may pass through a size between the two
  // (its new width before its new height), which the MIDlet may hear of too; what it hears last
  // before a paint is the size it is painted at.
  std::vector<std::string> heard;
  for (const std::string& line : linesWith(output, "turn: ")) {
    if (!heard.empty() && heard.back().rfind("turn: sizeChanged", 0) == 0 && line.rfind("turn: sizeChanged", 0) == 0)
      heard.pop_back();
    heard.push_back(line);
  }
  EXPECT_EQ(heard, expected) << output;
}

// ---- Item sizes ----

// The sizes an item whose size is not locked reports follow its content as the form window lays
// it out: a text's extent (wider for more text, taller when it wraps at the form's width), a
// button's frame around it, a label's line over the content, an image's size, a row per choice
// element, the form's usable width for editors; at least and at best alike. A locked size is
// answered as locked.
TEST_F(Probes, ItemSizesFollowTheirTextImageAndLabel) {
  std::string output;
  ASSERT_EQ(run("ItemSizes", "", &output), 0) << output;
  struct Size {
    int minW = -1, minH = -1, prefW = -1, prefH = -1;
  };
  std::map<std::string, Size> sizes;
  for (const std::string& line : linesWith(output, "sizes: ")) {
    char name[64] = {};
    Size z;
    if (std::sscanf(line.c_str(), "sizes: %63s min %dx%d pref %dx%d", name, &z.minW, &z.minH, &z.prefW, &z.prefH) == 5) {
      sizes[name] = z;
    }
  }
  ASSERT_EQ(sizes.size(), 16u) << output;
  for (const auto& [name, z] : sizes) {
    if (name != "locked") {
      EXPECT_EQ(z.prefW, z.minW) << name;
      EXPECT_EQ(z.prefH, z.minH) << name;
    }
    EXPECT_FALSE(z.minW == 100 && z.minH == 100) << name;
  }
  const Size text = sizes["short"];
  ASSERT_GT(text.minW, 0);
  ASSERT_GT(text.minH, 0);
  const int usable = 240 - 13 - 6;  // less the scroll bar's room and the side margins
  const int labelLines = sizes["labelled"].minH - text.minH;
  EXPECT_GT(sizes["longer"].minW, text.minW);
  EXPECT_EQ(sizes["longer"].minH, text.minH);
  EXPECT_GT(labelLines, text.minH) << "the label's line and the gap under it";
  EXPECT_GE(sizes["labelled"].minW, text.minW);
  EXPECT_EQ(sizes["button"].minW, text.minW + 6);
  EXPECT_EQ(sizes["button"].minH, text.minH + 6);
  EXPECT_LE(sizes["wrapped"].minW, usable);
  EXPECT_GE(sizes["wrapped"].minH, 3 * text.minH);
  EXPECT_EQ(sizes["locked"].minW, text.minW);
  EXPECT_EQ(sizes["locked"].prefW, 150);
  EXPECT_EQ(sizes["locked"].prefH, 60);
  EXPECT_EQ(sizes["image"].minW, 40);
  EXPECT_EQ(sizes["image"].minH, 30);
  EXPECT_EQ(sizes["imageLabelled"].minW, std::max(40, sizes["labelled"].minW));
  EXPECT_EQ(sizes["imageLabelled"].minH, 30 + labelLines);
  EXPECT_EQ(sizes["noImage"].minW, 0);
  EXPECT_EQ(sizes["noImage"].minH, 0);
  EXPECT_EQ(sizes["spacer"].minW, 17);
  EXPECT_EQ(sizes["spacer"].minH, 9);
  EXPECT_EQ(sizes["textField"].minW, usable);
  EXPECT_EQ(sizes["textFieldLabelled"].minH, sizes["textField"].minH + labelLines);
  EXPECT_EQ(sizes["dateField"].minW, usable);
  EXPECT_EQ(sizes["popup"].minW, usable);
  EXPECT_EQ(sizes["choice"].minH, 3 * sizes["popup"].minH) << "a row for each of three elements";
  EXPECT_EQ(sizes["gauge"].minW, 240 * 2 / 3);
}

}  // namespace
