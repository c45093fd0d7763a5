// A plain peer on the host's own sockets, for tests that check the stand-in's WinSock and the
// socket port against a real TCP endpoint on loopback. Blocking calls, descriptors as ints; the
// interface needs no socket header, so it sits beside <winsock2.h> in a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace peer {

// A listening socket on 127.0.0.1 with an ephemeral port (written to *port); -1 on failure.
int listenLoopback(uint16_t* port, int backlog = 8);
// Accepts one connection, waiting at most timeoutMs; -1 on failure or time-out.
int acceptOne(int listenFd, int timeoutMs = 5000);
// Connects to 127.0.0.1:port (blocking); -1 on failure.
int connectLoopback(uint16_t port);
// A port on 127.0.0.1 that nothing listens on (taken from the host and given back at once).
uint16_t closedPort();
// Whether this process holds a socket listening on the loopback port. Asked of the process's own
// descriptors, not by connecting: another program on the machine may listen on the port by now.
bool processListensOn(uint16_t port);
// The local port of a socket (0 when it has none).
uint16_t localPort(int fd);

bool sendAll(int fd, const void* bytes, size_t length);
// Reads exactly `length` bytes, waiting at most timeoutMs for each part; false on end of stream,
// error or time-out.
bool receiveExactly(int fd, void* bytes, size_t length, int timeoutMs = 5000);
// Reads until end of stream (or timeoutMs without data); the bytes read.
std::vector<uint8_t> receiveToEnd(int fd, int timeoutMs = 5000);
// True when the peer's next read sees end of stream within timeoutMs.
bool seesEndOfStream(int fd, int timeoutMs = 5000);
// Shrinks the receive buffer (before connecting), so a writer fills it quickly.
void setSmallReceiveBuffer(int fd, int bytes);
// Closes gracefully, or with a reset.
void closeFd(int fd);
void resetFd(int fd);
// Shuts down the sending side.
void shutdownSend(int fd);

// A blocking recv: bytes read, 0 at end of stream, -1 on error.
long receiveSome(int fd, void* bytes, size_t length);
// Accepts one connection and reads it to its end, discarding the bytes; the count read.
int64_t sinkOne(int listenFd);
// Accepts one connection, sends `total` bytes in pieces of `chunk` and closes it.
void sourceOne(int listenFd, int64_t total, size_t chunk);

}  // namespace peer
