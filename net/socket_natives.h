// The natives of the socket connection class and the connection manager's class.
//
// A blocking native (open, read, write, close) that has to wait leaves its notes in the current
// wait record, asks it to wait and returns kSocketPending; the Java caller waits for the record
// and calls the native again with the same arguments.
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

// The class whose objects the socket natives read: open flag (byte), socket handle (int), the
// Java side's connection-open flag (byte), push entry (int), input and output stream states.
inline constexpr char kSocketConnectionClass[] = "com/vorn/io/j2me/socket/Protocol";

// Results to Java beside counts and values (kSocketPending, -100, as the port's).
inline constexpr int32_t kSocketEndOfStream = -1;
inline constexpr int32_t kSocketBadOption = -256;          // IllegalArgumentException
inline constexpr int32_t kSocketNullBuffer = -257;         // NullPointerException
inline constexpr int32_t kSocketBadRange = -258;           // IndexOutOfBoundsException
inline constexpr int32_t kSocketIoFailure = -259;          // IOException
inline constexpr int32_t kSocketConnectionRefused = -261;  // ConnectionNotFoundException
inline constexpr int32_t kSocketLookupTimedOut = -262;      // a host name's lookup took too long

// The run loop's start (true) and end (false): the kernel's blocking-native protocol becomes the
// port's (Vorn_waitProtocol), so that a receive can park from the first run on, before any
// network start, and its native timers the push registry's (Vorn_timerProtocol), so that a
// server-socket registration listens while no MIDlet runs.
void Vorn_installKernelProtocols(bool install);

// The push registry's answer for the local address of a connection it handed over: the entry's
// server socket (its address and port). Installed by the push registry; while it is null the
// connection's own socket answers.
extern int32_t (*Vorn_pushLocalAddressHook)(uint32_t entry, uint32_t* address, uint16_t* port);

extern "C" {

int32_t socket_startNetwork(vorn::ClassObject* cls);
// Looks a host name up, on a thread of its own, for at most limitMs (0: as long as the resolver
// takes): 0 with the address (host byte order) in address[0], pending, -259 when it is not found
// (or no name, or an array with no room), -262 when the limit passed first.
int32_t socket_resolveHost(vorn::ClassObject* cls, vorn::StringObject* host, int32_t limitMs,
                           vorn::ArrayObject* address);
int32_t socket_open(vorn::ObjectHeader* connection, int32_t address, int32_t port);
// A server socket on a port that the running suite registered for push takes the registration's
// connections: the entry (a word), or 0 when no registration has the port.
int32_t socket_bindPush(vorn::ClassObject* cls, int32_t port);
// Opens `into` on the connection the registration accepted, waiting for one (blocking native).
int32_t socket_acceptPushed(vorn::ObjectHeader* into, int32_t entry);
// The MIDlet's server socket over the registration is closed.
void socket_unbindPush(vorn::ClassObject* cls, int32_t entry);
// Makes the connection a server socket listening on every local address (port 0: any free port):
// 0, or -259 when the connection is open already or the port cannot be had.
int32_t socket_listen(vorn::ObjectHeader* connection, int32_t port);
// Accepts the next connection of the server socket into the second connection object (which must
// not be open): 0, pending, -257 for a null object, -259.
int32_t socket_accept(vorn::ObjectHeader* server, vorn::ObjectHeader* into);
int32_t socket_read(vorn::ObjectHeader* connection, vorn::ArrayObject* buffer, int32_t offset, int32_t length);
int32_t socket_write(vorn::ObjectHeader* connection, vorn::ArrayObject* buffer, int32_t offset, int32_t length);
int32_t socket_flush(vorn::ObjectHeader* outputStream);
int32_t socket_available(vorn::ObjectHeader* connection);
int32_t socket_shutdown(vorn::ObjectHeader* connection, int32_t how);
int32_t socket_close(vorn::ObjectHeader* connection);
void socket_abort(vorn::ObjectHeader* connection);
int32_t socket_getPort(vorn::ObjectHeader* connection);
int32_t socket_getAddress(vorn::ObjectHeader* connection);
int32_t socket_getLocalPort(vorn::ObjectHeader* connection);
int32_t socket_getLocalAddress(vorn::ObjectHeader* connection);
int32_t socket_getSocketOption(vorn::ObjectHeader* connection, int32_t option);
int32_t socket_setSocketOption(vorn::ObjectHeader* connection, int32_t option, int32_t value);

}  // extern "C"
