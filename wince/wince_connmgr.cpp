// The Connection Manager model: destination networks keyed by GUID, connections handed out by
// establishing, their status, the HTTP proxy query and release. Waits follow the stand-in's clock,
// so tests make establishing slow or let it time out without waiting themselves.
#include <connmgr.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "wince_clock.h"
#include "wince_net_testing.h"

namespace wince {
namespace {

struct Connection {
  GUID network;
  bool live;
};

struct ConnmgrState {
  std::mutex lock;
  std::condition_variable changed;  // the clock's listener notifies it
  std::vector<ConnmgrNetwork> networks;
  std::unordered_map<uintptr_t, Connection> connections;
  uintptr_t nextHandle = 0x00C00000;
  ConnmgrStats stats;
};

ConnmgrNetwork internetNetwork() {
  ConnmgrNetwork n;
  n.guid = IID_DestNetInternet;
  return n;
}

ConnmgrState& state() {
  static ConnmgrState* s = [] {
    auto* made = new ConnmgrState();  // never destroyed: a waiting thread may outlive a test
    made->networks.push_back(internetNetwork());
    addClockListener([] {
      ConnmgrState& c = state();
      { std::lock_guard<std::mutex> guard(c.lock); }
      c.changed.notify_all();
    });
    return made;
  }();
  return *s;
}

const ConnmgrNetwork* findNetwork(const ConnmgrState& c, const GUID& guid) {
  for (const ConnmgrNetwork& n : c.networks) {
    if (n.guid == guid) return &n;
  }
  return nullptr;
}

Connection* findConnection(ConnmgrState& c, HANDLE handle) {
  auto found = c.connections.find(reinterpret_cast<uintptr_t>(handle));
  return found == c.connections.end() ? nullptr : &found->second;
}

int hexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at text[*at].
bool readHex(LPCOLESTR text, size_t* at, int digits, uint64_t* value) {
  uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = hexDigit(text[*at]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
    ++*at;
  }
  *value = v;
  return true;
}

bool parseGuid(LPCOLESTR text, GUID* guid) {
  size_t at = 0;
  uint64_t v = 0;
  if (text[at++] != u'{') return false;
  if (!readHex(text, &at, 8, &v)) return false;
  guid->Data1 = static_cast<DWORD>(v);
  if (text[at++] != u'-' || !readHex(text, &at, 4, &v)) return false;
  guid->Data2 = static_cast<WORD>(v);
  if (text[at++] != u'-' || !readHex(text, &at, 4, &v)) return false;
  guid->Data3 = static_cast<WORD>(v);
  if (text[at++] != u'-') return false;
  for (int i = 0; i < 8; ++i) {
    if (i == 2 && text[at++] != u'-') return false;
    if (!readHex(text, &at, 2, &v)) return false;
    guid->Data4[i] = static_cast<BYTE>(v);
  }
  return text[at] == u'}' && text[at + 1] == 0;
}

}  // namespace

void connmgrReset() {
  ConnmgrState& c = state();
  std::lock_guard<std::mutex> guard(c.lock);
  c.networks.assign(1, internetNetwork());
  c.connections.clear();
  c.stats = ConnmgrStats{};
}

void connmgrSetNetwork(const ConnmgrNetwork& network) {
  ConnmgrState& c = state();
  std::lock_guard<std::mutex> guard(c.lock);
  for (ConnmgrNetwork& n : c.networks) {
    if (n.guid == network.guid) {
      n = network;
      return;
    }
  }
  c.networks.push_back(network);
}

void connmgrDropConnections(const GUID& guid) {
  ConnmgrState& c = state();
  std::lock_guard<std::mutex> guard(c.lock);
  for (auto& [handle, connection] : c.connections) {
    if (connection.network == guid) connection.live = false;
  }
}

ConnmgrStats connmgrStats() {
  ConnmgrState& c = state();
  std::lock_guard<std::mutex> guard(c.lock);
  ConnmgrStats s = c.stats;
  s.open = static_cast<int>(c.connections.size());
  return s;
}

}  // namespace wince

using namespace wince;

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (text == nullptr || clsid == nullptr) return E_INVALIDARG;
  GUID parsed{};
  if (!parseGuid(text, &parsed)) {
    *clsid = GUID{};
    return CO_E_CLASSSTRING;
  }
  *clsid = parsed;
  return NOERROR;
}

HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection,
                                       DWORD timeoutMs, DWORD* status) {
  if (info == nullptr || connection == nullptr || info->cbSize != sizeof(CONNMGR_CONNECTIONINFO) ||
      (info->dwParams & CONNMGR_PARAM_GUIDDESTNET) == 0) {
    return E_INVALIDARG;
  }
  ConnmgrState& c = state();
  std::unique_lock<std::mutex> lock(c.lock);
  ++c.stats.establishCalls;
  c.stats.lastInfo = *info;
  c.stats.lastTimeoutMs = timeoutMs;
  *connection = nullptr;
  auto answer = [&](HRESULT result, DWORD s) {
    if (status != nullptr) *status = s;
    return result;
  };
  const ConnmgrNetwork* network = findNetwork(c, info->guidDestNet);
  if (network == nullptr) return answer(E_FAIL, CONNMGR_STATUS_NOPATHTODESTINATION);
  const GUID guid = network->guid;
  const bool fails = network->fails;
  const uint32_t delay = network->delayMs;
  const bool timesOut = delay >= timeoutMs;
  WinceClock& clock = currentClock();
  const uint64_t deadline = clock.monotonicMs() + (timesOut ? timeoutMs : delay);
  while (clock.monotonicMs() < deadline) clock.waitUntil(lock, c.changed, deadline);
  if (timesOut) return answer(E_FAIL, CONNMGR_STATUS_WAITINGCONNECTION);
  if (fails) return answer(E_FAIL, CONNMGR_STATUS_CONNECTIONFAILED);
  const uintptr_t handle = c.nextHandle;
  c.nextHandle += 4;
  c.connections.emplace(handle, Connection{guid, true});
  ++c.stats.established;
  *connection = reinterpret_cast<HANDLE>(handle);
  return answer(S_OK, CONNMGR_STATUS_CONNECTED);
}

HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status) {
  ConnmgrState& c = state();
  std::lock_guard<std::mutex> guard(c.lock);
  const Connection* found = findConnection(c, connection);
  if (found == nullptr || status == nullptr) return E_INVALIDARG;
  *status = found->live ? CONNMGR_STATUS_CONNECTED : CONNMGR_STATUS_DISCONNECTED;
  return S_OK;
}

HRESULT ConnMgrProviderMessage(HANDLE connection, const GUID* provider, DWORD*, DWORD message1,
                               DWORD message2, BYTE* parameters, ULONG parameterSize) {
  ConnmgrState& c = state();
  std::lock_guard<std::mutex> guard(c.lock);
  ++c.stats.proxyQueries;
  const Connection* found = findConnection(c, connection);
  if (found == nullptr || provider == nullptr || !(*provider == IID_ConnPrv_IProxyExtension) ||
      message1 != 0 || message2 != 0 || parameters == nullptr ||
      parameterSize != sizeof(PROXY_CONFIG)) {
    return E_INVALIDARG;
  }
  DWORD type;
  std::memcpy(&type, parameters, sizeof type);
  if (type != CONNMGR_FLAG_PROXY_HTTP) return E_INVALIDARG;
  const ConnmgrNetwork* network = findNetwork(c, found->network);
  if (network == nullptr || !network->hasProxy) return E_FAIL;
  std::memcpy(parameters, &network->proxy, sizeof(PROXY_CONFIG));
  return S_OK;
}

HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG) {
  ConnmgrState& c = state();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.connections.erase(reinterpret_cast<uintptr_t>(connection)) == 0) return E_INVALIDARG;
  ++c.stats.released;
  return S_OK;
}
