// The whole program driven by a key script: vorn runs the demo MIDlet, the stand-in feeds the
// script's keys and pen into the main window, and the demo's key handler prints them in order.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_device_root.h"

namespace {

// Runs the program with its output on a pipe; the exit status and the output.
int runProgram(const std::vector<std::string>& args, std::string* output) {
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
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The demo's lines ("demo: ...") in the order printed.
std::vector<std::string> demoLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = output.find("demo: ", at)) != std::string::npos) {
    const size_t end = output.find('\n', at);
    lines.push_back(output.substr(at, end - at));
    at = end;
  }
  return lines;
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

}  // namespace
