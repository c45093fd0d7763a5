// The socket connections through the engine (vorn/net/SocketJavaTest of the test image) against
// plain peers on loopback: Connector's socket://, socket://: and serversocket:// connections, their
// streams over the blocking natives (each wait ended by a notification that the main window hands
// to the port), the result codes turned into exceptions, and no socket or connection reference
// left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kernel/engine.h"
#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/run_glue.h"
#include "net/jpl_connmgr.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/net/net_java_fixture.h"
#include "tests/net/port_harness.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/loopback_peer.h"
#include "tests/wince/ui_support.h"

namespace vorn {
namespace {

constexpr const char* kTestClass = "vorn/net/SocketJavaTest";

uint8_t patternAt(int64_t i) { return static_cast<uint8_t>(i % 251); }

std::u16string textOf(uint64_t word) {
  const auto* s = pointerFromWord<StringObject>(static_cast<uint32_t>(word));
  return s == nullptr ? u"<null>" : std::u16string(s->chars(), static_cast<size_t>(s->count));
}

std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A peer on loopback that serves one connection on a thread of its own.
class Peer {
 public:
  Peer() { listener_ = peer::listenLoopback(&port_); }
  ~Peer() {
    if (thread_.joinable()) thread_.join();
    peer::closeFd(listener_);
  }
  uint32_t port() const { return port_; }
  int listener() const { return listener_; }
  template <typename F>
  void serve(F body) {
    thread_ = std::thread([this, body] {
      const int fd = peer::acceptOne(listener_);
      if (fd >= 0) body(fd);
      peer::closeFd(fd);
    });
  }
  void join() { thread_.join(); }

 private:
  uint16_t port_ = 0;
  int listener_ = -1;
  std::thread thread_;
};

// Sends back what it reads until the end.
void echo(int fd) {
  uint8_t buffer[4096];
  for (long n; (n = peer::receiveSome(fd, buffer, sizeof buffer)) > 0;) {
    if (!peer::sendAll(fd, buffer, static_cast<size_t>(n))) break;
  }
}

// Reads until the end.
void drain(int fd) { peer::receiveToEnd(fd, 10000); }

class SocketJava : public NetJavaFixture {
 protected:
  // Runs a method of the test class; an exception that leaves it is a failure (and the result 0),
  // so that the test's peers still end.
  static uint64_t run(const char* method, const uint32_t* args) {
    try {
      return engine::callJava(methodOf(kTestClass, method), args);
    } catch (const JavaThrow&) {
      ADD_FAILURE() << "an exception left " << method;
      return 0;
    }
  }
  static uint64_t call(const char* method, std::vector<uint32_t> args = {}) { return run(method, args.data()); }
  static std::string callText(const char* method, std::vector<uint32_t> args = {}) {
    return narrow(textOf(call(method, std::move(args))));
  }
  static uint64_t callWithText(const char* method, const std::u16string& text) {
    NativeRootScope scope;
    StringObject* s = VornKNI_NewStringFromChars(text.data(), static_cast<int32_t>(text.size()));
    scope.push(&s);
    const uint32_t args[] = {wordFromPointer(s)};
    return run(method, args);
  }
};

// 100 KB written by one Java thread come back to another through an echo peer, each read and write
// that has to wait being woken by the socket notification; then the data streams and the addresses.
TEST_P(SocketJava, EchoThroughConnector) {
  Peer p;
  p.serve(echo);
  const int before = nettest::UiThread::notifications();
  EXPECT_EQ(callText("echo", {p.port(), 100 * 1024}), "");
  EXPECT_GT(nettest::UiThread::notifications(), before) << "the reads waited for notifications";
}

// A server socket on a free port accepts a native client; the accepted connection's input stream
// keeps its socket open after the connection and output stream close; a closed server accepts no
// more.
TEST_P(SocketJava, ServerSocketAcceptsANativeClient) {
  for (const char16_t* url : {u"socket://:", u"serversocket://:0"}) {
    const auto port = static_cast<uint16_t>(callWithText("listen", url));
    ASSERT_GT(port, 0);
    uint16_t clientPort = 0;
    std::string reply;
    std::thread client([&] {
      const int fd = peer::connectLoopback(port);
      ASSERT_GE(fd, 0);
      clientPort = peer::localPort(fd);
      ASSERT_TRUE(peer::sendAll(fd, "hello", 5));
      char b[5];
      if (peer::receiveExactly(fd, b, 5)) reply.assign(b, 5);
      EXPECT_TRUE(peer::seesEndOfStream(fd));
      peer::closeFd(fd);
    });
    const std::string result = callText("acceptOne");
    client.join();
    EXPECT_EQ(reply, "HELLO");
    EXPECT_EQ(result, std::to_string(clientPort) + "|" + std::to_string(port)) << narrow(std::u16string(url));
  }
  // A given port is the one listened on.
  const uint16_t free = peer::closedPort();
  const std::string url = "serversocket://:" + std::to_string(free);
  EXPECT_EQ(callWithText("listen", std::u16string(url.begin(), url.end())), free);
  call("closeServer");
}

TEST_P(SocketJava, ClosingTheServerWakesAnAccept) { EXPECT_EQ(callText("closeWakesAccept"), ""); }

// After the peer closes, the bytes it sent are read and then every read gives -1; with both streams
// closed the open connection still tells its addresses and ports (IOException only once it is
// closed).
TEST_P(SocketJava, ReadsAfterThePeerClosedGiveEndOfStream) {
  Peer p;
  p.serve([](int fd) {
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = patternAt(static_cast<int64_t>(i));
    peer::sendAll(fd, bytes.data(), bytes.size());
  });
  EXPECT_EQ(callText("peerCloses", {p.port(), 300}), "");
}

// A closed port gives ConnectionNotFoundException, and so does a host that is not found (with its
// name; one under ".invalid", which never exists); neither leaves a socket or a connection reference.
TEST_P(SocketJava, RefusedAndUnknownHostsAreNotFound) {
  EXPECT_EQ(callText("refused", {peer::closedPort()}), "");
  EXPECT_EQ(jpl_connmgr_useCount(), 0);
  EXPECT_EQ(wince::winsockOpenSocketCount(), 0);
}

TEST_P(SocketJava, MalformedUrlsAreRefused) { EXPECT_EQ(callText("badUrls"), ""); }

// Closing the input stream from another Java thread wakes a read parked in it; closing the
// connection alone does not (its streams keep it open). The peer then gets the last byte and the end.
TEST_P(SocketJava, ClosingTheInputStreamWakesAParkedRead) {
  Peer p;
  std::vector<uint8_t> received;
  p.serve([&](int fd) { received = peer::receiveToEnd(fd, 10000); });
  EXPECT_EQ(callText("closeWakesRead", {p.port()}), "");
  p.join();
  EXPECT_EQ(received, std::vector<uint8_t>{7});
}

// When the run ends while a Java thread is parked in a read, the kernel cancels the thread's wait
// and the read's record leaves the port's wait list: a later notification for the socket finds
// nothing to complete.
TEST_P(SocketJava, ARunEndingWhileAReadWaitsLeavesNoWaitBehind) {
  Peer p;
  testsupport::Signal send;
  p.serve([&](int fd) {
    if (!send.wait("the test's go to send")) return;
    peer::sendAll(fd, "x", 1);
    drain(fd);
  });
  const int32_t before = jpl_socket_waitCount();
  call("parkReader", {p.port()});
  EXPECT_EQ(jpl_socket_waitCount(), before + 1);
  cancelAllNativeWaits();
  EXPECT_EQ(jpl_socket_waitCount(), before);
  const int notified = nettest::UiThread::notifications();
  send.set();
  EXPECT_TRUE(testsupport::waitUntil([&] { return nettest::UiThread::notifications() > notified; },
                                     "the socket's notification after the run ended"));
  call("closeParked");
}

TEST_P(SocketJava, OptionsRoundTrip) {
  Peer p;
  p.serve(drain);
  EXPECT_EQ(callText("options", {p.port()}), "");
}

TEST_P(SocketJava, ModesAndStreamChecks) {
  Peer p;
  p.serve(drain);
  EXPECT_EQ(callText("modes", {p.port()}), "");
}

// Megabytes each way: to a reader that takes its time (more than the host's socket buffers hold, so
// that the writer waits for room again and again, and sends in parts) and from a fast writer; every
// byte in order.
TEST_P(SocketJava, MegabytesEachWay) {
  constexpr int kSendSize = 8 << 20;
  constexpr int kSize = 1 << 20;
  {
    Peer p;
    int64_t good = -1;
    p.serve([&](int fd) {
      std::vector<uint8_t> buffer(65536);
      int64_t total = 0;
      bool same = true;
      for (long n; (n = peer::receiveSome(fd, buffer.data(), buffer.size())) > 0; total += n) {
        for (long i = 0; i < n; ++i) same = same && buffer[static_cast<size_t>(i)] == patternAt((total + i) % kSize);
        if (total / (256 << 10) != (total + n) / (256 << 10)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      good = same ? total : -1;
    });
    EXPECT_EQ(callText("sendLarge", {p.port(), kSendSize, kSize}), "");
    p.join();
    EXPECT_EQ(good, kSendSize);
  }
  {
    Peer p;
    p.serve([&](int fd) {
      std::vector<uint8_t> bytes(kSize);
      for (int i = 0; i < kSize; ++i) bytes[static_cast<size_t>(i)] = patternAt(i);
      peer::sendAll(fd, bytes.data(), bytes.size());
    });
    EXPECT_EQ(static_cast<int32_t>(call("receiveLarge", {p.port()})), kSize);
  }
}

INSTANTIATE_TEST_SUITE_P(Heap, SocketJava, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
