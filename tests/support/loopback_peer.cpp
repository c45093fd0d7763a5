// The test peer over the host's sockets.
#include "tests/support/loopback_peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace peer {
namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

}  // namespace

int listenLoopback(uint16_t* port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = loopback(0);
  socklen_t length = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

int acceptOne(int listenFd, int timeoutMs) {
  if (!readable(listenFd, timeoutMs)) return -1;
  return accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

int connectLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in a = loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t closedPort() {
  uint16_t port = 0;
  const int fd = listenLoopback(&port);
  if (fd >= 0) close(fd);
  return port;
}

uint16_t localPort(int fd) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

bool sendAll(int fd, const void* bytes, size_t length) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    const ssize_t n = send(fd, at, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool receiveExactly(int fd, void* bytes, size_t length, int timeoutMs) {
  auto* at = static_cast<uint8_t*>(bytes);
  while (length > 0) {
    if (!readable(fd, timeoutMs)) return false;
    const ssize_t n = recv(fd, at, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

std::vector<uint8_t> receiveToEnd(int fd, int timeoutMs) {
  std::vector<uint8_t> all;
  uint8_t chunk[16384];
  while (readable(fd, timeoutMs)) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    all.insert(all.end(), chunk, chunk + n);
  }
  return all;
}

bool seesEndOfStream(int fd, int timeoutMs) {
  if (!readable(fd, timeoutMs)) return false;
  uint8_t byte;
  return recv(fd, &byte, 1, 0) == 0;
}

void setSmallReceiveBuffer(int fd, int bytes) {
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void closeFd(int fd) {
  if (fd >= 0) close(fd);
}

void resetFd(int fd) {
  const struct linger hard = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(fd);
}

void shutdownSend(int fd) { shutdown(fd, SHUT_WR); }

long receiveSome(int fd, void* bytes, size_t length) {
  for (;;) {
    const ssize_t n = recv(fd, bytes, length, 0);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

int64_t sinkOne(int listenFd) {
  const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return -1;
  std::vector<uint8_t> buffer(1 << 16);
  int64_t total = 0;
  for (long n; (n = receiveSome(fd, buffer.data(), buffer.size())) > 0;) total += n;
  close(fd);
  return total;
}

void sourceOne(int listenFd, int64_t total, size_t chunk) {
  const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  std::vector<uint8_t> buffer(chunk, 0xA5);
  for (int64_t sent = 0; sent < total;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(total - sent, static_cast<int64_t>(chunk)));
    if (!sendAll(fd, buffer.data(), n)) break;
    sent += static_cast<int64_t>(n);
  }
  close(fd);
}

bool processListensOn(uint16_t port) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == dirfd(fds)) continue;
    int accepting = 0;
    socklen_t length = sizeof accepting;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0 || accepting == 0) continue;
    sockaddr_in address{};
    socklen_t addressLength = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0 &&
        address.sin_family == AF_INET && ntohs(address.sin_port) == port) {
      found = true;
    }
  }
  closedir(fds);
  return found;
}

}  // namespace peer
