// The whole program driven by a key script: vorn runs a demo MIDlet, the stand-in feeds the
// script's keys and pen into its windows, and the demo prints what it hears. The scripts never time
// themselves: they await what the program prints or shows, and where the test must look at a
// screen before the script changes it, the test's "go" file.
#include <gtest/gtest.h>

#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/port/game_reference.h"
#include "tests/support/scripted_run.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_program.h"
#include "tests/support/text_ink.h"
#include "wince_ui_testing.h"

namespace {

using testsupport::inkRuns;
using testsupport::linesWith;
using testsupport::readScreen;
using testsupport::Screen;
using testsupport::ScreenWatcher;

// Runs the program with a key script, its screens going to a file of its own.
class KeyScript : public ::testing::Test, protected testsupport::ScriptedRun {
 protected:
  int run(const std::string& keys, const std::vector<std::string>& args, std::string* output,
          const std::function<void(const std::string&)>& watch = nullptr) {
    return runScripted(VORN_PROGRAM, args, keys, output, watch);
  }
};

// The road of a key press on a Canvas, end to end: the stand-in feeds the keys to the form window,
// which posts them as native-UI events (and wakes the VM through the main window); the display
// manager hands them to the demo's Canvas, which prints them. Holding SELECT repeats it every
// 150 ms until the release; '*' turns full screen on, which the Canvas learns as a size change;
// '#' ends the demo, which hears no more events after it called notifyDestroyed.
TEST_F(KeyScript, KeysReachTheDemoMidletInOrder) {
  const std::string keys = "# the demo shows its Canvas first\n"
                           "await printed demo: started\n"
                           "key 1\n"
                           "key UP\n"
                           "down ACTION\n"
                           "down SELECT\n"  // the joystick's own return pair: SELECT, held
                           "await printed demo: key repeated -5\n"
                           "up SELECT\n"
                           "up ACTION\n"
                           "key SOFT1\n"  // through the soft-key bar: a Canvas without commands sees it
                           "down *\n"
                           "await printed demo: size 240x320\n"  // the size change comes before the release
                           "up *\n"
                           "tap 20 30\n"
                           // Ends the demo: the release comes right behind the press, and a
                           // MIDlet that destroyed itself hears nothing more.
                           "key #\n";
  std::string output;
  const int status = run(keys, {"-Dvorn.demo.frames=100000"}, &output);
  EXPECT_EQ(status, 0) << output;
  // How often the held SELECT repeats depends on how fast the machine is: the repeats are counted
  // apart, and none may come after the release.
  std::vector<std::string> lines;
  int repeats = 0;
  bool released = false;
  for (const std::string& line : linesWith(output, "demo: ")) {
    if (line == "demo: key repeated -5") {
      ++repeats;
      EXPECT_FALSE(released) << "a repeat after the release\n" << output;
    } else {
      released |= line == "demo: key released -5";
      lines.push_back(line);
    }
  }
  const std::vector<std::string> expected = {
      "demo: started, 240x268",
      "demo: key pressed 49 (1)",   "demo: key released 49",
      "demo: key pressed -1 (UP)",  "demo: key released -1",
      "demo: key pressed -5 (SELECT)", "demo: key released -5",
      "demo: key pressed -6 (SOFT1)", "demo: key released -6",
      "demo: key pressed 42 (*)",   "demo: size 240x320",
      "demo: key released 42",
      "demo: pointer pressed 20,30", "demo: pointer released 20,30",
      "demo: key pressed 35 (#)",   "demo: destroyed",
  };
  EXPECT_EQ(lines, expected) << output;
  EXPECT_GE(repeats, 1) << output;
  std::ifstream picture(png_, std::ios::binary);
  char signature[8] = {};
  picture.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG") << "the screen was written";
}

// A key held in a script repeats as the keyboard driver repeats it, whatever the machine's speed:
// `hold UP 1000` is the press, repeats at 500, 600, 700, 800 and 900 ms and the release at 1000 ms,
// so the Canvas's keyRepeated hears exactly five; a digit repeats the same way, and a hold shorter
// than the first delay is a press and a release alone.
TEST_F(KeyScript, AHeldKeyRepeatsAtTheKeyboardsRateUntilItsRelease) {
  const std::string keys = "await printed demo: started\n"
                           "hold UP 1000\n"
                           "hold 5 650\n"
                           "hold 7 300\n"
                           "key #\n";
  std::string output;
  ASSERT_EQ(run(keys, {"-Dvorn.demo.frames=100000"}, &output), 0) << output;
  const std::vector<std::string> expected = {
      "demo: key pressed -1 (UP)", "demo: key repeated -1", "demo: key repeated -1", "demo: key repeated -1",
      "demo: key repeated -1",     "demo: key repeated -1", "demo: key released -1",
      "demo: key pressed 53 (5)",  "demo: key repeated 53", "demo: key repeated 53", "demo: key released 53",
      "demo: key pressed 55 (7)",  "demo: key released 55",
      "demo: key pressed 35 (#)",
  };
  EXPECT_EQ(linesWith(output, "demo: key "), expected) << output;
}

// Counts the screens the program writes while it runs: each one takes the PNG's name by a rename.
class PngWrites {
 public:
  explicit PngWrites(const std::string& png) : name_(std::filesystem::path(png).filename().string()) {
    inotify_ = inotify_init1(IN_CLOEXEC);
    if (inotify_ >= 0) inotify_add_watch(inotify_, std::filesystem::path(png).parent_path().c_str(), IN_MOVED_TO);
    if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { run(); });
  }
  ~PngWrites() { stop(); }
  // Stops counting; the writes seen.
  int stop() {
    if (thread_.joinable()) {
      (void)!write(stop_[1], "x", 1);
      thread_.join();
      for (int fd : {inotify_, stop_[0], stop_[1]}) {
        if (fd >= 0) close(fd);
      }
    }
    return count_;
  }

 private:
  void run() {
    alignas(inotify_event) char events[4096];
    for (;;) {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      // Until the test stops the count, which it does once the program has ended.
      if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      const ssize_t n = read(inotify_, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && name_ == event->name) ++count_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  std::string name_;
  int inotify_ = -1;
  int stop_[2] = {-1, -1};
  int count_ = 0;
  std::thread thread_;
};

// The screen PNG of a demo that draws ten frames a second for three seconds: written at most twice
// a second while it animates, and at the end with the demo's last screen on it (not the empty
// desktop that follows when its window goes).
TEST_F(KeyScript, TheScreenPngIsWrittenAFewTimesASecondAndWithTheLastScreenAtTheEnd) {
  PngWrites writes(png_);
  const auto start = std::chrono::steady_clock::now();
  std::string output;
  const int status = run("", {"-Dvorn.demo.frames=30"}, &output);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int count = writes.stop();
  EXPECT_EQ(status, 0) << output;
  ASSERT_NE(output.find("demo: 30 frames drawn"), std::string::npos) << output;
  EXPECT_GE(count, 2);
  // One at once, one each 500 ms after it while frames come, and the last screen at the end.
  EXPECT_LE(count, static_cast<int>(seconds * 2) + 2) << count << " screens written in " << seconds << " s";
  Screen screen;
  ASSERT_TRUE(readScreen(png_, &screen));
  EXPECT_EQ(screen.at(120, 290), 0xe054f0u) << "the demo's bottom band";
}

// An await that does not come true ends the program at once with its own status, and one line on
// standard error names the script's line and what it waited for; the keys after it are never fed.
TEST_F(KeyScript, AnAwaitThatGivesUpEndsTheProgramAndSaysWhy) {
  const std::string keys = "await printed demo: started\n"
                           "# the demo prints no such line\n"
                           "await 300 printed demo: flying\n"
                           "key #\n";
  std::string output;
  const int status = run(keys, {"-Dvorn.demo.frames=100000"}, &output);
  EXPECT_EQ(status, kWinceUi_InputScriptGaveUp) << output;
  const std::vector<std::string> reports = linesWith(output, "VORN_INPUT_SCRIPT");
  ASSERT_EQ(reports.size(), 1u) << output;
  EXPECT_EQ(reports[0], "VORN_INPUT_SCRIPT " + script_ +
                            " line 3: gave up after 300 ms waiting for a printed line containing \"demo: flying\"");
  EXPECT_EQ(output.find("demo: key pressed 35"), std::string::npos) << output;
  EXPECT_EQ(output.find("demo: destroyed"), std::string::npos) << output;
}

// A Form of native widgets driven by keys: Down moves the focus item by item (scrolling the form),
// SELECT on a button runs its default command, the right soft key opens the menu of the screen
// commands, the left one runs the first command, and Exit from the menu ends the MIDlet. Keys
// typed ahead follow the focus the earlier ones moved; the script waits only where the MIDlet must
// answer first (it prints each command once the command has done its work).
TEST_F(KeyScript, FormCommandsReachTheMidletsListeners) {
  const std::string keys = "await printed formdemo: started\n"
                           "key DOWN\nkey DOWN\n"  // the button
                           "key SELECT\n"
                           "key DOWN\nkey DOWN\nkey DOWN\nkey DOWN\n"
                           "key SOFT2\nkey SELECT\n"  // Help, the menu's first
                           "await printed formdemo: command Help\n"
                           "key SOFT1\n"  // Open: the List
                           "await printed formdemo: command Open\n"
                           "key SOFT1\n"  // its Back
                           "await printed formdemo: command Back\n"
                           "key SOFT2\nkey DOWN\nkey SELECT\n";  // Exit
  std::string output;
  const int status = run(keys, {"com.vorn.demo.FormDemo"}, &output);
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> lines = linesWith(output, "formdemo: ");
  const std::vector<std::string> expected = {
      "formdemo: started",      "formdemo: item command Press", "formdemo: command Help",
      "formdemo: command Open", "formdemo: command Back",       "formdemo: command Exit",
      "formdemo: destroyed",
  };
  EXPECT_EQ(lines, expected) << output;
}

// The list widgets driven by keys. On the Form: Enter on the selected EXCLUSIVE row reports
// nothing new, on another row the group changes; Enter toggles a MULTIPLE row; Enter on the POPUP
// group opens its dialog full screen on the current row, under the group's label "Popup", where
// Down, Down and Enter choose row 2.
// Each change reaches the Form's ItemStateListener. Then Open shows the IMPLICIT List with images
// and a long row: Down and Enter deliver the selection and the select command (which no soft key
// shows, so the left key is Back).
TEST_F(KeyScript, ListAndChoiceSelectionsReachTheMidlet) {
  const std::string keys = "await printed formdemo: started\n"
                           "key DOWN\nkey DOWN\nkey DOWN\nkey DOWN\n"
                           "key SELECT\n"                        // Small, selected already
                           "key DOWN\nkey DOWN\nkey SELECT\n"    // Large
                           "key DOWN\nkey DOWN\nkey SELECT\n"    // Olives
                           "key DOWN\nkey DOWN\nkey SELECT\n"    // the popup
                           "await title Popup\n"
                           "await file " + go("popup") + "\n"  // the test has seen it
                           "key DOWN\nkey DOWN\nkey SELECT\n"    // Blue
                           "key SOFT1\n"                         // Open
                           "await printed formdemo: command Open\n"
                           "await file " + go("list") + "\n"
                           "key DOWN\nkey SELECT\n"
                           "key DOWN\nkey SELECT\n"  // the marquee row
                           "key SOFT1\n"             // Back
                           "await printed formdemo: command Back\n"
                           "key SOFT2\nkey DOWN\nkey SELECT\n";  // Exit
  constexpr uint32_t kHighlight = 0x000080;
  constexpr uint32_t kWindow = 0xf8fcf8;
  ScreenWatcher watcher(
      png_, {
               // The popup dialog over the whole screen below its caption, its first row focused.
               {[](const Screen& s) {
                  return s.at(1, 35) == kHighlight && s.at(239, 35) == kHighlight && s.at(120, 150) == kWindow &&
                         s.at(239, 290) == kWindow;
                },
                go("popup")},
               // The List's rows with their images (red, then green).
               {[](const Screen& s) { return s.at(8, 35) == 0xc02020 && s.at(8, 55) == 0x20a020; }, go("list")},
           });
  std::string output;
  const int status = run(keys, {"com.vorn.demo.FormDemo"}, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      "formdemo: started",
      "formdemo: state Exclusive 2",
      "formdemo: state Multiple 010",
      "formdemo: state Popup 2",
      "formdemo: command Open",
      "formdemo: select 1 Second",
      "formdemo: select 2 A row whose text is far too long to fit on one line runs as a marquee",
      "formdemo: command Back",
      "formdemo: command Exit",
      "formdemo: destroyed",
  };
  EXPECT_EQ(linesWith(output, "formdemo: "), expected) << output;
  EXPECT_GT(watcher.seen(0).width, 0) << "the popup dialog filled the screen";
  EXPECT_GT(watcher.seen(1).width, 0) << "the List showed its images";
}

// The custom item of the editors demo: a magenta panel (0xff00ff in RGB565) with a yellow block in
// its middle.
bool panelBounds(const Screen& s, int* left, int* top, int* right, int* bottom) {
  *left = s.width, *top = s.height, *right = -1, *bottom = -1;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      if (s.at(x, y) != 0xf800f8) continue;
      *left = std::min(*left, x);
      *right = std::max(*right, x);
      *top = std::min(*top, y);
      *bottom = std::max(*bottom, y);
    }
  }
  return *right >= 0;
}

// The editors end to end: typed keys reach the MIDlet's ItemStateListener (the NUMERIC field's
// digits, the PASSWORD field's text as typed while it shows stars), Right moves the gauge, the
// custom item's drawing is on the screen and it gets keys, the pointer and traversal while
// focused; the date field shows question marks until the user picks a date from its drop-down.
TEST_F(KeyScript, EditorsReportTypedKeysAndTheCustomItemDrawsAndListens) {
  // The date field (the first item, under the title bar) shows "?-?-?": five marks; after the
  // pick, a date of at least eight characters.
  constexpr int kDateTop = 28, kDateBottom = 50, kDateRight = 200;
  const std::string keys = "await printed editors: started\n"
                           "key DOWN\n"  // the date field to the NUMERIC field
                           "key 1\nkey 2\n"
                           "key DOWN\n"  // the PASSWORD field
                           "key a\nkey b\n"
                           "key DOWN\nkey RIGHT\n"  // the gauge, one up
                           "key DOWN\n"             // into the custom item
                           "key 1\n"
                           "tap 30 20\n"  // its own coordinates
                           "await file " + go("before") + "\n"
                           "key UP\n"  // out of it once Java answers
                           "await printed editors: custom traverse out\n"
                           "key UP\nkey UP\nkey UP\n"
                           "tap 215 8\n"  // the date field's drop-down
                           "await printed editors: state Date\n"
                           "await file " + go("after") + "\n"
                           "key DOWN\n"
                           "key SOFT1\n";  // Exit
  ScreenWatcher watcher(
      png_, {
               // The panel, and the date field without a date.
               {[](const Screen& s) {
                  int left, top, right, bottom;
                  return panelBounds(s, &left, &top, &right, &bottom) &&
                         inkRuns(s, kDateTop, kDateBottom, 0, kDateRight) == 5;
                },
                go("before")},
               {[](const Screen& s) { return inkRuns(s, kDateTop, kDateBottom, 0, kDateRight) >= 8; }, go("after")},
           });
  std::string output;
  const int status = run(keys, {"com.vorn.demo.EditorsDemo"}, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      "editors: started",
      "editors: state Number \"1\"",
      "editors: state Number \"12\"",
      "editors: state Password \"a\"",
      "editors: state Password \"ab\"",
      "editors: state Level 6",
      "editors: custom traverse 6",  // the focus came down into it
      "editors: custom key pressed 49",
      "editors: custom key released 49",
      "editors: custom pointer pressed 30,20",
      "editors: custom pointer released 30,20",
      "editors: custom traverse 1",  // Up: it does not traverse inside, so the focus leaves it
      "editors: custom traverse out",
      "editors: state Date a date",  // the first pick; nothing before it
      // Exit commits the focused field, whose text Java has already: no change to hear of.
      "editors: destroyed",
  };
  EXPECT_EQ(linesWith(output, "editors: "), expected) << output;

  const Screen before = watcher.seen(0);
  ASSERT_GT(before.width, 0) << "the screen showed the panel and the date field without a date";
  int left, top, right, bottom;
  ASSERT_TRUE(panelBounds(before, &left, &top, &right, &bottom));
  ASSERT_GE(right - left, 100) << "the panel is 120 pixels wide";
  ASSERT_GE(bottom - top, 40);
  EXPECT_EQ(before.at((left + right) / 2, (top + bottom) / 2), 0xf8fc00u) << "the yellow block";
  EXPECT_EQ(before.at(left + 5, top + 5), 0xf800f8u);
  EXPECT_GT(watcher.seen(1).width, 0) << "the date field showed the picked date";
}

// A smaller maximum size cuts the text in the editor too: the field keeps the one character Java
// keeps, and the next key cannot bring the cut one back (it is refused: the field is full).
TEST_F(KeyScript, ASmallerMaximumSizeCutsTheEditorsText) {
  const std::string keys = "await printed editors: started\n"
                           "key DOWN\nkey DOWN\n"  // the PASSWORD field
                           "key a\nkey b\n"
                           "key SOFT1\n"  // Cut, the field's command
                           "await printed editors: cut\n"
                           "key c\n"
                           "key DOWN\n"   // the gauge: Exit is alone again
                           "key SOFT1\n";
  std::string output;
  const int status = run(keys, {"com.vorn.demo.EditorsDemo"}, &output);
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      "editors: started",
      "editors: state Password \"a\"",
      "editors: state Password \"ab\"",
      "editors: cut \"a\" caret 1",
      "editors: destroyed",
  };
  EXPECT_EQ(linesWith(output, "editors: "), expected) << output;
}

// Text through the whole program: the text MIDlet's full-screen Canvas shows "Hello" in every size
// and style and at all nine anchors, and in the screen picture each string's ink lines up with
// what its Font reported to the MIDlet.
TEST_F(KeyScript, TextOnTheScreenLinesUpWithTheFontsMeasures) {
  constexpr uint32_t kTextColour = 0x102060;
  // The records printed after the last paint at a new size, which must be the whole screen,
  // gathered from the output as it comes.
  std::mutex lock;
  std::vector<std::vector<int32_t>> records;
  const auto gather = [&](const std::string& output) {
    const std::vector<std::string> lines = linesWith(output, "text: ");
    const auto painted = std::find(lines.rbegin(), lines.rend(), "text: painted 240x320");
    std::vector<std::vector<int32_t>> found;
    if (painted != lines.rend()) {
      for (auto line = painted + 1; line != lines.rend(); ++line) {
        std::vector<int32_t> record;
        std::istringstream in(line->substr(6));
        for (int32_t value = 0; in >> value;) record.push_back(value);
        if (record.size() != testsupport::kTextRecord) break;
        found.push_back(record);
      }
    }
    std::lock_guard<std::mutex> guard(lock);
    records = found;
  };
  // The picture the records describe is on the screen once every string has ink in its cell.
  ScreenWatcher watcher(png_, {{[&](const Screen& s) {
                                  std::lock_guard<std::mutex> guard(lock);
                                  if (records.empty() || s.width != 240 || s.height != 320) return false;
                                  return std::all_of(records.begin(), records.end(), [&](const auto& r) {
                                    return !testsupport::inkOf(r.data(), s.width, s.height, [&](int32_t x, int32_t y) {
                                              return s.at(x, y) == kTextColour;
                                            }).empty();
                                  });
                                },
                                go("painted")}});
  // The device's three Java font sizes, as its registry would give them.
  std::string output;
  const int status = run("await printed text: painted 240x320\n"
                         "await file " + go("painted") + "\n"
                         "key #\n",
                         {"-Ddeviceinfo.javafont.sizesmall=11", "-Ddeviceinfo.javafont.sizemedium=14",
                          "-Ddeviceinfo.javafont.sizelarge=19", "com.vorn.demo.TextDemo"},
                         &output, [&](const std::string& so_far) {
                           gather(so_far);
                           watcher.look();
                         });
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  gather(output);
  ASSERT_EQ(records.size(), 8u * 3u + 9u) << output;
  // Printed last first: the plain row's small, medium and large "Hello" are the last three.
  const auto rows = records.size();
  EXPECT_LT(records[rows - 1][4], records[rows - 2][4]) << "small below medium";
  EXPECT_LT(records[rows - 2][4], records[rows - 3][4]) << "medium below large";
  const Screen screen = watcher.seen(0);
  ASSERT_EQ(screen.width, 240) << "the screen showed the text";
  ASSERT_EQ(screen.height, 320);
  for (const std::vector<int32_t>& record : records) {
    testsupport::expectInkLinesUp(record.data(), screen.width, screen.height,
                                  [&](int32_t x, int32_t y) { return screen.at(x, y) == kTextColour; });
  }
}

// The demo draws its cube and sprite through M3G into the screen's image: when it has ended by
// itself and the VM has stopped, each 3D object, the Graphics3D context and every image buffer has
// been freed by its finalizer. What stays in low memory is the kernel's own records for the process
// (the run state and the class dictionary), a few hundred bytes.
TEST_F(KeyScript, TheDemosNativePeersAreAllFreedWhenTheVmStops) {
  std::string output;
  setenv("VORN_EXIT_REPORT", "1", 1);
  const int status = run("", {}, &output);
  unsetenv("VORN_EXIT_REPORT");
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("demo: 30 frames drawn"), std::string::npos) << output;
  const std::vector<std::string> report = linesWith(output, "vorn: at exit ");
  ASSERT_EQ(report.size(), 1u) << output;
  long long blocks = -1;
  size_t lowBytes = 0;
  ASSERT_EQ(std::sscanf(report[0].c_str(), "vorn: at exit %lld blocks of the 3D engine and %zu bytes", &blocks, &lowBytes), 2)
      << report[0];
  EXPECT_EQ(blocks, 0) << report[0];
  EXPECT_LT(lowBytes, 4096u) << report[0];
}

// Alerts through the whole program. The modal Alert shows its title, its image as it was when it
// was given (the MIDlet's later green never shows), its text and its gauge, with Done on the left
// soft key; it waits for Done past the default timeout (2 s) and then returns to the Canvas shown
// before it. The timed Alert gives way to the displayable it was shown with after its 2 seconds.
TEST_F(KeyScript, AlertsShowTheirContentWaitOrTimeOutAndReturn) {
  const std::string keys = "await printed alert: modal shown\n"
                           "await file " + go("modal") + "\n"
                           "wait 2500\n"  // longer than the default timeout: the Alert stays
                           "key SOFT1\n"  // Done
                           "await printed alert: Home shown\n"
                           "key 1\n"
                           "await printed alert: Next shown\n"
                           "key #\n";
  ScreenWatcher watcher(png_, {{[](const Screen& s) {
                                 // The image: a red square in a blue frame, under the title bar.
                                 int red = 0, blue = 0, green = 0, redBottom = 0;
                                 for (int y = 0; y < s.height; ++y) {
                                   for (int x = 0; x < s.width; ++x) {
                                     const uint32_t p = s.at(x, y);
                                     if (p == 0xf80000) {
                                       ++red;
                                       redBottom = std::max(redBottom, y);
                                     }
                                     blue += p == 0x0000f8;
                                     green += p == 0x00fc00;
                                   }
                                 }
                                 // The text in the band below the image; "Done" on the left soft key.
                                 return red >= 30 * 30 && blue >= 200 && green == 0 &&
                                        inkRuns(s, redBottom + 2, redBottom + 30, 0, s.width) >= 12 &&
                                        inkRuns(s, s.height - 24, s.height, 0, s.width / 2) >= 3;
                               },
                               go("modal")}});
  std::string output;
  const int status = run(keys, {"com.vorn.demo.AlertDemo"}, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> lines = linesWith(output, "alert: ");
  ASSERT_EQ(lines.size(), 5u) << output;
  EXPECT_EQ(lines[0], "alert: modal shown");
  EXPECT_EQ(lines[2], "alert: timed shown");
  EXPECT_EQ(lines[4], "alert: destroyed");
  long home = -1, next = -1;
  EXPECT_EQ(std::sscanf(lines[1].c_str(), "alert: Home shown %ld ms after the alert", &home), 1) << lines[1];
  EXPECT_EQ(std::sscanf(lines[3].c_str(), "alert: Next shown %ld ms after the alert", &next), 1) << lines[3];
  EXPECT_GE(home, 2500) << "FOREVER waits for Done";
  EXPECT_GE(next, 2000) << "the timed Alert stays its 2 seconds";
  EXPECT_GT(watcher.seen(0).width, 0) << "the modal Alert's image, text and Done key were on the screen";
}

// Where the canvas's top band (magenta, 6 rows) starts on the screen: its first row; -1 when the
// screen does not show the whole band.
int canvasBandTop(const Screen& s) {
  int top = -1, rows = 0;
  for (int y = 0; y < s.height; ++y) {
    if (s.at(10, y) == 0xf800f8 && s.at(230, y) == 0xf800f8) {
      if (top < 0) top = y;
      ++rows;
    }
  }
  return rows == 6 ? top : -1;
}

// A Canvas as the runtime treats it. Its picture starts below its Ticker (the magenta band across
// the canvas's top is on the screen, under the ticker's band), and moves up when the MIDlet takes
// the ticker away while the canvas is shown, and down again when it brings it back; copyArea on the
// Graphics that paint gets is refused while an image's works; a key handler and a paint that throw
// are reported with their stack traces and the events go on; a thread that holds the paint's lock
// while it asks for repaints and shows the canvas again does not deadlock with the event thread.
TEST_F(KeyScript, CanvasUnderATickerReportsFailuresAndNeverDeadlocks) {
  const std::string keys = "await printed canvas: copyArea on an image done\n"
                           "key 1\nkey 0\nkey 2\nkey 9\n"
                           "await printed the demo's paint failed\n"
                           "key 3\nkey 5\n"
                           "await printed canvas: 100 rounds done\n"
                           "key 7\n"  // the ticker goes
                           "await file " + go("untickered") + "\n"
                           "key 7\n"  // and comes back
                           "await file " + go("tickered") + "\n"
                           "key #\n";
  // The title bar ends at 26; the ticker's band (the item line and a margin) follows it.
  ScreenWatcher watcher(png_, {{[](const Screen& s) { return canvasBandTop(s) == 26; }, go("untickered")},
                               {[](const Screen& s) { return canvasBandTop(s) > 40; }, go("tickered")}});
  std::string output;
  const int status = run(keys, {"com.vorn.demo.CanvasDemo"}, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::string> expected = {
      "canvas: started",
      "canvas: copyArea on the screen refused",
      "canvas: copyArea on an image done",
      "canvas: key 49",
      "canvas: key 48",  // its handler throws
      "canvas: key 50",
      "canvas: key 57",  // the next paint throws
      "canvas: key 51",
      "canvas: key 53",  // the worker's rounds
      "canvas: 100 rounds done",
      "canvas: key 55",
      "canvas: ticker off",
      "canvas: key 55",
      "canvas: ticker on",
      "canvas: key 35",
      "canvas: destroyed",
  };
  EXPECT_EQ(linesWith(output, "canvas: "), expected) << output;
  // Each failure, then the line of its innermost frame: the MIDlet's method.
  const std::pair<std::string, std::string> failures[] = {
      {"java.lang.IllegalStateException: the demo's key handler failed", "\tat com.vorn.demo.CanvasDemo$Screen.keyPressed"},
      {"java.lang.IllegalStateException: the demo's paint failed", "\tat com.vorn.demo.CanvasDemo$Screen.paint"}};
  for (const auto& [failure, frame] : failures) {
    const size_t at = output.find(failure);
    ASSERT_NE(at, std::string::npos) << "reported: " << failure << output;
    const size_t next = output.find('\n', at) + 1;
    const std::string line = output.substr(next, output.find('\n', next) - next);
    EXPECT_NE(line.find(frame), std::string::npos) << "with its stack trace: " << line;
  }
  // The canvas's top band lies right under the ticker, whose band follows the title bar.
  Screen screen;
  ASSERT_TRUE(readScreen(png_, &screen));
  const int bandTop = canvasBandTop(screen);
  EXPECT_GT(bandTop, 40) << "the whole band, below the title and the ticker";
  EXPECT_LT(bandTop, 60);
  EXPECT_EQ(watcher.seen(0).width, screen.width) << "without the ticker the band follows the title bar";
}

// The game package through the whole program: each arrow key is one step of the game demo, whose
// printed state and collisions, and whose last screen, are those the MIDP rules give
// (tests/port/game_reference.h works them out without the class library).
TEST_F(KeyScript, GameDemoMatchesTheSceneTheMidpRulesDraw) {
  struct Key {
    const char* name;
    int action;  // MIDP game action
  };
  const std::vector<Key> keys = {{"RIGHT", 5}, {"RIGHT", 5}, {"DOWN", 6}, {"DOWN", 6}, {"RIGHT", 5},
                                 {"RIGHT", 5}, {"UP", 1},    {"LEFT", 2}, {"RIGHT", 5}, {"DOWN", 6},
                                 {"DOWN", 6},  {"DOWN", 6},  {"LEFT", 2}, {"LEFT", 2},  {"UP", 1},
                                 {"DOWN", 6},  {"DOWN", 6},  {"DOWN", 6}, {"DOWN", 6}};
  std::string script = "await printed game: started\n";
  gameref::Scene scene;
  std::vector<std::string> expected = {"game: started"};
  for (const Key& k : keys) {
    script += std::string("key ") + k.name + "\n";
    scene.move(k.action);
    expected.push_back(scene.line(1 << k.action));
  }
  // The last step's picture may reach the screen with the flush timer, after its line.
  script += "await file " + go("last") + "\nkey #\n";
  expected.push_back("game: destroyed");
  const std::vector<uint32_t> reference = scene.screen();
  // The screen keeps RGB565: the low bits of each channel are 0.
  auto wrongPixels = [&reference](const Screen& s, std::string* first) {
    int wrong = 0;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const uint32_t want = reference[static_cast<size_t>(y * s.width + x)] & 0xF8FCF8;
        if (s.at(x, y) != want && wrong++ == 0 && first != nullptr) {
          char text[96];
          std::snprintf(text, sizeof text, "(%d,%d) is %06x, the rules give %06x", x, y, s.at(x, y), want);
          *first = text;
        }
      }
    }
    return wrong;
  };
  ScreenWatcher watcher(png_, {{[&](const Screen& s) {
                                 return s.width == gameref::kScreenWidth && s.height == gameref::kScreenHeight &&
                                        wrongPixels(s, nullptr) == 0;
                               },
                               go("last")}});
  std::string output;
  const int status = run(script, {"com.vorn.demo.GameDemo"}, &output);
  watcher.stop();
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(linesWith(output, "game: "), expected) << output;
  Screen screen;
  ASSERT_TRUE(readScreen(png_, &screen));
  ASSERT_EQ(screen.width, gameref::kScreenWidth);
  ASSERT_EQ(screen.height, gameref::kScreenHeight);
  std::string first;
  EXPECT_EQ(wrongPixels(screen, &first), 0) << "first: " << first;
}

}  // namespace
