// The WinSock port.
#include "net/jpl_socket.h"

#include <winsock2.h>

#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include "kernel/native_text.h"
#include "net/jpl_connmgr.h"
#include "net/native_wait.h"

namespace {

// Selections of the sockets (FD_ events).
constexpr LONG kSelectOpen = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;  // 59
constexpr LONG kSelectAccepted = FD_READ | FD_WRITE | FD_CLOSE;                       // 35
constexpr LONG kSelectClosing = FD_CLOSE;                                             // 32
// The events that complete each kind of wait.
constexpr int32_t kWaitConnect = FD_CONNECT;              // 16
constexpr int32_t kWaitReceive = FD_READ | FD_CLOSE;      // 33
constexpr int32_t kWaitSend = FD_WRITE | FD_CLOSE;        // 34
constexpr int32_t kWaitAccept = FD_ACCEPT | FD_CLOSE;     // 40
constexpr int32_t kWaitClose = FD_CLOSE;                  // 32
constexpr int32_t kWaitAll = -1;
// The error a cancelled wait carries, so that a connect woken by close or abort fails instead of
// taking the wake-up for its connection.
constexpr int32_t kCancelledError = WSAEINTR;
constexpr int kHostNameBuffer = 256;
constexpr int kBacklog = 3;

// One parked socket operation, kept in the scratch area of its wait record: no memory is
// allocated for a wait. The links are pointers (the area is never read by Java code).
struct SocketWait {
  SocketWait* next;
  int32_t error;  // 0, or the WinSock error that completed the wait
  int32_t socket;
  NativeWaitRecord* waiter;
  int32_t mask;  // the events that complete it
};
// A native timer's scratch area follows its 20-byte record directly, so it may be only 4-byte
// aligned: the wait sits at the area's first address aligned for it, which stays the same while
// the record waits (the area never moves), and room is kept for the shift.
static_assert(sizeof(SocketWait) + alignof(SocketWait) - 1 <= kWaitScratchSize,
              "a SocketWait fits the scratch area at any alignment");

SocketWait* waitIn(void* area) {
  size_t space = kWaitScratchSize;
  return static_cast<SocketWait*>(std::align(alignof(SocketWait), sizeof(SocketWait), area, space));
}

// The wait a parked operation left in its record (its re-entry, or its cancellation).
SocketWait* waitOf(NativeWaitRecord* record) {
  return std::launder(waitIn(Vorn_waitProtocol->waitScratch(record)));
}

struct SocketPort {
  CRITICAL_SECTION lock;  // guards the wait list; held across every operation that may park
  bool lockReady = false;
  SocketWait* waits = nullptr;  // newest first
  char hostName[kHostNameBuffer];  // VM thread only
  // Sockets that still hold their connection-manager reference (VM thread only).
  std::unordered_set<int32_t> referenced;
};
SocketPort g_port;

class SocketLock {
 public:
  SocketLock() { EnterCriticalSection(&g_port.lock); }
  ~SocketLock() { LeaveCriticalSection(&g_port.lock); }
  SocketLock(const SocketLock&) = delete;
  SocketLock& operator=(const SocketLock&) = delete;
};

// Socket numbers stay below 2^31, so they travel as 32-bit words; -1 is INVALID_SOCKET.
SOCKET toSocket(int32_t s) { return static_cast<SOCKET>(static_cast<intptr_t>(s)); }
int32_t fromSocket(SOCKET s) { return static_cast<int32_t>(static_cast<intptr_t>(s)); }

void takeReference(int32_t socket) {
  jpl_connmgr_connect();
  g_port.referenced.insert(socket);
}

void giveReferenceBack(int32_t socket) {
  if (g_port.referenced.erase(socket) != 0) jpl_connmgr_release();
}

bool selectFor(int32_t socket, LONG events) {
  return WSAAsyncSelect(toSocket(socket), g_mainWindow, kSocketNotifyMessage, events) == 0;
}

// The kernel's cancellation of a parked operation whose caller is gone (its run ended, it was
// abandoned, its timer removed): its SocketWait leaves the list, so no notification reaches a
// record that no longer waits. Nothing when the wait was completed already.
void forgetWait(NativeWaitRecord* record) {
  const SocketWait* wait = waitOf(record);
  SocketLock lock;
  for (SocketWait** link = &g_port.waits; *link != nullptr; link = &(*link)->next) {
    if (*link == wait) {
      *link = wait->next;
      return;
    }
  }
}

// Parks the current operation until an event of `mask` arrives for the socket (no time-out).
// Socket lock held.
void beginWait(int32_t socket, int32_t mask) {
  const VornWaitProtocol* protocol = Vorn_waitProtocol;
  NativeWaitRecord* record = protocol->currentRecord();
  auto* wait = new (waitIn(protocol->waitScratch(record))) SocketWait{g_port.waits, 0, socket, record, mask};
  g_port.waits = wait;
  protocol->setCancel(record, &forgetWait);
  protocol->requestWait(record, 0);
}

// Completes every wait of the socket whose mask shares a bit with `mask` (or, with `event`
// non-zero, with the event), handing it `error`. Socket lock held.
void completeWaits(int32_t socket, int32_t mask, int32_t error) {
  SocketWait** link = &g_port.waits;
  while (*link != nullptr) {
    SocketWait* wait = *link;
    if (wait->socket != socket || (wait->mask & mask) == 0) {
      link = &wait->next;
      continue;
    }
    *link = wait->next;
    wait->error = error;
    NativeWaitRecord* waiter = wait->waiter;
    // The area belongs to the woken operation from here on.
    Vorn_waitProtocol->signalWait(waiter);
  }
}

void cancelWaits(int32_t socket, int32_t mask) { completeWaits(socket, mask, kCancelledError); }

int32_t failedConnect(int32_t socket, int32_t error, int32_t* out) {
  giveReferenceBack(socket);
  closesocket(toSocket(socket));
  *out = -1;
  return error == WSAECONNREFUSED ? kSocketRefused : kSocketFailed;
}

bool parking() { return WSAGetLastError() == WSAEWOULDBLOCK; }

}  // namespace

int32_t jpl_socket_init() {
  if (!g_port.lockReady) {
    InitializeCriticalSection(&g_port.lock);
    g_port.lockReady = true;
  }
  WSADATA data;
  return WSAStartup(0x0202, &data) == 0 ? 0 : -1;
}

namespace {

// The IPv4 address of a host name as the name service answers it: kSocketOk or kSocketFailed.
// Any thread.
int32_t addressOf(const char* name, uint32_t* address) {
  const hostent* host = gethostbyname(name);
  if (host == nullptr || host->h_addrtype != AF_INET || host->h_length != 4 || host->h_addr_list == nullptr ||
      host->h_addr_list[0] == nullptr) {
    return kSocketFailed;
  }
  u_long network;
  std::memcpy(&network, host->h_addr_list[0], sizeof network);
  *address = ntohl(network);
  return kSocketOk;
}

// A name that does not fit is refused whole; units that have no 8-bit form (and NUL) become '?',
// which no host name holds, so such a name is never found under another name.
bool hostNameOf(const char16_t* chars, int32_t count, char* name) {
  return Vorn_utf16ToAscii(chars, count, name, kHostNameBuffer) > 0;
}

}  // namespace

int32_t jpl_socket_resolve(const char16_t* chars, int32_t count, uint32_t* address) {
  jpl_connmgr_connect();  // the name service needs the data connection
  int32_t result = kSocketFailed;
  if (hostNameOf(chars, count, g_port.hostName)) result = addressOf(g_port.hostName, address);
  jpl_connmgr_release();
  return result;
}

namespace {

// A lookup on its own thread, shared by that thread and the parked operation; the socket lock
// guards its fields after the start, and the last of the two to let go frees it.
struct Lookup {
  int holders = 2;
  bool done = false;       // the thread has answered
  bool waited = true;      // the operation still waits: the thread signals it when done
  int32_t result = kSocketFailed;
  uint32_t address = 0;
  NativeWaitRecord* waiter = nullptr;
  char name[kHostNameBuffer];
};

// One holder lets go. Socket lock held.
void letGo(Lookup* lookup) {
  if (--lookup->holders == 0) delete lookup;
}

Lookup* lookupOf(NativeWaitRecord* record) {
  Lookup* lookup;
  std::memcpy(&lookup, Vorn_waitProtocol->waitScratch(record), sizeof lookup);
  return lookup;
}

// The operation no longer waits: no signal reaches its record after this. VM thread.
void leaveLookup(Lookup* lookup) {
  {
    SocketLock lock;
    lookup->waited = false;
    letGo(lookup);
  }
  jpl_connmgr_release();
}

// The kernel's cancellation of a lookup whose caller is gone.
void abandonLookup(NativeWaitRecord* record) { leaveLookup(lookupOf(record)); }

DWORD WINAPI lookUpThread(LPVOID argument) {
  auto* lookup = static_cast<Lookup*>(argument);
  uint32_t address = 0;
  const int32_t result = addressOf(lookup->name, &address);
  SocketLock lock;
  lookup->done = true;
  lookup->result = result;
  lookup->address = address;
  if (lookup->waited) Vorn_waitProtocol->signalWait(lookup->waiter);
  letGo(lookup);
  return 0;
}

}  // namespace

int32_t jpl_socket_lookUp(const char16_t* chars, int32_t count, int32_t limitMs, uint32_t* address) {
  const VornWaitProtocol* protocol = Vorn_waitProtocol;
  if (protocol == nullptr) return kSocketFailed;
  NativeWaitRecord* record = protocol->currentRecord();
  if (protocol->state(record) != kWaitStateRunning) {
    // After the wait: the answer, or the time that passed first.
    Lookup* lookup = lookupOf(record);
    protocol->setCancel(record, nullptr);
    int32_t result;
    {
      SocketLock lock;
      result = lookup->done ? lookup->result : kSocketTimedOut;
      if (lookup->done && result == kSocketOk) *address = lookup->address;
    }
    leaveLookup(lookup);
    return result;
  }
  auto* lookup = new (std::nothrow) Lookup;
  if (lookup == nullptr) return kSocketFailed;
  if (!hostNameOf(chars, count, lookup->name)) {
    delete lookup;
    return kSocketFailed;
  }
  lookup->waiter = record;
  jpl_connmgr_connect();  // the name service needs the data connection
  // The thread signals under the lock, so only once the operation is parked.
  SocketLock lock;
  const HANDLE thread = CreateThread(nullptr, 0, lookUpThread, lookup, 0, nullptr);
  if (thread == nullptr) {
    delete lookup;
    jpl_connmgr_release();
    return kSocketFailed;
  }
  CloseHandle(thread);
  std::memcpy(protocol->waitScratch(record), &lookup, sizeof lookup);
  protocol->setCancel(record, &abandonLookup);
  protocol->requestWait(record, limitMs > 0 ? limitMs : 0);
  return kSocketPending;
}

int32_t jpl_socket_connect(uint32_t address, int32_t port, int32_t* socket) {
  const VornWaitProtocol* protocol = Vorn_waitProtocol;
  if (protocol == nullptr) return kSocketFailed;
  NativeWaitRecord* record = protocol->currentRecord();
  if (protocol->state(record) != kWaitStateRunning) {
    // Re-entry after the wait: the notification (or a cancellation) left its error. A socket
    // that was closed or aborted while the connect waited has given its reference back: the
    // connect failed, whatever the notification said.
    const SocketWait* wait = waitOf(record);
    if (wait->error == 0 && g_port.referenced.contains(wait->socket)) {
      *socket = wait->socket;
      return kSocketOk;
    }
    return failedConnect(wait->socket, wait->error, socket);
  }
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  *socket = fromSocket(s);
  if (s == INVALID_SOCKET) return kSocketFailed;
  takeReference(*socket);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<u_short>(port));
  to.sin_addr.s_addr = htonl(address);
  // Without its selection the socket would block the VM thread: that is a failure too.
  if (!selectFor(*socket, kSelectOpen)) return failedConnect(*socket, WSAGetLastError(), socket);
  SocketLock lock;
  if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return kSocketOk;
  const int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) {
    beginWait(*socket, kWaitConnect);
    return kSocketPending;
  }
  return failedConnect(*socket, error, socket);
}

int32_t jpl_socket_listen(int32_t port, int32_t* socket) {
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return kSocketFailed;
  const int32_t number = fromSocket(s);
  takeReference(number);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(static_cast<u_short>(port));
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!selectFor(number, kSelectOpen) || bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      listen(s, kBacklog) != 0) {
    closesocket(s);
    giveReferenceBack(number);
    return kSocketFailed;
  }
  *socket = number;
  return kSocketOk;
}

int32_t jpl_socket_accept(int32_t server, uint32_t* address, uint16_t* port, int32_t* socket) {
  if (Vorn_waitProtocol == nullptr) return kSocketFailed;
  int32_t accepted;
  {
    SocketLock lock;
    sockaddr_in from{};
    int length = sizeof from;
    const SOCKET s = accept(toSocket(server), reinterpret_cast<sockaddr*>(&from), &length);
    if (s == INVALID_SOCKET) {
      if (!parking()) return kSocketFailed;
      beginWait(server, kWaitAccept);
      return kSocketPending;
    }
    *address = ntohl(from.sin_addr.s_addr);
    *port = ntohs(from.sin_port);
    accepted = fromSocket(s);
    *socket = accepted;
    selectFor(accepted, kSelectAccepted);
  }
  // Outside the lock: bringing the data connection up may take long, and the UI thread's
  // notifications wait for the lock.
  takeReference(accepted);
  return kSocketOk;
}

int32_t jpl_socket_send(int32_t socket, const uint8_t* bytes, int32_t length) {
  if (Vorn_waitProtocol == nullptr) return kSocketFailed;
  SocketLock lock;
  const int n = send(toSocket(socket), reinterpret_cast<const char*>(bytes), length, 0);
  if (n != SOCKET_ERROR) return n;
  if (!parking()) return kSocketFailed;
  beginWait(socket, kWaitSend);
  return kSocketPending;
}

int32_t jpl_socket_recv(int32_t socket, uint8_t* bytes, int32_t length) {
  if (Vorn_waitProtocol == nullptr) return kSocketFailed;
  SocketLock lock;
  const int n = recv(toSocket(socket), reinterpret_cast<char*>(bytes), length, 0);
  if (n != SOCKET_ERROR) return n;
  if (!parking()) return kSocketFailed;
  beginWait(socket, kWaitReceive);
  return kSocketPending;
}

int32_t jpl_socket_close(int32_t socket) {
  SocketLock lock;
  selectFor(socket, kSelectClosing);
  cancelWaits(socket, kWaitAll);
  if (closesocket(toSocket(socket)) == 0) {
    giveReferenceBack(socket);
    return kSocketOk;
  }
  if (parking() && Vorn_waitProtocol != nullptr) {
    // A lingering close: wait for the peer to finish, then close again.
    beginWait(socket, kWaitClose);
    shutdown(toSocket(socket), SD_BOTH);
    return kSocketPending;
  }
  giveReferenceBack(socket);
  return kSocketFailed;
}

int32_t jpl_socket_abort(int32_t socket) {
  SocketLock lock;
  selectFor(socket, kSelectClosing);
  cancelWaits(socket, kWaitAll);
  giveReferenceBack(socket);
  closesocket(toSocket(socket));
  return kSocketOk;
}

int32_t jpl_socket_shutdown(int32_t socket, int32_t how) {
  int direction;
  int32_t woken;
  switch (how) {
    case 1: direction = SD_RECEIVE; woken = FD_READ; break;
    case 2: direction = SD_SEND; woken = FD_WRITE; break;
    case 3: direction = SD_BOTH; woken = FD_READ | FD_WRITE; break;
    default: return kSocketFailed;
  }
  SocketLock lock;
  // The selection stays as it is: the other direction still needs its events.
  cancelWaits(socket, woken);
  if (shutdown(toSocket(socket), direction) == 0 || WSAGetLastError() == WSAENOTCONN) return kSocketOk;
  return kSocketFailed;
}

int32_t jpl_socket_available(int32_t socket, int32_t* count) {
  u_long readable = 0;
  if (ioctlsocket(toSocket(socket), FIONREAD, &readable) != 0) return kSocketFailed;
  *count = static_cast<int32_t>(readable);
  return kSocketOk;
}

int32_t jpl_socket_getPeerAddress(int32_t socket, uint32_t* address, uint16_t* port) {
  sockaddr_in peer{};
  int length = sizeof peer;
  if (getpeername(toSocket(socket), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return kSocketFailed;
  *address = ntohl(peer.sin_addr.s_addr);
  *port = ntohs(peer.sin_port);
  return kSocketOk;
}

int32_t jpl_socket_getLocalAddress(int32_t socket, uint32_t* address, uint16_t* port) {
  sockaddr_in local{};
  int length = sizeof local;
  if (getsockname(toSocket(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return kSocketFailed;
  uint32_t found = ntohl(local.sin_addr.s_addr);
  if (found == 0 && gethostname(g_port.hostName, kHostNameBuffer) == 0) addressOf(g_port.hostName, &found);
  *address = found;
  *port = ntohs(local.sin_port);
  return kSocketOk;
}

int32_t jpl_socket_setOption(int32_t socket, int32_t option, int32_t value) {
  const SOCKET s = toSocket(socket);
  int flag;
  switch (option) {
    case kOptionDelay:
      flag = value == 0 ? 1 : 0;  // DELAY 0 asks for no delay: TCP_NODELAY on
      return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&flag), sizeof flag) == 0
                 ? kSocketOk
                 : kSocketFailed;
    case kOptionLinger: {
      const linger record = {static_cast<u_short>(value > 0 ? 1 : 0), static_cast<u_short>(value & 0xFFFF)};
      return setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&record), sizeof record) == 0
                 ? kSocketOk
                 : kSocketFailed;
    }
    case kOptionKeepAlive:
      flag = value;
      return setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&flag), sizeof flag) == 0
                 ? kSocketOk
                 : kSocketFailed;
    case kOptionReceiveBuffer:
    case kOptionSendBuffer:
      return kSocketOk;  // accepted and left to the system
    default:
      return kSocketFailed;
  }
}

int32_t jpl_socket_getOption(int32_t socket, int32_t option, int32_t* value) {
  const SOCKET s = toSocket(socket);
  int flag = 0;
  int length = sizeof flag;
  switch (option) {
    case kOptionDelay:
      if (getsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&flag), &length) != 0) return kSocketFailed;
      *value = flag == 0 ? 1 : 0;
      return kSocketOk;
    case kOptionLinger: {
      linger record{};
      length = sizeof record;
      if (getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&record), &length) != 0) return kSocketFailed;
      *value = record.l_onoff != 0 ? record.l_linger : -1;
      return kSocketOk;
    }
    case kOptionKeepAlive:
      if (getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&flag), &length) != 0) return kSocketFailed;
      *value = flag != 0 ? 1 : 0;
      return kSocketOk;
    case kOptionReceiveBuffer:
    case kOptionSendBuffer:
      if (getsockopt(s, SOL_SOCKET, option == kOptionReceiveBuffer ? SO_RCVBUF : SO_SNDBUF,
                     reinterpret_cast<char*>(&flag), &length) != 0) {
        return kSocketFailed;
      }
      *value = flag;
      return kSocketOk;
    default:
      return kSocketFailed;
  }
}

int32_t jpl_socket_waitCount() {
  if (!g_port.lockReady) return 0;
  SocketLock lock;
  int32_t count = 0;
  for (const SocketWait* w = g_port.waits; w != nullptr; w = w->next) ++count;
  return count;
}

void jpl_socket_onAsyncEvent(WPARAM socket, LPARAM lParam) {
  if (!g_port.lockReady || Vorn_waitProtocol == nullptr) return;
  const int32_t event = WSAGETSELECTEVENT(lParam);
  const int32_t error = WSAGETSELECTERROR(lParam);
  SocketLock lock;
  // A notification nobody waits for is dropped.
  completeWaits(fromSocket(static_cast<SOCKET>(socket)), event, error);
}
