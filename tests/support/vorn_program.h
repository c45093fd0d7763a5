// Running the program vorn (or another program over a class image) from a test: its output and
// exit status, the screens it writes (VORN_SCREEN_PNG) read back with libpng, and the lines it
// printed with a given prefix.
#pragma once

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Runs the program with its output on a pipe; the exit status and the output. `watch`, when
// given, sees the output gathered so far after every read, while the program runs. With a limit,
// a program still running after that many seconds is killed (status 128 + SIGKILL, and a line
// saying so ends the output): a test never waits for ever on a program that lost its way.
inline int runProgram(const std::string& path, const std::vector<std::string>& args, std::string* output,
                      const std::function<void(const std::string&)>& watch = nullptr, int limitSeconds = 0) {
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
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool killed = false;
  std::thread watchdog;
  if (limitSeconds > 0) {
    watchdog = std::thread([&] {
      std::unique_lock<std::mutex> hold(lock);
      if (!finished.wait_for(hold, std::chrono::seconds(limitSeconds), [&] { return done; })) {
        killed = true;
        kill(pid, SIGKILL);
      }
    });
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    output->append(buffer, static_cast<size_t>(n));
    if (watch) watch(*output);
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (watchdog.joinable()) {
    {
      std::lock_guard<std::mutex> hold(lock);
      done = true;
    }
    finished.notify_all();
    watchdog.join();
  }
  if (killed) *output += "\n(killed: the program still ran after " + std::to_string(limitSeconds) + " s)\n";
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The MIDlet's lines with this prefix, in the order printed.
inline std::vector<std::string> linesWith(const std::string& output, const std::string& prefix) {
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

// The program rewrites the screen whenever it has drawn: a read may catch it half written.
inline Screen readScreenSoon(const std::string& path) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    Screen screen;
    if (readScreen(path, &screen)) return screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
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

}  // namespace testsupport
