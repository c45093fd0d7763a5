// The vorn program run as a child process, its output (stdout and stderr) on a pipe: waits for a
// line with a bounded time and a name for what was awaited, a kill at any moment, the exit status.
// Settings for the child (VORN_DEVICE_ROOT, ...) are given per child, so that children of several
// threads can run at once.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_lines.h"

extern char** environ;

namespace testsupport {

// A started child: its process id and the reading end of the pipe that holds its standard output
// and error; -1 for both when it could not be started.
struct Spawned {
  pid_t pid = -1;
  int output = -1;
};

// Starts `program` with the arguments and the environment of this process with `settings` put
// over it (an empty value sets the variable empty).
inline Spawned spawnWithOutput(const std::string& program, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (settings.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : settings) env.push_back(name + "=" + value);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
  std::vector<char*> argv, envp;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Spawned child;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  if (child.pid < 0) {
    close(fds[0]);
  } else {
    child.output = fds[0];
  }
  return child;
}

class VornChild {
 public:
  // Starts `program` with the arguments and the environment of this process with `settings` put
  // over it.
  VornChild(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& settings = {}) {
    const Spawned child = spawnWithOutput(program, args, settings);
    pid_ = child.pid;
    fd_ = child.output;
  }
  ~VornChild() {
    kill();
    if (fd_ >= 0) close(fd_);
  }
  VornChild(const VornChild&) = delete;
  VornChild& operator=(const VornChild&) = delete;

  bool started() const { return pid_ > 0; }
  // The child's process id while it has not been reaped, else -1.
  pid_t pid() const { return pid_; }
  // Sends the running child a signal.
  void signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
  }

  // Reads until the output holds `text` (after what an earlier wait found) or timeoutMs passes;
  // false, with `what` and the output so far in *why, when it did not come.
  bool waitFor(const std::string& text, int timeoutMs, const std::string& what, std::string* why) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const size_t at = output_.find(text, searched_);
      if (at != std::string::npos) {
        searched_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
        if (why != nullptr) *why = "no " + what + " within " + std::to_string(timeoutMs) + " ms; output:\n" + output_;
        return false;
      }
    }
  }

  // Reads to the end of the output and waits for the exit, at most timeoutMs (then the child is
  // killed); the exit status, 128 + the signal for a killed child, -1 when it had to be killed.
  int finish(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill();
        return -1;
      }
      readSome(static_cast<int>(left.count()));
    }
    return reap();
  }

  // Ends the child at once (SIGKILL), reads what it printed and reaps it.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (readSome(5000)) {
    }
    reap();
  }

  const std::string& output() const { return output_; }

  // The lines of the output that hold `prefix`, from it on, in order.
  std::vector<std::string> lines(const std::string& prefix) const { return linesWith(output_, prefix); }

 private:
  // Appends what arrives within timeoutMs; false at the end of the output or when nothing came.
  bool readSome(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
      r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int reap() {
    if (pid_ <= 0) return status_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  std::string output_;
  size_t searched_ = 0;
};

}  // namespace testsupport
