// The connection-manager port over the stand-in's model: the destination network, one connection
// for every user, the proxy properties and the time-out.
#include <connmgr.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "net/jpl_connmgr.h"
#include "port/jpl_deviceinfo.h"
#include "port/vorn_properties.h"
#include "wince_net_testing.h"
#include "wince_testing.h"

namespace {

constexpr GUID kOffice = {0x11112222, 0x3333, 0x4444, {0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}};
constexpr GUID kOperator = {0xAAAABBBB, 0xCCCC, 0xDDDD, {0xEE, 0xFF, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};
const char kOfficeText[] = "{11112222-3333-4444-5566-778899aabbcc}";
const char kOperatorText[] = "{AAAABBBB-CCCC-DDDD-EEFF-001122334455}";

const char* const kProxyNames[] = {"com.sun.midp.io.http.proxy", "com.sun.midp.io.http.proxy.login",
                                   "com.sun.midp.io.http.proxy.password"};

std::string property(const char* name) {
  const char* value = Vorn_getProperty(name);
  return value == nullptr ? "<absent>" : value;
}

template <size_t N>
void fill(WCHAR (&field)[N], char16_t unit, size_t count) {
  for (size_t i = 0; i < N; ++i) field[i] = i < count ? unit : 0;
}

class ConnmgrPort : public ::testing::Test {
 protected:
  void SetUp() override {
    wince::connmgrReset();
    for (const char* name : {"deviceinfo.destnetguid", "deviceinfo.predestnetguid"}) Vorn_removeProperty(name);
    for (const char* name : kProxyNames) Vorn_removeProperty(name);
    jpl_deviceinfo_setUsePreDestNet(0);
  }
  void TearDown() override {
    EXPECT_EQ(jpl_connmgr_useCount(), 0);
    EXPECT_EQ(wince::connmgrStats().open, 0);
  }
  static wince::ConnmgrNetwork network(const GUID& guid) {
    wince::ConnmgrNetwork n;
    n.guid = guid;
    return n;
  }
  static wince::ConnmgrNetwork withProxy(const GUID& guid, const char16_t* server, const char16_t* user,
                                         const char16_t* password) {
    wince::ConnmgrNetwork n = network(guid);
    n.hasProxy = true;
    n.proxy.dwType = CONNMGR_FLAG_PROXY_HTTP;
    std::u16string s(server), u(user), p(password);
    std::memcpy(n.proxy.szProxyServer, s.c_str(), (s.size() + 1) * 2);
    std::memcpy(n.proxy.szUsername, u.c_str(), (u.size() + 1) * 2);
    std::memcpy(n.proxy.szPassword, p.c_str(), (p.size() + 1) * 2);
    return n;
  }
  // The network the next connect asks for.
  static GUID requested() {
    jpl_connmgr_connect();
    const GUID g = wince::connmgrStats().lastInfo.guidDestNet;
    jpl_connmgr_release();
    return g;
  }
};

TEST_F(ConnmgrPort, DestinationNetworkAndRequest) {
  wince::connmgrSetNetwork(network(kOffice));
  wince::connmgrSetNetwork(network(kOperator));
  EXPECT_TRUE(requested() == IID_DestNetInternet) << "missing";
  const std::string malformed[] = {"", "office", "{11112222-3333-4444-5566-778899aabbc}",
                                   std::string(kOfficeText) + " ", std::string(150, '{')};
  for (const std::string& text : malformed) {
    Vorn_setProperty("deviceinfo.destnetguid", text.c_str());
    EXPECT_TRUE(requested() == IID_DestNetInternet) << text;
  }
  Vorn_setProperty("deviceinfo.destnetguid", kOfficeText);
  Vorn_setProperty("deviceinfo.predestnetguid", kOperatorText);
  EXPECT_TRUE(requested() == kOffice);
  jpl_deviceinfo_setUsePreDestNet(1);
  EXPECT_TRUE(requested() == kOperator);
  const wince::ConnmgrStats stats = wince::connmgrStats();
  EXPECT_EQ(stats.lastInfo.cbSize, sizeof(CONNMGR_CONNECTIONINFO));
  EXPECT_EQ(stats.lastInfo.dwParams, static_cast<DWORD>(CONNMGR_PARAM_GUIDDESTNET));
  EXPECT_EQ(stats.lastInfo.dwFlags, static_cast<DWORD>(CONNMGR_FLAG_PROXY_HTTP));
  EXPECT_EQ(stats.lastInfo.dwPriority, 0x2000u);
  EXPECT_EQ(stats.lastInfo.bExclusive, FALSE);
  EXPECT_EQ(stats.lastInfo.hWnd, nullptr);
  EXPECT_EQ(stats.lastTimeoutMs, 40000u);
}

TEST_F(ConnmgrPort, OneConnectionUntilTheLastRelease) {
  jpl_connmgr_connect();
  jpl_connmgr_connect();
  EXPECT_EQ(jpl_connmgr_useCount(), 2);
  EXPECT_EQ(wince::connmgrStats().establishCalls, 1) << "the second user finds it connected";
  jpl_connmgr_release();
  EXPECT_EQ(wince::connmgrStats().open, 1);
  jpl_connmgr_release();
  EXPECT_EQ(wince::connmgrStats().open, 0);
  EXPECT_EQ(wince::connmgrStats().released, 1);
  jpl_connmgr_release();  // one too many: the count stays at 0
  EXPECT_EQ(jpl_connmgr_useCount(), 0);
  EXPECT_EQ(wince::connmgrStats().released, 1);
}

TEST_F(ConnmgrPort, ProxyPropertiesComeWithTheConnection) {
  wince::connmgrSetNetwork(withProxy(IID_DestNetInternet, u"proxy.example:8080", u"", u"s\u00E9cret"));
  jpl_connmgr_connect();
  EXPECT_EQ(property(kProxyNames[0]), "proxy.example:8080");
  EXPECT_EQ(property(kProxyNames[1]), "") << "no user name gives an empty login";
  EXPECT_EQ(property(kProxyNames[2]), "s\xC3\xA9" "cret");
  // While connected, a further connect touches nothing.
  Vorn_setProperty(kProxyNames[0], "marker");
  jpl_connmgr_connect();
  EXPECT_EQ(property(kProxyNames[0]), "marker");
  jpl_connmgr_release();
  jpl_connmgr_release();
  // A network without a proxy: every proxy property is gone.
  wince::connmgrSetNetwork(network(IID_DestNetInternet));
  jpl_connmgr_connect();
  for (const char* name : kProxyNames) EXPECT_EQ(property(name), "<absent>") << name;
  jpl_connmgr_release();
}

TEST_F(ConnmgrPort, ProxyStringsAreReadWithinTheirFields) {
  struct Case {
    char16_t unit;
    size_t serverUnits;  // all 256 means no terminator
    size_t userUnits;    // all 32 means no terminator
    bool serverPresent;
    size_t serverBytes;
  };
  const Case cases[] = {
      {u'a', 255, 32, true, 255},    // the longest that fits, and a user name without terminator
      {u'a', 256, 32, false, 0},     // no terminator and 256 bytes: does not fit
      {u'\u20AC', 85, 32, true, 255},  // 85 x 3 bytes fits exactly
      {u'\u20AC', 86, 32, false, 0},
      {u'\u20AC', 256, 32, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.serverUnits << " units of " << static_cast<int>(c.unit));
    wince::ConnmgrNetwork n = network(IID_DestNetInternet);
    n.hasProxy = true;
    fill(n.proxy.szProxyServer, c.unit, c.serverUnits);
    fill(n.proxy.szUsername, u'u', c.userUnits);
    fill(n.proxy.szPassword, u'\u20AC', 32);  // 96 bytes, unterminated
    // Bytes after the fields must never be read as part of them.
    fill(n.proxy.szProxyOverride, u'X', 64);
    wince::connmgrSetNetwork(n);
    jpl_connmgr_connect();
    if (c.serverPresent) {
      EXPECT_EQ(property(kProxyNames[0]).size(), c.serverBytes);
    } else {
      EXPECT_EQ(property(kProxyNames[0]), "<absent>");
    }
    EXPECT_EQ(property(kProxyNames[1]), std::string(c.userUnits, 'u'));
    EXPECT_EQ(property(kProxyNames[2]).size(), 96u);
    jpl_connmgr_release();
  }
}

TEST_F(ConnmgrPort, TimeOutLeavesNoConnectionAndNoProxy) {
  wince::connmgrSetNetwork(withProxy(IID_DestNetInternet, u"proxy:80", u"me", u"pw"));
  jpl_connmgr_connect();
  jpl_connmgr_release();
  ASSERT_EQ(property(kProxyNames[0]), "proxy:80");
  wince::FakeClock clock;
  wince::ScopedClock scoped(clock);
  wince::ConnmgrNetwork slow = withProxy(IID_DestNetInternet, u"proxy:80", u"me", u"pw");
  slow.delayMs = 50000;
  wince::connmgrSetNetwork(slow);
  std::thread vm([] { jpl_connmgr_connect(); });
  if (!clock.awaitBlockedThreads(1, "the connection's delay")) {
    vm.detach();  // it never waited: the test ends with the failure
    FAIL();
  }
  clock.advance(40000);
  vm.join();
  for (const char* name : kProxyNames) EXPECT_EQ(property(name), "<absent>") << name;
  EXPECT_EQ(jpl_connmgr_useCount(), 1) << "a failed connect still counts";
  const int released = wince::connmgrStats().released;
  jpl_connmgr_release();
  EXPECT_EQ(wince::connmgrStats().released, released) << "nothing was held";
}

TEST_F(ConnmgrPort, ALostConnectionIsReplacedAndGivenBack) {
  jpl_connmgr_connect();
  wince::connmgrDropConnections(IID_DestNetInternet);
  jpl_connmgr_connect();
  wince::ConnmgrStats stats = wince::connmgrStats();
  EXPECT_EQ(stats.establishCalls, 2);
  EXPECT_EQ(stats.released, 1) << "the stale handle is given back";
  EXPECT_EQ(stats.open, 1);
  jpl_connmgr_release();
  jpl_connmgr_release();
  EXPECT_EQ(wince::connmgrStats().open, 0);
}

TEST_F(ConnmgrPort, AFailingNetworkLeavesNothingToRelease) {
  wince::ConnmgrNetwork failing = network(IID_DestNetInternet);
  failing.fails = true;
  wince::connmgrSetNetwork(failing);
  jpl_connmgr_connect();
  EXPECT_EQ(wince::connmgrStats().open, 0);
  jpl_connmgr_release();
  EXPECT_EQ(wince::connmgrStats().released, 0);
}

}  // namespace
