// WinSock 2.2 over the host's sockets (wince_hostnet.h): the socket table, the calls, host names
// through the host's resolver, and the thread that turns readiness into WSAAsyncSelect messages.
//
// Locking: one lock guards the table and every socket's state. It is never held across a host
// call that may block (a blocking connect, recv, send or accept), only around state changes and
// the posting of messages. A socket's descriptor is closed when the last holder of its entry lets
// go, so a descriptor that the watcher thread is polling is never closed under it (and its number
// cannot be reused by the host meanwhile).
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "wince/wince_hostnet.h"
#include "wince_net_testing.h"

namespace wince {
namespace {

namespace hn = hostnet;

// Socket numbers start here and grow by 4 (as the platform's do); they are never reused.
constexpr SOCKET kFirstSocket = 0x100;
constexpr SOCKET kLastSocket = 0x7FFFFFF0;
constexpr LONG kKnownEvents = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
// The longest wait for the host's resolver: a name server that does not answer must not hold the
// caller (the VM thread) for the resolver's own retries.
constexpr uint32_t kResolveTimeoutMs = 10000;
// A hosts file larger than this is not read.
constexpr std::streamsize kMaxHostsFileBytes = 1 << 20;

struct SocketEntry {
  explicit SocketEntry(int fd) : fd(fd) {}
  ~SocketEntry() { hn::closeSocket(fd, resetOnClose); }
  SocketEntry(const SocketEntry&) = delete;
  SocketEntry& operator=(const SocketEntry&) = delete;

  const int fd;
  SOCKET number = INVALID_SOCKET;
  // Everything below is guarded by the WinSock lock.
  bool closed = false;
  bool resetOnClose = false;
  bool nonBlocking = false;
  bool listening = false;
  bool connecting = false;       // a non-blocking connect is under way
  int decidedConnectError = -1;  // the outcome the host gave at once, reported with FD_CONNECT
  bool connected = false;
  bool sendShut = false;         // this side shut down sending
  // This side shut down receiving. The host's socket is not shut for reading (its readiness would
  // then no longer tell the peer's close): recv refuses, and what still arrives stays unread.
  bool receiveShut = false;
  bool peerClosed = false;       // end of stream seen (or the connection is gone)
  bool hungUp = false;           // the host reports hang-up or error: nothing left to watch
  int resetError = 0;            // the error that ended the connection, once it was read
  linger lingering{0, 0};
  // The selection.
  HWND window = nullptr;
  UINT message = 0;
  LONG events = 0;
  LONG armed = 0;                // events that may be posted now
  bool writeWanted = false;      // an FD_WRITE is due once there is room to send
};

using Entry = std::shared_ptr<SocketEntry>;

struct WinsockState {
  std::mutex lock;
  int startups = 0;
  int failStartup = 0;
  SOCKET nextSocket = kFirstSocket;
  std::unordered_map<SOCKET, Entry> sockets;
  std::unordered_map<std::string, uint32_t> hosts;  // lower-case names
  std::string hostName = "vorn-device";
  std::function<int(const std::string&, uint32_t*)> resolver;  // a test's, else the host's
  uint32_t resolveTimeoutMs = kResolveTimeoutMs;
  bool watcherStarted = false;
  hn::WakePipe wake;
};

WinsockState& state() {
  static WinsockState* s = new WinsockState();  // never destroyed, like the watcher thread
  return *s;
}

std::string lowerCase(const char* text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int failWith(int error) {
  SetLastError(static_cast<DWORD>(error));
  return SOCKET_ERROR;
}

SOCKET failSocket(int error) {
  SetLastError(static_cast<DWORD>(error));
  return INVALID_SOCKET;
}

// The entry of an open socket, or null with the last error set. Lock held.
Entry lookupLocked(WinsockState& ws, SOCKET s) {
  if (ws.startups == 0) {
    SetLastError(WSANOTINITIALISED);
    return nullptr;
  }
  auto found = ws.sockets.find(s);
  if (found == ws.sockets.end()) {
    SetLastError(WSAENOTSOCK);
    return nullptr;
  }
  return found->second;
}

// The same when the caller does not hold the lock.
Entry lookup(SOCKET s) {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  return lookupLocked(ws, s);
}

bool started() {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  return ws.startups > 0;
}

// Reads the IPv4 address and port (host order) of a caller's socket address.
int readAddress(const sockaddr* name, int length, uint32_t* address, uint16_t* port) {
  if (name == nullptr || length < static_cast<int>(sizeof(sockaddr_in))) return WSAEFAULT;
  sockaddr_in in;
  std::memcpy(&in, name, sizeof in);
  if (in.sin_family != AF_INET) return WSAEAFNOSUPPORT;
  *address = ntohl(in.sin_addr.s_addr);
  *port = ntohs(in.sin_port);
  return 0;
}

int writeAddress(uint32_t address, uint16_t port, sockaddr* name, int* length) {
  if (name == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in))) {
    return WSAEFAULT;
  }
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(address);
  std::memcpy(name, &in, sizeof in);
  *length = sizeof in;
  return 0;
}

// ---- Messages ----

void post(SocketEntry& e, LONG event, int error) {
  e.armed &= ~event;
  PostMessageW(e.window, e.message, static_cast<WPARAM>(e.number),
               WSAMAKESELECTREPLY(event, error));
}

bool selected(const SocketEntry& e, LONG event) { return (e.events & e.armed & event) != 0; }

// The connect under way has an outcome: record it and post FD_CONNECT (and FD_WRITE when it
// succeeded and there is room, which a fresh connection has). Lock held.
void finishConnect(SocketEntry& e) {
  int error = e.decidedConnectError;
  if (error < 0) error = static_cast<int>(hn::pendingError(e.fd).value);
  e.connecting = false;
  e.decidedConnectError = -1;
  e.connected = (error == 0);
  e.writeWanted = e.connected;
  if (selected(e, FD_CONNECT)) post(e, FD_CONNECT, error);
}

// Posts whatever the socket's state calls for; `got` is what the host reported for it (0 when it
// was not watched). Lock held.
void evaluate(SocketEntry& e, unsigned got) {
  if (e.closed || e.events == 0) return;
  if (e.connecting) {
    if (e.decidedConnectError < 0 && !(got & (hn::kWritable | hn::kHangup | hn::kError))) return;
    finishConnect(e);
    got |= hn::kWritable;
  }
  if (e.listening) {
    if ((got & hn::kReadable) && selected(e, FD_ACCEPT)) post(e, FD_ACCEPT, 0);
    if (got & (hn::kHangup | hn::kError)) e.hungUp = true;
    return;
  }
  if (!e.connected) return;
  if (got & (hn::kHangup | hn::kError)) {
    e.hungUp = true;
    e.peerClosed = true;
    if (e.resetError == 0) e.resetError = static_cast<int>(hn::pendingError(e.fd).value);
  }
  if (got & hn::kPeerClosed) e.peerClosed = true;
  // What is left to read is asked of the host only when an event hangs on it: data for an enabled
  // FD_READ, or none left for the FD_CLOSE of a peer that has closed.
  const bool readWanted = selected(e, FD_READ) && !e.receiveShut;
  const bool closeWaits = selected(e, FD_CLOSE) && e.peerClosed && e.resetError == 0 && !e.receiveShut;
  const int64_t readable =
      readWanted || closeWaits ? std::max<int64_t>(hn::bytesReadable(e.fd).value, 0) : 0;
  if (readWanted && readable > 0) post(e, FD_READ, 0);
  if (selected(e, FD_WRITE) && e.writeWanted && ((got & hn::kWritable) || e.hungUp)) {
    e.writeWanted = false;
    post(e, FD_WRITE, 0);
  }
  // A reset is reported at once; a graceful close once every byte has been read (or reading was
  // given up).
  if (selected(e, FD_CLOSE) &&
      (e.resetError != 0 || (e.peerClosed && (readable == 0 || e.receiveShut)))) {
    post(e, FD_CLOSE, e.resetError);
  }
}

// What to ask the host about a socket, or 0 when everything it waits for is known already.
unsigned interest(const SocketEntry& e) {
  if (e.closed || e.events == 0 || e.hungUp) return 0;
  if (e.connecting) return e.decidedConnectError < 0 ? hn::kWritable : 0;
  if (e.listening) return selected(e, FD_ACCEPT) ? hn::kReadable : 0;
  if (!e.connected) return 0;
  unsigned want = 0;
  // The end of the stream is told only by the peer-closed condition: a socket that polls as
  // readable may have been read empty meanwhile by a recv on another thread.
  if (!e.peerClosed) {
    if (selected(e, FD_READ) && !e.receiveShut) want |= hn::kReadable | hn::kPeerClosed;
    if (selected(e, FD_CLOSE)) want |= hn::kPeerClosed;
  }
  if (selected(e, FD_WRITE) && e.writeWanted) want |= hn::kWritable;
  return want;
}

// The watcher: evaluates every selected socket, waits until the host reports something for one of
// them or a call changed what is watched, and evaluates those it reported.
void watcherThread() {
  WinsockState& ws = state();
  std::vector<Entry> watched;
  std::vector<hn::Watch> watches;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(ws.lock);
      for (auto& [number, entry] : ws.sockets) {
        evaluate(*entry, 0);
        const unsigned want = interest(*entry);
        if (want != 0) {
          watched.push_back(entry);
          watches.push_back(hn::Watch{entry->fd, want, 0});
        }
      }
    }
    const bool ok = hn::waitForAny(watches.data(), watches.size(), ws.wake.readFd);
    hn::drainWakePipe(ws.wake);
    {
      std::lock_guard<std::mutex> guard(ws.lock);
      for (size_t i = 0; ok && i < watched.size(); ++i) {
        if (watches[i].got != 0) evaluate(*watched[i], watches[i].got);
      }
    }
    // Letting go of the entries may close descriptors of sockets closed meanwhile.
    watched.clear();
    watches.clear();
  }
}

// Wakes the watcher so it looks at the sockets again, starting it first when needed. Lock held.
void wakeWatcher(WinsockState& ws) {
  if (!ws.watcherStarted) {
    if (!hn::openWakePipe(&ws.wake)) return;
    try {
      std::thread(watcherThread).detach();
    } catch (const std::system_error&) {
      return;
    }
    ws.watcherStarted = true;
  }
  hn::signalWakePipe(ws.wake);
}

Entry addSocket(WinsockState& ws, int fd, int* error) {
  Entry entry;
  try {
    entry = std::make_shared<SocketEntry>(fd);
  } catch (const std::bad_alloc&) {
    hn::closeSocket(fd, false);
    *error = WSAENOBUFS;
    return nullptr;
  }
  if (ws.nextSocket > kLastSocket) {
    *error = WSAEMFILE;
    return nullptr;
  }
  entry->number = ws.nextSocket;
  ws.nextSocket += 4;
  try {
    ws.sockets.emplace(entry->number, entry);
  } catch (const std::bad_alloc&) {
    *error = WSAENOBUFS;
    return nullptr;
  }
  return entry;
}

// The thread's answer of gethostbyname.
struct HostAnswer {
  char name[256];
  char* aliases[1];
  in_addr address;
  char* addresses[2];
  hostent entry;
};
thread_local HostAnswer t_hostAnswer;

// A dotted numeric name of four decimal parts 0-255 without leading zeros.
bool parseDotted(const char* text, uint32_t* address) {
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *text++ != '.') return false;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    // A leading zero would read as octal to some readers of such names: refuse it.
    if (text[0] == '0' && std::isdigit(static_cast<unsigned char>(text[1]))) return false;
    uint32_t number = 0;
    for (int digits = 0; std::isdigit(static_cast<unsigned char>(*text)); ++digits) {
      if (digits == 3) return false;
      number = number * 10 + static_cast<uint32_t>(*text++ - '0');
    }
    if (number > 255) return false;
    value = (value << 8) | number;
  }
  if (*text != '\0') return false;
  *address = value;
  return true;
}

// A host name as RFC 952 and RFC 1123 have it: labels of letters, digits and hyphens, 1 to 63
// characters each, neither starting nor ending with a hyphen, at most 253 characters in all (one
// trailing dot may follow); the last label is not all digits (RFC 3696), so that no numeric form
// passes as a name.
bool isHostName(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  size_t labelStart = 0;
  bool allDigits = true;
  for (size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '.';
    if (c == '.') {
      const size_t length = i - labelStart;
      if (length == 0 || length > 63 || name[labelStart] == '-' || name[i - 1] == '-') return false;
      if (i == name.size() && allDigits) return false;
      labelStart = i + 1;
      allDigits = true;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c));
    } else {
      return false;
    }
  }
  return true;
}

// The address the hosts file of the setting VORN_HOSTS_FILE gives a lower-case name (without a
// trailing dot): lines of an IPv4 address in dotted decimal and the names it stands for, '#'
// starting a comment. Lines whose address is not one are skipped; the first line naming the host
// wins. The file is read at every lookup, so that it can change while the program runs.
bool hostsFileAddress(const std::string& name, uint32_t* address) {
  const char* path = std::getenv("VORN_HOSTS_FILE");
  if (path == nullptr || *path == '\0') return false;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  const std::streamoff length = file ? static_cast<std::streamoff>(file.tellg()) : -1;
  if (length < 0 || length > kMaxHostsFileBytes) return false;
  std::string text(static_cast<size_t>(length), '\0');
  file.seekg(0);
  if (!file.read(text.data(), length)) return false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::vector<std::string> words;
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i > start) words.push_back(line.substr(start, i - start));
    }
    uint32_t lineAddress = 0;
    if (words.size() < 2 || !parseDotted(words[0].c_str(), &lineAddress)) continue;
    for (size_t i = 1; i < words.size(); ++i) {
      std::string listed = lowerCase(words[i].c_str());
      if (!listed.empty() && listed.back() == '.') listed.pop_back();
      if (listed == name) {
        *address = lineAddress;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// ---- Test hooks ----

void winsockSetHostAddress(const std::string& name, uint32_t address) {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  ws.hosts[lowerCase(name.c_str())] = address;
}

void winsockResetHosts() {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  ws.hosts.clear();
}

void winsockSetHostName(const std::string& name) {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  ws.hostName = name;
}

void winsockFailStartup(int error) {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  ws.failStartup = error;
}

void winsockSetResolverForTesting(std::function<int(const std::string& name, uint32_t* address)> lookup) {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  ws.resolver = std::move(lookup);
}

void winsockSetResolveTimeoutForTesting(uint32_t ms) {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  ws.resolveTimeoutMs = ms != 0 ? ms : kResolveTimeoutMs;
}

int winsockOpenSocketCount() {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  return static_cast<int>(ws.sockets.size());
}

}  // namespace wince

using namespace wince;

namespace winsock {

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  if (ws.failStartup != 0) return ws.failStartup;
  if (data == nullptr) return WSAEFAULT;
  const int major = versionRequested & 0xFF;
  const int minor = versionRequested >> 8;
  if (major < 2) return WSAVERNOTSUPPORTED;
  const WORD granted = (major > 2 || minor > 2) ? 0x0202 : versionRequested;
  *data = WSADATA{};
  data->wVersion = granted;
  data->wHighVersion = 0x0202;
  data->iMaxSockets = 0;  // no limit worth telling, as WinSock 2 says
  data->iMaxUdpDg = 0;
  std::strcpy(data->szDescription, "WinSock 2.2 (stand-in over the host's sockets)");
  std::strcpy(data->szSystemStatus, "Running");
  ++ws.startups;
  return 0;
}

int WSACleanup() {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  if (ws.startups == 0) return failWith(WSANOTINITIALISED);
  --ws.startups;
  return 0;
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

SOCKET socket(int af, int type, int protocol) {
  if (!started()) return failSocket(WSANOTINITIALISED);
  if (af != AF_INET) return failSocket(WSAEAFNOSUPPORT);
  if (type != SOCK_STREAM) return failSocket(WSAESOCKTNOSUPPORT);
  if (protocol != 0 && protocol != IPPROTO_TCP) return failSocket(WSAEPROTONOSUPPORT);
  const hn::Result r = hn::openStream();
  if (!r.ok()) return failSocket(r.error);
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  int error = 0;
  Entry entry = addSocket(ws, static_cast<int>(r.value), &error);
  if (!entry) return failSocket(error);
  return entry->number;
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  uint32_t address = 0;
  uint16_t port = 0;
  if (int error = readAddress(name, nameLength, &address, &port)) return failWith(error);
  const hn::Result r = hn::bindTo(e->fd, address, port);
  return r.ok() ? 0 : failWith(r.error);
}

int listen(SOCKET s, int backlog) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  const hn::Result r = hn::listenOn(e->fd, std::clamp(backlog, 1, 4096));
  if (!r.ok()) return failWith(r.error);
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  e->listening = true;
  if (e->events != 0) wakeWatcher(ws);
  return 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
  Entry e = lookup(s);
  if (!e) return INVALID_SOCKET;
  if (address != nullptr &&
      (addressLength == nullptr || *addressLength < static_cast<int>(sizeof(sockaddr_in)))) {
    return failSocket(WSAEFAULT);
  }
  WinsockState& ws = state();
  bool nonBlocking;
  {
    std::lock_guard<std::mutex> guard(ws.lock);
    if (!e->listening) return failSocket(WSAEINVAL);
    nonBlocking = e->nonBlocking;
  }
  uint32_t peer = 0;
  uint16_t peerPort = 0;
  const hn::Result r = hn::acceptFrom(e->fd, nonBlocking, &peer, &peerPort);
  std::lock_guard<std::mutex> guard(ws.lock);
  // Any accept re-enables FD_ACCEPT; a further pending connection is then posted again.
  e->armed |= FD_ACCEPT;
  if (e->events != 0) wakeWatcher(ws);
  if (!r.ok()) return failSocket(r.error);
  int error = 0;
  Entry client = addSocket(ws, static_cast<int>(r.value), &error);
  if (!client) return failSocket(error);
  // The accepted socket has the listening socket's properties, its selection included.
  client->nonBlocking = nonBlocking;
  client->connected = true;
  client->lingering = e->lingering;
  client->window = e->window;
  client->message = e->message;
  client->events = e->events;
  client->armed = kKnownEvents;
  client->writeWanted = true;
  if (client->events != 0) wakeWatcher(ws);
  if (address != nullptr) writeAddress(peer, peerPort, address, addressLength);
  return client->number;
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  uint32_t address = 0;
  uint16_t port = 0;
  if (int error = readAddress(name, nameLength, &address, &port)) return failWith(error);
  WinsockState& ws = state();
  bool nonBlocking;
  {
    std::lock_guard<std::mutex> guard(ws.lock);
    if (e->listening) return failWith(WSAEINVAL);
    if (e->connecting) return failWith(WSAEALREADY);
    if (e->connected) return failWith(WSAEISCONN);
    nonBlocking = e->nonBlocking;
  }
  const hn::Result r = hn::connectTo(e->fd, address, port);
  std::lock_guard<std::mutex> guard(ws.lock);
  if (!nonBlocking) {
    if (!r.ok()) return failWith(r.error);
    e->connected = true;
    return 0;
  }
  // WinSock answers every non-blocking connect with WSAEWOULDBLOCK and tells the outcome with
  // FD_CONNECT, also when the host knew it at once (on loopback it often does).
  const bool outcome = r.ok() || r.error == WSAECONNREFUSED || r.error == WSAENETUNREACH ||
                       r.error == WSAEHOSTUNREACH || r.error == WSAETIMEDOUT;
  if (!outcome && r.error != WSAEWOULDBLOCK) return failWith(r.error);
  e->connecting = true;
  e->decidedConnectError = outcome ? r.error : -1;
  wakeWatcher(ws);
  return failWith(WSAEWOULDBLOCK);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  if (flags != 0) return failWith(WSAEOPNOTSUPP);
  if (length < 0) return failWith(WSAEINVAL);
  if (buffer == nullptr && length > 0) return failWith(WSAEFAULT);
  const hn::Result r = hn::sendBytes(e->fd, buffer, static_cast<size_t>(length));
  if (r.ok()) return static_cast<int>(r.value);
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  if (r.error == WSAEWOULDBLOCK) {
    // The re-enabling case of FD_WRITE: it is posted once there is room again.
    e->armed |= FD_WRITE;
    e->writeWanted = true;
    if (e->events & FD_WRITE) wakeWatcher(ws);
    return failWith(WSAEWOULDBLOCK);
  }
  if (e->sendShut) return failWith(WSAESHUTDOWN);
  if (e->resetError != 0) return failWith(e->resetError);
  return failWith(r.error);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  WinsockState& ws = state();
  Entry e;
  {
    // One look under the lock before the host's call, one after it: a stream read without pause
    // takes the lock twice a receive.
    std::lock_guard<std::mutex> guard(ws.lock);
    e = lookupLocked(ws, s);
    if (!e) return SOCKET_ERROR;
    if (flags != 0 && flags != MSG_PEEK) return failWith(WSAEOPNOTSUPP);
    if (length < 0) return failWith(WSAEINVAL);
    if (buffer == nullptr && length > 0) return failWith(WSAEFAULT);
    if (e->receiveShut) return failWith(WSAESHUTDOWN);
  }
  const hn::Result r = hn::receiveBytes(e->fd, buffer, static_cast<size_t>(length), flags == MSG_PEEK);
  std::lock_guard<std::mutex> guard(ws.lock);
  if (!r.ok() && r.error == WSAEWOULDBLOCK) {
    // Nothing to read: FD_READ is enabled again, and the watcher looks out for the next data.
    const bool wasArmed = (e->armed & FD_READ) != 0;
    e->armed |= FD_READ;
    if (!wasArmed && (e->events & FD_READ) != 0) wakeWatcher(ws);
    return failWith(WSAEWOULDBLOCK);
  }
  const bool endOfStream = r.ok() && r.value == 0 && length > 0;
  bool look = endOfStream && !e->peerClosed;
  if (endOfStream) e->peerClosed = true;
  // After the peer's close FD_CLOSE waits for the last byte to be read: the watcher tells.
  look |= e->peerClosed && selected(*e, FD_CLOSE);
  if (look && e->events != 0) wakeWatcher(ws);
  // The data before a reset has been read: now the reset itself is the answer.
  if (endOfStream && e->resetError != 0) return failWith(e->resetError);
  return r.ok() ? static_cast<int>(r.value) : failWith(r.error);
}

int shutdown(SOCKET s, int how) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH) return failWith(WSAEINVAL);
  uint32_t address = 0;
  uint16_t port = 0;
  if (!hn::peerAddress(e->fd, &address, &port).ok()) return failWith(WSAENOTCONN);
  if (how != SD_RECEIVE) {
    const hn::Result r = hn::shutdownSocket(e->fd, SD_SEND);
    if (!r.ok()) return failWith(r.error);
  }
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  if (how != SD_RECEIVE) e->sendShut = true;
  if (how != SD_SEND) e->receiveShut = true;
  if (e->events != 0) wakeWatcher(ws);
  return 0;
}

int closesocket(SOCKET s) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  if (e->lingering.l_onoff != 0) {
    if (e->lingering.l_linger == 0) {
      e->resetOnClose = true;
    } else if (e->nonBlocking && e->connected && hn::bytesUnacknowledged(e->fd).value > 0) {
      // A lingering close that cannot finish at once; the caller tries again later.
      return failWith(WSAEWOULDBLOCK);
    }
  }
  // A server socket stops listening now, as the platform's does, although its descriptor may
  // only be closed once the watcher lets go of it: a connection is refused at once, and the port
  // can be listened on again at once.
  if (e->listening) hn::shutdownSocket(e->fd, SD_BOTH);
  e->closed = true;
  ws.sockets.erase(s);
  // The watcher lets go of the entry and so closes the descriptor, unless nobody watches it.
  if (ws.watcherStarted) wakeWatcher(ws);
  return 0;
}

int ioctlsocket(SOCKET s, LONG command, u_long* argument) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  if (argument == nullptr) return failWith(WSAEFAULT);
  if (command == FIONREAD) {
    const hn::Result r = hn::bytesReadable(e->fd);
    *argument = r.ok() ? static_cast<u_long>(r.value) : 0;
    return 0;
  }
  if (command != FIONBIO) return failWith(WSAEINVAL);
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  const bool on = *argument != 0;
  if (!on && e->events != 0) return failWith(WSAEINVAL);
  const hn::Result r = hn::setNonBlocking(e->fd, on);
  if (!r.ok()) return failWith(r.error);
  e->nonBlocking = on;
  return 0;
}

namespace {

struct IntOption {
  int level;
  int name;
  hn::Option host;
  bool boolean;
};
constexpr IntOption kIntOptions[] = {
    {SOL_SOCKET, SO_KEEPALIVE, hn::Option::kKeepAlive, true},
    {SOL_SOCKET, SO_REUSEADDR, hn::Option::kReuseAddress, true},
    {SOL_SOCKET, SO_RCVBUF, hn::Option::kReceiveBuffer, false},
    {SOL_SOCKET, SO_SNDBUF, hn::Option::kSendBuffer, false},
    {IPPROTO_TCP, TCP_NODELAY, hn::Option::kNoDelay, true},
};

const IntOption* findIntOption(int level, int name) {
  for (const IntOption& o : kIntOptions) {
    if (o.level == level && o.name == name) return &o;
  }
  return nullptr;
}

int readInt(const char* value) {
  int v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

int answerInt(int v, char* value, int* length) {
  if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(int))) {
    return failWith(WSAEFAULT);
  }
  std::memcpy(value, &v, sizeof v);
  *length = sizeof v;
  return 0;
}

}  // namespace

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  if (level != SOL_SOCKET && level != IPPROTO_TCP) return failWith(WSAEINVAL);
  if (value == nullptr) return failWith(WSAEFAULT);
  if (level == SOL_SOCKET && (name == SO_LINGER || name == SO_DONTLINGER)) {
    const int size = name == SO_LINGER ? static_cast<int>(sizeof(linger)) : static_cast<int>(sizeof(int));
    if (length < size) return failWith(WSAEFAULT);
    WinsockState& ws = state();
    std::lock_guard<std::mutex> guard(ws.lock);
    if (name == SO_LINGER) {
      std::memcpy(&e->lingering, value, sizeof(linger));
    } else {
      e->lingering.l_onoff = readInt(value) == 0 ? 1 : 0;
    }
    return 0;
  }
  const IntOption* option = findIntOption(level, name);
  if (option == nullptr) return failWith(WSAENOPROTOOPT);
  if (length < static_cast<int>(sizeof(int))) return failWith(WSAEFAULT);
  int v = readInt(value);
  if (option->boolean) v = v != 0;
  const hn::Result r = hn::setOption(e->fd, option->host, v);
  return r.ok() ? 0 : failWith(r.error);
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  if (level != SOL_SOCKET && level != IPPROTO_TCP) return failWith(WSAEINVAL);
  if (level == SOL_SOCKET) {
    WinsockState& ws = state();
    std::unique_lock<std::mutex> guard(ws.lock);
    switch (name) {
      case SO_LINGER:
        if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(linger))) {
          return failWith(WSAEFAULT);
        }
        std::memcpy(value, &e->lingering, sizeof(linger));
        *length = sizeof(linger);
        return 0;
      case SO_DONTLINGER:
        return answerInt(e->lingering.l_onoff == 0, value, length);
      case SO_TYPE:
        return answerInt(SOCK_STREAM, value, length);
      case SO_ACCEPTCONN:
        return answerInt(e->listening, value, length);
      case SO_ERROR: {
        int error = e->resetError;
        if (error == 0 && e->decidedConnectError > 0) error = e->decidedConnectError;
        guard.unlock();
        if (error == 0) error = static_cast<int>(hn::pendingError(e->fd).value);
        return answerInt(error, value, length);
      }
      default:
        break;
    }
  }
  const IntOption* option = findIntOption(level, name);
  if (option == nullptr) return failWith(WSAENOPROTOOPT);
  if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(int))) {
    return failWith(WSAEFAULT);
  }
  const hn::Result r = hn::getOption(e->fd, option->host);
  if (!r.ok()) return failWith(r.error);
  int v = static_cast<int>(r.value);
  if (option->boolean) v = v != 0;
  return answerInt(v, value, length);
}

int getpeername(SOCKET s, sockaddr* name, int* nameLength) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  uint32_t address = 0;
  uint16_t port = 0;
  const hn::Result r = hn::peerAddress(e->fd, &address, &port);
  if (!r.ok()) return failWith(r.error);
  if (int error = writeAddress(address, port, name, nameLength)) return failWith(error);
  return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  uint32_t address = 0;
  uint16_t port = 0;
  const hn::Result r = hn::localAddress(e->fd, &address, &port);
  if (!r.ok()) return failWith(r.error);
  if (int error = writeAddress(address, port, name, nameLength)) return failWith(error);
  return 0;
}

int gethostname(char* name, int nameLength) {
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  if (ws.startups == 0) return failWith(WSANOTINITIALISED);
  if (name == nullptr || nameLength < 0 ||
      ws.hostName.size() + 1 > static_cast<size_t>(nameLength)) {
    return failWith(WSAEFAULT);
  }
  std::memcpy(name, ws.hostName.c_str(), ws.hostName.size() + 1);
  return 0;
}

hostent* gethostbyname(const char* name) {
  WinsockState& ws = state();
  uint32_t address = 0;
  std::function<int(const std::string&, uint32_t*)> resolver;
  uint32_t timeoutMs = 0;
  std::string key;
  bool answered = true;
  {
    std::lock_guard<std::mutex> guard(ws.lock);
    if (ws.startups == 0) {
      SetLastError(WSANOTINITIALISED);
      return nullptr;
    }
    if (name == nullptr) {
      SetLastError(WSAEFAULT);
      return nullptr;
    }
    if (std::strlen(name) >= sizeof t_hostAnswer.name) {
      SetLastError(WSAHOST_NOT_FOUND);
      return nullptr;
    }
    key = lowerCase(name);
    resolver = ws.resolver;
    timeoutMs = ws.resolveTimeoutMs;
    auto found = ws.hosts.find(key);
    if (found != ws.hosts.end()) {
      address = found->second;
    } else if (key == "localhost" || key == lowerCase(ws.hostName.c_str())) {
      address = INADDR_LOOPBACK;
    } else if (!parseDotted(name, &address)) {
      answered = false;
    }
  }
  if (!answered) {
    // Only host names go further: text that the host's readers would take as a numeric address in
    // another form ("127.1", "0x7f.1") or as something else entirely never reaches a resolver.
    if (!isHostName(key) || hn::isNumericAddressForm(key.c_str())) {
      SetLastError(WSAHOST_NOT_FOUND);
      return nullptr;
    }
    if (key.back() == '.') key.pop_back();
    // Names under "invalid" never exist (RFC 6761): answered at once, without a name server.
    if (key == "invalid" || (key.size() > 8 && key.compare(key.size() - 8, 8, ".invalid") == 0)) {
      SetLastError(WSAHOST_NOT_FOUND);
      return nullptr;
    }
    if (!hostsFileAddress(key, &address)) {
      hn::NameLookup lookup = hn::resolveIpv4;
      if (resolver) {
        lookup = [resolver](const std::string& n, uint32_t* a) {
          const int error = resolver(n, a);
          return hn::Result{error == 0 ? 0 : -1, error};
        };
      }
      const hn::Result r = hn::lookUpWithin(std::move(lookup), key, timeoutMs, &address);
      if (!r.ok()) {
        SetLastError(static_cast<DWORD>(r.error));
        return nullptr;
      }
    }
  }
  HostAnswer& a = t_hostAnswer;
  std::strcpy(a.name, name);
  a.aliases[0] = nullptr;
  a.address.s_addr = htonl(address);
  a.addresses[0] = reinterpret_cast<char*>(&a.address);
  a.addresses[1] = nullptr;
  a.entry.h_name = a.name;
  a.entry.h_aliases = a.aliases;
  a.entry.h_addrtype = AF_INET;
  a.entry.h_length = 4;
  a.entry.h_addr_list = a.addresses;
  return &a.entry;
}

int WSAAsyncSelect(SOCKET s, HWND window, u_int message, LONG events) {
  Entry e = lookup(s);
  if (!e) return SOCKET_ERROR;
  if (events != 0 && !IsWindow(window)) return failWith(WSAEINVAL);
  const hn::Result r = hn::setNonBlocking(e->fd, true);
  if (!r.ok()) return failWith(r.error);
  WinsockState& ws = state();
  std::lock_guard<std::mutex> guard(ws.lock);
  e->nonBlocking = true;
  e->window = window;
  e->message = message;
  e->events = events & kKnownEvents;
  // Every event is enabled again; whatever already holds is posted (a connected socket has room
  // to send).
  e->armed = kKnownEvents;
  e->writeWanted = e->connected;
  if (e->events != 0 || ws.watcherStarted) wakeWatcher(ws);
  return 0;
}

}  // namespace winsock
