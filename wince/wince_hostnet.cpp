// The host side of the stand-in's WinSock: POSIX sockets, errno turned into WinSock codes.
#include "wince/wince_hostnet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace wince::hostnet {
namespace {

// errno values and the WinSock codes they become (the numbers from winsock2.h; that header cannot
// be included beside the host's).
struct ErrnoRow {
  int errnoValue;
  int wsaError;
};
constexpr ErrnoRow kErrnoTable[] = {
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},
    {EPERM, 10013},           {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},          {ENFILE, 10024},          {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10035},     {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},      {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},      {EPIPE, 10054},           {ENOBUFS, 10055},
    {ENOMEM, 10055},          {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},
};
static_assert(EAGAIN == EWOULDBLOCK, "one row serves both names");
constexpr int kWsaNetDown = 10050;
constexpr int kWsaHostNotFound = 11001;
constexpr int kWsaTryAgain = 11002;
constexpr int kWsaNoRecovery = 11003;
constexpr int kWsaNoData = 11004;

Result fail() { return Result{-1, wsaErrorFromErrno(errno)}; }
Result done(int64_t value = 0) { return Result{value, 0}; }

// Retries a call that a signal interrupted.
template <class Call>
auto retrying(Call call) {
  for (;;) {
    auto r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

sockaddr_in ipv4(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  return a;
}

Result nameOf(int fd, bool peer, uint32_t* address, uint16_t* port) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  const int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length)
                     : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  if (r != 0) return fail();
  if (a.sin_family != AF_INET) return Result{-1, 10047};  // WSAEAFNOSUPPORT
  *address = ntohl(a.sin_addr.s_addr);
  *port = ntohs(a.sin_port);
  return done();
}

// One bounded lookup, shared by the asking thread and the thread that runs it: the asker may give
// up waiting, and the last of the two to let go frees it.
struct Lookup {
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  Result result;
  uint32_t address = 0;
};

// The WinSock code of a getaddrinfo failure.
int wsaErrorFromLookup(int error) {
  switch (error) {
    case EAI_NONAME: return kWsaHostNotFound;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
    case EAI_FAMILY: return kWsaNoData;
    case EAI_AGAIN: return kWsaTryAgain;
    default: return kWsaNoRecovery;
  }
}

bool optionKey(Option option, int* level, int* name) {
  switch (option) {
    case Option::kNoDelay: *level = IPPROTO_TCP; *name = TCP_NODELAY; return true;
    case Option::kKeepAlive: *level = SOL_SOCKET; *name = SO_KEEPALIVE; return true;
    case Option::kReuseAddress: *level = SOL_SOCKET; *name = SO_REUSEADDR; return true;
    case Option::kReceiveBuffer: *level = SOL_SOCKET; *name = SO_RCVBUF; return true;
    case Option::kSendBuffer: *level = SOL_SOCKET; *name = SO_SNDBUF; return true;
    case Option::kAcceptConn: *level = SOL_SOCKET; *name = SO_ACCEPTCONN; return true;
  }
  return false;
}

}  // namespace

int wsaErrorFromErrno(int error) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.errnoValue == error) return row.wsaError;
  }
  return kWsaNetDown;
}

Result openStream() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return fd < 0 ? fail() : done(fd);
}

Result setNonBlocking(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return fail();
  const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && fcntl(fd, F_SETFL, wanted) != 0) return fail();
  return done();
}

Result bindTo(int fd, uint32_t address, uint16_t port) {
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in a = ipv4(address, port);
  return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? done() : fail();
}

Result listenOn(int fd, int backlog) { return listen(fd, backlog) == 0 ? done() : fail(); }

Result acceptFrom(int fd, bool nonBlocking, uint32_t* address, uint16_t* port) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  const int flags = SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0);
  const int client = retrying([&] { return accept4(fd, reinterpret_cast<sockaddr*>(&a), &length, flags); });
  if (client < 0) return fail();
  *address = ntohl(a.sin_addr.s_addr);
  *port = ntohs(a.sin_port);
  return done(client);
}

Result connectTo(int fd, uint32_t address, uint16_t port) {
  const sockaddr_in a = ipv4(address, port);
  // A blocking connect interrupted by a signal goes on in the background: wait for it as a
  // non-blocking one would.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return done();
  if (errno != EINTR) return fail();
  pollfd p{fd, POLLOUT, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  int error = 0;
  socklen_t length = sizeof error;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
  return error == 0 ? done() : Result{-1, wsaErrorFromErrno(error)};
}

Result sendBytes(int fd, const void* bytes, size_t length) {
  const ssize_t n = retrying([&] { return send(fd, bytes, length, MSG_NOSIGNAL); });
  return n < 0 ? fail() : done(n);
}

Result receiveBytes(int fd, void* bytes, size_t length, bool peek) {
  const ssize_t n = retrying([&] { return recv(fd, bytes, length, peek ? MSG_PEEK : 0); });
  return n < 0 ? fail() : done(n);
}

Result shutdownSocket(int fd, int how) {
  static_assert(SHUT_RD == 0 && SHUT_WR == 1 && SHUT_RDWR == 2, "WinSock's SD_ numbers");
  return shutdown(fd, how) == 0 ? done() : fail();
}

void closeSocket(int fd, bool reset) {
  if (reset) {
    const struct linger hard = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  // Without SO_LINGER (never set otherwise) close returns at once; the host finishes the graceful
  // close in the background. The descriptor is gone even when close reports EINTR.
  close(fd);
}

Result bytesReadable(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? done(count) : fail();
}

Result bytesUnacknowledged(int fd) {
  int count = 0;
  return ioctl(fd, SIOCOUTQ, &count) == 0 ? done(count) : fail();
}

Result pendingError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail();
  return done(error == 0 ? 0 : wsaErrorFromErrno(error));
}

Result localAddress(int fd, uint32_t* address, uint16_t* port) { return nameOf(fd, false, address, port); }
Result peerAddress(int fd, uint32_t* address, uint16_t* port) { return nameOf(fd, true, address, port); }

Result setOption(int fd, Option option, int value) {
  int level = 0;
  int name = 0;
  if (!optionKey(option, &level, &name)) return Result{-1, 10042};  // WSAENOPROTOOPT
  return setsockopt(fd, level, name, &value, sizeof value) == 0 ? done() : fail();
}

Result getOption(int fd, Option option) {
  int level = 0;
  int name = 0;
  if (!optionKey(option, &level, &name)) return Result{-1, 10042};
  int value = 0;
  socklen_t length = sizeof value;
  return getsockopt(fd, level, name, &value, &length) == 0 ? done(value) : fail();
}

bool isNumericAddressForm(const char* text) {
  in_addr unused{};
  return inet_aton(text, &unused) != 0;
}

Result resolveIpv4(const std::string& name, uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answers = nullptr;
  const int error = getaddrinfo(name.c_str(), nullptr, &hints, &answers);
  if (error != 0) return Result{-1, wsaErrorFromLookup(error)};
  Result result{-1, kWsaNoData};
  for (const addrinfo* a = answers; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr != nullptr && a->ai_addrlen >= sizeof(sockaddr_in)) {
      *address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
      result = done();
      break;
    }
  }
  freeaddrinfo(answers);
  return result;
}

Result lookUpWithin(NameLookup lookup, const std::string& name, uint32_t timeoutMs, uint32_t* address) {
  // A resolver may take as long as its name servers do (several attempts of seconds each), so it
  // runs on a thread of its own and the caller's wait is bounded.
  auto shared = std::make_shared<Lookup>();
  try {
    std::thread([shared, lookup = std::move(lookup), name] {
      uint32_t found = 0;
      const Result result = lookup(name, &found);
      std::lock_guard<std::mutex> guard(shared->lock);
      shared->result = result;
      shared->address = found;
      shared->done = true;
      shared->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return Result{-1, kWsaTryAgain};
  }
  std::unique_lock<std::mutex> guard(shared->lock);
  if (!shared->answered.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return shared->done; })) {
    return Result{-1, kWsaTryAgain};
  }
  if (shared->result.ok()) *address = shared->address;
  return shared->result;
}

bool waitForAny(Watch* watches, size_t count, int wakeFd) {
  thread_local std::vector<pollfd> polls;
  polls.resize(count + 1);
  for (size_t i = 0; i < count; ++i) {
    short events = 0;
    if (watches[i].want & kReadable) events |= POLLIN;
    if (watches[i].want & kWritable) events |= POLLOUT;
    if (watches[i].want & kPeerClosed) events |= POLLRDHUP;
    polls[i] = pollfd{watches[i].fd, events, 0};
    watches[i].got = 0;
  }
  polls[count] = pollfd{wakeFd, POLLIN, 0};
  if (poll(polls.data(), polls.size(), -1) < 0) return errno == EINTR;
  for (size_t i = 0; i < count; ++i) {
    const short r = polls[i].revents;
    unsigned got = 0;
    if (r & POLLIN) got |= kReadable;
    if (r & POLLOUT) got |= kWritable;
    if (r & POLLRDHUP) got |= kPeerClosed;
    if (r & POLLHUP) got |= kHangup;
    if (r & (POLLERR | POLLNVAL)) got |= kError;
    watches[i].got = got;
  }
  return true;
}

bool openWakePipe(WakePipe* pipe) {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  pipe->readFd = fds[0];
  pipe->writeFd = fds[1];
  return true;
}

void signalWakePipe(const WakePipe& pipe) {
  const char byte = 1;
  // A full pipe already wakes the reader; nothing is lost when this write fails.
  [[maybe_unused]] ssize_t n = write(pipe.writeFd, &byte, 1);
}

void drainWakePipe(const WakePipe& pipe) {
  char bytes[64];
  while (read(pipe.readFd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace wince::hostnet
