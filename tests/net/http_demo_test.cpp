// HTTP and HTTPS as a MIDlet meets them, through the vorn program and its demo MIDlet
// com.vorn.demo.HttpDemo against a real server on loopback (tests/support/http_peer): a GET with
// headers both ways, a POST with a body, a chunked response, a 404 and a response cut short; over
// TLS with the test's certificate authority in the device's "Root" store and the server's name
// resolved through the test's hosts file (VORN_HOSTS_FILE); and the servers the device refuses with
// CertificateException (an authority only in "My", a name the certificate does not hold, an expired
// certificate).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/http_peer.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/test_certificates.h"
#include "tests/support/vorn_child.h"

namespace {

constexpr int kRunMs = 60000;  // a whole run of the demo, loaded machine and sanitizers included
constexpr const char* kServerName = "vorn-test.example";

// The server's pages: "hello" with a header of its own, "echo" that answers with what it was sent,
// "chunked" in three chunks, "early" that promises 100 bytes and closes after 10; 404 else.
std::string page(const httppeer::Request& r) {
  if (r.target == "/hello") {
    return httppeer::response(200, "OK", {{"Content-Type", "text/plain"}, {"X-Reply", "demo " + r.header("X-Demo")}},
                              "Hello, world!");
  }
  if (r.target == "/echo") {
    return httppeer::response(200, "OK", {{"Content-Type", "text/plain"}},
                              r.method + " " + r.body + " (" + r.header("Content-Type") + ", X-Demo " +
                                  r.header("X-Demo") + ")");
  }
  if (r.target == "/chunked") {
    return httppeer::chunked(200, "OK", {{"Content-Type", "text/plain"}}, {"chunk one", ", ", "chunk two"});
  }
  if (r.target == "/early") {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\n0123456789";
  }
  return httppeer::response(404, "Not Found", {{"Content-Type", "text/plain"}}, "no such page");
}

struct DemoRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string output;
};

DemoRun runDemo(const testsupport::TempDeviceRoot& root, const std::string& url, const std::string& hostsFile = "") {
  std::map<std::string, std::string> settings{{"VORN_DEVICE_ROOT", root.path()}};
  if (!hostsFile.empty()) settings["VORN_HOSTS_FILE"] = hostsFile;
  testsupport::VornChild child(VORN_PROGRAM, {"com.vorn.demo.HttpDemo", "-Dvorn.httpdemo.url=" + url}, settings);
  DemoRun r;
  r.status = child.finish(kRunMs);
  r.output = child.output();
  for (const std::string& line : child.lines("http: ")) r.lines.push_back(line.substr(6));
  return r;
}

const std::vector<std::string> kPages = {
    "GET /hello: 200 OK, type text/plain, length 13, X-Reply demo 1, body \"Hello, world!\"",
    "POST /echo: 200 OK, body \"POST name=vorn&device=phone (application/x-www-form-urlencoded, X-Demo 2)\"",
    "GET /chunked: 200 OK, type text/plain, length -1, body \"chunk one, chunk two\"",
    "GET /missing: 404 Not Found",
    "GET /early: 200 OK, type text/plain, length 100, IOException after 10 bytes",
    "done",
};

TEST(HttpDemo, RequestsAndResponsesOverPlainHttp) {
  testsupport::TempDeviceRoot root;
  httppeer::Server server(page);
  ASSERT_NE(server.port(), 0);
  const DemoRun r = runDemo(root, "http://127.0.0.1:" + std::to_string(server.port()) + "/");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.lines, kPages) << r.output;
  // What the server saw: the MIDlet's own header, the Host, one request a connection, the body with
  // its length.
  const std::vector<httppeer::Request> seen = server.requests();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(seen[0].header("Connection"), "close");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].header("Content-Length"), "22");
  EXPECT_EQ(seen[1].body, "name=vorn&device=phone");
}

// The server doc/playing.md points the demo at, scripts/http_demo_server.py, answers each of its
// requests as the test's own server does.
TEST(HttpDemo, TheShippedServerServesEveryPathTheDemoAsksFor) {
  testsupport::TempDeviceRoot root;
  testsupport::VornChild server("/usr/bin/python3", {VORN_SOURCE_DIR "/scripts/http_demo_server.py", "0"});
  ASSERT_TRUE(server.started());
  std::string why;
  ASSERT_TRUE(server.waitFor("serving http://127.0.0.1:", kRunMs, "the server's address", &why)) << why;
  ASSERT_TRUE(server.waitFor("/\n", kRunMs, "the end of the server's address", &why)) << why;
  const std::string prefix = "http_demo_server: serving ";
  const std::string url = server.lines(prefix).at(0).substr(prefix.size());
  const DemoRun r = runDemo(root, url);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.lines, kPages) << r.output << "\nserver:\n" << server.output();
}

// The test's authority and a server certificate of the test's name.
struct Pki {
  testcert::Authority authority{"vorn test root"};
  testcert::Authority::Issued server = authority.issue(kServerName, std::string("DNS:") + kServerName);
};

TEST(HttpDemo, HttpsTrustsTheRootStoreAndResolvesTheNameThroughTheHostsFile) {
  testsupport::TempDeviceRoot root;
  Pki pki;
  root.write("certs/Root/test-root.pem", testcert::pem(pki.authority.der()));
  root.write("hosts", std::string("127.0.0.1 ") + kServerName + "\n");
  const httppeer::TlsIdentity identity{pki.server.der, pki.server.keyPem};
  httppeer::Server server(page, &identity);
  ASSERT_NE(server.port(), 0);
  const std::string port = std::to_string(server.port());
  const DemoRun r = runDemo(root, std::string("https://") + kServerName + ":" + port + "/", root.host("hosts"));
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> expected = {"secure TLS, server CN=vorn-test.example, issued by CN=vorn test root, port " + port};
  expected.insert(expected.end(), kPages.begin(), kPages.end());
  EXPECT_EQ(r.lines, expected) << r.output;
  EXPECT_EQ(server.requests().size(), 6u);
}

// The servers the device refuses: the handshake ends with CertificateException and its reason,
// and no request reaches the server.
TEST(HttpDemo, UntrustedOrMismatchedServersAreRefused) {
  Pki pki;
  testcert::Authority other("another root");
  const testcert::Authority::Issued expired = pki.authority.issue(kServerName, std::string("DNS:") + kServerName, -30, -1);
  struct Case {
    const char* what;
    const std::vector<uint8_t>* rootStore;  // the certificate put in "Root" (null: none)
    const testcert::Authority::Issued* identity;
    const char* host;
    std::string line;
  };
  const Case cases[] = {
      {"the authority only in My", nullptr, &pki.server, kServerName,
       "refused: The server's certificate is not issued by a trusted root (reason 8, CN=vorn-test.example)"},
      {"another authority in Root", &other.der(), &pki.server, kServerName,
       "refused: The server's certificate is not issued by a trusted root (reason 8, CN=vorn-test.example)"},
      {"a name the certificate does not hold", &pki.authority.der(), &pki.server, "127.0.0.1",
       "refused: The server's certificate is for another site (reason 7, CN=vorn-test.example)"},
      {"an expired certificate", &pki.authority.der(), &expired, kServerName,
       "refused: The server's certificate has expired (reason 3, CN=vorn-test.example)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDeviceRoot root;
    root.write("certs/My/test-root.pem", testcert::pem(pki.authority.der()));
    if (c.rootStore != nullptr) root.write("certs/Root/root.pem", testcert::pem(*c.rootStore));
    root.write("hosts", std::string("127.0.0.1 ") + kServerName + "\n");
    const httppeer::TlsIdentity identity{c.identity->der, c.identity->keyPem};
    httppeer::Server server(page, &identity);
    const DemoRun r = runDemo(root, std::string("https://") + c.host + ":" + std::to_string(server.port()) + "/",
                              root.host("hosts"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.lines, (std::vector<std::string>{c.line, "done"})) << r.output;
    EXPECT_TRUE(server.requests().empty());
  }
}

}  // namespace
