// WinSock 2.2 of the stand-in platform: TCP over IPv4, as the socket port uses it, over the host's
// POSIX sockets.
//
// Declarations live in namespace winsock and are made visible by a using-directive, so a source
// that includes this header calls them unqualified as on the phone, while the host's C library
// functions of the same names (socket, send, recv, ...) stay distinct symbols. A source file must
// not include this header together with the host's socket headers.
//
// Behaviour, as the platform's WinSock:
// - SOCKET values are never reused (a closed socket's number fails with WSAENOTSOCK for ever) and
//   stay below 2^31, so a 32-bit word holds them.
// - Only AF_INET stream sockets. A socket blocks until WSAAsyncSelect (or FIONBIO) makes it
//   non-blocking; connect on a non-blocking socket always answers WSAEWOULDBLOCK and reports the
//   outcome with FD_CONNECT, also when the host decided at once.
// - WSAAsyncSelect posts `message` to the window with the socket in wParam and
//   WSAMAKESELECTREPLY(event, error) in lParam. Each event is posted once and then waits for its
//   re-enabling call: FD_READ for a recv that failed with WSAEWOULDBLOCK, FD_WRITE for a send that
//   did, FD_ACCEPT for accept; FD_CONNECT and FD_CLOSE come once. Unlike the platform's WinSock, a
//   recv that leaves data unread does not post FD_READ again: a reader goes on until recv finds
//   nothing (as the socket port does), and a flowing stream costs no message a receive. FD_READ
//   comes when data is waiting, FD_WRITE once a connection is established and again when a blocked
//   send can go on, FD_CLOSE when the peer has closed and every byte has been read (error 0), or at
//   once when the connection was reset (WSAECONNRESET). A new WSAAsyncSelect replaces the old selection and
//   re-enables every event, posting what already holds. Accepted sockets inherit the listening
//   socket's selection. A separate thread watches the sockets and posts the messages.
// - send never raises SIGPIPE. closesocket never blocks: without lingering the connection is
//   closed gracefully in the background; SO_LINGER {1, 0} resets it; SO_LINGER {1, n} on a
//   non-blocking socket answers WSAEWOULDBLOCK while sent data is still unacknowledged (the socket
//   stays open, call again). No message is posted for a socket once it is closed.
// - gethostbyname knows dotted numeric names ("a.b.c.d", each part 0-255 in decimal without
//   leading zeros), "localhost", the device's own name (gethostname) and the names a test sets
//   (wince_net_testing.h); other host names (RFC 1123 syntax, not numeric) are looked up in the
//   hosts file of the setting VORN_HOSTS_FILE and then through the host's resolver (IPv4 only),
//   whose answer is awaited at most 10 s (WSATRY_AGAIN after that). Names compare without case.
//   Text that is not a host name, and names under "invalid" (RFC 6761), fail at once with
//   WSAHOST_NOT_FOUND. The result lives in storage of the
//   calling thread until its next call.
// - Binding a stream socket takes over a port that only lingering closed connections still hold
//   (as WinSock does without any option); a port with a live listener gives WSAEADDRINUSE.
// - WSAGetLastError is the calling thread's last error (GetLastError).
#pragma once

#include <sys/types.h>
#include <unistd.h>
#include <windows.h>

// Two names meet declarations of the host's headers that most sources see: <sys/types.h> declares
// u_long as a 64-bit type, and <unistd.h> a gethostname with a size_t length, which would win the
// overload for a sizeof argument. Both names are mapped to WinSock's own once the host's
// declarations are behind us.
#define u_long winsock_u_long
#define gethostname winsock_gethostname

namespace winsock {

typedef unsigned char u_char;   // the same types as the host's names
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef uint32_t u_long;  // 32 bits, as on 64-bit Windows
typedef UINT_PTR SOCKET;

#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

// ---- Start-up ----
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {  // the 64-bit layout: the counts before the texts
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
typedef WSADATA* LPWSADATA;
static_assert(sizeof(WSADATA) == 408 && offsetof(WSADATA, lpVendorInfo) == 8 &&
                  offsetof(WSADATA, szDescription) == 16,
              "WSADATA is laid out as on 64-bit Windows");

// Version 2.2 and 2.0-2.1 start (the result's wVersion is the one asked for, at most 2.2); a
// version below 2.0 gives WSAVERNOTSUPPORTED. Every successful start-up counts; WSACleanup takes
// one back, and calls other than WSAStartup fail with WSANOTINITIALISED while the count is 0.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

// ---- Errors ----
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETOOMANYREFS 10059
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// ---- Addresses ----
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define INADDR_ANY ((u_long)0x00000000)
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_NONE 0xffffffff

struct in_addr {
  union {
    struct {
      u_char s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      u_short s_w1, s_w2;
    } S_un_w;
    u_long S_addr;
  } S_un;
};
#define s_addr S_un.S_addr

struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};
struct sockaddr_in {
  short sin_family;
  u_short sin_port;  // network byte order
  struct in_addr sin_addr;  // network byte order
  char sin_zero[8];
};
static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16 && offsetof(sockaddr_in, sin_addr) == 4,
              "socket addresses are 16 bytes");

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};
#define h_addr h_addr_list[0]
static_assert(sizeof(hostent) == 32 && offsetof(hostent, h_addr_list) == 24,
              "hostent is laid out as on 64-bit Windows");

struct linger {
  u_short l_onoff;
  u_short l_linger;  // seconds
};
static_assert(sizeof(linger) == 4, "the linger record is two 16-bit fields");

inline u_short htons(u_short v) { return static_cast<u_short>((v << 8) | (v >> 8)); }
inline u_short ntohs(u_short v) { return htons(v); }
inline u_long htonl(u_long v) {
  return (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
}
inline u_long ntohl(u_long v) { return htonl(v); }

// ---- Sockets ----
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2
#define SOMAXCONN 0x7fffffff
#define MSG_OOB 0x1
#define MSG_PEEK 0x2

// af AF_INET, type SOCK_STREAM, protocol 0 or IPPROTO_TCP; anything else fails (WSAEAFNOSUPPORT,
// WSAESOCKTNOSUPPORT, WSAEPROTONOSUPPORT).
SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const struct sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, struct sockaddr* address, int* addressLength);
int connect(SOCKET s, const struct sockaddr* name, int nameLength);
// flags: 0 or MSG_PEEK (recv); MSG_OOB fails with WSAEOPNOTSUPP.
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
// SD_RECEIVE makes recv fail with WSAESHUTDOWN from then on (data that still arrives stays
// unread, and FD_CLOSE no longer waits for it); SD_SEND sends the end of the stream.
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);

#define FIONREAD ((LONG)0x4004667F)
#define FIONBIO ((LONG)0x8004667E)
// FIONREAD: the bytes that recv would return now; FIONBIO: non-blocking mode (turning it off
// while WSAAsyncSelect is in effect fails with WSAEINVAL).
int ioctlsocket(SOCKET s, LONG command, u_long* argument);

#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_DONTLINGER ((int)(~SO_LINGER))
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001
// Options: SOL_SOCKET SO_KEEPALIVE, SO_REUSEADDR, SO_RCVBUF, SO_SNDBUF (4-byte values), SO_LINGER
// (the 4-byte linger record), SO_DONTLINGER (4 bytes, nonzero turns lingering off); read-only
// SO_ERROR, SO_TYPE, SO_ACCEPTCONN; IPPROTO_TCP TCP_NODELAY (4 bytes). Boolean options read back
// 0 or 1. A value shorter than the option's size gives WSAEFAULT, an unknown option
// WSAENOPROTOOPT. Lingering is recorded and carried out by closesocket (see above).
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
int getpeername(SOCKET s, struct sockaddr* name, int* nameLength);
int getsockname(SOCKET s, struct sockaddr* name, int* nameLength);

// ---- Names ----
// The device's own name (default "vorn-device"; see wince_net_testing.h).
int gethostname(char* name, int nameLength);
struct hostent* gethostbyname(const char* name);

// ---- Asynchronous selection ----
#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20
#define FD_ALL_EVENTS 0x3ff
#define WSAMAKESELECTREPLY(event, error) ((LPARAM)(DWORD)MAKELONG(event, error))
#define WSAGETSELECTEVENT(lParam) LOWORD(lParam)
#define WSAGETSELECTERROR(lParam) HIWORD(lParam)

// Selects `events` of a socket for messages to `window` and makes the socket non-blocking; events
// 0 stops the messages (the socket stays non-blocking). A window that does not exist gives
// WSAEINVAL.
int WSAAsyncSelect(SOCKET s, HWND window, u_int message, LONG events);

}  // namespace winsock

using namespace winsock;
