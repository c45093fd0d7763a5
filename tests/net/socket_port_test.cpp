// The WinSock port against real peers on loopback: parked operations woken through the main
// window's notifications, cancellation by close, abort and shutdown, connection-manager
// references, addresses, options and names.
#include "tests/net/socket_port_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/loopback_peer.h"

namespace {

using nettest::JavaThread;
using nettest::SocketPortTest;

constexpr uint32_t kLoopback = 0x7F000001;

// A connected socket of the port and the peer's end of it.
struct Connection {
  int32_t socket = -1;
  int peer = -1;
};

class SocketPort : public SocketPortTest {
 protected:
  void TearDown() override {
    peer::closeFd(listener_);
    SocketPortTest::TearDown();
  }
  // Listens on loopback (with a small receive buffer on accepted sockets when asked).
  uint16_t listenPeer(int receiveBuffer = 0, int backlog = 8) {
    uint16_t port = 0;
    listener_ = peer::listenLoopback(&port, backlog);
    if (receiveBuffer > 0) peer::setSmallReceiveBuffer(listener_, receiveBuffer);
    return port;
  }
  // A connection to a peer; with `buffers` both the peer's receive buffer and this side's send
  // buffer are that small, so that a writer soon has to wait.
  Connection connectToPeer(int buffers = 0) {
    const uint16_t port = listenPeer(buffers);
    Connection c;
    JavaThread t;
    EXPECT_EQ(t.run([&] { return jpl_socket_connect(kLoopback, port, &c.socket); }), kSocketOk);
    c.peer = peer::acceptOne(listener_);
    EXPECT_GE(c.peer, 0);
    if (buffers > 0) {
      setsockopt(static_cast<SOCKET>(c.socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buffers),
                 sizeof buffers);
    }
    return c;
  }
  static int32_t sendAll(JavaThread& t, int32_t socket, const uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
      const int32_t n = t.run([&] {
        return jpl_socket_send(socket, bytes + done, static_cast<int32_t>(length - done));
      });
      if (n <= 0) return n;
      done += static_cast<size_t>(n);
    }
    return static_cast<int32_t>(done);
  }
  int listener_ = -1;
};

TEST_F(SocketPort, ConnectToAClosedPortIsRefusedAfterTheWait) {
  JavaThread t;
  int32_t socket = 12345;
  const uint16_t port = peer::closedPort();
  EXPECT_EQ(t.enter([&] { return jpl_socket_connect(kLoopback, port, &socket); }), kSocketPending);
  ASSERT_TRUE(t.parked());
  EXPECT_NE(socket, -1) << "the socket is stored at once";
  EXPECT_EQ(jpl_connmgr_useCount(), 1);
  ASSERT_TRUE(t.awaitSignal());
  EXPECT_EQ(t.enter([&] { return jpl_socket_connect(kLoopback, port, &socket); }), kSocketRefused);
  EXPECT_EQ(socket, -1);
  EXPECT_EQ(jpl_connmgr_useCount(), 0);
}

TEST_F(SocketPort, ReadParksUntilThePeerSends) {
  Connection c = connectToPeer();
  JavaThread t;
  const int before = nettest::UiThread::notifications();
  uint8_t buffer[64];
  EXPECT_EQ(t.enter([&] { return jpl_socket_recv(c.socket, buffer, sizeof buffer); }), kSocketPending);
  ASSERT_TRUE(t.parked());
  ASSERT_TRUE(peer::sendAll(c.peer, "ping", 4));
  ASSERT_TRUE(t.awaitSignal());
  EXPECT_GT(nettest::UiThread::notifications(), before);
  EXPECT_EQ(t.enter([&] { return jpl_socket_recv(c.socket, buffer, sizeof buffer); }), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "ping");
  // A write goes through at once; after the peer's close the read reports the end of the stream.
  EXPECT_EQ(sendAll(t, c.socket, reinterpret_cast<const uint8_t*>("pong"), 4), 4);
  char echoed[4];
  ASSERT_TRUE(peer::receiveExactly(c.peer, echoed, 4));
  EXPECT_EQ(std::string(echoed, 4), "pong");
  peer::closeFd(c.peer);
  EXPECT_EQ(t.run([&] { return jpl_socket_recv(c.socket, buffer, sizeof buffer); }), 0);
  EXPECT_EQ(t.run([&] { return jpl_socket_recv(c.socket, buffer, sizeof buffer); }), 0);
  EXPECT_EQ(jpl_socket_close(c.socket), kSocketOk);
}

TEST_F(SocketPort, CloseFromAnotherThreadWakesAParkedRead) {
  Connection c = connectToPeer();
  JavaThread reader;
  JavaThread closer;
  uint8_t buffer[16];
  EXPECT_EQ(reader.enter([&] { return jpl_socket_recv(c.socket, buffer, sizeof buffer); }), kSocketPending);
  EXPECT_EQ(closer.enter([&] { return jpl_socket_close(c.socket); }), kSocketOk);
  EXPECT_TRUE(reader.signalled()) << "the close completes the parked read at once";
  EXPECT_EQ(reader.enter([&] { return jpl_socket_recv(c.socket, buffer, sizeof buffer); }), kSocketFailed);
  EXPECT_TRUE(peer::seesEndOfStream(c.peer));
  peer::closeFd(c.peer);
}

TEST_F(SocketPort, ConnectEndedByCloseOrAbortFailsAndGivesItsReferenceBackOnce) {
  // The peer's queue holds one connection that nobody accepts; further connects stay pending.
  const uint16_t port = listenPeer(0, 0);
  const int filler = peer::connectLoopback(port);
  Connection other = Connection{};
  // A socket that keeps its own reference throughout.
  uint16_t otherPort = 0;
  const int otherListener = peer::listenLoopback(&otherPort);
  JavaThread t;
  ASSERT_EQ(t.run([&] { return jpl_socket_connect(kLoopback, otherPort, &other.socket); }), kSocketOk);
  ASSERT_EQ(jpl_connmgr_useCount(), 1);

  for (const bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "abort" : "close");
    JavaThread connecting;
    int32_t socket = -1;
    ASSERT_EQ(connecting.enter([&] { return jpl_socket_connect(kLoopback, port, &socket); }), kSocketPending);
    EXPECT_FALSE(connecting.awaitSignal(100)) << "the connect stays pending";
    EXPECT_EQ(jpl_connmgr_useCount(), 2);
    JavaThread closer;
    if (abort) {
      EXPECT_EQ(closer.enter([&] { return jpl_socket_abort(socket); }), kSocketOk);
    } else {
      EXPECT_EQ(closer.enter([&] { return jpl_socket_close(socket); }), kSocketOk);
    }
    EXPECT_EQ(jpl_connmgr_useCount(), 1);
    ASSERT_TRUE(connecting.signalled());
    EXPECT_EQ(connecting.enter([&] { return jpl_socket_connect(kLoopback, port, &socket); }), kSocketFailed);
    EXPECT_EQ(socket, -1);
    EXPECT_EQ(jpl_connmgr_useCount(), 1) << "the other socket keeps its reference";
  }
  EXPECT_EQ(jpl_socket_close(other.socket), kSocketOk);
  peer::closeFd(filler);
  peer::closeFd(otherListener);
}

TEST_F(SocketPort, ConnectCompletedButClosedBeforeItsReentryFails) {
  const uint16_t port = listenPeer();
  JavaThread connecting;
  int32_t socket = -1;
  ASSERT_EQ(connecting.enter([&] { return jpl_socket_connect(kLoopback, port, &socket); }), kSocketPending);
  ASSERT_TRUE(connecting.awaitSignal()) << "FD_CONNECT completed the wait";
  JavaThread closer;
  EXPECT_EQ(closer.enter([&] { return jpl_socket_close(socket); }), kSocketOk);
  EXPECT_EQ(connecting.enter([&] { return jpl_socket_connect(kLoopback, port, &socket); }), kSocketFailed);
  EXPECT_EQ(socket, -1);
}

TEST_F(SocketPort, LargeWriteToASlowReaderCompletes) {
  Connection c = connectToPeer(4096);
  std::vector<uint8_t> data(1 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  std::vector<uint8_t> received;
  std::thread reader([&] {
    uint8_t chunk[1500];
    while (received.size() < data.size()) {
      if (!peer::receiveExactly(c.peer, chunk, std::min(sizeof chunk, data.size() - received.size()))) break;
      received.insert(received.end(), chunk, chunk + std::min(sizeof chunk, data.size() - received.size()));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  JavaThread t;
  EXPECT_EQ(sendAll(t, c.socket, data.data(), data.size()), static_cast<int32_t>(data.size()));
  reader.join();
  EXPECT_GT(t.waits(), 0) << "the writer had to wait for the reader";
  EXPECT_TRUE(received == data);
  EXPECT_EQ(jpl_socket_close(c.socket), kSocketOk);
  peer::closeFd(c.peer);
}

TEST_F(SocketPort, LongStreamFromAFastWriterArrivesWhole) {
  // Reads race the notifications of the data they take; none may be taken for the end of the
  // stream or lost.
  uint16_t port = listenPeer();
  constexpr size_t kTotal = 16 << 20;
  std::thread writer([&] {
    const int fd = peer::acceptOne(listener_);
    std::vector<uint8_t> block(65536);
    for (size_t sent = 0; sent < kTotal; sent += block.size()) {
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>((sent + i) * 7 + ((sent + i) >> 16));
      if (!peer::sendAll(fd, block.data(), block.size())) break;
    }
    peer::closeFd(fd);
  });
  JavaThread t;
  int32_t socket = -1;
  ASSERT_EQ(t.run([&] { return jpl_socket_connect(kLoopback, port, &socket); }), kSocketOk);
  std::vector<uint8_t> chunk(8192);
  size_t got = 0;
  bool intact = true;
  int32_t n;
  while ((n = t.run([&] { return jpl_socket_recv(socket, chunk.data(), static_cast<int32_t>(chunk.size())); })) > 0) {
    for (int32_t i = 0; i < n; ++i, ++got) intact &= chunk[i] == static_cast<uint8_t>(got * 7 + (got >> 16));
  }
  writer.join();
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, kTotal);
  EXPECT_TRUE(intact);
  EXPECT_EQ(jpl_socket_close(socket), kSocketOk);
}

TEST_F(SocketPort, HalfShutdownKeepsTheOtherDirectionsEvents) {
  Connection c = connectToPeer(4096);
  JavaThread reader;
  uint8_t buffer[16];
  EXPECT_EQ(reader.enter([&] { return jpl_socket_recv(c.socket, buffer, sizeof buffer); }), kSocketPending);
  JavaThread t;
  EXPECT_EQ(t.enter([&] { return jpl_socket_shutdown(c.socket, 1); }), kSocketOk);
  EXPECT_TRUE(reader.signalled()) << "shutting the input side wakes its reader";
  // The output side still gets FD_WRITE: a write that fills the peer's buffer completes once the
  // peer reads.
  std::vector<uint8_t> data(512 * 1024, 0x5A);
  std::thread drain([&] { peer::receiveExactly(c.peer, std::vector<uint8_t>(data.size()).data(), data.size()); });
  EXPECT_EQ(sendAll(t, c.socket, data.data(), data.size()), static_cast<int32_t>(data.size()));
  drain.join();
  EXPECT_GT(t.waits(), 0);
  EXPECT_EQ(t.enter([&] { return jpl_socket_shutdown(c.socket, 2); }), kSocketOk);
  EXPECT_TRUE(peer::seesEndOfStream(c.peer));
  EXPECT_EQ(jpl_socket_shutdown(c.socket, 4), kSocketFailed);
  EXPECT_EQ(jpl_socket_close(c.socket), kSocketOk);
  peer::closeFd(c.peer);
}

TEST_F(SocketPort, NotificationsCompleteOnlyMatchingWaits) {
  Connection c = connectToPeer();
  JavaThread reader;
  uint8_t buffer[8];
  ASSERT_EQ(reader.enter([&] { return jpl_socket_recv(c.socket, buffer, sizeof buffer); }), kSocketPending);
  jpl_socket_onAsyncEvent(static_cast<WPARAM>(c.socket), WSAMAKESELECTREPLY(FD_WRITE, 0));
  jpl_socket_onAsyncEvent(static_cast<WPARAM>(c.socket), WSAMAKESELECTREPLY(FD_ACCEPT, 0));
  jpl_socket_onAsyncEvent(static_cast<WPARAM>(c.socket + 4), WSAMAKESELECTREPLY(FD_READ, 0));
  EXPECT_FALSE(reader.signalled());
  jpl_socket_onAsyncEvent(static_cast<WPARAM>(c.socket), WSAMAKESELECTREPLY(FD_CLOSE, WSAECONNRESET));
  EXPECT_TRUE(reader.signalled());
  // Nobody waits any more: a further notification is dropped.
  jpl_socket_onAsyncEvent(static_cast<WPARAM>(c.socket), WSAMAKESELECTREPLY(FD_READ, 0));
  EXPECT_EQ(jpl_socket_close(c.socket), kSocketOk);
  peer::closeFd(c.peer);
}

TEST_F(SocketPort, ServerSocketAcceptsAfterAWait) {
  wince::winsockSetHostAddress("vorn-device", 0x0A090807);
  JavaThread t;
  int32_t server = -1;
  ASSERT_EQ(jpl_socket_listen(0, &server), kSocketOk);
  uint32_t address = 1;
  uint16_t port = 0;
  ASSERT_EQ(jpl_socket_getLocalAddress(server, &address, &port), kSocketOk);
  EXPECT_EQ(address, 0x0A090807u) << "an unconnected server socket has the host name's address";
  ASSERT_NE(port, 0);
  int32_t client = -1;
  uint32_t from = 0;
  uint16_t fromPort = 0;
  EXPECT_EQ(t.enter([&] { return jpl_socket_accept(server, &from, &fromPort, &client); }), kSocketPending);
  const int fd = peer::connectLoopback(port);
  ASSERT_TRUE(t.awaitSignal());
  EXPECT_EQ(t.enter([&] { return jpl_socket_accept(server, &from, &fromPort, &client); }), kSocketOk);
  EXPECT_EQ(from, kLoopback);
  EXPECT_NE(fromPort, 0);
  EXPECT_EQ(jpl_connmgr_useCount(), 2);
  uint32_t peerAddress = 0;
  uint16_t peerPort = 0;
  EXPECT_EQ(jpl_socket_getPeerAddress(client, &peerAddress, &peerPort), kSocketOk);
  EXPECT_EQ(peerPort, fromPort);
  ASSERT_TRUE(peer::sendAll(fd, "abc", 3));
  uint8_t buffer[8];
  EXPECT_EQ(t.run([&] { return jpl_socket_recv(client, buffer, sizeof buffer); }), 3);
  int32_t available = -1;
  EXPECT_EQ(jpl_socket_available(client, &available), kSocketOk);
  EXPECT_EQ(available, 0);
  EXPECT_EQ(jpl_socket_close(client), kSocketOk);
  EXPECT_EQ(jpl_socket_close(server), kSocketOk);
  EXPECT_EQ(jpl_socket_close(server), kSocketFailed) << "closed already";
  peer::closeFd(fd);
}

TEST_F(SocketPort, Options) {
  Connection c = connectToPeer();
  struct Case {
    int32_t option;
    int32_t set;
    int32_t readBack;  // kAny: the system's value, positive
  };
  constexpr int32_t kAny = INT32_MIN;
  const Case cases[] = {
      {kOptionDelay, 1, 1},       {kOptionDelay, 0, 0},          {kOptionDelay, 7, 1},
      {kOptionLinger, 5, 5},      {kOptionLinger, 0, -1},        {kOptionLinger, -3, -1},
      {kOptionKeepAlive, 1, 1},   {kOptionKeepAlive, 0, 0},      {kOptionReceiveBuffer, 1, kAny},
      {kOptionSendBuffer, 1, kAny},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "option " << k.option << " = " << k.set);
    EXPECT_EQ(jpl_socket_setOption(c.socket, k.option, k.set), kSocketOk);
    int32_t value = 0;
    EXPECT_EQ(jpl_socket_getOption(c.socket, k.option, &value), kSocketOk);
    if (k.readBack == kAny) {
      EXPECT_GT(value, 1);
    } else {
      EXPECT_EQ(value, k.readBack);
    }
  }
  int32_t value = 0;
  EXPECT_EQ(jpl_socket_setOption(c.socket, 5, 1), kSocketFailed);
  EXPECT_EQ(jpl_socket_getOption(c.socket, -1, &value), kSocketFailed);
  EXPECT_EQ(jpl_socket_close(c.socket), kSocketOk);
  EXPECT_EQ(jpl_socket_getOption(c.socket, kOptionDelay, &value), kSocketFailed);
  peer::closeFd(c.peer);
}

TEST_F(SocketPort, LingeringCloseWaitsForThePeer) {
  Connection c = connectToPeer(4096);
  ASSERT_EQ(jpl_socket_setOption(c.socket, kOptionLinger, 5), kSocketOk);
  // Fill the peer's buffer so that data is still unacknowledged at the close.
  JavaThread writer;
  std::vector<uint8_t> data(64 * 1024, 1);
  int32_t sent = 0;
  while (true) {
    const int32_t n = writer.enter([&] { return jpl_socket_send(c.socket, data.data(), static_cast<int32_t>(data.size())); });
    if (n <= 0) break;
    sent += n;
  }
  ASSERT_TRUE(writer.parked());
  JavaThread closer;
  EXPECT_EQ(closer.enter([&] { return jpl_socket_close(c.socket); }), kSocketPending);
  EXPECT_TRUE(writer.signalled()) << "the close wakes the writer";
  EXPECT_EQ(jpl_connmgr_useCount(), 1) << "the reference stays while the close waits";
  // The peer reads everything and closes; the close completes.
  std::vector<uint8_t> received = peer::receiveToEnd(c.peer, 1000);
  EXPECT_EQ(static_cast<int32_t>(received.size()), sent);
  peer::closeFd(c.peer);
  ASSERT_TRUE(closer.awaitSignal());
  EXPECT_EQ(closer.enter([&] { return jpl_socket_close(c.socket); }), kSocketOk);
  EXPECT_EQ(jpl_connmgr_useCount(), 0);
  // An abort of the closed socket gives nothing back a second time.
  EXPECT_EQ(jpl_socket_abort(c.socket), kSocketOk);
}

TEST_F(SocketPort, HostNames) {
  wince::winsockSetHostAddress("peer.example", 0xC0A80001);
  const std::u16string longName(255, u'a');
  wince::winsockSetHostAddress(std::string(255, 'a'), 0x0A000001);
  struct Case {
    std::u16string name;
    int32_t result;
    uint32_t address;
  };
  const Case cases[] = {
      {u"127.0.0.1", kSocketOk, kLoopback},
      {u"localhost", kSocketOk, kLoopback},
      {u"Peer.Example", kSocketOk, 0xC0A80001},
      {longName, kSocketOk, 0x0A000001},
      {longName + u"a", kSocketFailed, 0},
      {u"nowhere.invalid", kSocketFailed, 0},
      {std::u16string(u"localhost\0x", 11), kSocketFailed, 0},
      {std::u16string(u"local\u0168ost"), kSocketFailed, 0},
      {u"", kSocketFailed, 0},
  };
  for (const Case& k : cases) {
    uint32_t address = 0;
    EXPECT_EQ(jpl_socket_resolve(k.name.data(), static_cast<int32_t>(k.name.size()), &address), k.result);
    if (k.result == kSocketOk) {
      EXPECT_EQ(address, k.address);
    }
    EXPECT_EQ(jpl_connmgr_useCount(), 0);
  }
  EXPECT_EQ(wince::connmgrStats().open, 0);
}

}  // namespace
