// HttpConnection as a MIDlet meets it, through vorn and the probe MIDlet vorn.httpprobe.HttpProbe
// (http_probe/) against servers on loopback: the connection's states as the API states them
// (closing the output stream sends the request, properties set after the output stream was opened
// are ignored, a flush sends what was written, a URL without a path has no file), and a hostile
// server that sends without end what precedes a body (a long line, continuation lines, header
// fields, interim responses, trailers): each request ends with an IOException at its bound, and
// the run ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/http_peer.h"
#include "tests/support/temp_device_root.h"
#include "tests/support/vorn_child.h"

namespace {

constexpr int kRunMs = 120000;  // the whole probe, loaded machine and sanitizers included
// What an endless response sends at most, should the client never stop reading: far past every
// bound, and a run that ends in time all the same.
constexpr size_t kEndlessBytes = 16 << 20;

// The request as the echo path answers it: method, target, the X- headers, the framing headers and
// the body.
std::string echo(const httppeer::Request& r) {
  std::string text = r.method + " " + r.target;
  for (const auto& [key, value] : r.headers) {
    if (key.rfind("X-", 0) == 0) text += " " + key + "=" + value;
  }
  text += " te=" + r.header("Transfer-Encoding") + " cl=" + r.header("Content-Length") + " body=" + r.body;
  return httppeer::response(200, "OK", {}, text);
}

// `head`, then `piece` again and again until the client goes (or kEndlessBytes went).
void endless(const httppeer::Server::Send& send, const std::string& head, const std::string& piece) {
  if (!send(head)) return;
  size_t sent = 0;
  while (sent < kEndlessBytes && send(piece)) sent += piece.size();
}

std::string fields(int count) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (int i = 1; i < count; ++i) head += "X-Field-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
  return head + "Content-Length: 2\r\n\r\nok";  // Content-Length is the last field
}

std::string interim(int count) {
  std::string head;
  for (int i = 0; i < count; ++i) head += "HTTP/1.1 100 Continue\r\nX-Interim: " + std::to_string(i) + "\r\n\r\n";
  return head + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
}

void serve(const httppeer::Request& r, const httppeer::Server::Send& send) {
  if (r.target == "/long-line") {
    send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(100000, 'a') + "\r\nContent-Length: 2\r\n\r\nok");
  } else if (r.target == "/folding") {
    endless(send, "HTTP/1.1 200 OK\r\nX-Folded: a\r\n", " continued\r\n");
  } else if (r.target == "/fields-256") {
    send(fields(256));
  } else if (r.target == "/fields-257") {
    send(fields(257));
  } else if (r.target == "/continue-16") {
    send(interim(16));
  } else if (r.target == "/continue-forever") {
    endless(send, "", "HTTP/1.1 100 Continue\r\n\r\n");
  } else if (r.target == "/trailers-forever") {
    endless(send, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n", "X-Trailer: 1\r\n");
  } else {
    send(echo(r));
  }
}

TEST(HttpProbe, StatesAsTheApiStatesThemAndBoundsAgainstAHostileServer) {
  testsupport::TempDeviceRoot root;
  httppeer::Server server(serve);
  // Tells what the server under test has of a body it is still reading (nothing after 10 s).
  httppeer::Server seen([&](const httppeer::Request&) {
    return httppeer::response(200, "OK", {}, server.awaitBodySoFar(1, 10000));
  });
  ASSERT_NE(server.port(), 0);
  ASSERT_NE(seen.port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  testsupport::VornChild child(VORN_PROGRAM,
                               {VORN_HTTP_PROBE_SUITE, "HTTP Probe", "-Dvorn.probe.url=" + base,
                                "-Dvorn.probe.seen=http://127.0.0.1:" + std::to_string(seen.port()) + "/"},
                               {{"VORN_DEVICE_ROOT", root.path()}});
  const int status = child.finish(kRunMs);
  const std::vector<std::string> expected = {
      "probe: file: null null x=1 /a/b; 200 GET / te= cl= body=",
      "probe: closed output: X-After java.io.IOException; 200 POST /echo X-Before=1 te= cl=4 body=body",
      "probe: late changes: X-Late accepted; 200 POST /echo te= cl=4 body=late",
      "probe: flush: seen \"part one\"; 200 POST /echo te=chunked cl= body=part one part two",
      "probe: flush 17: seen \"part one\"; 200 POST /echo te= cl=17 body=part one part two",
      "probe: short body: java.io.IOException: The body is shorter than its Content-Length",
      "probe: long-line: java.io.IOException: Response line too long",
      "probe: folding: java.io.IOException: Response head too long",
      "probe: fields-256: 200 ok",
      "probe: fields-257: java.io.IOException: Too many header lines",
      "probe: continue-16: 200 ok",
      "probe: continue-forever: java.io.IOException: Too many interim responses",
      "probe: trailers-forever: java.io.IOException: Too many header lines",
      "probe: done",
  };
  EXPECT_EQ(child.lines("probe: "), expected) << child.output();
  EXPECT_EQ(status, 0) << child.output();
}

}  // namespace
