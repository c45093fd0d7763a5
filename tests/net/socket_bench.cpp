// Loopback throughput of the socket port (send and receive through WinSock's asynchronous
// selection, parked operations woken through the main window's notifications) beside a plain C
// client on blocking host sockets, moving the same bytes in the same pieces to and from the same
// plain peer, in the same run. A benchmark program, not a test: run it from an optimised build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "tests/net/port_harness.h"
#include "tests/support/loopback_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kTotal = 256ll << 20;  // bytes per run
constexpr size_t kChunk = 8192;          // what a Java stream hands to the native at a time
constexpr uint32_t kLoopback = 0x7F000001;
constexpr int kRounds = 3;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }
double megabytesPerSecond(double s) { return static_cast<double>(kTotal) / (1 << 20) / s; }

int32_t portConnect(uint16_t port) {
  nettest::JavaThread t;
  int32_t socket = -1;
  return t.run([&] { return jpl_socket_connect(kLoopback, port, &socket); }) == kSocketOk ? socket : -1;
}

// Sends kTotal bytes to a sink; the time until the sink has read them all.
double sendRun(bool viaPort, int* waits) {
  uint16_t port = 0;
  const int listener = peer::listenLoopback(&port);
  int64_t received = 0;
  std::thread sink([&] { received = peer::sinkOne(listener); });
  std::vector<uint8_t> chunk(kChunk, 0x3C);
  Clock::time_point start;
  if (viaPort) {
    const int32_t socket = portConnect(port);
    nettest::JavaThread t;
    start = Clock::now();
    for (int64_t sent = 0; sent < kTotal;) {
      const auto piece = static_cast<int32_t>(std::min<int64_t>(kTotal - sent, kChunk));
      const int32_t n = t.run([&] { return jpl_socket_send(socket, chunk.data(), piece); });
      if (n <= 0) break;
      sent += n;
    }
    *waits = t.waits();
    jpl_socket_close(socket);
  } else {
    const int fd = peer::connectLoopback(port);
    start = Clock::now();
    for (int64_t sent = 0; sent < kTotal; sent += kChunk) peer::sendAll(fd, chunk.data(), kChunk);
    peer::closeFd(fd);
  }
  sink.join();
  const double s = seconds(start);
  peer::closeFd(listener);
  if (received != kTotal) std::printf("sink read %lld of %lld bytes\n", static_cast<long long>(received),
                                       static_cast<long long>(kTotal));
  return s;
}

// Receives kTotal bytes from a source; the time until the last byte was read.
double receiveRun(bool viaPort, int* waits) {
  uint16_t port = 0;
  const int listener = peer::listenLoopback(&port);
  std::thread source([&] { peer::sourceOne(listener, kTotal, 1 << 16); });
  std::vector<uint8_t> chunk(kChunk);
  int64_t got = 0;
  Clock::time_point start;
  if (viaPort) {
    const int32_t socket = portConnect(port);
    nettest::JavaThread t;
    start = Clock::now();
    int32_t n;
    while ((n = t.run([&] { return jpl_socket_recv(socket, chunk.data(), static_cast<int32_t>(kChunk)); })) > 0) {
      got += n;
    }
    if (n != 0) std::printf("the port's receive ended with %d\n", n);
    *waits = t.waits();
    jpl_socket_close(socket);
  } else {
    const int fd = peer::connectLoopback(port);
    start = Clock::now();
    for (long n; (n = peer::receiveSome(fd, chunk.data(), kChunk)) > 0;) got += n;
    peer::closeFd(fd);
  }
  const double s = seconds(start);
  source.join();
  peer::closeFd(listener);
  if (got != kTotal) std::printf("read %lld of %lld bytes\n", static_cast<long long>(got),
                                  static_cast<long long>(kTotal));
  return s;
}

template <class Run>
void compare(const char* direction, Run run) {
  double port = 1e9;
  double plain = 1e9;
  int waits = 0;
  for (int round = 0; round < kRounds; ++round) {
    int w = 0;
    port = std::min(port, run(true, &w));
    waits = std::max(waits, w);
    plain = std::min(plain, run(false, &w));
  }
  std::printf("%-8s port %8.1f MB/s (%d waits)   plain C client %8.1f MB/s   port/plain %.2f\n", direction,
              megabytesPerSecond(port), waits, megabytesPerSecond(plain), plain / port);
}

}  // namespace

int main() {
  Vorn_waitProtocol = &nettest::kFakeProtocol;
  if (jpl_socket_init() != 0) return 1;
  nettest::UiThread ui;
  g_mainWindow = ui.window();
  std::printf("loopback, %lld MB per run in pieces of %zu bytes, best of %d\n",
              static_cast<long long>(kTotal >> 20), kChunk, kRounds);
  compare("send", sendRun);
  compare("receive", receiveRun);
  g_mainWindow = nullptr;
  return 0;
}
