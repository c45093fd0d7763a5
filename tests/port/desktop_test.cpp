// The phone on the desktop, as a person meets it: vorn runs on an X server of its own (Xvfb,
// started by each case on a display number it picks itself), xdotool types and clicks into its
// window, and the window's pixels are read back from the server. Every wait is bounded by a
// deadline and says what it waited for; nothing is timed by sleeping.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/port/fake_display.h"
#include "tests/support/medley_sound.h"
#include "tests/support/pcm_analysis.h"
#include "tests/support/program_lines.h"
#include "tests/support/temp_device_root.h"

extern char** environ;

namespace {

using testsupport::linesWith;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous for a loaded machine: the program under the sanitizers takes seconds to start.
constexpr milliseconds kStartTimeout{60000};
constexpr milliseconds kStepTimeout{30000};
// Ended for good, vorn ends within 5 s whatever its MIDlet does (END held counts once held long
// enough to end it).
constexpr milliseconds kEndWithin{5000};
constexpr milliseconds kEndHold{1000};  // how long END is held before it ends vorn

int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// ---- Processes ----

// A child process with its own environment; its standard output and error on one pipe when
// `capture` is set. A child still running when the object goes is killed.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, bool capture,
        int keepFd = -1) {
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var(*e);
      if (env.count(var.substr(0, var.find('='))) == 0) vars.push_back(var);
    }
    for (const auto& [name, value] : env) {
      if (!value.empty()) vars.push_back(name + "=" + value);
    }
    std::vector<char*> argp, envp;
    std::vector<std::string> args = argv;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (capture && pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // A test that is killed takes its X server and its program with it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (capture) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
      } else {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
      }
      if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
      execvpe(argp[0], argp.data(), envp.data());
      _exit(127);
    }
    if (capture) {
      close(fds[1]);
      out_ = fds[0];
    }
    if (pid_ > 0) pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Child() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (pidFd_ >= 0) close(pidFd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0 && pidFd_ >= 0; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Reads output until `done` holds for it or the deadline passes.
  bool waitFor(const std::function<bool(const std::string&)>& done, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done(output_)) {
      if (out_ < 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, msLeft(deadline)) <= 0) return done(output_);
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) {
        close(out_);
        out_ = -1;
      } else {
        output_.append(buffer, static_cast<size_t>(n));
      }
    }
    return true;
  }
  bool waitForText(const std::string& text, milliseconds timeout = kStepTimeout) {
    return waitFor([&](const std::string& o) { return o.find(text) != std::string::npos; }, timeout);
  }

  // The exit status once the process has ended (its output read to the end), or -1 when it did
  // not end in time.
  int wait(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    if (status_ >= 0) return status_;
    waitFor([&](const std::string&) { return out_ < 0; }, timeout);
    pollfd p{pidFd_, POLLIN, 0};
    if (poll(&p, 1, msLeft(deadline)) <= 0) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

  void terminate() {
    if (pid_ > 0 && status_ < 0) kill(pid_, SIGTERM);
  }

 private:
  pid_t pid_ = -1;
  int pidFd_ = -1;
  int out_ = -1;
  int status_ = -1;
  std::string output_;
};

// An X server of the case's own: Xvfb picks a free display number and reports it on a pipe
// (-displayfd) once it accepts clients, so cases that run at once never meet.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"},
        std::map<std::string, std::string>{}, false, fds[1]);
    close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + kStartTimeout;
    while (number.find('\n') == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, msLeft(deadline)) <= 0) break;
      char c[16];
      const ssize_t n = read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
  }
  ~Xvfb() {
    if (server_) {
      server_->terminate();
      server_->wait(kStepTimeout);
    }
  }
  // Empty when the server did not come up.
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

// xdotool's input, as a person's keyboard and mouse would give it.
int xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  Child tool(argv, {{"DISPLAY", display}}, false);
  return tool.started() ? tool.wait(kStepTimeout) : -1;
}

// ---- The X server's side ----

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row after row
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

class XSession {
 public:
  explicit XSession(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) return;
    // A window that changes its size between XGetWindowAttributes and XGetImage (the screen turns)
    // fails the latter with BadMatch: Xlib's own handler would end the test program; with this one
    // the read gives no picture and its caller reads again.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // Every window that appears is told here, before the program starts.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~XSession() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool connected() const { return display_ != nullptr; }

  // The first top-level window mapped since the session began, or 0 when none was in time.
  Window waitForMappedWindow(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == CreateNotify) ++created_;
        if (e.type == MapNotify && e.xmap.event == DefaultRootWindow(display_)) return e.xmap.window;
      }
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      if (poll(&p, 1, msLeft(deadline)) <= 0) return 0;
    }
  }

  // Windows created so far (the events waiting are counted too).
  int windowsCreated() {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == CreateNotify) ++created_;
    }
    return created_;
  }

  void focus(Window w) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
  }

  // What a window manager sends when the user closes the window.
  void close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XSync(display_, False);
  }

  // Until the window's title is `wanted` (its changes are watched, not polled); false when it was
  // not within the time.
  bool waitForTitle(Window w, const std::string& wanted, milliseconds timeout) {
    XSelectInput(display_, w, PropertyChangeMask);
    XSync(display_, False);
    const auto deadline = Clock::now() + timeout;
    while (title(w) != wanted) {
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      if (XPending(display_) == 0 && poll(&p, 1, msLeft(deadline)) <= 0) return false;
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == CreateNotify) ++created_;
      }
    }
    return true;
  }

  std::string title(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
      text.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return text;
  }

  Picture read(Window w) {
    Picture picture;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, w, &a)) return picture;
    XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.width = a.width;
    picture.height = a.height;
    picture.rgb.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        picture.rgb[static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)] =
            static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
    return picture;
  }

 private:
  Display* display_ = nullptr;
  int created_ = 0;
};

// ---- Pictures ----

bool readPng(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgb.resize(bytes.size() / 3);
  for (size_t i = 0; i < picture->rgb.size(); ++i) {
    picture->rgb[i] = static_cast<uint32_t>(bytes[3 * i]) << 16 | static_cast<uint32_t>(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
  }
  return true;
}

bool writePng(const std::string& path, const Picture& picture) {
  std::vector<png_byte> bytes;
  for (uint32_t p : picture.rgb) {
    bytes.push_back(static_cast<png_byte>(p >> 16));
    bytes.push_back(static_cast<png_byte>(p >> 8));
    bytes.push_back(static_cast<png_byte>(p));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

// The first pixel where the window differs from the screen scaled by `zoom`, or "" when none.
std::string differenceFromScaled(const Picture& window, const Picture& screen, int zoom) {
  if (window.width != screen.width * zoom || window.height != screen.height * zoom) {
    return "window " + std::to_string(window.width) + "x" + std::to_string(window.height) + ", screen " +
           std::to_string(screen.width) + "x" + std::to_string(screen.height);
  }
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      if (window.at(x, y) != screen.at(x / zoom, y / zoom)) {
        char text[96];
        std::snprintf(text, sizeof text, "at %d,%d the window has %06x, the screen %06x", x, y, window.at(x, y),
                      screen.at(x / zoom, y / zoom));
        return text;
      }
    }
  }
  return "";
}

// ---- vorn on the desktop ----

// One case's world: its device root, its X server and the X session that watches it.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb (scripts/setup.sh installs it) reported no display";
    session_ = std::make_unique<XSession>(xvfb_.display());
    ASSERT_TRUE(session_->connected()) << "cannot connect to " << xvfb_.display();
  }

  // vorn with these arguments and settings, on this case's display; under `wrapper` (a program
  // and its arguments that start vorn) when one is given.
  std::unique_ptr<Child> start(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                               const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(VORN_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    env.emplace("DISPLAY", xvfb_.display());
    env.emplace("WAYLAND_DISPLAY", "");
    env.emplace("VORN_HEADLESS", "");
    // The audio device is a file nobody reads unless a case names its own.
    env.emplace("SDL_AUDIODRIVER", "disk");
    env.emplace("SDL_DISKAUDIOFILE", root_.host("sdlaudio.raw"));
    return std::make_unique<Child>(argv, env, true);
  }

  Window waitForWindow(Child& vorn) {
    const Window w = session_->waitForMappedWindow(kStartTimeout);
    EXPECT_NE(w, 0u) << "waited for vorn's window to be mapped\n" << vorn.output();
    return w;
  }

  // Types keys one after the other, each once the program has printed what the previous one gave.
  void typeKeys(Child& vorn, const std::vector<std::pair<std::string, std::string>>& keysAndLines) {
    for (const auto& [key, line] : keysAndLines) {
      ASSERT_EQ(xdotool(xvfb_.display(), {"key", key}), 0) << "xdotool key " << key;
      ASSERT_TRUE(vorn.waitForText(line + "\n")) << "waited for \"" << line << "\" after " << key << "\n"
                                                 << vorn.output();
    }
  }

  testsupport::TempDeviceRoot root_;
  Xvfb xvfb_;
  std::unique_ptr<XSession> session_;
};

// Keys typed into the window reach the demo's Canvas in order: the keypad's digits, '*' and '#'
// as characters typed (Shift+8 and Shift+3), the arrows, Enter as SELECT, F1 as the left soft
// key, Backspace as CLEAR, Escape as END, small letters as the keys of their characters, other
// characters alone. A held key repeats as the host's keyboard repeats it, and is released once.
TEST_F(Desktop, KeysTypedIntoTheWindowReachTheMidletInOrder) {
  auto vorn = start({"-Dvorn.demo.frames=100000"});
  const Window window = waitForWindow(*vorn);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(vorn->waitForText("demo: started", kStartTimeout)) << vorn->output();
  session_->focus(window);
  typeKeys(*vorn, {
                      {"7", "demo: key released 55"},
                      {"Up", "demo: key released -1"},
                      {"Return", "demo: key released -5"},
                      {"F1", "demo: key released -6"},
                      {"BackSpace", "demo: key released -8"},
                      {"Escape", "demo: key released -11"},
                      {"asterisk", "demo: key released 42"},
                      {"x", "demo: key released 120"},
                      // Characters no phone key types come alone, as an input panel's do; each
                      // typed character is a key with its own name.
                      {"X", "demo: key pressed 88 (X)"},
                      {"period", "demo: key pressed 46 (.)"},
                  });
  ASSERT_EQ(xdotool(xvfb_.display(), {"keydown", "Down"}), 0);
  EXPECT_TRUE(vorn->waitForText("demo: key repeated -2\n")) << "waited for the held Down to repeat\n" << vorn->output();
  ASSERT_EQ(xdotool(xvfb_.display(), {"keyup", "Down"}), 0);
  ASSERT_TRUE(vorn->waitForText("demo: key released -2\n")) << vorn->output();
  ASSERT_EQ(xdotool(xvfb_.display(), {"key", "numbersign"}), 0);
  EXPECT_EQ(vorn->wait(kStepTimeout), 0) << "'#' ends the demo\n" << vorn->output();

  // The repeats of the held key are counted apart, and the full-screen change '*' asked for may
  // come before or after the key's release.
  std::vector<std::string> lines;
  for (const std::string& line : linesWith(vorn->output(), "demo: ")) {
    if (line != "demo: key repeated -2" && line != "demo: size 240x320") lines.push_back(line);
  }
  const size_t star = vorn->output().find("demo: key pressed 42 (*)");
  EXPECT_NE(vorn->output().find("demo: size 240x320", star), std::string::npos) << vorn->output();
  const std::vector<std::string> expected = {
      "demo: started, 240x268",
      "demo: key pressed 55 (7)",       "demo: key released 55",
      "demo: key pressed -1 (UP)",      "demo: key released -1",
      "demo: key pressed -5 (SELECT)",  "demo: key released -5",
      "demo: key pressed -6 (SOFT1)",   "demo: key released -6",
      "demo: key pressed -8 (CLEAR)",   "demo: key released -8",
      "demo: key pressed -11 (END)",    "demo: key released -11",
      "demo: key pressed 42 (*)",       "demo: key released 42",
      "demo: key pressed 120 (x)",      "demo: key released 120",
      "demo: key pressed 88 (X)",       "demo: key pressed 46 (.)",
      "demo: key pressed -2 (DOWN)",    "demo: key released -2",
      "demo: key pressed 35 (#)",       "demo: destroyed",
  };
  EXPECT_EQ(lines, expected) << vorn->output();
}

// The mouse is the pen: a click lands on the Canvas at the phone's coordinates (window pixels
// divided by the zoom, less the task bar above the Canvas), a drag ends where the mouse is let
// go. The window is the screen times the zoom and carries the Canvas's title; closing it ends
// vorn with status 0, the MIDlet destroyed as when the phone's program is closed.
class DesktopZoom : public Desktop, public ::testing::WithParamInterface<int> {};

TEST_P(DesktopZoom, TheMouseIsThePenAndClosingTheWindowEndsVorn) {
  const int zoom = GetParam();
  auto vorn = start({"-Dvorn.demo.frames=100000"}, {{"VORN_ZOOM", std::to_string(zoom)}});
  const Window window = waitForWindow(*vorn);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(vorn->waitForText("demo: started", kStartTimeout)) << vorn->output();
  // The task bar (26 pixels) is above the Canvas; the menu bar below it.
  constexpr int kTaskBar = 26;
  struct Point {
    int x, y;
  };
  const Point taps[] = {{0, kTaskBar}, {120, 150}, {239, kTaskBar + 267}, {37, 201}};
  for (const Point& p : taps) {
    // The middle of the screen pixel's square in the window.
    ASSERT_EQ(xdotool(xvfb_.display(), {"mousemove", "--window", std::to_string(window), std::to_string(p.x * zoom + zoom / 2),
                                        std::to_string(p.y * zoom + zoom / 2), "click", "1"}),
              0);
    const std::string at = std::to_string(p.x) + "," + std::to_string(p.y - kTaskBar);
    ASSERT_TRUE(vorn->waitForText("demo: pointer released " + at + "\n")) << vorn->output();
    EXPECT_NE(vorn->output().find("demo: pointer pressed " + at + "\n"), std::string::npos) << vorn->output();
  }
  const std::string w = std::to_string(window);
  ASSERT_EQ(xdotool(xvfb_.display(), {"mousemove", "--window", w, std::to_string(50 * zoom), std::to_string(100 * zoom),
                                      "mousedown", "1", "mousemove", "--window", w, std::to_string(90 * zoom),
                                      std::to_string(130 * zoom), "mouseup", "1"}),
            0);
  ASSERT_TRUE(vorn->waitForText("demo: pointer released 90,104\n")) << "the drag ends where the mouse was let go\n"
                                                                    << vorn->output();
  EXPECT_NE(vorn->output().find("demo: pointer pressed 50,74\n"), std::string::npos) << vorn->output();

  const Picture shown = session_->read(window);
  EXPECT_EQ(shown.width, 240 * zoom);
  EXPECT_EQ(shown.height, 320 * zoom);
  EXPECT_EQ(session_->title(window), "Demo - vorn");
  // The picture the README shows.
  if (zoom == 2) {
    EXPECT_TRUE(writePng(VORN_DESKTOP_PICTURE, shown));
  }

  session_->close(window);
  EXPECT_EQ(vorn->wait(kStepTimeout), 0) << "closing the window ends vorn\n" << vorn->output();
  EXPECT_NE(vorn->output().find("demo: destroyed\n"), std::string::npos) << vorn->output();
}

INSTANTIATE_TEST_SUITE_P(Zoom, DesktopZoom, ::testing::Values(2, 3));

// The window shows the screen the PNG gets, each pixel a zoom x zoom square of the same colour.
TEST_P(DesktopZoom, TheWindowShowsTheScreenPngScaled) {
  const int zoom = GetParam();
  const std::string png = root_.host("screen.png");
  auto vorn = start({"com.vorn.demo.TextDemo"}, {{"VORN_ZOOM", std::to_string(zoom)}, {"VORN_SCREEN_PNG", png}});
  const Window window = waitForWindow(*vorn);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(vorn->waitForText("text: painted 240x320", kStartTimeout)) << vorn->output();
  // The window is refreshed right after the PNG is written: the two agree once the screen is still.
  std::string difference = "no picture read";
  const auto deadline = Clock::now() + kStepTimeout;
  while (Clock::now() < deadline) {
    Picture screen;
    if (!readPng(png, &screen)) continue;
    difference = differenceFromScaled(session_->read(window), screen, zoom);
    if (difference.empty()) break;
  }
  EXPECT_EQ(difference, "") << "waited for the window to show the screen PNG";
  session_->close(window);
  EXPECT_EQ(vorn->wait(kStepTimeout), 0) << vorn->output();
}

// A zoom that would make the window larger than the X screen (1280x1024 here) comes down to the
// largest that fits at either turn of the phone's screen (320 x 3 = 960), and vorn says so.
TEST_F(Desktop, AZoomLargerThanTheScreenComesDownUntilTheWindowFits) {
  auto vorn = start({"-Dvorn.demo.frames=100000"}, {{"VORN_ZOOM", "8"}});
  const Window window = waitForWindow(*vorn);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(vorn->waitForText("demo: started", kStartTimeout)) << vorn->output();
  EXPECT_NE(vorn->output().find("vorn: zoom 8 makes a window of 1920x2560, larger than the screen's 1280x1024; "
                                "zoom 3\n"),
            std::string::npos)
      << vorn->output();
  Picture shown;
  for (const auto deadline = Clock::now() + kStepTimeout;
       Clock::now() < deadline && (shown.width != 240 * 3 || shown.height != 320 * 3);) {
    shown = session_->read(window);
  }
  EXPECT_EQ(shown.width, 240 * 3);
  EXPECT_EQ(shown.height, 320 * 3);
  session_->close(window);
  EXPECT_EQ(vorn->wait(kStepTimeout), 0) << vorn->output();
}

// F5 is the phone's rotation key: each press turns the screen a quarter turn. The demo's Canvas
// hears of the new size, and the window takes the turned screen's shape.
TEST_F(Desktop, F5TurnsTheScreenAndTheWindowFollows) {
  constexpr int kZoom = 2;
  auto vorn = start({"-Dvorn.demo.frames=100000"}, {{"VORN_ZOOM", std::to_string(kZoom)}});
  const Window window = waitForWindow(*vorn);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(vorn->waitForText("demo: started", kStartTimeout)) << vorn->output();
  session_->focus(window);
  const struct {
    const char* line;
    int width, height;  // the screen's
  } turns[] = {{"demo: size 320x188", 320, 240}, {"demo: size 240x268", 240, 320}};
  for (const auto& t : turns) {
    ASSERT_EQ(xdotool(xvfb_.display(), {"key", "F5"}), 0);
    ASSERT_TRUE(vorn->waitForText(std::string(t.line) + "\n")) << "waited for " << t.line << "\n" << vorn->output();
    Picture shown;
    for (const auto deadline = Clock::now() + kStepTimeout;
         Clock::now() < deadline && (shown.width != t.width * kZoom || shown.height != t.height * kZoom);) {
      shown = session_->read(window);
    }
    EXPECT_EQ(shown.width, t.width * kZoom) << t.line;
    EXPECT_EQ(shown.height, t.height * kZoom) << t.line;
  }
  ASSERT_EQ(xdotool(xvfb_.display(), {"key", "numbersign"}), 0);
  EXPECT_EQ(vorn->wait(kStepTimeout), 0) << vorn->output();
}

// The input panel that an editor brings up shows a character on each of its keys, and a click on
// a key types it into the editor; the backspace key takes the last character back.
TEST_F(Desktop, TheInputPanelsKeysShowTheirCharactersAndType) {
  constexpr int kZoom = 2;
  // The panel stands on the soft-key bar: 10 x 4 keys of 24 x 20 pixels, from row 214.
  constexpr int kPanelTop = 320 - 26 - 80, kKeyWidth = 24, kKeyHeight = 20;
  auto vorn = start({"com.vorn.demo.EditorsDemo"}, {{"VORN_ZOOM", std::to_string(kZoom)}});
  const Window window = waitForWindow(*vorn);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(vorn->waitForText("editors: started", kStartTimeout)) << vorn->output();
  session_->focus(window);
  // Down twice: from the date field to the PASSWORD field, which brings the panel up.
  ASSERT_EQ(xdotool(xvfb_.display(), {"key", "Down", "Down"}), 0);
  // The keys whose faces show ink (their characters) once the panel is up.
  const auto labelledKeys = [&](const Picture& p) {
    int labelled = 0;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 10; ++column) {
        bool ink = false;
        for (int y = kPanelTop + row * kKeyHeight + 2; y < kPanelTop + (row + 1) * kKeyHeight - 2 && !ink; ++y) {
          for (int x = column * kKeyWidth + 2; x < (column + 1) * kKeyWidth - 2 && !ink; ++x) {
            const uint32_t c = p.at(x * kZoom, y * kZoom);
            ink = (c >> 16) < 100 && ((c >> 8) & 0xff) < 100 && (c & 0xff) < 100;
          }
        }
        labelled += ink ? 1 : 0;
      }
    }
    return labelled;
  };
  int labelled = 0;
  for (const auto deadline = Clock::now() + kStepTimeout; Clock::now() < deadline && labelled < 40;) {
    labelled = labelledKeys(session_->read(window));
  }
  EXPECT_EQ(labelled, 40) << "every key of the panel shows its character";
  // h (row 2, column 5), i (row 1, column 7), then backspace (row 2, column 9).
  const struct {
    int row, column;
    const char* line;
  } clicks[] = {{2, 5, "editors: state Password \"h\""},
                {1, 7, "editors: state Password \"hi\""},
                {2, 9, "editors: state Password \"h\""}};
  const std::string w = std::to_string(window);
  for (const auto& c : clicks) {
    const int x = (c.column * kKeyWidth + kKeyWidth / 2) * kZoom, y = (kPanelTop + c.row * kKeyHeight + kKeyHeight / 2) * kZoom;
    ASSERT_EQ(xdotool(xvfb_.display(), {"mousemove", "--window", w, std::to_string(x), std::to_string(y), "click", "1"}), 0);
    ASSERT_TRUE(vorn->waitForText(std::string(c.line) + "\n")) << "waited for " << c.line << "\n" << vorn->output();
  }
  session_->close(window);
  EXPECT_EQ(vorn->wait(kStepTimeout), 0) << vorn->output();
}

// Headless where asked, and where the display cannot be opened: the program runs as it does
// without a display (the demo ends by itself), and no window appears on the X server. A display
// that cannot be opened is reported in one line.
TEST_F(Desktop, HeadlessRunsOpenNoWindow) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* line;  // the one line of explanation, or null for none
  };
  const Case cases[] = {
      {"VORN_HEADLESS=1", {{"VORN_HEADLESS", "1"}}, nullptr},
      {"a display without a server", {{"DISPLAY", ":" + std::to_string(65000)}}, "vorn: no desktop window ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -help lists the desktop's keys whether or not a window could open, and runs nothing after.
    auto help = start({"-help", "-Dvorn.demo.frames=15"}, c.env);
    EXPECT_EQ(help->wait(kStartTimeout), 0) << help->output();
    for (const char* key : {"  Return               SELECT\n", "  F1                   SOFT1", "  Escape               END\n",
                            "  Backspace            CLEAR\n", "  F5                   turns the screen",
                            "  left mouse button    the pen"}) {
      EXPECT_NE(help->output().find(key), std::string::npos) << key << " in\n" << help->output();
    }
    EXPECT_TRUE(linesWith(help->output(), "demo: ").empty()) << help->output();
    auto vorn = start({"-Dvorn.demo.frames=15"}, c.env);
    EXPECT_EQ(vorn->wait(kStartTimeout), 0) << vorn->output();
    const std::vector<std::string> lines = linesWith(vorn->output(), "demo: ");
    ASSERT_FALSE(lines.empty()) << vorn->output();
    EXPECT_EQ(lines.front(), "demo: started, 240x268");
    EXPECT_EQ(lines.back(), "demo: destroyed");
    EXPECT_EQ(session_->windowsCreated(), 0) << "no window on the X server";
    const std::vector<std::string> explained = linesWith(vorn->output(), "vorn: ");
    if (c.line == nullptr) {
      EXPECT_TRUE(explained.empty()) << vorn->output();
    } else {
      ASSERT_EQ(explained.size(), 1u) << vorn->output();
      EXPECT_EQ(explained[0].rfind(c.line, 0), 0u) << explained[0];
      EXPECT_NE(explained[0].find("; running headless"), std::string::npos) << explained[0];
    }
  }
}

// What SDL's disk driver wrote: the host's audio device's 44,100 Hz 16-bit stereo frames, in the
// byte order of the host.
std::vector<int16_t> hostFrames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 4 * 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
  return samples;
}

// A tone the MIDlet plays (an 8,000 Hz mono WAV) reaches the host's audio device (SDL's disk driver
// writes what it plays to a file) in the mix's format: the WAV sink's samples, in one piece, with
// nothing but silence around them, and those are the tone at its pitch and level.
TEST_F(Desktop, ASoundPlayedReachesTheHostAudioDevice) {
  const std::string played = root_.host("played.raw");
  const std::string wav = root_.host("sink.wav");
  auto vorn = start({"com.vorn.demo.SoundDemo"}, {{"SDL_DISKAUDIOFILE", played}, {"VORN_WAVE_OUT", wav}});
  const Window window = waitForWindow(*vorn);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(vorn->waitForText("sound: started", kStartTimeout)) << vorn->output();
  session_->focus(window);
  typeKeys(*vorn, {{"5", "sound: ended 5"}, {"numbersign", "sound: destroyed"}});
  EXPECT_EQ(vorn->wait(kStepTimeout), 0) << vorn->output();

  std::ifstream sink(wav, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(sink)), std::istreambuf_iterator<char>());
  ASSERT_GE(file.size(), 44u);
  std::vector<int16_t> tone((file.size() - 44) / 2);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<int16_t>(static_cast<uint8_t>(file[44 + 2 * i]) | static_cast<uint8_t>(file[45 + 2 * i]) << 8);
  }
  // The demo's tone for '5': a triangle wave of 440 Hz and amplitude 8,000 for 200 ms.
  ASSERT_EQ(tone.size(), 2u * 8820) << "200 ms at 44,100 Hz, stereo";
  const std::vector<double> left = vorn::test::channel(tone.data(), 2, 441, 8379);
  EXPECT_NEAR(vorn::test::zeroCrossingHz(left, 44100), 440, 1);
  EXPECT_NEAR(vorn::test::rms(left), 8000 / std::sqrt(3.0), 100);

  const std::vector<int16_t> heard = hostFrames(played);
  const auto at = std::search(heard.begin(), heard.end(), tone.begin(), tone.end());
  ASSERT_NE(at, heard.end()) << "the tone's samples, in one piece, among the " << heard.size() / 2
                             << " frames the device played";
  const auto loud = [](int16_t v) { return v != 0; };
  EXPECT_EQ(std::find_if(heard.begin(), at, loud), at) << "only silence before the tone";
  EXPECT_EQ(std::find_if(at + static_cast<std::ptrdiff_t>(tone.size()), heard.end(), loud), heard.end())
      << "only silence after it";
}

// A game's five sound effects, each on a player (and an audio device) of its own, and then its
// MIDI music all reach the host's one audio device, opened once for the run: SDL's disk driver
// writes everything it played to one file, which holds every effect at its pitch and level, in
// order, and then the music. (A device opened for each player made the file anew, leaving only
// the last sound in it.)
TEST_F(Desktop, EveryPlayersSoundReachesTheOneHostAudioDevice) {
  const std::string played = root_.host("played.raw");
  auto vorn = start({VORN_MEDIA_PROBES, "Medley"}, {{"SDL_DISKAUDIOFILE", played}});
  ASSERT_NE(waitForWindow(*vorn), 0u);
  EXPECT_EQ(vorn->wait(kStartTimeout), 0) << vorn->output();
  EXPECT_EQ(linesWith(vorn->output(), "medley: ").size(), 7u) << vorn->output();
  EXPECT_TRUE(vorn->output().find("medley: song: END_OF_MEDIA true") != std::string::npos) << vorn->output();
  const std::vector<int16_t> heard = hostFrames(played);
  const vorn::test::MedleyHeard medley = vorn::test::hearMedley(heard.data(), heard.size() / 2);
  EXPECT_TRUE(medley.inOrder()) << medley.blocks;
  for (char effect = 'a'; effect <= 'e'; ++effect) {
    EXPECT_NEAR(static_cast<double>(medley.count(effect)), 14, 1) << effect << ": " << medley.blocks;
  }
  // The song (four channels, sparse) plays within 14 dB below a sine of half the full amplitude.
  EXPECT_GT(medley.songRms, 0.2 * vorn::test::kMedleyEffectAmplitude / std::sqrt(2.0)) << medley.blocks;
}

// The user can always end a MIDlet: closing the window, or holding END (Escape) for a second, ends
// vorn with status 0 while the MIDlet's startApp never returns; the MIDlet is destroyed first, and
// the line its destroyApp leaves unterminated is printed all the same.
// When its destroyApp never returns either, vorn waits the 3 s it gives a MIDlet to end, says so
// and ends it, within the 5 s it ends in.
struct StuckCase {
  const char* midlet;
  bool holdEnd;  // else the window is closed
  const char* line;  // what vorn or the MIDlet says as the run ends
};

class DesktopStuck : public Desktop, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(DesktopStuck, AMidletThatNeverReturnsEndsWhenTheUserEndsIt) {
  const StuckCase& c = GetParam();
  auto vorn = start({VORN_ENDING_SUITE, c.midlet});
  const Window window = waitForWindow(*vorn);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(vorn->waitForText("ending: stuck in startApp\n", kStartTimeout)) << vorn->output();
  if (c.holdEnd) {
    session_->focus(window);
    ASSERT_EQ(xdotool(xvfb_.display(), {"keydown", "Escape"}), 0);
  } else {
    session_->close(window);
  }
  EXPECT_EQ(vorn->wait(c.holdEnd ? kEndWithin + kEndHold : kEndWithin), 0) << vorn->output();
  if (c.holdEnd) xdotool(xvfb_.display(), {"keyup", "Escape"});
  EXPECT_NE(vorn->output().find(c.line), std::string::npos) << vorn->output();
}

INSTANTIATE_TEST_SUITE_P(
    Ending, DesktopStuck,
    ::testing::Values(StuckCase{"Stuck", false, "ending: destroyApp\n[JAVA]ending: last words\n"},
                      StuckCase{"Stuck", true, "ending: destroyApp\n[JAVA]ending: last words\n"},
                      StuckCase{"Stubborn", false, "vorn: the MIDlet did not end within 3 s of the stop; vorn ends it\n"}),
    [](const ::testing::TestParamInfo<StuckCase>& info) {
      return std::string(info.param.midlet) + (info.param.holdEnd ? "_EndHeld" : "_WindowClosed");
    });

// The window's title is the current screen's, the launcher's list included: "MIDlets" when the
// launcher first shows and again when a MIDlet it ran has ended (the title changes after the
// screen has been drawn, with nothing drawn after it).
TEST_F(Desktop, TheWindowCarriesTheLaunchersTitleAtItsStartAndAfterAMidlet) {
  auto vorn = start({VORN_ENDING_SUITE});
  const Window window = waitForWindow(*vorn);
  ASSERT_NE(window, 0u);
  constexpr const char* kReady = "vorn: launcher: 6 MIDlets; it waits for a choice";
  ASSERT_TRUE(vorn->waitForText(kReady, kStartTimeout)) << vorn->output();
  EXPECT_TRUE(session_->waitForTitle(window, "MIDlets - vorn", kStepTimeout)) << session_->title(window);
  session_->focus(window);
  // The suite's sixth MIDlet (Script) paints a Canvas and ends; the launcher comes back.
  ASSERT_EQ(xdotool(xvfb_.display(), {"key", "Down", "Down", "Down", "Down", "Down", "Return"}), 0);
  ASSERT_TRUE(vorn->waitFor([&](const std::string& o) { return o.find(kReady) != o.rfind(kReady); }, kStartTimeout))
      << "waited for the launcher after Script\n" << vorn->output();
  EXPECT_NE(vorn->output().find("vorn: launching Script\n"), std::string::npos) << vorn->output();
  EXPECT_TRUE(session_->waitForTitle(window, "MIDlets - vorn", kStepTimeout)) << session_->title(window);
  session_->close(window);
  EXPECT_EQ(vorn->wait(kStepTimeout), 0) << vorn->output();
}

// ---- Ending with media players open ----

// Every way vorn is ended, each round a new vorn on the same device, while the suite "Players"
// has players in every state (a MIDI file realized, a tone sequence prefetched, a MIDI file and a
// WAV looping, an MP3 paused, a WAV at the end of its media, a video looping on a Canvas in odd
// rounds and in a Form in even ones). vorn ends within 5 s of being ended, and the next round's
// vorn starts: no vorn is left holding the device. The window is closed VORN_ENDING_ROUNDS times
// (5 unless set) and vorn is ended each other way two fifths as often (at least once).
enum class Ending { kCloseWindow, kHoldEnd, kNotifyDestroyed, kDestroyApp, kTerminate, kTimeLimit };

struct PlayersEnding {
  const char* name;
  Ending way;
  int status;  // what vorn (or `timeout`, for the time limit) ends with
};

void PrintTo(const PlayersEnding& c, std::ostream* out) { *out << c.name; }

constexpr const char* kPlayersReady = "players: ready: 200 300 400 400 300 300 400\n";

// What vorn said besides installing the suite it was given (the first round installs it, the next
// ones find it installed already).
std::vector<std::string> vornLines(const std::string& output) {
  std::vector<std::string> lines = testsupport::vornLines(output);
  std::erase_if(lines, [](const std::string& l) {
    return l.rfind("vorn: installed Players ", 0) == 0 || l == "vorn: Players 1.0 is installed already";
  });
  return lines;
}

// A count the environment sets, when it gives one above 0.
int settingOr(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : otherwise;
}

int endingRounds(Ending way) {
  const int closes = settingOr("VORN_ENDING_ROUNDS", 5);
  return way == Ending::kCloseWindow ? closes : std::max(1, closes * 2 / 5);
}

// Cases that end vorn one way, round after round, and time how long it takes to end.
class DesktopEnding : public Desktop, public ::testing::WithParamInterface<PlayersEnding> {
 protected:
  // Ends the running vorn the case's way: it ends within 5 s of being ended (END held long
  // enough) with the case's status, and says nothing of its own.
  void endRound(Child& vorn, Window window) {
    const PlayersEnding& c = GetParam();
    milliseconds took{0};
    const int status = endAndWait(vorn, window, c.way, &took);
    slowest_ = std::max(slowest_, took);
    ASSERT_EQ(status, c.status) << "waited " << took.count() << " ms for vorn to end (-1: it did not)\n"
                                << vorn.output();
    EXPECT_TRUE(vornLines(vorn.output()).empty()) << vorn.output();
  }

  void printSlowest(int rounds) const {
    std::printf("[ figures  ] %s: %d rounds, the slowest ended %lld ms after it was ended\n", GetParam().name,
                rounds, static_cast<long long>(slowest_.count()));
  }

 private:
  // Ends the running vorn `way` and waits for its end: its exit status (-1 when it did not end
  // within 5 s of being ended, END held long enough); *took says how long it took.
  int endAndWait(Child& vorn, Window window, Ending way, milliseconds* took) {
    milliseconds within = kEndWithin;
    Clock::time_point endedAt = Clock::now();
    switch (way) {
      case Ending::kCloseWindow:
        session_->close(window);
        break;
      case Ending::kHoldEnd:
        session_->focus(window);
        EXPECT_EQ(xdotool(xvfb_.display(), {"keydown", "Escape"}), 0);
        within += kEndHold;
        endedAt = Clock::now() + kEndHold;
        break;
      case Ending::kNotifyDestroyed:
      case Ending::kDestroyApp:
        if (!vorn.waitForText("players: ending\n")) return -1;
        endedAt = Clock::now();
        break;
      case Ending::kTerminate:
        kill(vorn.pid(), SIGTERM);
        break;
      case Ending::kTimeLimit:
        kill(vorn.pid(), SIGALRM);
        break;
    }
    const int status = vorn.wait(within);
    *took = std::chrono::duration_cast<milliseconds>(Clock::now() - endedAt);
    if (way == Ending::kHoldEnd) xdotool(xvfb_.display(), {"keyup", "Escape"});
    return status;
  }

  milliseconds slowest_{0};  // from the moment vorn was ended (END held long enough) to its end
};

constexpr PlayersEnding kWindowClosed{"WindowClosed", Ending::kCloseWindow, 0};
constexpr PlayersEnding kEndHeld{"EndHeld", Ending::kHoldEnd, 0};
constexpr PlayersEnding kNotifyDestroyed{"NotifyDestroyed", Ending::kNotifyDestroyed, 0};
constexpr PlayersEnding kDestroyApp{"DestroyApp", Ending::kDestroyApp, 0};
constexpr PlayersEnding kSigterm{"Sigterm", Ending::kTerminate, 128 + SIGTERM};
constexpr PlayersEnding kTimeLimit{"TimeLimit", Ending::kTimeLimit, 124};

std::string endingName(const ::testing::TestParamInfo<PlayersEnding>& info) { return info.param.name; }

class DesktopPlayers : public DesktopEnding {};

TEST_P(DesktopPlayers, VornEndsWithin5sAndTheNextVornStarts) {
  const PlayersEnding& c = GetParam();
  const int rounds = endingRounds(c.way);
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + " of " + std::to_string(rounds));
    std::vector<std::string> args{VORN_PLAYERS_SUITE, "Players", round % 2 == 1 ? "-Dplayers.video=canvas"
                                                                                : "-Dplayers.video=form"};
    if (c.way == Ending::kNotifyDestroyed) args.push_back("-Dplayers.end=notify");
    if (c.way == Ending::kDestroyApp) args.push_back("-Dplayers.end=destroy");
    // scripts/run.sh --time-limit runs vorn under `timeout`, whose limit is its alarm: the alarm
    // sent when the players are ready is the limit passing then.
    auto vorn = start(args, {}, c.way == Ending::kTimeLimit ? std::vector<std::string>{"timeout", "3600"}
                                                            : std::vector<std::string>{});
    const Window window = waitForWindow(*vorn);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(vorn->waitForText(kPlayersReady, kStartTimeout)) << vorn->output();
    endRound(*vorn, window);
    if (HasFatalFailure()) return;
    if (c.way == Ending::kDestroyApp) {
      EXPECT_NE(vorn->output().find("players: closed\n"), std::string::npos) << vorn->output();
    }
  }
  printSlowest(rounds);
}

INSTANTIATE_TEST_SUITE_P(Players, DesktopPlayers,
                         ::testing::Values(kWindowClosed, kEndHeld, kNotifyDestroyed, kDestroyApp, kSigterm, kTimeLimit),
                         endingName);

// ---- Ending while a MIDlet is busy with media ----

// Busy loops that load the processors this test may run on (as `taskset` leaves them to it), one
// process each, for as long as the object lives (each ends by itself after ten minutes, and with
// the test when it is killed).
class Load {
 public:
  explicit Load(int loops) {
    for (int i = 0; i < loops; ++i) {
      loops_.push_back(std::make_unique<Child>(
          std::vector<std::string>{"bash", "-c", "while [ $SECONDS -lt 600 ]; do :; done"},
          std::map<std::string, std::string>{}, false));
    }
  }

 private:
  std::vector<std::unique_ptr<Child>> loops_;
};

// The suite's MIDlet "Churn" makes, realizes, prefetches, starts and closes players (a MIDI file,
// six MP3 clips, a WAV) on a thread of its own without pause, as a game loading its sounds does;
// it says "players: busy" at a step that moves on with every round, and vorn is ended then, each
// time in the midst of another media call. vorn ends within 5 s all the same, with status 0 (143
// for SIGTERM) and nothing to say; a MIDlet the platform ended heard its destroyApp. (Were media
// calls made on the thread that runs every Java thread, destroyApp or the end of the run would
// wait for the calls that the busy thread goes on making, ten at a time.) Each way is taken
// VORN_CHURN_ROUNDS times (2 unless set), with VORN_ENDING_LOAD busy loops beside vorn (none
// unless set): doc/playing.md gives the sweep of 20 rounds on two loaded processors.
// Under that load the address sanitizer's leak check, which the sanitized vorn runs once it has
// ended (a few tenths of a second's scan of its memory on a free processor, 4 to 5 s under ten
// busy loops a processor), alone takes about as long as the bound: the loaded rounds leave it out,
// so that they time vorn's ending; the rounds without load keep it, and catch a leak on these
// paths.
class DesktopChurn : public DesktopEnding {};

TEST_P(DesktopChurn, VornEndsWithin5sWhileAThreadIsBusyWithMedia) {
  const PlayersEnding& c = GetParam();
  const int rounds = settingOr("VORN_CHURN_ROUNDS", 2);
  const int loops = settingOr("VORN_ENDING_LOAD", 0);
  const Load load(loops);
  std::map<std::string, std::string> env;
  if (loops > 0) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  }
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + " of " + std::to_string(rounds));
    // A round of the MIDlet's is 24 steps: the ends fall on every step of its first two rounds.
    std::vector<std::string> args{VORN_PLAYERS_SUITE, "Churn", "-Dchurn.busyAt=" + std::to_string(1 + round * 17 % 48)};
    if (c.way == Ending::kNotifyDestroyed) args.push_back("-Dchurn.end=notify");
    auto vorn = start(args, env);
    const Window window = waitForWindow(*vorn);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(vorn->waitForText("players: busy\n", kStartTimeout)) << vorn->output();
    endRound(*vorn, window);
    if (HasFatalFailure()) return;
    EXPECT_EQ(vorn->output().find("players: failed"), std::string::npos) << vorn->output();
    if (c.way == Ending::kCloseWindow || c.way == Ending::kHoldEnd) {
      EXPECT_NE(vorn->output().find("players: destroyApp\n"), std::string::npos) << vorn->output();
    }
  }
  printSlowest(rounds);
}

INSTANTIATE_TEST_SUITE_P(Churn, DesktopChurn, ::testing::Values(kWindowClosed, kEndHeld, kNotifyDestroyed, kSigterm),
                         endingName);

// ---- A vorn that was killed, or hangs ----

// A vorn killed outright (SIGKILL) while its players play leaves the device to the next vorn at
// once: the next does not wait for the dead one's window (it would say so), and runs.
TEST_F(Desktop, AKilledVornLeavesTheDeviceToTheNextAtOnce) {
  auto killed = start({VORN_PLAYERS_SUITE, "Players"});
  ASSERT_NE(waitForWindow(*killed), 0u);
  ASSERT_TRUE(killed->waitForText(kPlayersReady, kStartTimeout)) << killed->output();
  kill(killed->pid(), SIGKILL);
  ASSERT_EQ(killed->wait(kStepTimeout), 128 + SIGKILL);
  auto next = start({VORN_PLAYERS_SUITE, "Players"});
  const Window window = waitForWindow(*next);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(next->waitForText(kPlayersReady, kStartTimeout)) << next->output();
  EXPECT_TRUE(vornLines(next->output()).empty()) << next->output();
  session_->close(window);
  EXPECT_EQ(next->wait(kEndWithin), 0) << next->output();
}

// A vorn that hangs (stopped here: it holds the instance name and answers nobody) does not keep
// the next from starting: after 10 s without a window of the hung one the next starts in its
// place, and keeps the name, so that a third vorn, once the hung one has gone, finds the second's
// window and brings it to the front instead of starting beside it.
TEST_F(Desktop, AHungVornIsReplacedAndTheNameStaysWithItsReplacement) {
  auto hung = start({VORN_PLAYERS_SUITE, "Players"});
  ASSERT_NE(waitForWindow(*hung), 0u);
  ASSERT_TRUE(hung->waitForText(kPlayersReady, kStartTimeout)) << hung->output();
  kill(hung->pid(), SIGSTOP);
  auto next = start({VORN_PLAYERS_SUITE, "Players"});
  const Window window = waitForWindow(*next);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(next->waitForText(kPlayersReady, kStartTimeout)) << next->output();
  EXPECT_EQ(vornLines(next->output()),
            std::vector<std::string>{"vorn: another vorn holds \"Vorn_NativeUI\" but has shown no window for 10 s; "
                                     "this one starts in its place"})
      << next->output();
  kill(hung->pid(), SIGKILL);
  ASSERT_EQ(hung->wait(kStepTimeout), 128 + SIGKILL);
  auto third = start({"Players"});
  EXPECT_EQ(third->wait(kStepTimeout), 0) << third->output();
  EXPECT_EQ(vornLines(third->output()), std::vector<std::string>{"vorn: vorn runs already; brought it to the front"})
      << third->output();
  session_->close(window);
  EXPECT_EQ(next->wait(kEndWithin), 0) << next->output();
}

// ---- A display that answers late, or never ----

// vorn waits 5 s for the display to answer (its window open) and then decides: a display that
// answers within them gets the window; one that answers later, or never, leaves vorn headless,
// which it says in one line, and the MIDlet runs to its end with status 0 all the same. The
// connections a display that answers late let through are closed by vorn, and no window shows on
// it; a display that never answers does not hold vorn at its end.
constexpr const char* kNoAnswer = "vorn: no desktop window (the display did not answer within 5 s); running headless";

TEST_F(Desktop, ADisplayThatAnswersWithinTheWaitGetsTheWindow) {
  testsupport::FakeDisplay late(xvfb_.display(), milliseconds(1500));
  ASSERT_FALSE(late.display().empty()) << late.why();
  auto vorn = start({"-Dvorn.demo.frames=100000"}, {{"DISPLAY", late.display()}});
  const Window window = waitForWindow(*vorn);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(vorn->waitForText("demo: started", kStartTimeout)) << vorn->output();
  session_->close(window);
  EXPECT_EQ(vorn->wait(kStepTimeout), 0) << vorn->output();
  EXPECT_TRUE(vornLines(vorn->output()).empty()) << vorn->output();
}

TEST_F(Desktop, ADisplayThatNeverAnswersLeavesVornHeadless) {
  testsupport::FakeDisplay silent;
  ASSERT_FALSE(silent.display().empty()) << silent.why();
  auto vorn = start({"-Dvorn.demo.frames=15"}, {{"DISPLAY", silent.display()}});
  ASSERT_TRUE(vorn->waitForText("demo: destroyed\n", kStartTimeout)) << vorn->output();
  // Its end is not held by the thread that still waits for the display.
  EXPECT_EQ(vorn->wait(kEndWithin), 0) << vorn->output();
  EXPECT_EQ(vornLines(vorn->output()), std::vector<std::string>{kNoAnswer}) << vorn->output();
  EXPECT_EQ(linesWith(vorn->output(), "demo: ").front(), "demo: started, 240x268") << vorn->output();
}

TEST_F(Desktop, ADisplayThatAnswersAfterTheWaitIsLetGoAndVornRunsHeadless) {
  testsupport::FakeDisplay late(xvfb_.display(), milliseconds(7000));
  ASSERT_FALSE(late.display().empty()) << late.why();
  // The demo runs until the test has seen vorn let go of the display; '#' then ends it.
  const std::string letGo = root_.host("let-go");
  root_.write("keys.txt", "await 60000 file " + letGo + "\nkey #\n");
  auto vorn = start({"-Dvorn.demo.frames=100000"}, {{"DISPLAY", late.display()}, {"VORN_INPUT_SCRIPT", root_.host("keys.txt")}});
  ASSERT_TRUE(vorn->waitForText("demo: started", kStartTimeout)) << vorn->output();
  EXPECT_TRUE(late.waitUntilAllAnsweredAndGone(Clock::now() + kStartTimeout))
      << "waited for vorn to close the connections the display answered late\n" << vorn->output();
  root_.write("let-go", "");
  EXPECT_EQ(vorn->wait(kStepTimeout), 0) << vorn->output();
  EXPECT_EQ(vornLines(vorn->output()), std::vector<std::string>{kNoAnswer}) << vorn->output();
  EXPECT_NE(vorn->output().find("demo: key pressed 35 (#)"), std::string::npos) << vorn->output();
  EXPECT_EQ(session_->windowsCreated(), 0) << "no window on the display that answered late";
}

// ---- Starts ended at random moments ----

// vorn started on the desktop again and again, each ended at a random moment of its start or its
// run: the window closed, END held, or SIGTERM (also when no window is there yet to close), or the
// demo's own end after a random number of frames. Each ends with the status that way of ending
// gives, never with a crash, a sanitizer's report or "the UI thread did not start". On Xvfb, on a
// display that answers at a random moment of its first 12 s (before vorn's 5 s decision, after it,
// or as the program ends), and on one that never answers. VORN_START_ROUNDS starts of each (3
// unless set; 200 for the full sweep); VORN_START_SEED repeats a sweep's moments.
enum class Answer { kAtOnce, kLate, kNever };

struct StartsCase {
  const char* name;
  Answer answer;
};

void PrintTo(const StartsCase& c, std::ostream* out) { *out << c.name; }

class DesktopStarts : public Desktop, public ::testing::WithParamInterface<StartsCase> {};

TEST_P(DesktopStarts, VornEndedAtRandomMomentsEndsWithItsStatus) {
  const StartsCase& c = GetParam();
  const char* roundsText = std::getenv("VORN_START_ROUNDS");
  const int rounds = roundsText != nullptr && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : 3;
  const char* seedText = std::getenv("VORN_START_SEED");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                            : std::random_device{}();
  std::printf("[ figures  ] %s: VORN_START_SEED=%u\n", c.name, seed);
  std::mt19937 random(seed);
  const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  enum Way { kClose, kHoldEnd, kTerminate, kWays, kByItself = kWays };
  static constexpr const char* kWayNames[] = {"window closed", "END held", "SIGTERM", "the demo's own end"};
  std::map<std::string, int> ends;
  int windowed = 0;
  int done = 0;
  milliseconds slowest{0};
  for (int round = 1; round <= rounds; ++round) {
    ++done;
    std::unique_ptr<testsupport::FakeDisplay> fake;
    int answerMs = 0;
    if (c.answer == Answer::kLate) {
      answerMs = uniform(0, 12000);
      fake = std::make_unique<testsupport::FakeDisplay>(xvfb_.display(), milliseconds(answerMs));
    } else if (c.answer == Answer::kNever) {
      fake = std::make_unique<testsupport::FakeDisplay>();
    }
    ASSERT_TRUE(fake == nullptr || !fake->display().empty()) << fake->why();
    const int frames = uniform(0, 1) == 0 ? uniform(1, 40) : 100000;
    // Half the moments fall in the start (the window, or the display's answer, awaited), the rest
    // anywhere up to past the 5 s wait for the display and the UI thread's 10 s start limit.
    const int momentMs = uniform(0, 1) == 0 ? uniform(0, 2000) : uniform(0, 12000);
    Way way = static_cast<Way>(uniform(0, kWays - 1));
    const std::string trace = "round " + std::to_string(round) + " of " + std::to_string(rounds) + ": " +
                              std::to_string(frames) + " frames, ended at " + std::to_string(momentMs) + " ms" +
                              (c.answer == Answer::kLate ? ", the display answering at " + std::to_string(answerMs) + " ms" : "");
    SCOPED_TRACE(trace);
    XSession watch(xvfb_.display());
    ASSERT_TRUE(watch.connected());
    std::map<std::string, std::string> env{{"DISPLAY", fake != nullptr ? fake->display() : xvfb_.display()}};
    auto vorn = start({"-Dvorn.demo.frames=" + std::to_string(frames)}, env);
    const auto moment = Clock::now() + milliseconds(momentMs);
    // The window, when it is mapped before the moment comes; vorn's end, when the demo ends first.
    const Window window = watch.waitForMappedWindow(milliseconds(momentMs));
    if (window != 0) ++windowed;
    if (window == 0) way = kTerminate;
    if (vorn->wait(milliseconds(msLeft(moment))) >= 0) way = kByItself;
    const auto endedAt = Clock::now();
    switch (way) {
      case kByItself:
        break;
      case kClose:
        watch.close(window);
        break;
      case kHoldEnd:
        watch.focus(window);
        xdotool(xvfb_.display(), {"keydown", "Escape"});
        break;
      default:
        kill(vorn->pid(), SIGTERM);
        break;
    }
    const int status = vorn->wait(kStepTimeout);
    slowest = std::max(slowest, std::chrono::duration_cast<milliseconds>(Clock::now() - endedAt));
    if (way == kHoldEnd) xdotool(xvfb_.display(), {"keyup", "Escape"});
    ++ends[kWayNames[way]];
    // The demo may have ended by itself before the moment; SIGTERM may come before or after.
    EXPECT_TRUE(status == 0 || (way == kTerminate && status == 128 + SIGTERM))
        << kWayNames[way] << ": status " << status << " (-1: it did not end)\n" << vorn->output();
    for (const char* fault : {"Sanitizer", "runtime error", "the UI thread did not start"}) {
      EXPECT_EQ(vorn->output().find(fault), std::string::npos) << vorn->output();
    }
    if (HasFailure()) break;
  }
  std::string wayFigures;
  for (const auto& [name, count] : ends) wayFigures += ", " + name + " " + std::to_string(count);
  std::printf("[ figures  ] %s: %d starts, %d with the window mapped before they were ended%s; the slowest ended "
              "%lld ms after it was ended\n",
              c.name, done, windowed, wayFigures.c_str(), static_cast<long long>(slowest.count()));
}

INSTANTIATE_TEST_SUITE_P(Starts, DesktopStarts,
                         ::testing::Values(StartsCase{"Xvfb", Answer::kAtOnce}, StartsCase{"LateDisplay", Answer::kLate},
                                           StartsCase{"AbsentDisplay", Answer::kNever}),
                         [](const ::testing::TestParamInfo<StartsCase>& info) { return std::string(info.param.name); });

}  // namespace
