// The connection manager port over the platform's Connection Manager.
#include "net/jpl_connmgr.h"

#include <connmgr.h>
#include <windows.h>

#include <iterator>

#include "port/jpl_deviceinfo.h"
#include "port/vorn_os_services.h"
#include "port/vorn_properties.h"

namespace {

constexpr DWORD kEstablishTimeoutMs = 40000;
// Destination-network texts longer than this are cut (a GUID's text has 38 characters).
constexpr size_t kMaxNetworkText = 100;
// Each proxy value is published as at most this many UTF-8 bytes with its terminator.
constexpr int kProxyValueBuffer = 256;

const char kProxyProperty[] = "com.sun.midp.io.http.proxy";
const char kProxyLoginProperty[] = "com.sun.midp.io.http.proxy.login";
const char kProxyPasswordProperty[] = "com.sun.midp.io.http.proxy.password";

struct ConnmgrPort {
  HANDLE connection = nullptr;  // null: none
  int32_t useCount = 0;
  CONNMGR_CONNECTIONINFO info{};
};
ConnmgrPort g_connmgr;

// The destination network chosen by the device information, else the Internet.
GUID destinationNetwork() {
  const char* name =
      jpl_deviceinfo_getUsePreDestNet() != 0 ? "deviceinfo.predestnetguid" : "deviceinfo.destnetguid";
  const char* value = Vorn_getProperty(name);
  if (value == nullptr || value[0] == '\0') return IID_DestNetInternet;
  WCHAR wide[kMaxNetworkText + 1];
  const size_t count = mbstowcs(wide, value, kMaxNetworkText);
  if (count == static_cast<size_t>(-1)) return IID_DestNetInternet;
  wide[count < kMaxNetworkText ? count : kMaxNetworkText] = 0;
  GUID guid;
  return CLSIDFromString(wide, &guid) == NOERROR ? guid : IID_DestNetInternet;
}

// Publishes one proxy string. The record's strings need not be terminated, so the value is read
// at most to the end of its field; a value whose UTF-8 form does not fit the buffer leaves the
// property absent rather than cut.
void publishProxyValue(const char* property, const WCHAR* field, size_t fieldUnits) {
  size_t units = 0;
  while (units < fieldUnits && field[units] != 0) ++units;
  if (units == 0) {
    Vorn_setProperty(property, "");
    return;
  }
  char utf8[kProxyValueBuffer];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, field, static_cast<int>(units), utf8,
                                        kProxyValueBuffer - 1, nullptr, nullptr);
  if (bytes <= 0) return;
  utf8[bytes] = '\0';
  Vorn_setProperty(property, utf8);
}

void publishProxy(HANDLE connection) {
  PROXY_CONFIG proxy{};
  proxy.dwType = CONNMGR_FLAG_PROXY_HTTP;
  const HRESULT hr = ConnMgrProviderMessage(connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                            reinterpret_cast<BYTE*>(&proxy), sizeof proxy);
  if (FAILED(hr)) return;
  publishProxyValue(kProxyProperty, proxy.szProxyServer, std::size(proxy.szProxyServer));
  publishProxyValue(kProxyLoginProperty, proxy.szUsername, std::size(proxy.szUsername));
  publishProxyValue(kProxyPasswordProperty, proxy.szPassword, std::size(proxy.szPassword));
}

}  // namespace

void jpl_connmgr_connect() {
  ConnmgrPort& cm = g_connmgr;
  ++cm.useCount;  // counted also when the connection then fails: every connect has its release
  if (cm.connection != nullptr) {
    DWORD status = 0;
    if (SUCCEEDED(ConnMgrConnectionStatus(cm.connection, &status)) &&
        status == CONNMGR_STATUS_CONNECTED) {
      return;
    }
  }
  cm.info = CONNMGR_CONNECTIONINFO{};
  cm.info.cbSize = sizeof cm.info;
  cm.info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
  cm.info.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
  cm.info.dwPriority = CONNMGR_PRIORITY_USERBACKGROUND;
  cm.info.bExclusive = FALSE;
  cm.info.bDisabled = FALSE;
  cm.info.guidDestNet = destinationNetwork();
  Vorn_removeProperty(kProxyProperty);
  Vorn_removeProperty(kProxyLoginProperty);
  Vorn_removeProperty(kProxyPasswordProperty);
  HANDLE fresh = nullptr;
  DWORD status = 0;
  const HRESULT hr = ConnMgrEstablishConnectionSync(&cm.info, &fresh, kEstablishTimeoutMs, &status);
  if (FAILED(hr) || status != CONNMGR_STATUS_CONNECTED) {
    // Nothing is kept; a handle handed out with the failure is given back, not leaked.
    if (fresh != nullptr) ConnMgrReleaseConnection(fresh, 0);
    return;
  }
  publishProxy(fresh);
  // A stored handle whose connection was lost is given back: only one connection is held, and
  // the last release gives back what is held.
  if (cm.connection != nullptr) ConnMgrReleaseConnection(cm.connection, 0);
  cm.connection = fresh;
}

void jpl_connmgr_release() {
  ConnmgrPort& cm = g_connmgr;
  if (--cm.useCount > 0) return;
  cm.useCount = 0;
  HANDLE held = cm.connection;
  cm.connection = nullptr;
  if (held != nullptr) ConnMgrReleaseConnection(held, 0);
}

int32_t jpl_connmgr_useCount() { return g_connmgr.useCount; }

extern "C" void jpl_connmgr_probe(vorn::ClassObject*) {
  jpl_connmgr_connect();
  jpl_connmgr_release();
}

extern "C" void jpl_connmgr_usePreDestNet(vorn::ClassObject*, int32_t flag) {
  jpl_deviceinfo_setUsePreDestNet(flag);
}

extern "C" vorn::StringObject* jpl_connmgr_setting(vorn::ClassObject* cls, vorn::StringObject* name) {
  return System_getProperty(cls, name);
}
