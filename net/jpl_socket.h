// The WinSock port: TCP sockets for the socket natives and the push registry, every socket
// non-blocking with asynchronous selection. An operation that would block parks the calling Java
// thread on its wait record (a SocketWait in the record's scratch area, on the port's wait list)
// and returns pending; the notification WinSock posts to the main window is handed to
// jpl_socket_onAsyncEvent on the UI thread, which completes the matching waits.
//
// Socket handles are WinSock's socket numbers as 32-bit words; addresses and ports are in host
// byte order. Results: 0 (or a byte count), kSocketFailed, kSocketRefused (connect only) and
// kSocketPending (the current wait record asks to wait; call again when it completes).
//
// Every socket holds one connection-manager use reference from its creation (connect, listen) or
// acceptance until it is closed, aborted or its connect fails; each reference is given back
// exactly once, whichever of these ends the socket, and however often.
//
// Threads: every operation runs on the VM thread except jpl_socket_onAsyncEvent (UI thread).
#pragma once

#include <windows.h>

#include <cstdint>

inline constexpr int32_t kSocketOk = 0;
inline constexpr int32_t kSocketFailed = -1;
inline constexpr int32_t kSocketRefused = -2;
inline constexpr int32_t kSocketTimedOut = -3;  // a lookup's time limit passed first
inline constexpr int32_t kSocketPending = -100;

// The notification message WinSock posts to the main window (WM_SOCKET_NOTIFY).
inline constexpr UINT kSocketNotifyMessage = 0x4C9;

// The MIDP socket options.
enum SocketOption : int32_t {
  kOptionDelay = 0,
  kOptionLinger = 1,
  kOptionKeepAlive = 2,
  kOptionReceiveBuffer = 3,
  kOptionSendBuffer = 4,
};

// The hidden main window, which receives the socket notifications (the port's, defined with the
// main window in port/vorn_main_window.cpp; null until it exists).
extern HWND g_mainWindow;

// Initialises the socket lock (once) and starts WinSock 2.2: 0 or -1.
int32_t jpl_socket_init();
// The IPv4 address of a host name given as UTF-16 units (at most 255 of them, each below 256):
// 0, or -1 when the name does not fit or is not found. Holds a connection-manager reference
// while it looks.
int32_t jpl_socket_resolve(const char16_t* chars, int32_t count, uint32_t* address);
// The same lookup on a thread of its own, so that the VM thread goes on meanwhile, in two entries
// told apart by the current wait record's state (2: first entry). The first parks the operation
// (kSocketPending) until the answer comes or `limitMs` has passed (0: no limit beyond the
// resolver's own); the entry after the wait gives 0 with the address, -1 when the name does not
// fit or is not found, or kSocketTimedOut. A lookup given up (its time passed, its caller gone)
// ends on its own thread and is dropped there. Holds a connection-manager reference while it
// waits.
int32_t jpl_socket_lookUp(const char16_t* chars, int32_t count, int32_t limitMs, uint32_t* address);
// Connects in two entries, told apart by the current wait record's state (2: first entry). The
// socket goes to *socket (-1 when there is none); 0 connected, kSocketPending, kSocketRefused or
// kSocketFailed (the socket is then closed and its reference given back).
int32_t jpl_socket_connect(uint32_t address, int32_t port, int32_t* socket);
// A server socket listening on every local address with a backlog of 3: 0 or -1.
int32_t jpl_socket_listen(int32_t port, int32_t* socket);
int32_t jpl_socket_accept(int32_t server, uint32_t* address, uint16_t* port, int32_t* socket);
// Counts (receive: 0 at end of stream), kSocketFailed or kSocketPending.
int32_t jpl_socket_send(int32_t socket, const uint8_t* bytes, int32_t length);
int32_t jpl_socket_recv(int32_t socket, uint8_t* bytes, int32_t length);
// Closes the socket, waking every operation parked on it: 0, -1, or kSocketPending while a
// lingering close waits for the peer (call again).
int32_t jpl_socket_close(int32_t socket);
// Closes at once, whatever happens: 0.
int32_t jpl_socket_abort(int32_t socket);
// how 1 input side, 2 output side, 3 both; wakes the operations of the directions shut.
int32_t jpl_socket_shutdown(int32_t socket, int32_t how);
int32_t jpl_socket_available(int32_t socket, int32_t* count);
int32_t jpl_socket_getPeerAddress(int32_t socket, uint32_t* address, uint16_t* port);
// For a socket bound to every address (a server socket), the first address of the host's own name.
int32_t jpl_socket_getLocalAddress(int32_t socket, uint32_t* address, uint16_t* port);
int32_t jpl_socket_setOption(int32_t socket, int32_t option, int32_t value);
int32_t jpl_socket_getOption(int32_t socket, int32_t option, int32_t* value);

// How many operations are parked (for tests).
int32_t jpl_socket_waitCount();

// The main window's handling of kSocketNotifyMessage: completes the waits of the socket in wParam
// whose events share a bit with the event in the low 16 bits of lParam, handing them the error in
// the high 16 bits. The window procedure then wakes the VM thread.
void jpl_socket_onAsyncEvent(WPARAM socket, LPARAM lParam);
