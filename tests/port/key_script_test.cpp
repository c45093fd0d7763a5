// The whole program driven by a key script: vorn runs the demo MIDlet, the stand-in feeds the
// script's keys and pen into the main window, and the demo's key handler prints them in order.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_device_root.h"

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

// The lines that start with the prefix ("demo: " and the like), in the order printed.
std::vector<std::string> linesOf(const std::string& output, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = output.find(prefix, at)) != std::string::npos) {
    const size_t end = output.find('\n', at);
    lines.push_back(output.substr(at, end - at));
    at = end;
  }
  return lines;
}

std::vector<std::string> demoLines(const std::string& output) { return linesOf(output, "demo: "); }

// A screen picture as 8-bit RGB; empty when the file is not (yet, or not wholly) a PNG.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgb;
  const png_byte* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  bool is(int x, int y, int r, int g, int b) const {
    const png_byte* p = at(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
  }
};
Picture readPicture(const std::string& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return picture;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(rgb);
  return picture;
}
// The program rewrites the picture whenever it has drawn: a read may catch it half written.
Picture readPictureSoon(const std::string& path) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    Picture picture = readPicture(path);
    if (picture.width > 0) return picture;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// The runs of columns with dark pixels (text) in a band of the picture: one per glyph where the
// glyphs do not touch.
int inkRuns(const Picture& picture, int top, int bottom, int left, int right) {
  int runs = 0;
  bool inRun = false;
  for (int x = left; x < right; ++x) {
    bool ink = false;
    for (int y = top; y < bottom && !ink; ++y) {
      const png_byte* p = picture.at(x, y);
      ink = p[0] < 100 && p[1] < 100 && p[2] < 100;
    }
    if (ink && !inRun) ++runs;
    inRun = ink;
  }
  return runs;
}

// The road of a key press on a Canvas, end to end: the stand-in feeds the keys to the form window,
// which posts them as native-UI events (and wakes the VM through the main window); the display
// manager hands them to the demo's Canvas, which prints them. Holding SELECT repeats it every
// 150 ms until the release; '*' turns full screen on, which the Canvas learns as a size change.
TEST(KeyScript, KeysReachTheDemoMidletInOrder) {
  testsupport::TempDeviceRoot root;
  const std::string script = root.host("keys.txt");
  const std::string png = root.host("screen.png");
  std::ofstream(script) << "# the demo shows its Canvas first\n"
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
  setenv("VORN_INPUT_SCRIPT", script.c_str(), 1);
  setenv("VORN_SCREEN_PNG", png.c_str(), 1);
  std::string output;
  const int status = runProgram({"-Dvorn.demo.frames=100000"}, &output);
  unsetenv("VORN_INPUT_SCRIPT");
  unsetenv("VORN_SCREEN_PNG");
  EXPECT_EQ(status, 0) << output;
  // The repeats of the held SELECT depend on the scheduling of the 400 ms: they are counted apart.
  std::vector<std::string> lines;
  int repeats = 0;
  for (const std::string& line : demoLines(output)) {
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
  std::ifstream picture(png, std::ios::binary);
  char signature[8] = {};
  picture.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG") << "the screen was written";
}

// A Form of native widgets driven by keys: Down moves the focus item by item (scrolling the form),
// SELECT on a button runs its default command, the right soft key opens the menu of the screen
// commands, the left one runs the first command, and Exit from the menu ends the MIDlet.
TEST(KeyScript, FormCommandsReachTheMidletsListeners) {
  testsupport::TempDeviceRoot root;
  const std::string script = root.host("keys.txt");
  const std::string png = root.host("screen.png");
  std::ofstream(script) << "wait 3000\n"
                           "key DOWN\nwait 200\nkey DOWN\nwait 200\n"  // the button
                           "key SELECT\nwait 200\n"
                           "key DOWN\nwait 200\nkey DOWN\nwait 200\nkey DOWN\nwait 200\nkey DOWN\nwait 200\n"
                           "key SOFT2\nwait 300\nkey SELECT\nwait 300\n"  // Help, the menu's first
                           "key SOFT1\nwait 500\n"                          // Open: the List
                           "key SOFT1\nwait 500\n"                          // its Back
                           "key SOFT2\nwait 300\nkey DOWN\nwait 300\nkey SELECT\n";  // Exit
  setenv("VORN_INPUT_SCRIPT", script.c_str(), 1);
  setenv("VORN_SCREEN_PNG", png.c_str(), 1);
  std::string output;
  const int status = runProgram({"com.vorn.demo.FormDemo"}, &output);
  unsetenv("VORN_INPUT_SCRIPT");
  unsetenv("VORN_SCREEN_PNG");
  EXPECT_EQ(status, 0) << output;
  std::vector<std::string> lines;
  for (size_t at = 0; (at = output.find("formdemo: ", at)) != std::string::npos;) {
    const size_t end = output.find('\n', at);
    lines.push_back(output.substr(at, end - at));
    at = end;
  }
  const std::vector<std::string> expected = {
      "formdemo: started",      "formdemo: item command Press", "formdemo: command Help",
      "formdemo: command Open", "formdemo: command Back",       "formdemo: command Exit",
      "formdemo: destroyed",
  };
  EXPECT_EQ(lines, expected) << output;
}

// The editors end to end: typed keys reach the MIDlet's ItemStateListener (the NUMERIC field's
// digits, the PASSWORD field's text as typed while it shows stars), Right moves the gauge, the
// custom item's drawing is on the screen and it gets keys, the pointer and traversal while
// focused; the date field shows question marks until the user picks a date from its drop-down.
TEST(KeyScript, EditorsReportTypedKeysAndTheCustomItemDrawsAndListens) {
  testsupport::TempDeviceRoot root;
  const std::string script = root.host("keys.txt");
  const std::string png = root.host("screen.png");
  std::ofstream(script) << "wait 3000\n"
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
  setenv("VORN_INPUT_SCRIPT", script.c_str(), 1);
  setenv("VORN_SCREEN_PNG", png.c_str(), 1);
  // The screen while the custom item has the focus, before the date field was touched.
  Picture before;
  std::string output;
  const int status = runProgram({"com.vorn.demo.EditorsDemo"}, &output, [&](const std::string& so_far) {
    if (before.width == 0 && so_far.find("editors: custom pointer released") != std::string::npos) {
      before = readPictureSoon(png);
    }
  });
  unsetenv("VORN_INPUT_SCRIPT");
  unsetenv("VORN_SCREEN_PNG");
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
  EXPECT_EQ(linesOf(output, "editors: "), expected) << output;

  ASSERT_GT(before.width, 0) << "the screen was written while the demo ran";
  // The custom item: a magenta panel (0xff00ff in RGB565) with a yellow block in its middle.
  int left = before.width, top = before.height, right = -1, bottom = -1;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      if (!before.is(x, y, 248, 0, 248)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right - left, 100) << "the panel is 120 pixels wide";
  ASSERT_GE(bottom - top, 40);
  EXPECT_TRUE(before.is((left + right) / 2, (top + bottom) / 2, 248, 252, 0)) << "the yellow block";
  EXPECT_TRUE(before.is(left + 5, top + 5, 248, 0, 248));
  // The date field (the first item, under the title bar) shows "?-?-?": five marks; after the
  // pick, a date of at least eight characters.
  constexpr int kDateTop = 28, kDateBottom = 50, kDateRight = 200;
  EXPECT_EQ(inkRuns(before, kDateTop, kDateBottom, 0, kDateRight), 5);
  const Picture after = readPictureSoon(png);
  ASSERT_GT(after.width, 0);
  EXPECT_GE(inkRuns(after, kDateTop, kDateBottom, 0, kDateRight), 8);
}

}  // namespace
