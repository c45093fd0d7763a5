// Running the program vorn (or another program over a class image) from a test: its output and
// exit status, bounded in time; the screens it writes (VORN_SCREEN_PNG) read back with libpng and
// watched as it writes them; the lines it printed with a given prefix (program_lines.h).
#pragma once

#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_lines.h"

namespace testsupport {

// How long one run of the program may take before the test ends it: far more than any script
// needs, and less than CTest's time-out, so a run that hangs fails here and says so.
inline constexpr int kRunLimitMs = 240000;

// Runs the program with its output on a pipe; the exit status and the output. `watch`, when
// given, sees the output gathered so far after every read, while the program runs; `usage`, when
// given, gets what the program used (CPU time, peak resident size). A program still running after
// kRunLimitMs is killed and the run fails with a note in the output.
inline int runProgram(const std::string& path, const std::vector<std::string>& args, std::string* output,
                      const std::function<void(const std::string&)>& watch = nullptr, rusage* usage = nullptr) {
  std::string program = path;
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{pipeFds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
      kill(pid, SIGKILL);
      output->append("\n[test: vorn was still running after " + std::to_string(kRunLimitMs) + " ms and was killed]\n");
      break;
    }
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output->append(buffer, static_cast<size_t>(n));
    if (watch) watch(*output);
  }
  close(pipeFds[0]);
  int status = 0;
  rusage used{};
  wait4(pid, &status, 0, &used);
  if (usage != nullptr) *usage = used;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

// The program writes each screen to a new file and renames it over the old one, so a read sees
// one whole screen; false only when there is none yet.
inline bool readScreen(const std::string& path, Screen* screen) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  screen->width = static_cast<int>(image.width);
  screen->height = static_cast<int>(image.height);
  screen->rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, screen->rgb.data(), 0, nullptr) != 0;
}

// The runs of columns with dark pixels (text) in a band of the screen: one per glyph where the
// glyphs do not touch.
inline int inkRuns(const Screen& screen, int top, int bottom, int left, int right) {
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

// Looks at every screen the running program writes, for pictures sought one after the other: once
// the next one shows, it keeps that screen and creates the picture's "go" file, which the key
// script awaits before it changes the screen. So the test sees every picture however slow the
// machine is, and a picture that never shows ends the run through the script's await. New screens
// are announced by inotify (the program renames each over the last); look() looks again at once,
// for a test whose pictures depend on what the program printed.
class ScreenWatcher {
 public:
  struct Sought {
    std::function<bool(const Screen&)> shows;
    std::string go;  // the file the script awaits
  };

  ScreenWatcher(std::string png, std::vector<Sought> sought)
      : png_(std::move(png)), sought_(std::move(sought)), seen_(sought_.size()) {
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const std::string folder = std::filesystem::path(png_).parent_path().string();
    if (inotify_ >= 0) inotify_add_watch(inotify_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { run(); });
  }
  ~ScreenWatcher() { stop(); }
  ScreenWatcher(const ScreenWatcher&) = delete;
  ScreenWatcher& operator=(const ScreenWatcher&) = delete;

  void stop() {
    if (!thread_.joinable()) return;
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : {inotify_, stop_[0], stop_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  void look() {
    std::lock_guard<std::mutex> guard(lock_);
    while (next_ < sought_.size()) {
      Screen screen;
      if (!readScreen(png_, &screen) || !sought_[next_].shows(screen)) return;
      seen_[next_] = std::move(screen);
      std::ofstream(sought_[next_].go).put('\n');
      ++next_;
    }
  }
  // The screen on which sought picture i showed; width 0 when it never did.
  Screen seen(size_t i) const {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_[i];
  }

 private:
  void run() {
    look();
    char events[4096];
    for (;;) {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      // Until the test stops the watcher, which it does once the program has ended.
      if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      while (read(inotify_, events, sizeof events) > 0) {
      }
      look();
    }
  }

  std::string png_;
  std::vector<Sought> sought_;
  mutable std::mutex lock_;
  size_t next_ = 0;
  std::vector<Screen> seen_;
  int inotify_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace testsupport
