// The whole program driven by a key script: vorn runs the demo MIDlet, the stand-in feeds the
// script's keys and pen into the main window, and the demo's key handler prints them in order.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/port/game_reference.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/text_ink.h"

namespace {

// How long a scripted run may take before the program is stopped: far beyond every script here.
constexpr std::chrono::seconds kRunLimit{90};

// Runs the program with its output on a pipe; the exit status and the output. `watch`, when
// given, sees the output gathered so far after every read, while the program runs. A program
// still running after kRunLimit is killed, and the output says so.
int runProgram(const std::vector<std::string>& args, std::string* output,
               const std::function<void(const std::string&)>& watch = nullptr) {
  std::string program = VORN_PROGRAM;
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  bool killed = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> hold(lock);
    if (!ended.wait_for(hold, kRunLimit, [&] { return done; })) {
      killed = true;
      kill(pid, SIGKILL);
    }
  });
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    output->append(buffer, static_cast<size_t>(n));
    if (watch) watch(*output);
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  {
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  ended.notify_one();
  watchdog.join();
  if (killed) output->append("\n[the program did not end within the run limit and was killed]\n");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The MIDlet's lines with this prefix, in the order printed.
std::vector<std::string> linesWith(const std::string& output, const std::string& prefix) {
  std::vector<std::string> lines;
  for (size_t at = 0; (at = output.find(prefix, at)) != std::string::npos;) {
    const size_t end = output.find('\n', at);
    lines.push_back(output.substr(at, end - at));
    at = end;
  }
  return lines;
}

// A screen as the program wrote it, RGB.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgb;
  uint32_t at(int x, int y) const {
    const png_byte* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
};

bool readScreen(const std::string& path, Screen* screen) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  screen->width = static_cast<int>(image.width);
  screen->height = static_cast<int>(image.height);
  screen->rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, screen->rgb.data(), 0, nullptr) != 0;
}

// The program rewrites the screen whenever it has drawn: a read may catch it half written.
Screen readScreenSoon(const std::string& path) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    Screen screen;
    if (readScreen(path, &screen)) return screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// The runs of columns with dark pixels (text) in a band of the screen: one per glyph where the
// glyphs do not touch.
int inkRuns(const Screen& screen, int top, int bottom, int left, int right) {
  int runs = 0;
  bool inRun = false;
  for (int x = left; x < right; ++x) {
    bool ink = false;
    for (int y = top; y < bottom && !ink; ++y) {
      const uint32_t p = screen.at(x, y);
      ink = (p >> 16) < 100 && ((p >> 8) & 0xff) < 100 && (p & 0xff) < 100;
    }
    if (ink && !inRun) ++runs;
    inRun = ink;
  }
  return runs;
}

// Looks at every screen the running program writes (it replaces the file whole each time) and
// remembers which of the sought pictures it saw.
class ScreenWatcher {
 public:
  ScreenWatcher(std::string path, std::vector<std::function<bool(const Screen&)>> sought)
      : path_(std::move(path)), sought_(std::move(sought)), seen_(sought_.size()) {
    thread_ = std::thread([this] {
      while (!stop_) {
        Screen screen;
        if (readScreen(path_, &screen) && screen.width == 240 && screen.height == 320) {
          for (size_t i = 0; i < sought_.size(); ++i) {
            if (sought_[i](screen)) seen_[i] = true;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
      }
    });
  }
  ~ScreenWatcher() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool saw(size_t i) const { return seen_[i]; }

 private:
  std::string path_;
  std::vector<std::function<bool(const Screen&)>> sought_;
  std::vector<bool> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs the program with a key script, its screens going to a file of its own.
class KeyScript : public ::testing::Test {
 protected:
  int run(const std::string& keys, const std::vector<std::string>& args, std::string* output,
          const std::function<void(const std::string&)>& watch = nullptr) {
    std::ofstream(script_) << keys;
    setenv("VORN_INPUT_SCRIPT", script_.c_str(), 1);
    setenv("VORN_SCREEN_PNG", png_.c_str(), 1);
    const int status = runProgram(args, output, watch);
    unsetenv("VORN_INPUT_SCRIPT");
    unsetenv("VORN_SCREEN_PNG");
    return status;
  }

  testsupport::TempDeviceRoot root_;
  const std::string script_ = root_.host("keys.txt");
  const std::string png_ = root_.host("screen.png");
};

// The road of a key press on a Canvas, end to end: the stand-in feeds the keys to the form window,
// which posts them as native-UI events (and wakes the VM through the main window); the display
// manager hands them to the demo's Canvas, which prints them. Holding SELECT repeats it every
// 150 ms until the release; '*' turns full screen on, which the Canvas learns as a size change.
TEST_F(KeyScript, KeysReachTheDemoMidletInOrder) {
  const std::string keys = "# the demo shows its Canvas first\n"
                           "wait 3000\n"
                           "key 1\n"
                           "key UP\n"
                           "down ACTION\n"
                           "down SELECT\n"  // the joystick's own return pair: SELECT, held
                           "wait 400\n"
                           "up SELECT\n"
                           "up ACTION\n"
                           "key SOFT1\n"  // through the soft-key bar: a Canvas without commands sees it
                           "wait 300\n"
                           "down *\n"
                           "wait 600\n"  // the size change comes before the release
                           "up *\n"
                           "tap 20 30\n"
                           "key #\n";  // ends the demo
  std::string output;
  const int status = run(keys, {"-Dvorn.demo.frames=100000"}, &output);
  EXPECT_EQ(status, 0) << output;
  // The repeats of the held SELECT depend on the scheduling of the 400 ms: they are counted apart.
  std::vector<std::string> lines;
  int repeats = 0;
  for (const std::string& line : linesWith(output, "demo: ")) {
    if (line == "demo: key repeated -5") {
      ++repeats;
    } else {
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
      "demo: key pressed 35 (#)",   "demo: destroyed",
  };
  EXPECT_EQ(lines, expected) << output;
  EXPECT_GE(repeats, 1) << output;
  EXPECT_LE(repeats, 3) << output;
  std::ifstream picture(png_, std::ios::binary);
  char signature[8] = {};
  picture.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG") << "the screen was written";
}

// A Form of native widgets driven by keys: Down moves the focus item by item (scrolling the form),
// SELECT on a button runs its default command, the right soft key opens the menu of the screen
// commands, the left one runs the first command, and Exit from the menu ends the MIDlet.
TEST_F(KeyScript, FormCommandsReachTheMidletsListeners) {
  const std::string keys = "wait 3000\n"
                           "key DOWN\nwait 200\nkey DOWN\nwait 200\n"  // the button
                           "key SELECT\nwait 200\n"
                           "key DOWN\nwait 200\nkey DOWN\nwait 200\nkey DOWN\nwait 200\nkey DOWN\nwait 200\n"
                           "key SOFT2\nwait 800\nkey SELECT\nwait 300\n"  // Help, the menu's first
                           "key SOFT1\nwait 800\n"                          // Open: the List
                           "key SOFT1\nwait 500\n"                          // its Back
                           "key SOFT2\nwait 800\nkey DOWN\nwait 300\nkey SELECT\n";  // Exit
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
// group opens its dialog full screen on the current row, where Down, Down and Enter choose row 2.
// Each change reaches the Form's ItemStateListener. Then Open shows the IMPLICIT List with images
// and a long row: Down and Enter deliver the selection and the select command (which no soft key
// shows, so the left key is Back).
TEST_F(KeyScript, ListAndChoiceSelectionsReachTheMidlet) {
  const std::string keys = "wait 3000\n"
                           "key DOWN\nwait 150\nkey DOWN\nwait 150\nkey DOWN\nwait 150\nkey DOWN\nwait 150\n"
                           "key SELECT\nwait 150\n"                          // Small, selected already
                           "key DOWN\nwait 150\nkey DOWN\nwait 150\nkey SELECT\nwait 150\n"  // Large
                           "key DOWN\nwait 150\nkey DOWN\nwait 150\nkey SELECT\nwait 150\n"  // Olives
                           "key DOWN\nwait 150\nkey DOWN\nwait 300\nkey SELECT\nwait 600\n"  // the popup
                           "key DOWN\nwait 150\nkey DOWN\nwait 150\nkey SELECT\nwait 400\n"  // Blue
                           "key SOFT1\nwait 800\n"                                           // Open
                           "key DOWN\nwait 150\nkey SELECT\nwait 300\n"
                           "key DOWN\nwait 300\nkey SELECT\nwait 300\n"  // the marquee row
                           "key SOFT1\nwait 500\n"                        // Back
                           "key SOFT2\nwait 800\nkey DOWN\nwait 300\nkey SELECT\n";  // Exit
  constexpr uint32_t kHighlight = 0x000080;
  constexpr uint32_t kWindow = 0xf8fcf8;
  ScreenWatcher watcher(
      png_, {
               // The popup dialog over the whole screen below its caption, its first row focused.
               [](const Screen& s) {
                 return s.at(1, 35) == kHighlight && s.at(239, 35) == kHighlight && s.at(120, 150) == kWindow &&
                        s.at(239, 290) == kWindow;
               },
               // The List's rows with their images (red, then green).
               [](const Screen& s) { return s.at(8, 35) == 0xc02020 && s.at(8, 55) == 0x20a020; },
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
  EXPECT_TRUE(watcher.saw(0)) << "the popup dialog filled the screen";
  EXPECT_TRUE(watcher.saw(1)) << "the List showed its images";
}

// The editors end to end: typed keys reach the MIDlet's ItemStateListener (the NUMERIC field's
// digits, the PASSWORD field's text as typed while it shows stars), Right moves the gauge, the
// custom item's drawing is on the screen and it gets keys, the pointer and traversal while
// focused; the date field shows question marks until the user picks a date from its drop-down.
TEST_F(KeyScript, EditorsReportTypedKeysAndTheCustomItemDrawsAndListens) {
  const std::string keys = "wait 3000\n"
                           "key DOWN\nwait 200\n"                      // the date field to the NUMERIC field
                           "key 1\nwait 100\nkey 2\nwait 200\n"
                           "key DOWN\nwait 200\n"                      // the PASSWORD field
                           "key a\nwait 100\nkey b\nwait 200\n"
                           "key DOWN\nwait 200\nkey RIGHT\nwait 200\n"  // the gauge, one up
                           "key DOWN\nwait 300\n"                      // into the custom item
                           "key 1\nwait 200\n"
                           "tap 30 20\nwait 600\n"                     // its own coordinates
                           "key UP\nwait 800\n"                        // out of it once Java answers
                           "key UP\nwait 200\nkey UP\nwait 200\nkey UP\nwait 300\n"
                           "tap 215 8\nwait 300\n"                     // the date field's drop-down
                           "key DOWN\nwait 300\n"
                           "key SOFT1\n";                               // Exit
  // The screen while the custom item has the focus, before the date field was touched.
  Screen before;
  std::string output;
  const int status = run(keys, {"com.vorn.demo.EditorsDemo"}, &output, [&](const std::string& so_far) {
    if (before.width == 0 && so_far.find("editors: custom pointer released") != std::string::npos) {
      before = readScreenSoon(png_);
    }
  });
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

  ASSERT_GT(before.width, 0) << "the screen was written while the demo ran";
  // The custom item: a magenta panel (0xff00ff in RGB565) with a yellow block in its middle.
  int left = before.width, top = before.height, right = -1, bottom = -1;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      if (before.at(x, y) != 0xf800f8) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right - left, 100) << "the panel is 120 pixels wide";
  ASSERT_GE(bottom - top, 40);
  EXPECT_EQ(before.at((left + right) / 2, (top + bottom) / 2), 0xf8fc00u) << "the yellow block";
  EXPECT_EQ(before.at(left + 5, top + 5), 0xf800f8u);
  // The date field (the first item, under the title bar) shows "?-?-?": five marks; after the
  // pick, a date of at least eight characters.
  constexpr int kDateTop = 28, kDateBottom = 50, kDateRight = 200;
  EXPECT_EQ(inkRuns(before, kDateTop, kDateBottom, 0, kDateRight), 5);
  const Screen after = readScreenSoon(png_);
  ASSERT_GT(after.width, 0);
  EXPECT_GE(inkRuns(after, kDateTop, kDateBottom, 0, kDateRight), 8);
}

// A smaller maximum size cuts the text in the editor too: the field keeps the one character Java
// keeps, and the next key cannot bring the cut one back (it is refused: the field is full).
TEST_F(KeyScript, ASmallerMaximumSizeCutsTheEditorsText) {
  const std::string keys = "wait 3000\n"
                           "key DOWN\nwait 200\nkey DOWN\nwait 200\n"  // the PASSWORD field
                           "key a\nwait 100\nkey b\nwait 200\n"
                           "key SOFT1\nwait 500\n"  // Cut, the field's command
                           "key c\nwait 300\n"
                           "key DOWN\nwait 300\n"   // the gauge: Exit is alone again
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
  std::string output;
  // The device's three Java font sizes, as its registry would give them.
  const int status = run("wait 2500\nkey #\n",
                         {"-Ddeviceinfo.javafont.sizesmall=11", "-Ddeviceinfo.javafont.sizemedium=14",
                          "-Ddeviceinfo.javafont.sizelarge=19",
                          "com.vorn.demo.TextDemo"},
                         &output);
  EXPECT_EQ(status, 0) << output;
  // The records printed after the last paint at a new size, which must be the whole screen.
  const std::vector<std::string> lines = linesWith(output, "text: ");
  const auto painted = std::find(lines.rbegin(), lines.rend(), "text: painted 240x320");
  ASSERT_NE(painted, lines.rend()) << output;
  std::vector<std::vector<int32_t>> records;
  for (auto line = painted + 1; line != lines.rend(); ++line) {
    std::vector<int32_t> record;
    std::istringstream in(line->substr(6));
    for (int32_t value = 0; in >> value;) record.push_back(value);
    if (record.size() != testsupport::kTextRecord) break;
    records.push_back(record);
  }
  ASSERT_EQ(records.size(), 8u * 3u + 9u) << output;
  // Printed last first: the plain row's small, medium and large "Hello" are the last three.
  const auto rows = records.size();
  EXPECT_LT(records[rows - 1][4], records[rows - 2][4]) << "small below medium";
  EXPECT_LT(records[rows - 2][4], records[rows - 3][4]) << "medium below large";
  Screen screen;
  ASSERT_TRUE(readScreen(png_, &screen));
  ASSERT_EQ(screen.width, 240);
  ASSERT_EQ(screen.height, 320);
  for (const std::vector<int32_t>& record : records) {
    testsupport::expectInkLinesUp(record.data(), screen.width, screen.height,
                                  [&](int32_t x, int32_t y) { return screen.at(x, y) == 0x102060u; });
  }
}

// Alerts through the whole program. The modal Alert shows its title, its image as it was when it
// was given (the MIDlet's later green never shows), its text and its gauge, with Done on the left
// soft key; it waits for Done well past the default timeout and then returns to the Canvas shown
// before it. The timed Alert gives way to the displayable it was shown with after its 2 seconds.
TEST_F(KeyScript, AlertsShowTheirContentWaitOrTimeOutAndReturn) {
  // '#' twice: the second reaches the next Canvas should the first come while the timed Alert is
  // still up on a slow machine.
  const std::string keys = "wait 5000\nkey SOFT1\nwait 800\nkey 1\nwait 3500\nkey #\nwait 3000\nkey #\n";
  ScreenWatcher watcher(png_, {[](const Screen& s) {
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
  }});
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
  EXPECT_GE(home, 4000) << "FOREVER waits for Done, long past the default timeout of 2000 ms";
  EXPECT_GE(next, 2000) << "the timed Alert stays its 2 seconds";
  EXPECT_LT(next, 3500) << "and then gives way";
  EXPECT_TRUE(watcher.saw(0)) << "the modal Alert's image, text and Done key were on the screen";
}

// A Canvas as the runtime treats it. Its picture starts below its Ticker (the magenta band across
// the canvas's top is on the screen, under the ticker's band); copyArea on the Graphics that paint
// gets is refused while an image's works; a key handler and a paint that throw are reported with
// their stack traces and the events go on; a thread that holds the paint's lock while it asks for
// repaints and shows the canvas again does not deadlock with the event thread.
TEST_F(KeyScript, CanvasUnderATickerReportsFailuresAndNeverDeadlocks) {
  const std::string keys = "wait 2000\nkey 1\nwait 300\nkey 0\nwait 300\nkey 2\nwait 300\nkey 9\nwait 500\n"
                           "key 3\nwait 300\nkey 5\nwait 3000\nkey #\n";
  std::string output;
  const int status = run(keys, {"com.vorn.demo.CanvasDemo"}, &output);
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
  int bandTop = -1, bandRows = 0;
  for (int y = 0; y < screen.height; ++y) {
    if (screen.at(10, y) == 0xf800f8 && screen.at(230, y) == 0xf800f8) {
      if (bandTop < 0) bandTop = y;
      ++bandRows;
    }
  }
  EXPECT_EQ(bandRows, 6) << "the whole band is shown";
  EXPECT_GT(bandTop, 40) << "below the title and the ticker";
  EXPECT_LT(bandTop, 60);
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
  std::string script = "wait 2000\n";
  gameref::Scene scene;
  std::vector<std::string> expected = {"game: started"};
  for (const Key& k : keys) {
    script += std::string("key ") + k.name + "\nwait 250\n";
    scene.move(k.action);
    expected.push_back(scene.line(1 << k.action));
  }
  script += "wait 500\nkey #\n";
  expected.push_back("game: destroyed");
  std::string output;
  const int status = run(script, {"com.vorn.demo.GameDemo"}, &output);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(linesWith(output, "game: "), expected) << output;

  Screen screen;
  ASSERT_TRUE(readScreen(png_, &screen));
  ASSERT_EQ(screen.width, gameref::kScreenWidth);
  ASSERT_EQ(screen.height, gameref::kScreenHeight);
  const std::vector<uint32_t> reference = scene.screen();
  int wrong = 0;
  std::string first;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      // The screen keeps RGB565: the low bits of each channel are 0.
      const uint32_t want = reference[static_cast<size_t>(y * screen.width + x)] & 0xF8FCF8;
      if (screen.at(x, y) != want && wrong++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d,%d) is %06x, the rules give %06x", x, y, screen.at(x, y), want);
        first = text;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first: " << first;
}

}  // namespace
