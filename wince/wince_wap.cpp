// The WAP stack's WDP layer over the model network: handles bound to local ports, datagrams queued
// for them, what is sent recorded and looped back when it goes to the device's own number, and the
// optional bridge to UDP on 127.0.0.1.
//
// One lock guards the model. A bridged handle has a reader thread that takes the UDP datagrams of
// its port and queues them like inbound datagrams; WapClose stops and joins it outside the lock.
#include <wap.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "wince/wince_builtin_modules.h"
#include "wince_messaging_testing.h"

namespace wince {
namespace {

struct Datagram {
  std::u16string sourceAddress;
  WAP_ADDRESS_TYPE sourceType = WAP_ADDRESS_TYPE_GSM_SMS;
  DWORD sourcePort = 0;
  DWORD destinationPort = 0;
  std::vector<uint8_t> data;
};

struct WapBinding {
  DWORD port = 0;
  HANDLE available = nullptr;
  std::deque<Datagram> queue;
  int udp = -1;  // the bridge's socket, -1 when not bridged
  std::atomic<bool> stopping{false};
  std::thread reader;
};

struct WapModel {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<WapBinding>> handles;
  uintptr_t nextHandle = 0x00A00010;
  std::vector<SentDatagram> sent;
  bool bridge = false;
};

WapModel& model() {
  static WapModel* m = new WapModel();  // never destroyed: reader threads may outlive a test
  return *m;
}

std::shared_ptr<WapBinding> find(WapModel& m, WAP_HANDLE handle) {
  auto found = m.handles.find(reinterpret_cast<uintptr_t>(handle));
  return found == m.handles.end() ? nullptr : found->second;
}

std::shared_ptr<WapBinding> findPort(WapModel& m, DWORD port) {
  for (auto& [id, b] : m.handles) {
    if (b->port == port) return b;
  }
  return nullptr;
}

// Lock held.
void deliver(WapBinding& b, Datagram d) {
  b.queue.push_back(std::move(d));
  SetEvent(b.available);
}

std::u16string addressText(const WAP_ADDRESS& a) {
  size_t n = 0;
  while (n < MAX_WAP_ADDRESS_LENGTH && a.ptsAddress[n] != 0) ++n;
  return std::u16string(a.ptsAddress, n);
}


int bindUdp(DWORD port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(port));
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void readUdp(std::shared_ptr<WapBinding> b) {
  std::vector<uint8_t> buffer(65536);
  while (!b->stopping.load()) {
    pollfd p{b->udp, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(b->udp, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) continue;
    Datagram d;
    d.sourceAddress = u"127.0.0.1";
    d.sourceType = WAP_ADDRESS_TYPE_UDP;
    d.sourcePort = ntohs(from.sin_port);
    d.destinationPort = b->port;
    d.data.assign(buffer.begin(), buffer.begin() + n);
    WapModel& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    deliver(*b, std::move(d));
  }
}

void sendUdp(DWORD port, const uint8_t* data, size_t size) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  ::close(fd);
}

}  // namespace

HRESULT wapOpen(WAP_LAYER layer, DWORD localPort, WAP_HANDLE* handle, HANDLE* messageAvailable) {
  if (layer != WAP_LAYER_WDP || handle == nullptr || messageAvailable == nullptr || localPort > 0xFFFF) {
    return E_INVALIDARG;
  }
  WapModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  // Port 0 is a sending handle: any number of them may be open.
  if (localPort != 0 && findPort(m, localPort) != nullptr) return WAP_E_PORTINUSE;
  auto b = std::make_shared<WapBinding>();
  b->port = localPort;
  b->available = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (b->available == nullptr) return E_OUTOFMEMORY;
  if (m.bridge && localPort != 0) {
    b->udp = bindUdp(localPort);
    if (b->udp < 0) {
      CloseHandle(b->available);
      return WAP_E_PORTINUSE;
    }
    b->reader = std::thread(readUdp, b);
  }
  const uintptr_t id = m.nextHandle;
  m.nextHandle += 4;
  m.handles.emplace(id, b);
  *handle = reinterpret_cast<WAP_HANDLE>(id);
  *messageAvailable = b->available;
  return S_OK;
}

HRESULT wapClose(WAP_HANDLE handle) {
  std::shared_ptr<WapBinding> b;
  {
    WapModel& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    auto found = m.handles.find(reinterpret_cast<uintptr_t>(handle));
    if (found == m.handles.end()) return WAP_E_INVALIDHANDLE;
    b = found->second;
    m.handles.erase(found);
  }
  b->stopping = true;
  if (b->reader.joinable()) b->reader.join();
  if (b->udp >= 0) ::close(b->udp);
  CloseHandle(b->available);
  return S_OK;
}

HRESULT wapGetNextPrimitiveSize(WAP_HANDLE handle, DWORD* size) {
  if (size == nullptr) return E_INVALIDARG;
  WapModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  auto b = find(m, handle);
  if (b == nullptr) return WAP_E_INVALIDHANDLE;
  if (b->queue.empty()) return WAP_E_NOPRIMITIVE;
  *size = static_cast<DWORD>(sizeof(WDP_UNITDATA) + b->queue.front().data.size());
  return S_OK;
}

HRESULT wapRead(WAP_HANDLE handle, WAP_PRIMITIVE_BASE* buffer, DWORD bufferSize) {
  if (buffer == nullptr) return E_INVALIDARG;
  WapModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  auto b = find(m, handle);
  if (b == nullptr) return WAP_E_INVALIDHANDLE;
  if (b->queue.empty()) return WAP_E_NOPRIMITIVE;
  const Datagram& d = b->queue.front();
  if (bufferSize < sizeof(WDP_UNITDATA) + d.data.size()) return WAP_E_BUFFERTOOSMALL;
  auto* bytes = reinterpret_cast<uint8_t*>(buffer);
  WDP_UNITDATA unit{};
  unit.wpiPrimitiveID = WAP_PRIMITIVE_ID_T_DUNITDATA;
  unit.wptPrimitiveType = WAP_PRIMITIVE_TYPE_INDICATION;
  unit.dwValidFields = WDP_FIELD_SOURCEADDRESS | WDP_FIELD_SOURCEPORT | WDP_FIELD_DESTINATIONPORT | WDP_FIELD_USERDATA;
  unit.waSourceAddress.watAddressType = d.sourceType;
  d.sourceAddress.copy(unit.waSourceAddress.ptsAddress, std::min(d.sourceAddress.size(), size_t{MAX_WAP_ADDRESS_LENGTH - 1}));
  unit.dwSourcePort = d.sourcePort;
  unit.dwDestinationPort = d.destinationPort;
  unit.pbUserData = bytes + sizeof(WDP_UNITDATA);
  unit.dwUserDataSize = static_cast<DWORD>(d.data.size());
  std::memcpy(bytes, &unit, sizeof unit);
  if (!d.data.empty()) std::memcpy(bytes + sizeof(WDP_UNITDATA), d.data.data(), d.data.size());
  b->queue.pop_front();
  if (b->queue.empty()) ResetEvent(b->available);
  return S_OK;
}

HRESULT wapSend(WAP_HANDLE handle, const WAP_PRIMITIVE_BASE* primitive) {
  if (primitive == nullptr || primitive->wpiPrimitiveID != WAP_PRIMITIVE_ID_T_DUNITDATA ||
      primitive->wptPrimitiveType != WAP_PRIMITIVE_TYPE_REQUEST) {
    return E_INVALIDARG;
  }
  WDP_UNITDATA unit;
  std::memcpy(&unit, primitive, sizeof unit);
  constexpr DWORD kNeeded = WDP_FIELD_DESTINATIONADDRESS | WDP_FIELD_DESTINATIONPORT;
  if ((unit.dwValidFields & kNeeded) != kNeeded || unit.dwDestinationPort > 0xFFFF ||
      ((unit.dwValidFields & WDP_FIELD_USERDATA) != 0 && unit.pbUserData == nullptr && unit.dwUserDataSize != 0)) {
    return E_INVALIDARG;
  }
  SentDatagram sent;
  sent.addressType = unit.waDestinationAddress.watAddressType;
  sent.destination = addressText(unit.waDestinationAddress);
  sent.sourcePort = (unit.dwValidFields & WDP_FIELD_SOURCEPORT) != 0 ? unit.dwSourcePort : 0;
  sent.destinationPort = unit.dwDestinationPort;
  if ((unit.dwValidFields & WDP_FIELD_USERDATA) != 0 && unit.dwUserDataSize != 0) {
    sent.data.assign(unit.pbUserData, unit.pbUserData + unit.dwUserDataSize);
  }
  // A datagram over SMS to the device's own number (the SMS model's) comes back.
  const std::u16string own = smsOwnNumber();
  const bool toOwnNumber = sent.addressType == WAP_ADDRESS_TYPE_GSM_SMS && smsIsOwnNumber(sent.destination);
  WapModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  if (find(m, handle) == nullptr) return WAP_E_INVALIDHANDLE;
  if (m.bridge) {
    sendUdp(sent.destinationPort, sent.data.data(), sent.data.size());
  } else if (toOwnNumber) {
    if (auto target = findPort(m, sent.destinationPort); target != nullptr && sent.destinationPort != 0) {
      sent.loopedBack = true;
      Datagram d;
      d.sourceAddress = own;
      d.sourcePort = sent.sourcePort;
      d.destinationPort = sent.destinationPort;
      d.data = sent.data;
      deliver(*target, std::move(d));
    }
  }
  m.sent.push_back(std::move(sent));
  return S_OK;
}

bool wapInject(DWORD port, std::u16string_view sourceAddress, DWORD sourcePort, const std::vector<uint8_t>& data) {
  WapModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  auto target = port == 0 ? nullptr : findPort(m, port);
  if (target == nullptr) return false;
  Datagram d;
  d.sourceAddress = std::u16string(sourceAddress);
  d.sourcePort = sourcePort;
  d.destinationPort = port;
  d.data = data;
  deliver(*target, std::move(d));
  return true;
}

std::vector<SentDatagram> wapSent() {
  WapModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  return m.sent;
}

void wapSetUdpBridge(bool on) {
  WapModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  m.bridge = on;
}

void wapReset() {
  WapModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  m.sent.clear();
  m.bridge = false;
}

int wapOpenHandleCount() {
  WapModel& m = model();
  std::lock_guard<std::mutex> guard(m.lock);
  return static_cast<int>(m.handles.size());
}

}  // namespace wince
