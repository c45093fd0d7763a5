// Windows of other processes. Each process with a top-level window listens on a local socket
// "<pid>.sock" in the IPC folder (default: the "windows" folder under the device root). Another
// process finds a window by class name by asking each listener in turn, and gets a proxy handle
// through which it can send WM_COPYDATA (the data travels with the request), send or post
// application messages (WM_USER and above, whose parameters are plain numbers) and bring the
// window to the foreground. Other system messages carry pointers and are not forwarded.
// The socket goes when the process ends, also when SIGTERM, SIGINT or SIGHUP ends it; one that a
// process killed outright left behind is removed by the next one that listens in the folder (or
// asks there), once its process is gone and nobody listens on it.
//
// The wire format is fixed, whatever the width of a pointer at either end; every number is
// little-endian.
//   request (40 bytes, then the data):
//     0 u32 magic "VWM2"   4 u32 operation   8 u32 window   12 u32 message
//     16 u64 wParam        24 u64 lParam (WM_COPYDATA: dwData)
//     32 u32 data length   36 u32 zero
//   reply (16 bytes): 0 u32 magic   4 u32 zero   8 u64 result (the LRESULT, two's complement)
// A window travels as a 32-bit number: as on 64-bit Windows, window handles have 32 significant
// bits so that any process can name them.
#include "winsys_internal.h"
#include "wince_device.h"
#include "wince_ui_testing.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

namespace winsys {
namespace {

constexpr uint32_t kMagic = 0x324D5756;  // "VWM2"
constexpr size_t kRequestBytes = 40;
constexpr size_t kReplyBytes = 16;
constexpr uint32_t kMaxData = 16 * 1024 * 1024;
constexpr uint32_t kMaxClassUnits = 256;
enum Op : uint32_t { kFind = 1, kSend = 2, kPost = 3, kCopyData = 4, kForeground = 5 };

struct Proxy {
  std::string path;
  uint32_t remote;
};

struct Request {
  uint32_t op = 0;
  uint32_t window = 0;
  uint32_t msg = 0;
  uint64_t wParam = 0;
  uint64_t lParam = 0;
  uint32_t size = 0;  // bytes of data that follow
};

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void putU64(uint8_t* p, uint64_t v) {
  putU32(p, static_cast<uint32_t>(v));
  putU32(p + 4, static_cast<uint32_t>(v >> 32));
}
uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t getU64(const uint8_t* p) { return getU32(p) | static_cast<uint64_t>(getU32(p + 4)) << 32; }

void encodeRequest(const Request& r, uint8_t (&out)[kRequestBytes]) {
  putU32(out, kMagic);
  putU32(out + 4, r.op);
  putU32(out + 8, r.window);
  putU32(out + 12, r.msg);
  putU64(out + 16, r.wParam);
  putU64(out + 24, r.lParam);
  putU32(out + 32, r.size);
  putU32(out + 36, 0);
}
bool decodeRequest(const uint8_t (&in)[kRequestBytes], Request* r) {
  if (getU32(in) != kMagic || getU32(in + 36) != 0) return false;
  r->op = getU32(in + 4);
  r->window = getU32(in + 8);
  r->msg = getU32(in + 12);
  r->wParam = getU64(in + 16);
  r->lParam = getU64(in + 24);
  r->size = getU32(in + 32);
  return true;
}

// A window handle as it travels; 0 for a handle beyond 32 bits (none of this window system's).
uint32_t windowWord(HWND h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v <= UINT32_MAX ? static_cast<uint32_t>(v) : 0;
}
HWND windowOf(uint32_t word) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(word)); }

// Made on first use (the folder may be set from a static initializer) and never destroyed (the
// listener thread runs until the process ends).
struct IpcState {
  std::mutex lock;
  std::string folderOverride;
  std::map<uintptr_t, Proxy> proxies;
  uintptr_t nextProxy = 0x7F000000;
  bool listening = false;
  std::string socketPath;
  int listener = -1;  // the listening socket while listening
};
IpcState& ipc() {
  static IpcState* s = new IpcState;
  return *s;
}

std::string folder() {
  std::lock_guard<std::mutex> lk(ipc().lock);
  if (!ipc().folderOverride.empty()) return ipc().folderOverride;
  return wince::deviceRoot() + "/windows";
}

void makeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
}

bool fillAddress(const std::string& path, sockaddr_un* addr) {
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool readAll(int fd, void* buf, size_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    ssize_t r = recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool writeAll(int fd, const void* buf, size_t n) {
  const auto* p = static_cast<const uint8_t*>(buf);
  while (n > 0) {
    ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void removeSocket() {
  if (!ipc().socketPath.empty()) unlink(ipc().socketPath.c_str());
}

// A signal that ends the process (SIGTERM from a service manager or `timeout`, Ctrl+C, a closed
// terminal) skips the exit handlers: its handler removes the socket and lets the signal end the
// process as it would have. It may use only async-signal-safe calls, so the path it removes is kept
// in a buffer of its own.
char g_signalPath[sizeof(sockaddr_un::sun_path)];
std::atomic<bool> g_signalPathSet{false};

void setSignalPath(const std::string& path) {
  g_signalPathSet.store(false);
  if (path.size() >= sizeof g_signalPath) return;
  std::memcpy(g_signalPath, path.c_str(), path.size() + 1);
  g_signalPathSet.store(true);
}

void removeSocketAndEnd(int signal) {
  if (g_signalPathSet.load()) unlink(g_signalPath);
  // The handler was reset on entry and the signal is held until the handler returns: then its
  // default action ends the process, which its parent sees as ended by that signal.
  raise(signal);
}

// Only where the signal's action is still the default: an ignored SIGHUP (nohup) stays ignored and
// a handler of the embedding program stays its own.
void removeSocketOnEndingSignals() {
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = removeSocketAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(number, &action, nullptr);
  }
}

// Whether the process that named a socket is gone for certain.
bool ownerGone(const std::string& path) {
  const int pid = std::atoi(path.substr(path.rfind('/') + 1).c_str());
  return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// The socket of a process that ended without removing it (killed with SIGKILL, or it crashed),
// found when nobody listened on it: removed once its process is gone for certain.
void removeIfAbandoned(const std::string& path) {
  if (ownerGone(path)) unlink(path.c_str());
}

// The sockets in the folder, other than this process's own.
std::vector<std::string> otherSockets(const std::string& dir) {
  std::vector<std::string> paths;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return paths;
  const std::string own = std::to_string(getpid()) + ".sock";
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0 && name != own) paths.push_back(dir + "/" + name);
  }
  closedir(d);
  return paths;
}

// Answers one request of another process on the listener thread.
LRESULT handle(const Request& r, std::vector<uint8_t>& data) {
  HWND hwnd = windowOf(r.window);
  WPARAM wParam = static_cast<WPARAM>(r.wParam);
  LPARAM lParam = static_cast<LPARAM>(r.lParam);
  switch (r.op) {
    case kFind: {
      if (data.size() % 2 != 0 || data.size() / 2 > kMaxClassUnits) return 0;
      std::u16string name(data.size() / 2, u'\0');
      std::memcpy(name.data(), data.data(), data.size());
      return static_cast<LRESULT>(windowWord(findLocalTopLevel(name)));
    }
    case kCopyData: {
      if (ipcIsProxy(hwnd) || !IsWindow(hwnd)) return 0;
      COPYDATASTRUCT cds{static_cast<ULONG_PTR>(r.lParam), static_cast<DWORD>(data.size()),
                         data.empty() ? nullptr : data.data()};
      // The sender has no window in this process: wParam is 0.
      return SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    case kSend:
      if (r.msg < WM_USER || ipcIsProxy(hwnd) || !IsWindow(hwnd)) return 0;
      return SendMessageW(hwnd, r.msg, wParam, lParam);
    case kPost:
      if (r.msg < WM_USER || ipcIsProxy(hwnd)) return 0;
      return PostMessageW(hwnd, r.msg, wParam, lParam);
    case kForeground:
      if (ipcIsProxy(hwnd)) return 0;
      return SetForegroundWindow(hwnd);
    default:
      return 0;
  }
}

void serve(int listener) {
  for (;;) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      close(listener);  // shut down: the process listens in another folder now
      return;
    }
    // A peer that stops sending must not hold up the others for long.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    uint8_t head[kRequestBytes];
    Request r;
    if (readAll(fd, head, sizeof(head)) && decodeRequest(head, &r) && r.size <= kMaxData) {
      std::vector<uint8_t> data(r.size);
      if (data.empty() || readAll(fd, data.data(), data.size())) {
        LRESULT result = handle(r, data);
        uint8_t reply[kReplyBytes];
        putU32(reply, kMagic);
        putU32(reply + 4, 0);
        putU64(reply + 8, static_cast<uint64_t>(result));
        writeAll(fd, reply, sizeof(reply));
      }
    }
    close(fd);
  }
}

// One request to the listener at `path`. False when it cannot be reached or does not answer.
bool request(const std::string& path, const Request& r, const void* data, LRESULT* result,
             int timeoutSec) {
  sockaddr_un addr;
  if (!fillAddress(path, &addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (timeoutSec > 0) {
    timeval tv{timeoutSec, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  }
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    uint8_t head[kRequestBytes];
    encodeRequest(r, head);
    uint8_t reply[kReplyBytes];
    ok = writeAll(fd, head, sizeof(head)) && (r.size == 0 || writeAll(fd, data, r.size)) &&
         readAll(fd, reply, sizeof(reply)) && getU32(reply) == kMagic;
    if (ok) *result = static_cast<LRESULT>(getU64(reply + 8));
  } else if (errno == ECONNREFUSED || errno == ENOENT) {
    removeIfAbandoned(path);
  }
  close(fd);
  return ok;
}

bool proxyOf(HWND h, Proxy* out) {
  std::lock_guard<std::mutex> lk(ipc().lock);
  auto it = ipc().proxies.find(reinterpret_cast<uintptr_t>(h));
  if (it == ipc().proxies.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace

bool ipcIsProxy(HWND hwnd) {
  std::lock_guard<std::mutex> lk(ipc().lock);
  return ipc().proxies.count(reinterpret_cast<uintptr_t>(hwnd)) != 0;
}

void ipcEnsureListening() {
  std::string dir = folder();
  std::lock_guard<std::mutex> lk(ipc().lock);
  if (ipc().listening) return;
  ipc().listening = true;
  makeFolders(dir);
  std::string path = dir + "/" + std::to_string(getpid()) + ".sock";
  sockaddr_un addr;
  if (!fillAddress(path, &addr)) {
    std::fprintf(stderr, "window system: socket path too long, other processes cannot reach this one: %s\n",
                 path.c_str());
    return;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  unlink(path.c_str());  // left by an earlier process with this id
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 8) != 0) {
    std::fprintf(stderr, "window system: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
    close(fd);
    return;
  }
  ipc().socketPath = path;
  ipc().listener = fd;
  setSignalPath(path);
  static bool removing = false;
  if (!removing) {
    removing = true;
    std::atexit(removeSocket);
    // A program that ends with threads still running ends with quick_exit, which runs only these.
    std::at_quick_exit(removeSocket);
    removeSocketOnEndingSignals();
  }
  std::thread(serve, fd).detach();
  // What runs that were killed outright left behind goes now. A process of another process
  // namespace may share the folder under a number that is free here, so a socket goes only when
  // nobody listens on it either (the probe does not block: a busy listener is a live one).
  for (const std::string& other : otherSockets(dir)) {
    sockaddr_un to;
    if (!ownerGone(other) || !fillAddress(other, &to)) continue;
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) continue;
    if (connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno == ECONNREFUSED) unlink(other.c_str());
    close(probe);
  }
}

HWND ipcFindWindow(const std::u16string& className) {
  if (className.size() > kMaxClassUnits) return nullptr;
  for (const std::string& path : otherSockets(folder())) {
    Request find;
    find.op = kFind;
    find.size = static_cast<uint32_t>(className.size() * 2);
    LRESULT found = 0;
    if (!request(path, find, className.data(), &found, 5) || found <= 0 || found > UINT32_MAX)
      continue;
    uint32_t remote = static_cast<uint32_t>(found);
    std::lock_guard<std::mutex> lk(ipc().lock);
    for (auto& [h, p] : ipc().proxies)
      if (p.path == path && p.remote == remote) return reinterpret_cast<HWND>(h);
    uintptr_t h = ipc().nextProxy;
    ipc().nextProxy += 4;
    ipc().proxies[h] = {path, remote};
    return reinterpret_cast<HWND>(h);
  }
  return nullptr;
}

LRESULT ipcSend(HWND proxy, UINT msg, WPARAM wParam, LPARAM lParam) {
  Proxy p;
  if (!proxyOf(proxy, &p)) return 0;
  Request r;
  r.window = p.remote;
  r.msg = msg;
  const void* data = nullptr;
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds == nullptr || cds->cbData > kMaxData || (cds->cbData > 0 && cds->lpData == nullptr)) return 0;
    r.op = kCopyData;
    r.lParam = cds->dwData;
    r.size = cds->cbData;
    data = cds->lpData;
  } else if (msg >= WM_USER) {
    r.op = kSend;
    r.wParam = wParam;
    r.lParam = static_cast<uint64_t>(lParam);
  } else {
    return 0;
  }
  // Bounded as the other requests are, more generously: a process that does not answer (stopped,
  // or stuck in its window procedure) must not hold the sender for good.
  LRESULT result = 0;
  request(p.path, r, data, &result, 10);
  return result;
}

BOOL ipcPost(HWND proxy, UINT msg, WPARAM wParam, LPARAM lParam) {
  Proxy p;
  if (!proxyOf(proxy, &p) || msg < WM_USER) return FALSE;
  Request r;
  r.op = kPost;
  r.window = p.remote;
  r.msg = msg;
  r.wParam = wParam;
  r.lParam = static_cast<uint64_t>(lParam);
  LRESULT result = 0;
  request(p.path, r, nullptr, &result, 5);
  return result != 0;
}

BOOL ipcForeground(HWND proxy) {
  Proxy p;
  if (!proxyOf(proxy, &p)) return FALSE;
  Request r;
  r.op = kForeground;
  r.window = p.remote;
  LRESULT result = 0;
  request(p.path, r, nullptr, &result, 5);
  return result != 0;
}

}  // namespace winsys

void WinceUi_SetIpcFolder(const char* path) {
  bool relisten = false;
  {
    std::lock_guard<std::mutex> lk(winsys::ipc().lock);
    winsys::IpcState& s = winsys::ipc();
    s.folderOverride = path ? path : "";
    if (s.listening) {
      // Other processes look for this one in the new folder: its listener moves there (the old
      // one's thread ends when its socket is shut down).
      relisten = true;
      s.listening = false;
      if (s.listener >= 0) shutdown(s.listener, SHUT_RDWR);
      s.listener = -1;
      winsys::setSignalPath("");
      if (!s.socketPath.empty()) unlink(s.socketPath.c_str());
      s.socketPath.clear();
    }
  }
  if (relisten) winsys::ipcEnsureListening();
}

namespace wince {

std::string sharedObjectFolder() {
  const std::string path = winsys::folder();
  winsys::makeFolders(path);
  return path;
}

}  // namespace wince
