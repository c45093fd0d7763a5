// The socket natives of the class library's socket connection (com/vorn/io/j2me/socket/Protocol):
// argument checks, the connection's fields, and the port's results turned into the codes the Java
// side maps to exceptions.
#include "net/socket_natives.h"

#include <cstring>
#include <new>

#include "kernel/kni.h"
#include "kernel/native_wait.h"
#include "kernel/vorn_assert.h"
#include "net/jpl_socket.h"
#include "net/native_timer.h"
#include "net/native_wait.h"
#include "net/push_registry.h"

int32_t (*Vorn_pushLocalAddressHook)(uint32_t entry, uint32_t* address, uint16_t* port) = nullptr;

namespace {

using vorn::ArrayObject;
using vorn::ClassObject;
using vorn::ObjectHeader;
using vorn::StringObject;

// The connection's fields, found once (the image's layout does not change while the program runs).
struct ConnectionFields {
  uint32_t open = 0;       // byte
  uint32_t handle = 0;     // int
  uint32_t pushEntry = 0;  // int
};

const ConnectionFields& connectionFields() {
  static const ConnectionFields fields = [] {
    ClassObject* cls = vorn::VornKNI_FindClass(kSocketConnectionClass);
    ConnectionFields f;
    f.open = vorn::VornKNI_FindField(cls, "open", "Z", 0);
    f.handle = vorn::VornKNI_FindField(cls, "handle", "I", 0);
    f.pushEntry = vorn::VornKNI_FindField(cls, "pushEntry", "I", 0);
    VORN_ASSERT(f.open != 0 && f.handle != 0 && f.pushEntry != 0);
    return f;
  }();
  return fields;
}

uint8_t* at(ObjectHeader* object, uint32_t offset) { return reinterpret_cast<uint8_t*>(object) + offset; }

bool isOpen(ObjectHeader* c) { return *at(c, connectionFields().open) != 0; }
void setOpen(ObjectHeader* c, bool open) { *at(c, connectionFields().open) = open ? 1 : 0; }

int32_t readInt(ObjectHeader* c, uint32_t offset) {
  int32_t v;
  std::memcpy(&v, at(c, offset), sizeof v);
  return v;
}
void writeInt(ObjectHeader* c, uint32_t offset, int32_t v) { std::memcpy(at(c, offset), &v, sizeof v); }

int32_t handleOf(ObjectHeader* c) { return readInt(c, connectionFields().handle); }
void setHandle(ObjectHeader* c, int32_t handle) { writeInt(c, connectionFields().handle, handle); }

// The range check of read and write, in 64-bit arithmetic: 0, or the code to return.
int32_t checkRange(const ArrayObject* buffer, int32_t offset, int32_t length) {
  if (buffer == nullptr) return kSocketNullBuffer;
  const int64_t size = buffer->length;
  if (offset < 0 || offset > size || length < 0 || int64_t{offset} + length > size) return kSocketBadRange;
  return 0;
}

// The local address and port of a connection: its push entry's server socket when the push
// registry handed it over, else its own socket.
int32_t localAddress(ObjectHeader* c, uint32_t* address, uint16_t* port) {
  const auto entry = static_cast<uint32_t>(readInt(c, connectionFields().pushEntry));
  if (entry != 0 && Vorn_pushLocalAddressHook != nullptr) return Vorn_pushLocalAddressHook(entry, address, port);
  return jpl_socket_getLocalAddress(handleOf(c), address, port);
}

// The kernel's blocking-native protocol (kernel/native_wait.h) in the port's table.
const VornWaitProtocol kKernelWaitProtocol = {
    &Vorn_currentWaitRecord,
    [](NativeWaitRecord* record) { return record->state; },
    &Vorn_requestWait,
    &Vorn_waitScratch,
    &Vorn_signalWait,
    [](NativeWaitRecord* record, void (*cancel)(NativeWaitRecord*)) { record->setCancel(cancel); },
};

// The kernel's native timers in the push registry's table: its server-socket workers.
const VornTimerProtocol kKernelTimerProtocol = {
    [] { return new (std::nothrow) NativeTimer(); },
    [](NativeTimer* timer) { delete timer; },
    &Vorn_addTimer,
    &Vorn_removeTimer,
    &Vorn_setCurrentWaitRecord,
    &Vorn_ensurePortStarted,
};

}  // namespace

void Vorn_installKernelProtocols(bool install) {
  // A receive that finds nothing parks through the blocking-native protocol, so it must be there
  // before any network start; without it the receive native could only return at once. The push
  // registry's server-socket workers are native timers, which need both.
  Vorn_waitProtocol = install ? &kKernelWaitProtocol : nullptr;
  Vorn_timerProtocol = install ? &kKernelTimerProtocol : nullptr;
  // The kernel's start gate runs the port's network start.
  Vorn_registerPortStart(install ? &jpl_socket_init : nullptr);
}

extern "C" {

int32_t socket_startNetwork(ClassObject*) {
  // The port's start runs once for the process (the kernel's start gate, which lets one Java
  // thread start it while others wait) and is tried again after a failure. It needs the
  // blocking-native protocol, without which no socket could wait: the kernel's, unless a test
  // installed its own.
  if (Vorn_waitProtocol == nullptr) Vorn_waitProtocol = &kKernelWaitProtocol;
  Vorn_registerPortStart(&jpl_socket_init);
  const int32_t result = Vorn_ensurePortStarted();
  if (result == kSocketPending) return kSocketPending;
  return result == 0 ? 1 : 0;
}

int32_t socket_resolveHost(ClassObject*, StringObject* host, int32_t limitMs, ArrayObject* address) {
  if (host == nullptr || address == nullptr || address->length < 1) return kSocketIoFailure;
  uint32_t found = 0;
  // Nothing here allocates on the Java heap, so the characters stay where they are; after a wait
  // the lookup has its own copy of the name.
  const int32_t result = jpl_socket_lookUp(host->chars(), host->count, limitMs, &found);
  if (result == kSocketPending) return kSocketPending;
  if (result == kSocketTimedOut) return kSocketLookupTimedOut;
  if (result != kSocketOk) return kSocketIoFailure;
  address->elements<int32_t>()[0] = static_cast<int32_t>(found);
  return 0;
}

int32_t socket_open(ObjectHeader* c, int32_t address, int32_t port) {
  int32_t handle = handleOf(c);
  const int32_t result = jpl_socket_connect(static_cast<uint32_t>(address), port & 0xFFFF, &handle);
  if (result == kSocketOk || result == kSocketPending) {
    setHandle(c, handle);
    setOpen(c, true);
    return kSocketOk;
  }
  // The port has closed the socket: its number must not stay behind.
  setOpen(c, false);
  setHandle(c, -1);
  return result == kSocketRefused ? kSocketConnectionRefused : kSocketIoFailure;
}

int32_t socket_listen(ObjectHeader* c, int32_t port) {
  if (isOpen(c)) return kSocketIoFailure;
  int32_t handle = -1;
  if (jpl_socket_listen(port & 0xFFFF, &handle) != kSocketOk) return kSocketIoFailure;
  setHandle(c, handle);
  setOpen(c, true);
  return kSocketOk;
}

int32_t socket_accept(ObjectHeader* server, ObjectHeader* into) {
  if (into == nullptr) return kSocketNullBuffer;
  if (!isOpen(server) || isOpen(into)) return kSocketIoFailure;
  uint32_t address = 0;
  uint16_t port = 0;
  int32_t handle = -1;
  const int32_t result = jpl_socket_accept(handleOf(server), &address, &port, &handle);
  if (result == kSocketPending) return kSocketPending;
  if (result != kSocketOk) return kSocketIoFailure;
  setHandle(into, handle);
  setOpen(into, true);
  return kSocketOk;
}

int32_t socket_bindPush(ClassObject*, int32_t port) {
  if (port <= 0 || port > 0xFFFF) return 0;
  // Throws when the registration belongs to another suite or is in use already.
  PushEntry* entry = push_checkServerSocketPort(port);
  return entry == nullptr ? 0 : static_cast<int32_t>(vorn::wordFromPointer(entry));
}

int32_t socket_acceptPushed(ObjectHeader* into, int32_t entry) {
  if (into == nullptr) return kSocketNullBuffer;
  if (isOpen(into) || entry == 0) return kSocketIoFailure;
  int32_t handle = -1;
  const int32_t result = push_takeAccepted(vorn::pointerFromWord<PushEntry>(static_cast<uint32_t>(entry)), &handle);
  if (result != kSocketOk) return result;
  setHandle(into, handle);
  writeInt(into, connectionFields().pushEntry, entry);
  setOpen(into, true);
  return kSocketOk;
}

void socket_unbindPush(ClassObject*, int32_t entry) {
  if (entry != 0) push_unbindServerSocket(vorn::pointerFromWord<PushEntry>(static_cast<uint32_t>(entry)));
}

int32_t socket_read(ObjectHeader* c, ArrayObject* buffer, int32_t offset, int32_t length) {
  if (const int32_t bad = checkRange(buffer, offset, length)) return bad;
  if (!isOpen(c)) return kSocketIoFailure;
  // Nothing to read is not the end of the stream.
  if (length == 0) return 0;
  const int32_t n = jpl_socket_recv(handleOf(c), buffer->elements<uint8_t>() + offset, length);
  if (n > 0 || n == kSocketPending) return n;
  return n == 0 ? kSocketEndOfStream : kSocketIoFailure;
}

int32_t socket_write(ObjectHeader* c, ArrayObject* buffer, int32_t offset, int32_t length) {
  if (const int32_t bad = checkRange(buffer, offset, length)) return bad;
  if (!isOpen(c)) return kSocketIoFailure;
  if (length == 0) return 0;
  const int32_t n = jpl_socket_send(handleOf(c), buffer->elements<uint8_t>() + offset, length);
  return n >= 0 || n == kSocketPending ? n : kSocketIoFailure;
}

int32_t socket_flush(ObjectHeader*) { return 0; }  // nothing is buffered natively

int32_t socket_available(ObjectHeader* c) {
  int32_t count = 0;
  if (!isOpen(c) || jpl_socket_available(handleOf(c), &count) != kSocketOk) return kSocketIoFailure;
  return count;
}

int32_t socket_shutdown(ObjectHeader* c, int32_t how) {
  if (!isOpen(c) || jpl_socket_shutdown(handleOf(c), how) != kSocketOk) return kSocketIoFailure;
  return 0;
}

int32_t socket_close(ObjectHeader* c) {
  if (!isOpen(c)) return kSocketIoFailure;
  const int32_t result = jpl_socket_close(handleOf(c));
  // A lingering close keeps the connection as it is; the caller is called again when it can go on.
  if (result == kSocketPending) return 0;
  setOpen(c, false);
  setHandle(c, -1);
  return result == kSocketOk ? 0 : kSocketIoFailure;
}

void socket_abort(ObjectHeader* c) {
  if (!isOpen(c)) return;
  setOpen(c, false);
  jpl_socket_abort(handleOf(c));
  setHandle(c, -1);
}

int32_t socket_getPort(ObjectHeader* c) {
  uint32_t address = 0;
  uint16_t port = 0;
  if (!isOpen(c) || jpl_socket_getPeerAddress(handleOf(c), &address, &port) != kSocketOk) return kSocketIoFailure;
  return port;
}

int32_t socket_getAddress(ObjectHeader* c) {
  uint32_t address = 0;
  uint16_t port = 0;
  if (!isOpen(c) || jpl_socket_getPeerAddress(handleOf(c), &address, &port) != kSocketOk) return -1;
  return static_cast<int32_t>(address);
}

int32_t socket_getLocalPort(ObjectHeader* c) {
  uint32_t address = 0;
  uint16_t port = 0;
  if (localAddress(c, &address, &port) != kSocketOk) return kSocketIoFailure;
  return port;
}

int32_t socket_getLocalAddress(ObjectHeader* c) {
  uint32_t address = 0;
  uint16_t port = 0;
  if (localAddress(c, &address, &port) != kSocketOk) return kSocketIoFailure;
  return static_cast<int32_t>(address);
}

int32_t socket_getSocketOption(ObjectHeader* c, int32_t option) {
  if (option < kOptionDelay || option > kOptionSendBuffer) return kSocketBadOption;
  int32_t value = 0;
  if (!isOpen(c) || jpl_socket_getOption(handleOf(c), option, &value) != kSocketOk) return -1;
  return value;
}

int32_t socket_setSocketOption(ObjectHeader* c, int32_t option, int32_t value) {
  if (option < kOptionDelay || option > kOptionSendBuffer) return kSocketBadOption;
  if (!isOpen(c) || jpl_socket_setOption(handleOf(c), option, value) != kSocketOk) return kSocketIoFailure;
  return 0;
}

}  // extern "C"
