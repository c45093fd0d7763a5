// The stand-in's WinSock against a real peer on loopback: socket numbers, the asynchronous
// selection messages and their re-enabling rules, closing, names and options.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_peer.h"
#include "tests/support/temp_folder.h"
#include "tests/wince/ui_support.h"
#include "wince/wince_hostnet.h"
#include "wince_net_testing.h"

namespace {

constexpr UINT kSocketMessage = 0x4C9;
constexpr LONG kAllEvents = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

struct Notice {
  SOCKET socket;
  int event;
  int error;
};
// Filled only by sinkProc, so notices arrive only while this thread dispatches messages (pump or
// awaitNotice); it has no lock and is read and trimmed on the same thread. SetUp empties it so no
// test sees an earlier test's notices.
std::vector<Notice> g_notices;

// Unpacks each selection message into a Notice: wParam is the socket, lParam's low word the event
// and its high word the error. Every other message goes to DefWindowProcW so the window behaves
// normally.
LRESULT CALLBACK sinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kSocketMessage) {
    g_notices.push_back(Notice{static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam),
                               WSAGETSELECTERROR(lParam)});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Port 0 lets bind choose a free port, which getsockname then reads back.
sockaddr_in loopbackAddress(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

class WinsockTest : public ::testing::Test {
 protected:
  // WSAStartup comes first because socket calls fail with WSANOTINITIALISED until it succeeds. The
  // class must be registered before CreateWindowExW can name it.
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    uitest::registerClass(u"WinsockSink", sinkProc);
    window_ = CreateWindowExW(0, u"WinsockSink", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    g_notices.clear();
  }
  // Drops host addresses set by winsockSetHostAddress so they do not answer lookups in the next
  // test, and WSACleanup pairs with SetUp's single successful WSAStartup.
  void TearDown() override {
    peer::closeFd(listener_);
    DestroyWindow(window_);
    wince::winsockResetHosts();
    WSACleanup();
  }

  // Dispatches this thread's messages for `ms` milliseconds.
  void pump(int ms) {
    // Dispatching all queued messages in a loop delivers notices to g_notices; the 1 ms sleep
    // keeps the loop from spinning at full speed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG msg;
    while (std::chrono::steady_clock::now() < end) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Dispatches messages until a notice of `event` for `s` arrives (and removes it); false after
  // 5 s.
  bool awaitNotice(SOCKET s, int event, int* error = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG msg;
    for (;;) {
      // Scans before dispatching, so a notice collected by an earlier pump is found without
      // waiting. Only the first match is erased, so a duplicate stays behind for count to find.
      for (size_t i = 0; i < g_notices.size(); ++i) {
        if (g_notices[i].socket == s && g_notices[i].event == event) {
          if (error != nullptr) *error = g_notices[i].error;
          g_notices.erase(g_notices.begin() + static_cast<ptrdiff_t>(i));
          return true;
        }
      }
      // One last scan has run before the deadline check, so a notice dispatched just before the
      // deadline still counts.
      if (std::chrono::steady_clock::now() >= end) return false;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Counts without removing anything; the tests call it after pump to show that a notice did not
  // arrive.
  int count(SOCKET s, int event) {
    int n = 0;
    for (const Notice& notice : g_notices) n += notice.socket == s && notice.event == event;
    return n;
  }

  // A socket selected for every event, connected to a peer (whose receive buffer is shrunk when
  // asked), after its FD_CONNECT and FD_WRITE.
  struct Pair {
    SOCKET s;
    int fd;
  };
  // The listener is kept in listener_ so TearDown closes it. Once WSAAsyncSelect has made s
  // non-blocking, connect must answer WSAEWOULDBLOCK. Awaiting both FD_CONNECT (error 0) and
  // FD_WRITE consumes them, so each test starts with no pending notice for s.
  Pair connectedPair(int peerReceiveBuffer = 0) {
    uint16_t port = 0;
    listener_ = peer::listenLoopback(&port);
    // 0 keeps the default; otherwise the size is set on the listener before the connection is
    // accepted.
    if (peerReceiveBuffer > 0) peer::setSmallReceiveBuffer(listener_, peerReceiveBuffer);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(WSAAsyncSelect(s, window_, kSocketMessage, kAllEvents), 0);
    const sockaddr_in a = loopbackAddress(port);
    EXPECT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    const int fd = peer::acceptOne(listener_);
    int error = -1;
    EXPECT_TRUE(awaitNotice(s, FD_CONNECT, &error));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(awaitNotice(s, FD_WRITE));
    return Pair{s, fd};
  }

  HWND window_ = nullptr;
  int listener_ = -1;
};

// This test has no fixture, so nothing has called WSAStartup yet. Version 0x0101 is refused, and
// the refusal leaves the library uninitialised, so socket fails with WSANOTINITIALISED. 0x0303 is
// accepted but negotiated down to 0x0202.
TEST(WinsockStartup, VersionsAndInjectedFailure) {
  WSADATA data;
  EXPECT_EQ(WSAStartup(0x0101, &data), WSAVERNOTSUPPORTED);
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  ASSERT_EQ(WSAStartup(0x0303, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0202);
  EXPECT_EQ(data.wHighVersion, 0x0202);
  // The injected error makes the next WSAStartup fail; passing 0 turns the injection off. The
  // failed call does not count as a startup, so the first WSACleanup succeeds and the second finds
  // nothing to clean up.
  wince::winsockFailStartup(WSASYSNOTREADY);
  EXPECT_EQ(WSAStartup(0x0202, &data), WSASYSNOTREADY);
  wince::winsockFailStartup(0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(WinsockTest, SocketNumbersAreNeverReused) {
  // Socket numbers stay below 0x80000000. The 50 later sockets are each numbered above first even
  // though first is closed, so the closed number stays dead: closesocket and send on it give
  // WSAENOTSOCK.
  SOCKET first = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(first, INVALID_SOCKET);
  EXPECT_LT(first, 0x80000000u);
  ASSERT_EQ(closesocket(first), 0);
  std::vector<SOCKET> later;
  for (int i = 0; i < 50; ++i) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_GT(s, first);
    later.push_back(s);
  }
  EXPECT_EQ(closesocket(first), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  char byte = 0;
  EXPECT_EQ(send(first, &byte, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  for (SOCKET s : later) EXPECT_EQ(closesocket(s), 0);
  // Closing the 50 later sockets brings the open count back to 0.
  EXPECT_EQ(wince::winsockOpenSocketCount(), 0);
  // Only AF_INET stream sockets are made: a datagram socket gives WSAESOCKTNOSUPPORT and an
  // unknown family gives WSAEAFNOSUPPORT.
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
  EXPECT_EQ(socket(23, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST_F(WinsockTest, RefusedConnectIsReportedByFdConnect) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(WSAAsyncSelect(s, window_, kSocketMessage, kAllEvents), 0);
  // closedPort supplies a port with no listener, so the connect is refused.
  const sockaddr_in a = loopbackAddress(peer::closedPort());
  EXPECT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  int error = 0;
  ASSERT_TRUE(awaitNotice(s, FD_CONNECT, &error));
  EXPECT_EQ(error, WSAECONNREFUSED);
  // A refused connect is reported only by FD_CONNECT's error; after 50 ms no FD_WRITE or FD_CLOSE
  // has followed it.
  pump(50);
  EXPECT_EQ(count(s, FD_WRITE), 0);
  EXPECT_EQ(count(s, FD_CLOSE), 0);
  EXPECT_EQ(closesocket(s), 0);
}

// FD_READ is posted once and enabled again by a recv that finds nothing to read: a reader that goes
// on until then hears of every piece of data, and a stream read without pause posts nothing more.
TEST_F(WinsockTest, ReadIsPostedOnceUntilARecvFindsNothingToRead) {
  auto [s, fd] = connectedPair();
  ASSERT_TRUE(peer::sendAll(fd, "hello", 5));
  ASSERT_TRUE(awaitNotice(s, FD_READ));
  ASSERT_TRUE(peer::sendAll(fd, "world", 5));
  pump(50);
  EXPECT_EQ(count(s, FD_READ), 0) << "no second FD_READ before recv";
  char buffer[16] = {};
  // Reads "hel", leaving "lo" from the first send plus "world". Because this recv found data,
  // FD_READ is not posted again.
  EXPECT_EQ(recv(s, buffer, 3, 0), 3);
  pump(50);
  EXPECT_EQ(count(s, FD_READ), 0) << "data remains after recv, and no message says so";
  // Takes all 7 waiting bytes, "loworld"; the buffer is not emptied past them.
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 7);
  EXPECT_EQ(std::string(buffer, 7), "loworld");
  ASSERT_TRUE(peer::sendAll(fd, "again", 5));
  pump(50);
  // "again" arrives but no recv has yet failed with WSAEWOULDBLOCK, so FD_READ is still not
  // re-enabled.
  EXPECT_EQ(count(s, FD_READ), 0) << "new data before a recv found nothing";
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 5);
  // This empty read, failing with WSAEWOULDBLOCK, is what re-enables FD_READ for the "more" that
  // follows.
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  ASSERT_TRUE(peer::sendAll(fd, "more", 4));
  ASSERT_TRUE(awaitNotice(s, FD_READ)) << "data after a recv found nothing";
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 4);
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  // The peer's graceful close: FD_CLOSE without error, then end of stream.
  peer::closeFd(fd);
  int error = -1;
  ASSERT_TRUE(awaitNotice(s, FD_CLOSE, &error));
  EXPECT_EQ(error, 0);
  // 0 from recv marks the end of the stream after the graceful close.
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 0);
  pump(30);
  EXPECT_EQ(count(s, FD_CLOSE), 0) << "FD_CLOSE comes once";
  closesocket(s);
}

TEST_F(WinsockTest, CloseWaitsUntilTheDataBeforeItHasBeenRead) {
  auto [s, fd] = connectedPair();
  // Data and the close reach s together; FD_READ comes first, and FD_CLOSE is held back until recv
  // has taken all 10 bytes.
  ASSERT_TRUE(peer::sendAll(fd, "last words", 10));
  peer::closeFd(fd);
  ASSERT_TRUE(awaitNotice(s, FD_READ));
  pump(50);
  EXPECT_EQ(count(s, FD_CLOSE), 0) << "unread data holds FD_CLOSE back";
  char buffer[32];
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 10);
  int error = -1;
  ASSERT_TRUE(awaitNotice(s, FD_CLOSE, &error));
  EXPECT_EQ(error, 0);
  closesocket(s);
}

TEST_F(WinsockTest, ResetIsReportedAtOnceAndByRecv) {
  auto [s, fd] = connectedPair();
  // On a reset, FD_CLOSE arrives at once with WSAECONNRESET, and recv reports the same code
  // instead of 0.
  peer::resetFd(fd);
  int error = 0;
  ASSERT_TRUE(awaitNotice(s, FD_CLOSE, &error));
  EXPECT_EQ(error, WSAECONNRESET);
  char buffer[8];
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  // Sending into the reset connection fails without a signal ending the process.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
  closesocket(s);
}

TEST_F(WinsockTest, WriteIsPostedWhenABlockedSendCanGoOn) {
  // The peer's receive buffer is shrunk to 4096 so that repeated 64 KiB sends fill both ends and
  // the send blocks. The 64 MiB cap (64u << 20) fails the test if the send never blocks.
  auto [s, fd] = connectedPair(4096);
  std::vector<char> chunk(65536, 'w');
  size_t sent = 0;
  for (;;) {
    const int n = send(s, chunk.data(), static_cast<int>(chunk.size()), 0);
    if (n == SOCKET_ERROR) break;
    sent += static_cast<size_t>(n);
    ASSERT_LT(sent, 64u << 20) << "the peer never filled up";
  }
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  // While the send stays blocked no FD_WRITE is posted; it comes only after the peer drains
  // exactly the `sent` bytes.
  pump(50);
  EXPECT_EQ(count(s, FD_WRITE), 0);
  std::vector<uint8_t> drained(sent);
  ASSERT_TRUE(peer::receiveExactly(fd, drained.data(), drained.size()));
  ASSERT_TRUE(awaitNotice(s, FD_WRITE));
  closesocket(s);
  peer::closeFd(fd);
}

TEST_F(WinsockTest, AcceptedSocketsInheritTheSelection) {
  SOCKET server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(WSAAsyncSelect(server, window_, kSocketMessage, kAllEvents), 0);
  // The server binds to port 0 on INADDR_ANY, and getsockname then reports the port that was
  // chosen.
  sockaddr_in a = loopbackAddress(0);
  a.sin_addr.s_addr = INADDR_ANY;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(server, 3), 0);
  int length = sizeof a;
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&a), &length), 0);
  const uint16_t port = ntohs(a.sin_port);
  // An accept with nothing pending fails with WSAEWOULDBLOCK, which arms FD_ACCEPT.
  EXPECT_EQ(accept(server, nullptr, nullptr), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  const int first = peer::connectLoopback(port);
  const int second = peer::connectLoopback(port);
  // One FD_ACCEPT covers both connections until an accept runs. Taking one connection while the
  // other still waits posts FD_ACCEPT again.
  ASSERT_TRUE(awaitNotice(server, FD_ACCEPT));
  sockaddr_in from{};
  length = sizeof from;
  SOCKET client = accept(server, reinterpret_cast<sockaddr*>(&from), &length);
  ASSERT_NE(client, INVALID_SOCKET);
  EXPECT_EQ(ntohl(from.sin_addr.s_addr), static_cast<u_long>(INADDR_LOOPBACK));
  EXPECT_NE(ntohs(from.sin_port), 0);
  ASSERT_TRUE(awaitNotice(server, FD_ACCEPT)) << "a second connection is still pending";
  SOCKET other = accept(server, nullptr, nullptr);
  ASSERT_NE(other, INVALID_SOCKET);
  // client gets FD_WRITE and FD_READ without its own WSAAsyncSelect call, so it shares the
  // server's window, message and events. FIONREAD then counts the single byte sent.
  ASSERT_TRUE(awaitNotice(client, FD_WRITE));
  ASSERT_TRUE(peer::sendAll(first, "a", 1));
  ASSERT_TRUE(awaitNotice(client, FD_READ));
  u_long readable = 0;
  EXPECT_EQ(ioctlsocket(client, FIONREAD, &readable), 0);
  EXPECT_EQ(readable, 1u);
  closesocket(client);
  closesocket(other);
  closesocket(server);
  peer::closeFd(first);
  peer::closeFd(second);
}

TEST_F(WinsockTest, NoMessageAfterClose) {
  auto [s, fd] = connectedPair();
  ASSERT_EQ(closesocket(s), 0);
  // The send result is ignored: after closesocket only the absence of notices for the old number
  // is checked.
  peer::sendAll(fd, "late", 4);
  peer::closeFd(fd);
  pump(100);
  EXPECT_EQ(count(s, FD_READ) + count(s, FD_CLOSE), 0);
}

TEST_F(WinsockTest, CloseNeverBlocksAndLetsTheDataArrive) {
  uint16_t port = 0;
  const int listener = peer::listenLoopback(&port);
  peer::setSmallReceiveBuffer(listener, 4096);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = loopbackAddress(port);
  // Without WSAAsyncSelect the socket is blocking, so connect completes and returns 0. FIONBIO
  // then makes it non-blocking so that the send loop stops at WSAEWOULDBLOCK.
  ASSERT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);  // blocking
  const int fd = peer::acceptOne(listener);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  std::vector<char> data(256 * 1024);
  // The pattern i * 7, cut to a char, changes from byte to byte, so memcmp catches lost or
  // reordered data.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  size_t sent = 0;
  while (sent < data.size()) {
    const int n = send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (n == SOCKET_ERROR) break;
    sent += static_cast<size_t>(n);
  }
  ASSERT_GT(sent, 0u);
  // Lingering with a time-out on a non-blocking socket: not while data waits for the peer.
  const linger wait5 = {1, 5};
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&wait5), sizeof wait5), 0);
  // The refused close leaves s open; the same socket takes the next setsockopt and closesocket.
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  // Without lingering the close returns at once and the connection drains in the background.
  const linger off = {0, 0};
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof off), 0);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(closesocket(s), 0);
  // Checks the time that closesocket took, then reads everything the peer gets up to the end of
  // the stream; it must be exactly the `sent` bytes, unchanged.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  const std::vector<uint8_t> received = peer::receiveToEnd(fd);
  ASSERT_EQ(received.size(), sent);
  EXPECT_EQ(std::memcmp(received.data(), data.data(), sent), 0);
  peer::closeFd(fd);
  peer::closeFd(listener);
}

// A closed server socket stops listening when closesocket returns, even while the watcher thread
// still polls it for FD_ACCEPT: a connection is refused at once, and a program may listen on the
// same port again at once, as on the platform.
TEST_F(WinsockTest, ClosingAListeningSocketFreesItsPortAtOnce) {
  // All 50 rounds bind the same port, so a port still held by an earlier round's socket makes bind
  // fail and print its error code.
  const uint16_t port = peer::closedPort();
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    SOCKET server = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(WSAAsyncSelect(server, window_, kSocketMessage, kAllEvents), 0);
    sockaddr_in a = loopbackAddress(port);
    a.sin_addr.s_addr = INADDR_ANY;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << WSAGetLastError();
    ASSERT_EQ(listen(server, 3), 0);
    // An accept that finds nothing arms FD_ACCEPT: the watcher polls the socket from now on.
    EXPECT_EQ(accept(server, nullptr, nullptr), INVALID_SOCKET);
    ASSERT_EQ(closesocket(server), 0);
    // Checked right after closesocket returns: the port is no longer listening, and a connect to
    // it fails with a negative descriptor.
    EXPECT_FALSE(peer::processListensOn(port));
    const int refused = peer::connectLoopback(port);
    EXPECT_LT(refused, 0) << "nothing takes connections on the port";
    peer::closeFd(refused);
  }
}

TEST_F(WinsockTest, HardCloseResetsThePeer) {
  auto [s, fd] = connectedPair();
  // Lingering on with a time-out of 0 makes closesocket a hard close: the peer sees a reset rather
  // than an end of stream.
  const linger hard = {1, 0};
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard), 0);
  ASSERT_EQ(closesocket(s), 0);
  EXPECT_FALSE(peer::seesEndOfStream(fd)) << "a reset, not a graceful end";
  peer::closeFd(fd);
}

TEST_F(WinsockTest, Options) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  auto setInt = [&](int level, int name, int value) {
    return setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
  };
  auto getInt = [&](int level, int name) {
    // -7 is a start value no option returns, so a getsockopt that leaves the value unset is
    // caught; the length must come back as 4.
    int value = -7;
    int length = sizeof value;
    EXPECT_EQ(getsockopt(s, level, name, reinterpret_cast<char*>(&value), &length), 0);
    EXPECT_EQ(length, 4);
    return value;
  };
  EXPECT_EQ(getInt(IPPROTO_TCP, TCP_NODELAY), 0);
  EXPECT_EQ(setInt(IPPROTO_TCP, TCP_NODELAY, 1), 0);
  EXPECT_EQ(getInt(IPPROTO_TCP, TCP_NODELAY), 1);
  // Any nonzero SO_KEEPALIVE reads back as 1.
  EXPECT_EQ(setInt(SOL_SOCKET, SO_KEEPALIVE, 5), 0);
  EXPECT_EQ(getInt(SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_GT(getInt(SOL_SOCKET, SO_RCVBUF), 0);
  EXPECT_GT(getInt(SOL_SOCKET, SO_SNDBUF), 0);
  EXPECT_EQ(getInt(SOL_SOCKET, SO_TYPE), SOCK_STREAM);
  // SO_DONTLINGER reads as the inverse of SO_LINGER's l_onoff: 1 by default, 0 after lingering is
  // turned on, and setting it to 1 clears l_onoff.
  EXPECT_EQ(getInt(SOL_SOCKET, SO_DONTLINGER), 1);
  const linger five = {1, 5};
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&five), sizeof five), 0);
  linger back{};
  int length = sizeof back;
  EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&back), &length), 0);
  EXPECT_EQ(back.l_onoff, 1);
  EXPECT_EQ(back.l_linger, 5);
  EXPECT_EQ(getInt(SOL_SOCKET, SO_DONTLINGER), 0);
  EXPECT_EQ(setInt(SOL_SOCKET, SO_DONTLINGER, 1), 0);
  length = sizeof back;
  EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&back), &length), 0);
  EXPECT_EQ(back.l_onoff, 0);
  // Refusals.
  const char shortValue[2] = {};
  // A value shorter than an int gives WSAEFAULT. An option name unknown at SOL_SOCKET gives
  // WSAENOPROTOOPT, and an unknown level (42) gives WSAEINVAL.
  EXPECT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, shortValue, 2), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(setInt(SOL_SOCKET, 0x7777, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  EXPECT_EQ(setInt(42, TCP_NODELAY, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  closesocket(s);
}

// The address of a name as gethostbyname answers it, or the error.
struct Answer {
  // found false means error holds gethostbyname's WSAGetLastError code; address is in host byte
  // order.
  bool found = false;
  uint32_t address = 0;
  int error = 0;
};
// Each answer must hold exactly one IPv4 address. The entry is copied with memcpy because
// h_addr_list holds char pointers, then converted with ntohl.
Answer lookUp(const char* name) {
  Answer answer;
  hostent* h = gethostbyname(name);
  if (h == nullptr) {
    answer.error = WSAGetLastError();
    return answer;
  }
  EXPECT_EQ(h->h_addrtype, AF_INET);
  EXPECT_EQ(h->h_length, 4);
  EXPECT_NE(h->h_addr_list[0], nullptr);
  EXPECT_EQ(h->h_addr_list[1], nullptr);
  in_addr a;
  std::memcpy(&a, h->h_addr_list[0], 4);
  answer.found = true;
  answer.address = ntohl(a.s_addr);
  return answer;
}

// Names in the order the stand-in answers them: a test's names, "localhost" and the device's own
// name, dotted numbers, then (host names only) the hosts file of VORN_HOSTS_FILE and the resolver.
// Text that is not a host name never reaches the resolver.
TEST_F(WinsockTest, HostNamesThroughHostsFileAndResolver) {
  const testsupport::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string hosts = folder.file("hosts.txt");
  {
    std::ofstream file(hosts);
    file << "# the test's own names\n"
            "10.1.2.4   Files.Example alias.example   # two names\n"
            "fe80::1    six.example\n"          // not IPv4: skipped
            "10.9.9.9   files.example\n"        // the first line wins
            "10.4.4.4   dotted.example.\n";
  }
  setenv("VORN_HOSTS_FILE", hosts.c_str(), 1);
  std::vector<std::string> asked;
  std::mutex askedLock;
  // The mutex guards `asked` because the resolver may be called on another thread. It answers
  // resolved.example with an address, slow.example with WSATRY_AGAIN and every other name with
  // WSAHOST_NOT_FOUND.
  wince::winsockSetResolverForTesting([&](const std::string& name, uint32_t* address) {
    std::lock_guard<std::mutex> guard(askedLock);
    asked.push_back(name);
    if (name == "resolved.example") {
      *address = 0x0A050505;
      return 0;
    }
    return name == "slow.example" ? WSATRY_AGAIN : WSAHOST_NOT_FOUND;
  });
  // Set with mixed case, the name is found as "peer.example" and as "PEER.EXAMPLE".
  wince::winsockSetHostAddress("Peer.Example", 0x0A010203);
  struct Case {
    const char* name;
    Answer answer;
  };
  const Case cases[] = {
      {"127.0.0.1", {true, 0x7F000001}},     {"10.0.0.255", {true, 0x0A0000FF}},
      {"0.0.0.0", {true, 0}},                {"LocalHost", {true, 0x7F000001}},
      {"vorn-device", {true, 0x7F000001}},   {"peer.example", {true, 0x0A010203}},
      {"PEER.EXAMPLE", {true, 0x0A010203}},  {"files.example", {true, 0x0A010204}},
      {"alias.example.", {true, 0x0A010204}}, {"dotted.example", {true, 0x0A040404}},
      {"resolved.example", {true, 0x0A050505}},
      {"six.example", {false, 0, WSAHOST_NOT_FOUND}}, {"slow.example", {false, 0, WSATRY_AGAIN}},
      {"nowhere.invalid", {false, 0, WSAHOST_NOT_FOUND}},
      // Not host names, or numbers in forms other than dotted decimal.
      {"256.1.1.1", {false, 0, WSAHOST_NOT_FOUND}},  {"1.2.3", {false, 0, WSAHOST_NOT_FOUND}},
      {"1.2.3.4.5", {false, 0, WSAHOST_NOT_FOUND}},  {"01.2.3.4", {false, 0, WSAHOST_NOT_FOUND}},
      {"0x7f000001", {false, 0, WSAHOST_NOT_FOUND}}, {"127.1", {false, 0, WSAHOST_NOT_FOUND}},
      {"1.2.3.4 ", {false, 0, WSAHOST_NOT_FOUND}},   {"1..3.4", {false, 0, WSAHOST_NOT_FOUND}},
      {"a b.example", {false, 0, WSAHOST_NOT_FOUND}}, {"under_score.example", {false, 0, WSAHOST_NOT_FOUND}},
      {"-dash.example", {false, 0, WSAHOST_NOT_FOUND}}, {"dash-.example", {false, 0, WSAHOST_NOT_FOUND}},
      {"a..example", {false, 0, WSAHOST_NOT_FOUND}}, {"x.%00.example", {false, 0, WSAHOST_NOT_FOUND}},
      {"", {false, 0, WSAHOST_NOT_FOUND}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer got = lookUp(c.name);
    EXPECT_EQ(got.found, c.answer.found);
    EXPECT_EQ(got.address, c.answer.address);
    EXPECT_EQ(got.error, c.answer.error);
  }
  // The resolver was asked for exactly three names, in this order, out of all the cases above.
  EXPECT_EQ(asked, (std::vector<std::string>{"resolved.example", "six.example", "slow.example"}))
      << "only host names that nothing else answers reach the resolver";
  // A 63-character label is allowed and a 64-character one is refused. A 256-character name gives
  // no hostent at all.
  EXPECT_EQ(lookUp((std::string(63, 'a') + ".example").c_str()).address, 0u);
  EXPECT_EQ(lookUp((std::string(64, 'a') + ".example").c_str()).error, WSAHOST_NOT_FOUND) << "a label of 64";
  const std::string longName(256, 'a');
  EXPECT_EQ(gethostbyname(longName.c_str()), nullptr);
  char name[64];
  ASSERT_EQ(gethostname(name, sizeof name), 0);
  EXPECT_STREQ(name, "vorn-device");
  // A 5-byte buffer cannot hold "vorn-device" and its terminator, so gethostname fails with
  // WSAEFAULT.
  EXPECT_EQ(gethostname(name, 5), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  unsetenv("VORN_HOSTS_FILE");
  wince::winsockSetResolverForTesting(nullptr);
}

// A resolver that does not answer holds the caller no longer than the bound: WSATRY_AGAIN, and
// its late answer is dropped.
TEST_F(WinsockTest, ResolverWaitIsBounded) {
  // Shared with the resolver's thread, which outlives the test: the late answer comes after it.
  struct Gate {
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
  };
  // The Gate is held by shared_ptr and captured by value, so it lives as long as the resolver's
  // thread, which is still waiting after the lookup has given up.
  const auto gate = std::make_shared<Gate>();
  wince::winsockSetResolverForTesting([gate](const std::string&, uint32_t* address) {
    std::unique_lock<std::mutex> guard(gate->lock);
    gate->released.wait(guard, [&] { return gate->release; });
    *address = 0x0A0A0A0A;
    return 0;
  });
  // With a 100 ms bound, the lookup waits at least that long and then answers WSATRY_AGAIN while
  // the resolver is still blocked.
  wince::winsockSetResolveTimeoutForTesting(100);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lookUp("silent.example").error, WSATRY_AGAIN);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  {
    // release is set under the lock before notify_all, so the waiting predicate sees it. The
    // answer 0x0A0A0A0A then comes too late to be used.
    std::lock_guard<std::mutex> guard(gate->lock);
    gate->release = true;
  }
  gate->released.notify_all();
  wince::winsockSetResolveTimeoutForTesting(0);
  wince::winsockSetResolverForTesting(nullptr);
}

// The host's own resolver: a name of the host's hosts file that is a host name (no name server is
// needed for it). Skipped on a host whose hosts file lists none besides localhost.
TEST_F(WinsockTest, HostResolverAnswersFromTheHostsHostsFile) {
  std::ifstream etcHosts("/etc/hosts");
  std::string line;
  while (std::getline(etcHosts, line)) {
    // Anything after '#' is dropped, and IPv6 addresses (any ':') are skipped.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string address, name;
    if (!(words >> address) || address.find(':') != std::string::npos) continue;
    unsigned parts[4];
    char end = 0;
    // The trailing %c catches characters after the fourth number: sscanf returns 4 only when
    // nothing follows, and each part must be at most 255.
    if (std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4 ||
        parts[0] > 255 || parts[1] > 255 || parts[2] > 255 || parts[3] > 255) {
      continue;
    }
    const uint32_t expected = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    while (words >> name) {
      // Only plain host names are used: none containing "localhost", no trailing dot, only
      // letters, digits, '-' and '.', and no final digit, so a name is never read as a number. The
      // first such name is tested and the test returns.
      bool plain = name.find("localhost") == std::string::npos && name.back() != '.';
      for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.');
      if (!plain || std::isdigit(static_cast<unsigned char>(name.back()))) continue;
      SCOPED_TRACE(name);
      const Answer got = lookUp(name.c_str());
      ASSERT_TRUE(got.found) << got.error;
      EXPECT_EQ(got.address, expected);
      return;
    }
  }
  GTEST_SKIP() << "no host name besides localhost in /etc/hosts";
}

TEST(WinsockErrors, HostErrorsBecomeWinsockCodes) {
  // EINPROGRESS maps to WSAEWOULDBLOCK and EPIPE to WSAECONNRESET, each sharing a code with
  // another errno; EDOM maps to WSAENETDOWN.
  const struct {
    int host;
    int wsa;
  } rows[] = {
      {EWOULDBLOCK, WSAEWOULDBLOCK}, {EINPROGRESS, WSAEWOULDBLOCK}, {ECONNREFUSED, WSAECONNREFUSED},
      {ECONNRESET, WSAECONNRESET},   {EPIPE, WSAECONNRESET},        {ENOTCONN, WSAENOTCONN},
      {EADDRINUSE, WSAEADDRINUSE},   {ETIMEDOUT, WSAETIMEDOUT},     {EMFILE, WSAEMFILE},
      {EDOM, WSAENETDOWN},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(wince::hostnet::wsaErrorFromErrno(row.host), row.wsa) << row.host;
  }
}

TEST_F(WinsockTest, SelectingAWindowThatDoesNotExistFails) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  // A handle that names no window is refused with WSAEINVAL, and selecting a real window
  // afterwards still succeeds.
  EXPECT_EQ(WSAAsyncSelect(s, reinterpret_cast<HWND>(0x1234), kSocketMessage, FD_READ), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(WSAAsyncSelect(s, window_, kSocketMessage, FD_READ), 0);
  u_long off = 0;
  // While the socket is selected, FIONBIO cannot make it blocking again; it fails with WSAEINVAL.
  EXPECT_EQ(ioctlsocket(s, FIONBIO, &off), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  closesocket(s);
}

}  // namespace
