// The socket natives over the product image: connection objects of the image's socket connection
// class, the range checks and their order, the result codes, the connection's fields after each
// native, blocking natives called again after their wait, and the connection manager's natives.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/heap.h"
#include "kernel/kni.h"
#include "kernel/runtime_types.h"
#include "kernel/strings.h"
#include "net/socket_natives.h"
#include "port/jpl_deviceinfo.h"
#include "port/vorn_properties.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/net/socket_port_fixture.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/loopback_peer.h"

namespace {

using nettest::JavaThread;
using vorn::ArrayObject;
using vorn::ObjectHeader;

constexpr int32_t kLoopback = 0x7F000001;

class SocketNatives : public nettest::SocketPortTest {
 protected:
  void SetUp() override {
    nettest::SocketPortTest::SetUp();
    vorn::startVm(false);
    vorn::installRuntimeTypes(vorn::imageDictionary(), &vorn::imageNames().fields);
    cls_ = vorn::VornKNI_FindClass(kSocketConnectionClass);
    ASSERT_NE(cls_, nullptr);
    open_ = vorn::VornKNI_FindField(cls_, "open", "Z", 0);
    handle_ = vorn::VornKNI_FindField(cls_, "handle", "I", 0);
    pushEntry_ = vorn::VornKNI_FindField(cls_, "pushEntry", "I", 0);
    ASSERT_NE(open_ * handle_ * pushEntry_, 0u);
    ASSERT_EQ(socket_startNetwork(cls_), 1);
  }
  void TearDown() override {
    peer::closeFd(listener_);
    Vorn_pushLocalAddressHook = nullptr;
    vorn::uninstallRuntimeTypes();
    vorn::stopVm();
    nettest::SocketPortTest::TearDown();
  }

  // A new connection object as its constructor leaves it: closed, no socket.
  ObjectHeader* newConnection() {
    ObjectHeader* c = vorn::heap::VornRT_newObject(cls_);
    setInt(c, handle_, -1);
    return c;
  }
  static ArrayObject* newBytes(int32_t length) { return vorn::VornKNI_NewByteArray(length); }
  bool isOpen(ObjectHeader* c) const { return reinterpret_cast<uint8_t*>(c)[open_] != 0; }
  int32_t handleOf(ObjectHeader* c) const { return intAt(c, handle_); }
  static int32_t intAt(ObjectHeader* c, uint32_t offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(c) + offset, 4);
    return v;
  }
  static void setInt(ObjectHeader* c, uint32_t offset, int32_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(c) + offset, &v, 4);
  }

  // A connection opened (after its wait) to a peer listening on loopback.
  ObjectHeader* openToPeer(int* peerFd) {
    uint16_t port = 0;
    listener_ = peer::listenLoopback(&port);
    ObjectHeader* c = newConnection();
    JavaThread t;
    EXPECT_EQ(t.run([&] { return socket_open(c, kLoopback, port); }), 0);
    EXPECT_TRUE(isOpen(c));
    *peerFd = peer::acceptOne(listener_);
    return c;
  }

  vorn::ClassObject* cls_ = nullptr;
  uint32_t open_ = 0;
  uint32_t handle_ = 0;
  uint32_t pushEntry_ = 0;
  int listener_ = -1;
};

TEST_F(SocketNatives, RangeChecksComeFirstAndInOrder) {
  ObjectHeader* closed = newConnection();
  int fd = -1;
  ObjectHeader* open = openToPeer(&fd);
  ASSERT_TRUE(peer::sendAll(fd, "x", 1));  // a read that passes the checks finds data
  ArrayObject* b = newBytes(8);
  struct Case {
    bool null;
    int32_t offset;
    int32_t length;
    int32_t closedResult;
    int32_t openResult;
  };
  const Case cases[] = {
      {true, 0, 1, kSocketNullBuffer, kSocketNullBuffer},  // null even when closed
      {false, 8, 0, kSocketIoFailure, 0},                  // offset = length, length 0: passes
      {false, 8, 1, kSocketBadRange, kSocketBadRange},     // one past the end
      {false, 9, 0, kSocketBadRange, kSocketBadRange},
      {false, -1, 1, kSocketBadRange, kSocketBadRange},
      {false, 0, -1, kSocketBadRange, kSocketBadRange},
      {false, 1, INT32_MAX, kSocketBadRange, kSocketBadRange},  // the sum overflows 32 bits
      {false, INT32_MAX, INT32_MAX, kSocketBadRange, kSocketBadRange},
      {false, INT32_MIN, 4, kSocketBadRange, kSocketBadRange},
      {false, 7, 1, kSocketIoFailure, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.offset << "+" << k.length);
    ArrayObject* buffer = k.null ? nullptr : b;
    EXPECT_EQ(socket_read(closed, buffer, k.offset, k.length), k.closedResult);
    EXPECT_EQ(socket_write(closed, buffer, k.offset, k.length), k.closedResult);
    JavaThread t;
    EXPECT_EQ(t.run([&] { return socket_read(open, buffer, k.offset, k.length); }), k.openResult);
  }
  EXPECT_EQ(b->elements<char>()[7], 'x');
  EXPECT_EQ(socket_close(open), 0);
  EXPECT_EQ(socket_close(open), kSocketIoFailure) << "closed already";
  EXPECT_EQ(handleOf(open), -1);
  peer::closeFd(fd);
}

TEST_F(SocketNatives, RefusedConnectLeavesNoSocketAndNoReference) {
  ObjectHeader* c = newConnection();
  const uint16_t port = peer::closedPort();
  JavaThread t;
  EXPECT_EQ(t.enter([&] { return socket_open(c, kLoopback, port); }), 0);
  ASSERT_TRUE(t.parked());
  EXPECT_TRUE(isOpen(c)) << "open while the connect is pending";
  EXPECT_NE(handleOf(c), -1);
  ASSERT_TRUE(t.awaitSignal());
  EXPECT_EQ(t.enter([&] { return socket_open(c, kLoopback, port); }), kSocketConnectionRefused);
  EXPECT_FALSE(isOpen(c));
  EXPECT_EQ(handleOf(c), -1);
  EXPECT_EQ(jpl_connmgr_useCount(), 0);
}

TEST_F(SocketNatives, ReadsWaitForThePeerAndEndWithIt) {
  int fd = -1;
  ObjectHeader* c = openToPeer(&fd);
  ArrayObject* b = newBytes(64);
  const char* text = "hello";
  std::memcpy(b->elements<char>(), text, 5);
  JavaThread t;
  EXPECT_EQ(t.run([&] { return socket_write(c, b, 0, 5); }), 5);
  char echoed[5];
  ASSERT_TRUE(peer::receiveExactly(fd, echoed, 5));
  EXPECT_EQ(std::string(echoed, 5), "hello");
  EXPECT_EQ(t.enter([&] { return socket_read(c, b, 0, 64); }), kSocketPending);
  ASSERT_TRUE(t.parked());
  ASSERT_TRUE(peer::sendAll(fd, "world", 5));
  ASSERT_TRUE(t.awaitSignal()) << "woken through the main window's notification";
  EXPECT_EQ(t.enter([&] { return socket_read(c, b, 10, 54); }), 5);
  EXPECT_EQ(std::string(b->elements<char>() + 10, 5), "world");
  EXPECT_EQ(socket_available(c), 0);
  EXPECT_EQ(socket_read(c, b, 0, 0), 0) << "an empty read is not the end of the stream";
  peer::closeFd(fd);
  EXPECT_EQ(t.run([&] { return socket_read(c, b, 0, 64); }), kSocketEndOfStream);
  EXPECT_EQ(t.run([&] { return socket_read(c, b, 0, 64); }), kSocketEndOfStream);
  EXPECT_EQ(socket_close(c), 0);
  EXPECT_FALSE(isOpen(c));
  EXPECT_EQ(socket_available(c), kSocketIoFailure);
}

TEST_F(SocketNatives, AMegabyteToASlowReader) {
  int fd = -1;
  ObjectHeader* c = openToPeer(&fd);
  constexpr int32_t kSize = 1 << 20;
  ArrayObject* b = newBytes(kSize);
  for (int32_t i = 0; i < kSize; ++i) b->elements<uint8_t>()[i] = static_cast<uint8_t>(i % 251);
  std::vector<uint8_t> received;
  std::thread reader([&] {
    uint8_t chunk[4096];
    for (long n; received.size() < static_cast<size_t>(kSize) && (n = peer::receiveSome(fd, chunk, sizeof chunk)) > 0;) {
      received.insert(received.end(), chunk, chunk + n);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  JavaThread t;
  int32_t sent = 0;
  while (sent < kSize) {
    const int32_t n = t.run([&] { return socket_write(c, b, sent, kSize - sent); });
    ASSERT_GT(n, 0);
    sent += n;
  }
  reader.join();
  ASSERT_EQ(received.size(), static_cast<size_t>(kSize));
  EXPECT_EQ(std::memcmp(received.data(), b->elements<uint8_t>(), kSize), 0);
  EXPECT_EQ(socket_close(c), 0);
  peer::closeFd(fd);
}

TEST_F(SocketNatives, Options) {
  int fd = -1;
  ObjectHeader* c = openToPeer(&fd);
  for (const int32_t bad : {5, -1, INT32_MIN}) {
    EXPECT_EQ(socket_getSocketOption(c, bad), kSocketBadOption);
    EXPECT_EQ(socket_setSocketOption(c, bad, 1), kSocketBadOption);
  }
  struct Case {
    int32_t option;
    int32_t value;
    int32_t readBack;
  };
  const Case cases[] = {{kOptionDelay, 1, 1},   {kOptionDelay, 0, 0},     {kOptionLinger, 0, -1},
                        {kOptionLinger, 5, 5},  {kOptionKeepAlive, 1, 1}, {kOptionKeepAlive, 0, 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(socket_setSocketOption(c, k.option, k.value), 0);
    EXPECT_EQ(socket_getSocketOption(c, k.option), k.readBack) << k.option << " = " << k.value;
  }
  EXPECT_EQ(socket_setSocketOption(c, kOptionReceiveBuffer, 1), 0);
  EXPECT_GT(socket_getSocketOption(c, kOptionReceiveBuffer), 1) << "the system's value";
  EXPECT_GT(socket_getSocketOption(c, kOptionSendBuffer), 1);
  EXPECT_EQ(socket_setSocketOption(c, kOptionLinger, 0), 0);  // no lingering close below
  EXPECT_EQ(socket_close(c), 0);
  EXPECT_EQ(socket_getSocketOption(c, kOptionDelay), -1);
  EXPECT_EQ(socket_setSocketOption(c, kOptionDelay, 1), kSocketIoFailure);
  EXPECT_EQ(socket_getSocketOption(c, 7), kSocketBadOption) << "the option is checked first";
  peer::closeFd(fd);
}

TEST_F(SocketNatives, AddressesAndNames) {
  int fd = -1;
  ObjectHeader* c = openToPeer(&fd);
  EXPECT_EQ(socket_getAddress(c), kLoopback);
  EXPECT_GT(socket_getPort(c), 0);
  EXPECT_EQ(socket_getLocalAddress(c), kLoopback);
  const int32_t localPort = socket_getLocalPort(c);
  EXPECT_GT(localPort, 0);
  // A connection the push registry handed over answers with its entry's server socket.
  Vorn_pushLocalAddressHook = [](uint32_t entry, uint32_t* address, uint16_t* port) {
    *address = entry;
    *port = 4242;
    return 0;
  };
  setInt(c, pushEntry_, 0x0A000002);
  EXPECT_EQ(socket_getLocalAddress(c), 0x0A000002);
  EXPECT_EQ(socket_getLocalPort(c), 4242);
  setInt(c, pushEntry_, 0);
  EXPECT_EQ(socket_getLocalPort(c), localPort);
  EXPECT_EQ(socket_close(c), 0);
  EXPECT_EQ(socket_getAddress(c), -1);
  EXPECT_EQ(socket_getPort(c), kSocketIoFailure);
  peer::closeFd(fd);

  wince::winsockSetHostAddress("peer.example", 0x0A0B0C0D);
  struct Lookup {
    const char* name;  // null: no string
    int32_t result;
    int32_t address;
  };
  const Lookup lookups[] = {
      {"peer.example", 0, 0x0A0B0C0D},
      {"127.0.0.1", 0, kLoopback},
      {"255.255.255.255", 0, -1},  // an address, not the failure
      {"nowhere.invalid", kSocketIoFailure, 0},
      {nullptr, kSocketIoFailure, 0},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.name != nullptr ? l.name : "null");
    ArrayObject* address = vorn::VornKNI_NewIntArray(1);
    JavaThread t;
    EXPECT_EQ(t.run([&] {
      return socket_resolveHost(cls_, l.name != nullptr ? vorn::newStringFromUtf8(l.name) : nullptr, 0, address);
    }),
              l.result);
    if (l.result == 0) {
      EXPECT_EQ(address->elements<int32_t>()[0], l.address);
    }
  }
  EXPECT_EQ(jpl_connmgr_useCount(), 0);
}

// A name service that does not answer: the lookup parks the thread with the limit as its
// time-out (the VM thread goes on), ends as timed out when that passes, and its late answer
// reaches no one.
TEST_F(SocketNatives, ALookupEndsAtItsLimit) {
  testsupport::Signal answer;
  std::atomic<int> answered{0};
  wince::winsockSetResolverForTesting([&](const std::string&, uint32_t* address) {
    answer.wait("the test's answer");
    *address = 0x0A000001;
    ++answered;
    return 0;
  });
  ArrayObject* address = vorn::VornKNI_NewIntArray(1);
  vorn::StringObject* name = vorn::newStringFromUtf8("slow.example");
  auto resolve = [&] { return socket_resolveHost(cls_, name, 250, address); };
  JavaThread t;
  EXPECT_EQ(t.enter(resolve), kSocketPending);
  EXPECT_TRUE(t.parked());
  EXPECT_EQ(t.timeoutMs(), 250);
  EXPECT_EQ(jpl_connmgr_useCount(), 1) << "the name service needs the data connection";
  EXPECT_EQ(t.enterTimedOut(resolve), kSocketLookupTimedOut);
  EXPECT_FALSE(t.parked());
  EXPECT_EQ(jpl_connmgr_useCount(), 0);
  answer.set();
  EXPECT_TRUE(testsupport::waitUntil([&] { return answered.load() == 1; }, "the resolver's answer"));
  wince::winsockSetResolverForTesting(nullptr);
  EXPECT_FALSE(t.signalled()) << "a lookup given up signals no one";
}

TEST_F(SocketNatives, AbortClosesOnceAndOnlyWhenOpen) {
  int fd = -1;
  ObjectHeader* c = openToPeer(&fd);
  EXPECT_EQ(jpl_connmgr_useCount(), 1);
  socket_abort(c);
  EXPECT_FALSE(isOpen(c));
  EXPECT_EQ(handleOf(c), -1);
  EXPECT_EQ(jpl_connmgr_useCount(), 0);
  socket_abort(c);  // closed: nothing happens
  EXPECT_EQ(socket_close(c), kSocketIoFailure);
  EXPECT_TRUE(peer::seesEndOfStream(fd));
  peer::closeFd(fd);
}

TEST_F(SocketNatives, ConnectionManagerNatives) {
  wince::ConnmgrNetwork office;
  office.guid = {0x11112222, 0x3333, 0x4444, {0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}};
  office.hasProxy = true;
  office.proxy.dwType = CONNMGR_FLAG_PROXY_HTTP;
  std::memcpy(office.proxy.szProxyServer, u"office-proxy:3128", sizeof u"office-proxy:3128");
  wince::connmgrSetNetwork(office);
  Vorn_setProperty("deviceinfo.predestnetguid", "{11112222-3333-4444-5566-778899AABBCC}");
  Vorn_removeProperty("deviceinfo.destnetguid");
  jpl_connmgr_usePreDestNet(nullptr, 1);
  jpl_connmgr_probe(nullptr);
  EXPECT_STREQ(Vorn_getProperty("com.sun.midp.io.http.proxy"), "office-proxy:3128");
  EXPECT_EQ(jpl_connmgr_useCount(), 0);
  EXPECT_EQ(wince::connmgrStats().open, 0) << "the probe gives the connection back";
  jpl_connmgr_usePreDestNet(nullptr, 0);
  jpl_connmgr_probe(nullptr);
  EXPECT_EQ(Vorn_getProperty("com.sun.midp.io.http.proxy"), nullptr) << "the Internet has no proxy";
  jpl_deviceinfo_setUsePreDestNet(0);
}

}  // namespace
