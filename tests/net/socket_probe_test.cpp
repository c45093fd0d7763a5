// A socket's input stream as a MIDlet meets it, through vorn and the probe MIDlet
// vorn.socketprobe.SocketProbe (socket_probe/) against a peer on loopback: bytes sent in pieces of
// every size come in order whatever mix of reads takes them (single bytes, DataInputStream's ints,
// short reads, reads larger than the stream's buffer), available() counts what came and was not
// read yet, and a read returns what came without waiting for more; a server socket closed under a
// waiting accept frees its port at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_peer.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"

namespace {

constexpr int kRunMs = 120000;     // the whole probe, loaded machine and sanitizers included
constexpr int kPeerWaitMs = 60000;  // what the peer waits for the MIDlet at each step
constexpr int kPiecesTotal = 100000;

int pattern(int offset) { return (offset * 31 + (offset >> 8)) & 0xFF; }

// Serves the probe's two connections in turn (see SocketProbe).
void peer(int listener) {
  int c = peer::acceptOne(listener, kPeerWaitMs);
  if (c < 0) return;
  std::vector<uint8_t> bytes(kPiecesTotal);
  for (int i = 0; i < kPiecesTotal; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(pattern(i));
  // Pieces of 1 to about 5,000 bytes, in an order of their own.
  uint32_t seed = 7;
  for (size_t sent = 0; sent < bytes.size();) {
    seed = seed * 1103515245 + 12345;
    const size_t n = std::min<size_t>(bytes.size() - sent, 1 + (seed >> 8) % (seed % 3 == 0 ? 16 : 5000));
    if (!peer::sendAll(c, bytes.data() + sent, n)) break;
    sent += n;
  }
  peer::closeFd(c);
  c = peer::acceptOne(listener, kPeerWaitMs);
  if (c < 0) return;
  const std::vector<uint8_t> hundred(100, 'a');
  peer::sendAll(c, hundred.data(), hundred.size());
  uint8_t done = 0;
  peer::receiveExactly(c, &done, 1, kPeerWaitMs);
  peer::closeFd(c);
}

TEST(SocketProbe, ReadsAsAMidletMakesThem) {
  testsupport::TempDeviceRoot root;
  uint16_t port = 0;
  const int listener = peer::listenLoopback(&port);
  ASSERT_GE(listener, 0);
  std::thread far(peer, listener);
  testsupport::VornChild child(VORN_PROGRAM,
                               {VORN_SOCKET_PROBE_SUITE, "Socket Probe", "-Dvorn.probe.port=" + std::to_string(port),
                                "-Dvorn.probe.serverport=" + std::to_string(peer::closedPort())},
                               {{"VORN_DEVICE_ROOT", root.path()}});
  const int status = child.finish(kRunMs);
  far.join();
  peer::closeFd(listener);
  const std::vector<std::string> expected = {
      "probe: pieces: 100000 bytes in order, then -1",
      "probe: available: 97 99 99 0 -1",
      "probe: reopen: 50 of 50 accepts ended by the close, then refused",
      "probe: done",
  };
  EXPECT_EQ(child.lines("probe: "), expected) << child.output();
  EXPECT_EQ(status, 0) << child.output();
}

}  // namespace
