// The connection manager model and GUID parsing of the stand-in platform.
#include <connmgr.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "wince_net_testing.h"
#include "wince_testing.h"

namespace {

constexpr GUID kOffice = {0x11112222, 0x3333, 0x4444, {0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}};

CONNMGR_CONNECTIONINFO requestFor(const GUID& guid) {
  CONNMGR_CONNECTIONINFO info{};
  info.cbSize = sizeof info;
  info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
  info.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
  info.dwPriority = CONNMGR_PRIORITY_USERBACKGROUND;
  info.guidDestNet = guid;
  return info;
}

class ConnmgrTest : public ::testing::Test {
 protected:
  void SetUp() override { wince::connmgrReset(); }
  void TearDown() override { wince::connmgrReset(); }
};

TEST(ClsidFromString, ParsesTheBracedFormOnly) {
  struct Case {
    const char16_t* text;
    bool ok;
  };
  const Case cases[] = {
      {u"{436EF144-B4FB-4863-A041-8F905A62C572}", true},
      {u"{436ef144-b4fb-4863-a041-8f905a62c572}", true},
      {u"436EF144-B4FB-4863-A041-8F905A62C572", false},
      {u"{436EF144-B4FB-4863-A041-8F905A62C572", false},
      {u"{436EF144-B4FB-4863-A041-8F905A62C572}x", false},
      {u"{436EF144-B4FB-4863-A0418F905A62C572}", false},
      {u"{436EF144-B4FB-4863-A041-8F905A62C57}", false},
      {u"{436EF14G-B4FB-4863-A041-8F905A62C572}", false},
      {u"{436EF144 B4FB-4863-A041-8F905A62C572}", false},
      {u"{}", false},
      {u"", false},
      {u"Internet", false},
  };
  for (const Case& c : cases) {
    GUID g;
    std::memset(&g, 0xAB, sizeof g);
    const HRESULT hr = CLSIDFromString(c.text, &g);
    if (c.ok) {
      EXPECT_EQ(hr, NOERROR);
      EXPECT_TRUE(g == IID_DestNetInternet);
    } else {
      EXPECT_EQ(hr, CO_E_CLASSSTRING);
      EXPECT_TRUE(g == GUID{});
    }
  }
  GUID g;
  EXPECT_EQ(CLSIDFromString(nullptr, &g), E_INVALIDARG);
  EXPECT_EQ(CLSIDFromString(u"{436EF144-B4FB-4863-A041-8F905A62C572}", nullptr), E_INVALIDARG);
}

TEST_F(ConnmgrTest, EstablishStatusRelease) {
  CONNMGR_CONNECTIONINFO info = requestFor(IID_DestNetInternet);
  HANDLE connection = nullptr;
  DWORD status = 0;
  ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 40000, &status), S_OK);
  EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_CONNECTED));
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
  EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_CONNECTED));
  wince::connmgrDropConnections(IID_DestNetInternet);
  EXPECT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
  EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_DISCONNECTED));
  wince::ConnmgrStats stats = wince::connmgrStats();
  EXPECT_EQ(stats.open, 1);
  EXPECT_EQ(stats.lastTimeoutMs, 40000u);
  EXPECT_EQ(stats.lastInfo.dwPriority, static_cast<DWORD>(CONNMGR_PRIORITY_USERBACKGROUND));
  EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), S_OK);
  EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), E_INVALIDARG);
  EXPECT_EQ(ConnMgrConnectionStatus(connection, &status), E_INVALIDARG);
  stats = wince::connmgrStats();
  EXPECT_EQ(stats.open, 0);
  EXPECT_EQ(stats.established, 1);
  EXPECT_EQ(stats.released, 1);
}

TEST_F(ConnmgrTest, RefusedRequests) {
  HANDLE connection = reinterpret_cast<HANDLE>(1);
  DWORD status = 0;
  CONNMGR_CONNECTIONINFO info = requestFor(kOffice);
  EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 40000, &status), E_FAIL);
  EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_NOPATHTODESTINATION));
  EXPECT_EQ(connection, nullptr);

  wince::ConnmgrNetwork failing;
  failing.guid = kOffice;
  failing.fails = true;
  wince::connmgrSetNetwork(failing);
  EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 40000, &status), E_FAIL);
  EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_CONNECTIONFAILED));
  EXPECT_EQ(connection, nullptr);

  info = requestFor(IID_DestNetInternet);
  info.cbSize = 64;  // the 32-bit size
  EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 40000, &status), E_INVALIDARG);
  info = requestFor(IID_DestNetInternet);
  info.dwParams = 0;
  EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 40000, &status), E_INVALIDARG);
  EXPECT_EQ(wince::connmgrStats().open, 0);
}

TEST_F(ConnmgrTest, DelayAndTimeOutFollowTheClock) {
  wince::FakeClock clock;
  wince::ScopedClock scoped(clock);
  wince::ConnmgrNetwork slow;
  slow.guid = kOffice;
  slow.delayMs = 5000;
  wince::connmgrSetNetwork(slow);
  std::atomic<bool> done{false};
  HRESULT result = E_INVALIDARG;
  HANDLE connection = nullptr;
  std::thread caller([&] {
    CONNMGR_CONNECTIONINFO info = requestFor(kOffice);
    DWORD status = 0;
    result = ConnMgrEstablishConnectionSync(&info, &connection, 40000, &status);
    done = true;
  });
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the connection's delay", [&] { return done.load(); }));
  clock.advance(4999);
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the delay going on with 1 ms left", [&] { return done.load(); }));
  EXPECT_FALSE(done);
  clock.advance(1);
  caller.join();
  EXPECT_EQ(result, S_OK);
  EXPECT_NE(connection, nullptr);
  ConnMgrReleaseConnection(connection, 0);

  slow.delayMs = 50000;
  wince::connmgrSetNetwork(slow);
  DWORD status = 0;
  connection = nullptr;
  std::thread late([&] {
    CONNMGR_CONNECTIONINFO info = requestFor(kOffice);
    result = ConnMgrEstablishConnectionSync(&info, &connection, 40000, &status);
  });
  ASSERT_TRUE(clock.awaitBlockedThreads(1, "the connection's delay beyond the time-out"));
  clock.advance(40000);
  late.join();
  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(status, static_cast<DWORD>(CONNMGR_STATUS_WAITINGCONNECTION));
  EXPECT_EQ(connection, nullptr);
  EXPECT_EQ(wince::connmgrStats().open, 0);
}

TEST_F(ConnmgrTest, ProxyQuery) {
  wince::ConnmgrNetwork office;
  office.guid = kOffice;
  office.hasProxy = true;
  office.proxy.dwType = CONNMGR_FLAG_PROXY_HTTP;
  office.proxy.dwEnable = TRUE;
  std::memcpy(office.proxy.szProxyServer, u"proxy:8080", sizeof u"proxy:8080");
  wince::connmgrSetNetwork(office);
  CONNMGR_CONNECTIONINFO info = requestFor(kOffice);
  HANDLE connection = nullptr;
  DWORD status = 0;
  ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 40000, &status), S_OK);
  PROXY_CONFIG proxy{};
  proxy.dwType = CONNMGR_FLAG_PROXY_HTTP;
  EXPECT_EQ(ConnMgrProviderMessage(connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                   reinterpret_cast<BYTE*>(&proxy), sizeof proxy),
            S_OK);
  EXPECT_EQ(std::u16string(proxy.szProxyServer), u"proxy:8080");
  EXPECT_EQ(ConnMgrProviderMessage(connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                   reinterpret_cast<BYTE*>(&proxy), sizeof proxy - 2),
            E_INVALIDARG);
  EXPECT_EQ(ConnMgrProviderMessage(connection, &kOffice, nullptr, 0, 0,
                                   reinterpret_cast<BYTE*>(&proxy), sizeof proxy),
            E_INVALIDARG);
  ConnMgrReleaseConnection(connection, 0);

  info = requestFor(IID_DestNetInternet);
  ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 40000, &status), S_OK);
  proxy = PROXY_CONFIG{};
  proxy.dwType = CONNMGR_FLAG_PROXY_HTTP;
  EXPECT_EQ(ConnMgrProviderMessage(connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                   reinterpret_cast<BYTE*>(&proxy), sizeof proxy),
            E_FAIL);
  ConnMgrReleaseConnection(connection, 0);
}

}  // namespace
