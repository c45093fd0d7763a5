// A small HTTP/1.1 server on loopback for tests, plain or over TLS (OpenSSL's server side), on a
// thread of its own: it takes one request a connection (the head and a Content-Length or chunked
// body), asks the test's handler for the bytes to answer (whole responses, chunked ones, or ones
// cut short on purpose), or lets the test's writer send them piece by piece (responses without
// end among them), and closes the connection. Every wait is bounded: a client that stops talking,
// or stops reading, is dropped after 10 s. As a proxy it also opens CONNECT tunnels to a port on
// loopback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httppeer {

struct Request {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The value of the first header of that name (compared without case); "" when none.
  std::string header(const std::string& name) const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// A whole response with its Content-Length.
std::string response(int code, const std::string& reason, const Headers& headers, const std::string& body);
// A response whose body comes in the chunks given (and the last, empty one).
std::string chunked(int code, const std::string& reason, const Headers& headers, const std::vector<std::string>& chunks);

struct TlsIdentity {
  std::vector<uint8_t> certificateDer;
  std::string keyPem;
};

class Server {
 public:
  // The handler answers each request with the bytes to send back.
  using Handler = std::function<std::string(const Request&)>;
  // The writer answers each request piece by piece: `send` returns false once the client has gone
  // (or stopped reading), which is where a writer of an endless response stops.
  using Send = std::function<bool(const std::string&)>;
  using Writer = std::function<void(const Request&, const Send& send)>;
  explicit Server(Handler handler, const TlsIdentity* tls = nullptr);
  explicit Server(Writer writer, const TlsIdentity* tls = nullptr);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const { return port_; }
  // The requests seen so far, in order.
  std::vector<Request> requests() const;
  // CONNECT requests open a tunnel to this port of 127.0.0.1 (0: refused with 403).
  void tunnelTo(uint16_t port) { tunnelPort_ = port; }
  // The body of the request being read (decoded from its chunks as they come), once it holds at
  // least `bytes` bytes, or what it holds after `limitMs`; "" when no request is being read.
  std::string awaitBodySoFar(size_t bytes, int limitMs) const;

 private:
  void serve();
  void handle(int fd);
  void setBodySoFar(const std::string& body);

  Writer writer_;
  void* context_ = nullptr;  // SSL_CTX, or null for plain HTTP
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<uint16_t> tunnelPort_{0};
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  mutable std::condition_variable bodyGrew_;
  std::string bodySoFar_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace httppeer
