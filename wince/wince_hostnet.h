// The host's TCP/IPv4 sockets behind the stand-in's WinSock, in terms that need neither the host's
// socket headers nor WinSock's: descriptors, IPv4 addresses and ports in host byte order, and
// errors already turned into WinSock error codes. WinSock's and the host's declarations share
// names, so they never meet in one source file; this interface joins the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace wince::hostnet {

// A result: value (a count, a descriptor, 0) when error is 0, else error holds the WinSock code.
struct Result {
  int64_t value = 0;
  int error = 0;
  bool ok() const { return error == 0; }
};

// The WinSock error code of a host errno value (WSAENETDOWN for one without a counterpart).
int wsaErrorFromErrno(int error);

// A new TCP/IPv4 socket, blocking, closed on exec.
Result openStream();
Result setNonBlocking(int fd, bool on);
Result bindTo(int fd, uint32_t address, uint16_t port);  // takes over lingering ports (SO_REUSEADDR)
Result listenOn(int fd, int backlog);
// Accepts a connection; the new descriptor is non-blocking when `nonBlocking`.
Result acceptFrom(int fd, bool nonBlocking, uint32_t* address, uint16_t* port);
// Starts or makes a connection: 0, or the error (WSAEWOULDBLOCK while it is in progress).
Result connectTo(int fd, uint32_t address, uint16_t port);
Result sendBytes(int fd, const void* bytes, size_t length);  // never raises SIGPIPE
Result receiveBytes(int fd, void* bytes, size_t length, bool peek);
Result shutdownSocket(int fd, int how);  // 0 receive, 1 send, 2 both
// Closes the descriptor; `reset` sends a reset instead of a graceful close. Never blocks.
void closeSocket(int fd, bool reset);
Result bytesReadable(int fd);  // FIONREAD
Result bytesUnacknowledged(int fd);  // sent but not yet acknowledged, or not yet sent
Result pendingError(int fd);  // SO_ERROR as a WinSock code (0 none), cleared by reading
Result localAddress(int fd, uint32_t* address, uint16_t* port);
Result peerAddress(int fd, uint32_t* address, uint16_t* port);

// Integer socket options that pass straight to the host.
enum class Option { kNoDelay, kKeepAlive, kReuseAddress, kReceiveBuffer, kSendBuffer, kAcceptConn };
Result setOption(int fd, Option option, int value);
Result getOption(int fd, Option option);  // value in Result::value

// ---- Names ----

// True when the host's numeric-address reader (inet_aton) takes the text: "127.1", "0x7f000001",
// "017.0.0.1" and the like, which must never be looked up as names.
bool isNumericAddressForm(const char* text);
// The first IPv4 address of a host name through the host's resolver (its hosts file, then DNS),
// as long as that takes: Result value 0 with the address (host order), or WSAHOST_NOT_FOUND (no
// such name), WSANO_DATA (a name without an IPv4 address), WSATRY_AGAIN (the name service cannot
// be reached), WSANO_RECOVERY (the resolver failed).
Result resolveIpv4(const std::string& name, uint32_t* address);
// Runs a lookup like resolveIpv4 on a thread of its own and waits at most timeoutMs for its answer
// (WSATRY_AGAIN when none came in time: the lookup goes on in the background and its answer is
// dropped).
using NameLookup = std::function<Result(const std::string& name, uint32_t* address)>;
Result lookUpWithin(NameLookup lookup, const std::string& name, uint32_t timeoutMs, uint32_t* address);

// ---- Watching descriptors ----
inline constexpr unsigned kReadable = 1;    // data (or a pending connection, or end of stream) to read
inline constexpr unsigned kWritable = 2;    // room to send, or a connect has finished
inline constexpr unsigned kPeerClosed = 4;  // the peer has shut down its sending side
inline constexpr unsigned kHangup = 8;      // both directions are gone
inline constexpr unsigned kError = 16;      // an error is pending
struct Watch {
  int fd;         // -1: ignored
  unsigned want;  // kReadable, kWritable, kPeerClosed; kHangup and kError are always reported
  unsigned got;
};
// Waits until a watched condition holds or the wake pipe is signalled. Returns false on a failure
// of the host's poll other than an interruption.
bool waitForAny(Watch* watches, size_t count, int wakeFd);

// A pipe that wakes waitForAny: the read end is watched, signal writes a byte, drain empties it.
struct WakePipe {
  int readFd = -1;
  int writeFd = -1;
};
bool openWakePipe(WakePipe* pipe);
void signalWakePipe(const WakePipe& pipe);
void drainWakePipe(const WakePipe& pipe);

}  // namespace wince::hostnet
