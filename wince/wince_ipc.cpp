// Windows of other processes. Each process with a top-level window listens on a local socket
// "<pid>.sock" in the IPC folder (default: the "windows" folder under the device root). Another
// process finds a window by class name by asking each listener in turn, and gets a proxy handle
// through which it can send WM_COPYDATA (the data travels with the request), send or post
// application messages (WM_USER and above, whose parameters are plain numbers) and bring the
// window to the foreground. Other system messages carry pointers and are not forwarded.
//
// Request: seven 32-bit words (magic, operation, window, message, wParam, lParam, data length)
// and the data; reply: two words (magic, result). Words are in host order: both ends are this
// program on one machine.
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

#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

namespace winsys {
namespace {

constexpr uint32_t kMagic = 0x314D5756;  // "VWM1"
constexpr uint32_t kMaxData = 16 * 1024 * 1024;
constexpr uint32_t kMaxClassUnits = 256;
enum Op : uint32_t { kFind = 1, kSend = 2, kPost = 3, kCopyData = 4, kForeground = 5 };

struct Proxy {
  std::string path;
  uint32_t remote;
};

// Made on first use (the folder may be set from a static initializer) and never destroyed (the
// listener thread runs until the process ends).
struct IpcState {
  std::mutex lock;
  std::string folderOverride;
  std::map<uintptr_t, Proxy> proxies;
  uintptr_t nextProxy = 0x7F000000;
  bool listening = false;
  std::string socketPath;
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

// Answers one request of another process on the listener thread.
uint32_t handle(uint32_t op, HWND hwnd, uint32_t msg, uint32_t wParam, uint32_t lParam,
                std::vector<uint8_t>& data) {
  switch (op) {
    case kFind: {
      if (data.size() % 2 != 0 || data.size() / 2 > kMaxClassUnits) return 0;
      std::u16string name(data.size() / 2, u'\0');
      std::memcpy(name.data(), data.data(), data.size());
      return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(findLocalTopLevel(name)));
    }
    case kCopyData: {
      if (ipcIsProxy(hwnd) || !IsWindow(hwnd)) return 0;
      COPYDATASTRUCT cds{lParam, static_cast<DWORD>(data.size()), data.empty() ? nullptr : data.data()};
      // The sender has no window in this process: wParam is 0.
      return static_cast<uint32_t>(SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    }
    case kSend:
      if (msg < WM_USER || ipcIsProxy(hwnd) || !IsWindow(hwnd)) return 0;
      return static_cast<uint32_t>(SendMessageW(hwnd, msg, wParam, static_cast<LPARAM>(lParam)));
    case kPost:
      if (msg < WM_USER || ipcIsProxy(hwnd)) return 0;
      return static_cast<uint32_t>(PostMessageW(hwnd, msg, wParam, static_cast<LPARAM>(lParam)));
    case kForeground:
      if (ipcIsProxy(hwnd)) return 0;
      return static_cast<uint32_t>(SetForegroundWindow(hwnd));
    default:
      return 0;
  }
}

void serve(int listener) {
  for (;;) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // A peer that stops sending must not hold up the others for long.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    uint32_t head[7];
    if (readAll(fd, head, sizeof(head)) && head[0] == kMagic && head[6] <= kMaxData) {
      std::vector<uint8_t> data(head[6]);
      if (data.empty() || readAll(fd, data.data(), data.size())) {
        uint32_t result = handle(head[1], reinterpret_cast<HWND>(static_cast<uintptr_t>(head[2])),
                                 head[3], head[4], head[5], data);
        uint32_t reply[2] = {kMagic, result};
        writeAll(fd, reply, sizeof(reply));
      }
    }
    close(fd);
  }
}

// One request to the listener at `path`. False when it cannot be reached or does not answer.
bool request(const std::string& path, uint32_t op, uint32_t hwnd, uint32_t msg, uint32_t wParam,
             uint32_t lParam, const void* data, uint32_t size, uint32_t* result, int timeoutSec) {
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
    uint32_t head[7] = {kMagic, op, hwnd, msg, wParam, lParam, size};
    uint32_t reply[2];
    ok = writeAll(fd, head, sizeof(head)) && (size == 0 || writeAll(fd, data, size)) &&
         readAll(fd, reply, sizeof(reply)) && reply[0] == kMagic;
    if (ok) *result = reply[1];
  } else if (errno == ECONNREFUSED || errno == ENOENT) {
    // Nobody listens: a process that ended without removing its socket. Removed when that
    // process is gone for certain.
    int pid = std::atoi(path.substr(path.rfind('/') + 1).c_str());
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) unlink(path.c_str());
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
  std::atexit(removeSocket);
  std::thread(serve, fd).detach();
}

HWND ipcFindWindow(const std::u16string& className) {
  if (className.size() > kMaxClassUnits) return nullptr;
  std::string dir = folder();
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return nullptr;
  std::vector<std::string> paths;
  std::string own = std::to_string(getpid()) + ".sock";
  // The 64-bit form: the plain one of a 32-bit program fails on file systems with large inode
  // numbers.
  while (dirent64* e = readdir64(d)) {
    std::string name = e->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0 && name != own)
      paths.push_back(dir + "/" + name);
  }
  closedir(d);
  for (const std::string& path : paths) {
    uint32_t remote = 0;
    if (!request(path, kFind, 0, 0, 0, 0, className.data(),
                 static_cast<uint32_t>(className.size() * 2), &remote, 5) ||
        remote == 0)
      continue;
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
  uint32_t result = 0;
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds == nullptr || cds->cbData > kMaxData || (cds->cbData > 0 && cds->lpData == nullptr)) return 0;
    request(p.path, kCopyData, p.remote, msg, 0, static_cast<uint32_t>(cds->dwData), cds->lpData,
            cds->cbData, &result, 0);
  } else if (msg >= WM_USER) {
    request(p.path, kSend, p.remote, msg, wParam, static_cast<uint32_t>(lParam), nullptr, 0, &result, 0);
  }
  return static_cast<LRESULT>(result);
}

BOOL ipcPost(HWND proxy, UINT msg, WPARAM wParam, LPARAM lParam) {
  Proxy p;
  uint32_t result = 0;
  if (!proxyOf(proxy, &p) || msg < WM_USER) return FALSE;
  request(p.path, kPost, p.remote, msg, wParam, static_cast<uint32_t>(lParam), nullptr, 0, &result, 5);
  return result != 0;
}

BOOL ipcForeground(HWND proxy) {
  Proxy p;
  uint32_t result = 0;
  if (!proxyOf(proxy, &p)) return FALSE;
  request(p.path, kForeground, p.remote, 0, 0, 0, nullptr, 0, &result, 5);
  return result != 0;
}

}  // namespace winsys

void WinceUi_SetIpcFolder(const char* path) {
  std::lock_guard<std::mutex> lk(winsys::ipc().lock);
  winsys::ipc().folderOverride = path ? path : "";
}
