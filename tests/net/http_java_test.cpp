// HTTP connections through the engine (vorn/net/HttpJavaTest of the test image) against the test
// HTTP server on loopback: the URL's parts and refusals, the request's rules (no line ends in a
// property), the response's headers, dates and every framing of its body with the malformed ones,
// hosts that cannot be reached, and the proxy of the connection manager (Basic login, and a CONNECT
// tunnel for HTTPS). No socket, connection-manager reference or TLS session is left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/engine.h"
#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/run_glue.h"
#include "net/jpl_connmgr.h"
#include "net/jpl_tls.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/net/net_java_fixture.h"
#include "tests/net/port_harness.h"
#include "tests/support/http_peer.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/test_certificates.h"
#include "tests/wince/ui_support.h"

namespace vorn {
namespace {

constexpr const char* kTestClass = "vorn/net/HttpJavaTest";

std::string page(const httppeer::Request& r) {
  if (r.target == "/rules") return httppeer::response(200, "OK", {}, r.method + " " + r.body);
  if (r.target == "/headers") {
    return "HTTP/1.1 200 Fine Thanks\r\nX-Folded: one\r\n two\r\nX-Number: 42\r\n"
           "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nExpires: Sunday, 06-Nov-94 08:49:38 GMT\r\n"
           "Date: Sun Nov  6 08:49:39 1994\r\nContent-Length: 2\r\n\r\nok";
  }
  if (r.target == "/head") return "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
  if (r.target == "/nocontent") return "HTTP/1.1 204 No Content\r\n\r\n";
  if (r.target == "/continue") return "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone";
  if (r.target == "/chunked") return httppeer::chunked(200, "OK", {}, {"a", "bc"});
  if (r.target == "/badchunk") return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n";
  if (r.target == "/badlength") return "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\nabc";
  if (r.target == "/notHttp") return "SSH-2.0-other\r\n";
  if (r.target == "/cut") return "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345";
  if (r.target == "/hello") return httppeer::response(200, "OK", {}, "Hello, world!");
  // As a proxy: what it was asked for, and with which login.
  return httppeer::response(200, "OK", {}, "proxied " + r.target + " " + r.header("Proxy-Authorization"));
}

std::string narrow(const StringObject* s) { return s == nullptr ? "<null>" : std::string(s->chars(), s->chars() + s->count); }

class HttpJava : public NetJavaFixture {
 protected:
  // Runs a method of the test class with int or text arguments; its answer, "" when its checks held.
  static std::string run(const char* method, std::vector<uint32_t> ints = {}, const std::u16string* text = nullptr) {
    NativeRootScope scope;
    StringObject* s = nullptr;
    if (text != nullptr) {
      s = VornKNI_NewStringFromChars(text->data(), static_cast<int32_t>(text->size()));
      scope.push(&s);
      ints.push_back(wordFromPointer(s));
    }
    try {
      return narrow(pointerFromWord<StringObject>(static_cast<uint32_t>(engine::callJava(methodOf(kTestClass, method), ints.data()))));
    } catch (const JavaThrow&) {
      return std::string("an exception left ") + method;
    }
  }
  static std::string fetch(const std::string& url) {
    const std::u16string u(url.begin(), url.end());
    return run("fetch", {}, &u);
  }

  // The connection manager's network with an HTTP proxy at the port, logging in as user "user".
  static void useProxy(uint16_t port) {
    wince::ConnmgrNetwork n;
    n.guid = IID_DestNetInternet;
    n.hasProxy = true;
    n.proxy.dwType = CONNMGR_FLAG_PROXY_HTTP;
    const std::string digits = std::to_string(port);
    const std::u16string server = u"127.0.0.1:" + std::u16string(digits.begin(), digits.end());
    std::memcpy(n.proxy.szProxyServer, server.c_str(), (server.size() + 1) * 2);
    std::memcpy(n.proxy.szUsername, u"user", 10);
    std::memcpy(n.proxy.szPassword, u"pw", 6);
    wince::connmgrSetNetwork(n);
  }

  testsupport::TempDeviceRoot device_;
};

TEST_P(HttpJava, UrlPartsAndRefusedUrls) { EXPECT_EQ(run("urls"), ""); }

TEST_P(HttpJava, RequestRules) {
  httppeer::Server server(page);
  EXPECT_EQ(run("requestRules", {server.port()}), "");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u) << "the READ connection sent nothing";
  EXPECT_EQ(seen[0].header("X-One"), "b");
  EXPECT_EQ(seen[0].header("X-Injected"), "");
}

TEST_P(HttpJava, ResponsesFramedEveryWay) {
  httppeer::Server server(page);
  EXPECT_EQ(run("responses", {server.port()}),
            "head 200 \"\";nocontent 204 \"\";continue 200 \"done\";chunked 200 \"abc\";badchunk 200 IOException;"
            "badlength IOException;notHttp IOException;cut 200 IOException;");
}

TEST_P(HttpJava, UnreachableHostsAreNotFound) { EXPECT_EQ(run("unreachable", {peer::closedPort()}), ""); }

// Through the connection manager's proxy: the request names the whole URL (the origin's name is
// the proxy's to resolve) and carries the Basic login; HTTPS runs in a CONNECT tunnel with the
// certificate checked end to end.
TEST_P(HttpJava, ThroughTheConnectionManagersProxy) {
  httppeer::Server proxy(page);
  useProxy(proxy.port());
  EXPECT_EQ(fetch("http://origin.invalid/via?q=1"), "200 proxied http://origin.invalid:80/via?q=1 Basic dXNlcjpwdw==");
  EXPECT_EQ(run("proxySettings"), "127.0.0.1:" + std::to_string(proxy.port()) + " user null")
      << "the password is the HTTP connections' alone";

  testcert::Authority authority("vorn test root");
  const auto issued = authority.issue("vorn-test.example", "DNS:vorn-test.example");
  ASSERT_TRUE(testcert::writeFile(device_.host("certs/Root/root.pem"), testcert::pem(authority.der())));
  const httppeer::TlsIdentity identity{issued.der, issued.keyPem};
  httppeer::Server origin(page, &identity);
  proxy.tunnelTo(origin.port());
  EXPECT_EQ(fetch("https://vorn-test.example:8443/hello"), "200 Hello, world!");
  const auto seen = proxy.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "CONNECT");
  EXPECT_EQ(seen[1].target, "vorn-test.example:8443");
  EXPECT_EQ(seen[1].header("Proxy-Authorization"), "Basic dXNlcjpwdw==");
  ASSERT_EQ(origin.requests().size(), 1u);
  EXPECT_EQ(origin.requests()[0].target, "/hello");
  EXPECT_GE(wince::connmgrStats().proxyQueries, 1) << "the proxy came from the connection manager";
}

INSTANTIATE_TEST_SUITE_P(Heap, HttpJava, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
