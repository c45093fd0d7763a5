// The whole program driven by a key script: vorn runs the demo MIDlet, the stand-in feeds the
// script's keys and pen into the main window, and the demo's key handler prints them in order.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_device_root.h"
#include "tests/support/text_ink.h"

namespace {

// Runs the program with its output on a pipe; the exit status and the output. `watch`, when
// given, sees the output gathered so far after every read, while the program runs.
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
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    output->append(buffer, static_cast<size_t>(n));
    if (watch) watch(*output);
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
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
      "editors: state Number \"12\"",  // Exit commits the focused field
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

}  // namespace
