// An X display that answers late, or never, for the desktop window's tests. It takes a display
// number as an X server does (the lock file /tmp/.X<N>-lock made exclusively, then the socket
// /tmp/.X11-unix/X<N>), so an Xvfb started with -displayfd beside it never picks the same number.
// Every client is accepted at once and none is read from until the display answers: from
// `answerAfter` after the first client came on, each client is joined byte for byte to a real
// server (`upstream`, e.g. an Xvfb's ":5"). A display without an upstream never answers: its
// clients wait for ever for the reply to their connection setup. Nothing here sleeps: the threads
// wait in poll() for a client, a reply, the moment to answer or the fixture's end, which closes
// every connection and joins every thread.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  // Never answers.
  FakeDisplay() : FakeDisplay("", std::nullopt) {}
  // Answers through `upstream` once `answerAfter` has passed since the first client.
  FakeDisplay(std::string upstream, std::chrono::milliseconds answerAfter)
      : FakeDisplay(std::move(upstream), std::optional<std::chrono::milliseconds>(answerAfter)) {}

  ~FakeDisplay() {
    if (stop_[1] >= 0) {
      const char byte = 0;
      (void)!write(stop_[1], &byte, 1);
    }
    if (acceptor_.joinable()) acceptor_.join();
    {
      // A relay blocked in writing to a client that reads nothing comes back too.
      std::lock_guard<std::mutex> lk(lock_);
      for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : clients_) t.join();
    for (int fd : open_) close(fd);
    if (listener_ >= 0) close(listener_);
    for (int fd : stop_) {
      if (fd >= 0) close(fd);
    }
    if (!socketPath_.empty()) unlink(socketPath_.c_str());
    if (!lockPath_.empty()) unlink(lockPath_.c_str());
  }
  FakeDisplay(const FakeDisplay&) = delete;
  FakeDisplay& operator=(const FakeDisplay&) = delete;

  // ":N", or empty when no display number could be had (why() says what failed).
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }
  // Waits until every client that came has been answered and has gone again (their relays ended),
  // at least one having come; false when the deadline came first.
  bool waitUntilAllAnsweredAndGone(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lk(lock_);
    return changed_.wait_until(lk, deadline, [&] { return connected_ > 0 && relaysEnded_ == connected_; });
  }

 private:
  FakeDisplay(std::string upstream, std::optional<std::chrono::milliseconds> answerAfter)
      : upstream_(std::move(upstream)), answerAfter_(answerAfter) {
    // A client that goes while its bytes are relayed must not end the test program.
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(stop_, O_CLOEXEC) != 0) {
      why_ = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    if (mkdir("/tmp/.X11-unix", 01777) == 0) chmod("/tmp/.X11-unix", 01777);
    // Numbers far above those Xvfb tries first; the lock file decides between programs.
    for (int number = 700 + static_cast<int>(getpid() % 200) * 8, tries = 0; tries < 400; ++number, ++tries) {
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (fd < 0 && errno == EEXIST && lockOwnerGone(lock)) {
        // A test that was killed left its number behind.
        unlink(lock.c_str());
        fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      }
      if (fd < 0) continue;
      char pid[16];
      const int n = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
      (void)!write(fd, pid, static_cast<size_t>(n));
      close(fd);
      lockPath_ = lock;
      if (listenOn("/tmp/.X11-unix/X" + std::to_string(number))) {
        display_ = ":" + std::to_string(number);
        break;
      }
      unlink(lock.c_str());
      lockPath_.clear();
    }
    if (display_.empty()) {
      if (why_.empty()) why_ = "no free display number";
      return;
    }
    acceptor_ = std::thread([this] { acceptClients(); });
  }

  static bool lockOwnerGone(const std::string& lock) {
    char text[16] = {};
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    const int pid = n > 0 ? std::atoi(text) : 0;
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
  }

  bool listenOn(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The lock is ours: a socket left at its number by a server that died goes.
    unlink(path.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0) {
      why_ = "listen on " + path + ": " + std::strerror(errno);
      if (listener_ >= 0) close(listener_);
      listener_ = -1;
      return false;
    }
    socketPath_ = path;
    return true;
  }

  void acceptClients() {
    for (;;) {
      pollfd p[2] = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      if (poll(p, 2, -1) < 0 && errno != EINTR) return;
      if (p[0].revents != 0) return;
      if (p[1].revents == 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard<std::mutex> lk(lock_);
      open_.push_back(client);
      if (connected_++ == 0 && answerAfter_) answerAt_ = Clock::now() + *answerAfter_;
      changed_.notify_all();
      clients_.emplace_back([this, client] { serve(client); });
    }
  }

  // One client: held until the display answers (or the fixture ends), then relayed.
  void serve(int client) {
    std::optional<Clock::time_point> at;
    {
      std::lock_guard<std::mutex> lk(lock_);
      at = answerAt_;
    }
    for (;;) {
      int waitMs = -1;
      if (at) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at - Clock::now()).count();
        if (left <= 0) break;
        waitMs = static_cast<int>(left);
      }
      pollfd p{stop_[0], POLLIN, 0};
      if (poll(&p, 1, waitMs) > 0) return;
    }
    const int server = connectUpstream();
    if (server >= 0) {
      {
        std::lock_guard<std::mutex> lk(lock_);
        open_.push_back(server);
      }
      relay(client, server);
      std::lock_guard<std::mutex> lk(lock_);
      ++relaysEnded_;
      changed_.notify_all();
    }
    // The descriptors stay open until the fixture ends, so that a shutdown() there never meets a
    // number the system has given to something else meanwhile.
    shutdown(client, SHUT_RDWR);
    if (server >= 0) shutdown(server, SHUT_RDWR);
  }

  int connectUpstream() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + upstream_.substr(upstream_.find(':') + 1);
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
  }

  // Bytes both ways until either side closes or the fixture ends.
  void relay(int client, int server) {
    char buffer[65536];
    for (;;) {
      pollfd p[3] = {{stop_[0], POLLIN, 0}, {client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(p, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[0].revents != 0) return;
      for (int side = 1; side <= 2; ++side) {
        if (p[side].revents == 0) continue;
        const ssize_t n = read(p[side].fd, buffer, sizeof buffer);
        if (n <= 0) return;
        const int to = side == 1 ? server : client;
        for (ssize_t sent = 0; sent < n;) {
          const ssize_t m = write(to, buffer + sent, static_cast<size_t>(n - sent));
          if (m <= 0) return;
          sent += m;
        }
      }
    }
  }

  std::string upstream_;
  std::optional<std::chrono::milliseconds> answerAfter_;
  std::string display_;
  std::string why_;
  std::string lockPath_;
  std::string socketPath_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread acceptor_;
  std::mutex lock_;
  std::vector<std::thread> clients_;  // only the acceptor adds to it
  std::vector<int> open_;  // every client's and upstream's descriptor, closed at the end
  std::condition_variable changed_;
  std::optional<Clock::time_point> answerAt_;
  int connected_ = 0;
  int relaysEnded_ = 0;
};

}  // namespace testsupport
