// The test HTTP server over the host's sockets and OpenSSL.
#include "tests/support/http_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace httppeer {
namespace {

constexpr int kIdleMs = 10000;             // a client that says nothing for this long is dropped
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 16 * 1024 * 1024;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One accepted connection, plain or TLS, with bounded reads and writes.
struct Link {
  int fd = -1;
  SSL* ssl = nullptr;

  // Up to n bytes; 0 at the end, -1 on an error or a silence of kIdleMs.
  long receive(char* bytes, size_t n) {
    if (ssl != nullptr && SSL_pending(ssl) > 0) return SSL_read(ssl, bytes, static_cast<int>(n));
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kIdleMs) <= 0) return -1;
    if (ssl != nullptr) {
      const int r = SSL_read(ssl, bytes, static_cast<int>(n));
      if (r > 0) return r;
      return SSL_get_error(ssl, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    return recv(fd, bytes, n, 0);
  }

  bool send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      long n;
      if (ssl != nullptr) {
        n = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
      } else {
        n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      }
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
};

// The bytes of a request as they come: more are read as a reader needs them.
struct Incoming {
  Link& link;
  std::string data;
  size_t at = 0;  // what was taken of data

  bool more() {
    char buffer[4096];
    const long n = link.receive(buffer, sizeof buffer);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // A line without its CR LF; false when the client stops first or the line passes kMaxHead.
  bool line(std::string* out) {
    size_t end;
    while ((end = data.find("\r\n", at)) == std::string::npos) {
      if (data.size() - at > kMaxHead || !more()) return false;
    }
    *out = data.substr(at, end - at);
    at = end + 2;
    return true;
  }
  bool bytes(size_t n, std::string* out) {
    while (data.size() - at < n) {
      if (!more()) return false;
    }
    out->append(data, at, n);
    at += n;
    return true;
  }
};

// A chunked body, decoded: each chunk is handed to `grew` with the body so far; then the trailer
// lines up to the empty one. False when the client stops first or a size is not one.
bool readChunked(Incoming& in, std::string* body, const std::function<void(const std::string&)>& grew) {
  for (std::string line;;) {
    if (!in.line(&line)) return false;
    char* end = nullptr;
    const unsigned long size = std::strtoul(line.c_str(), &end, 16);
    if (end == line.c_str() || body->size() + size > kMaxBody) return false;
    if (size == 0) break;
    std::string crlf;
    if (!in.bytes(size, body) || !in.bytes(2, &crlf) || crlf != "\r\n") return false;
    grew(*body);
  }
  for (std::string trailer; in.line(&trailer);) {
    if (trailer.empty()) return true;
  }
  return false;
}

// Reads a request's head and its body (Content-Length or chunked); false when the client sent
// none. `grew` sees the body grow as its bytes come.
bool readRequest(Link& link, Request* request, const std::function<void(const std::string&)>& grew) {
  Incoming in{link, {}, 0};
  size_t headEnd;
  while ((headEnd = in.data.find("\r\n\r\n")) == std::string::npos) {
    if (in.data.size() > kMaxHead || !in.more()) return false;
  }
  const std::string& data = in.data;
  const std::string head = data.substr(0, headEnd);
  size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const size_t space1 = requestLine.find(' ');
  const size_t space2 = requestLine.find(' ', space1 + 1);
  if (space1 == std::string::npos || space2 == std::string::npos) return false;
  request->method = requestLine.substr(0, space1);
  request->target = requestLine.substr(space1 + 1, space2 - space1 - 1);
  size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      request->headers.emplace_back(line.substr(0, colon), line.substr(v));
    }
    at = end + 2;
  }
  in.at = headEnd + 4;
  if (lower(request->header("Transfer-Encoding")).find("chunked") != std::string::npos) {
    return readChunked(in, &request->body, grew);
  }
  const std::string length = request->header("Content-Length");
  const size_t want = length.empty() ? 0 : std::stoul(length);
  if (want > kMaxBody) return false;
  while (request->body.size() < want) {
    if (in.at == in.data.size() && !in.more()) return false;
    const size_t n = std::min(want - request->body.size(), in.data.size() - in.at);
    request->body.append(in.data, in.at, n);
    in.at += n;
    grew(request->body);
  }
  return true;
}

// Carries bytes both ways between the client and the tunnel's far end until one side closes.
void relay(int a, int b) {
  char buffer[16384];
  for (;;) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (poll(p, 2, kIdleMs) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const long n = recv(p[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      if (::send(p[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
    }
  }
}

int connectLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

std::string Request::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (lower(key) == lower(name)) return value;
  }
  return std::string();
}

std::string response(int code, const std::string& reason, const Headers& headers, const std::string& body) {
  std::string r = "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n";
  for (const auto& [key, value] : headers) r += key + ": " + value + "\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

std::string chunked(int code, const std::string& reason, const Headers& headers, const std::vector<std::string>& chunks) {
  std::string r = "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n";
  for (const auto& [key, value] : headers) r += key + ": " + value + "\r\n";
  r += "Transfer-Encoding: chunked\r\n\r\n";
  char size[32];
  for (const std::string& c : chunks) {
    std::snprintf(size, sizeof size, "%zx;note=x\r\n", c.size());
    r += size + c + "\r\n";
  }
  return r + "0\r\nX-Trailer: end\r\n\r\n";
}

Server::Server(Handler handler, const TlsIdentity* tls)
    : Server(Writer([handler = std::move(handler)](const Request& r, const Send& send) { send(handler(r)); }), tls) {}

Server::Server(Writer writer, const TlsIdentity* tls) : writer_(std::move(writer)) {
  if (tls != nullptr) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    const unsigned char* p = tls->certificateDer.data();
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(tls->certificateDer.size()));
    BIO* bio = BIO_new_mem_buf(tls->keyPem.data(), static_cast<int>(tls->keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    if (ctx != nullptr && certificate != nullptr && key != nullptr && SSL_CTX_use_certificate(ctx, certificate) == 1 &&
        SSL_CTX_use_PrivateKey(ctx, key) == 1) {
      context_ = ctx;
    } else {
      SSL_CTX_free(ctx);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(bio);
    if (context_ == nullptr) return;
  }
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    return;
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

Server::~Server() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::vector<Request> Server::requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

std::string Server::awaitBodySoFar(size_t bytes, int limitMs) const {
  std::unique_lock<std::mutex> guard(lock_);
  bodyGrew_.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return bodySoFar_.size() >= bytes; });
  return bodySoFar_;
}

void Server::setBodySoFar(const std::string& body) {
  std::lock_guard<std::mutex> guard(lock_);
  bodySoFar_ = body;
  bodyGrew_.notify_all();
}

void Server::serve() {
  while (!stop_) {
    // The listener is looked at every 100 ms, so that the destructor's stop is seen.
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    close(fd);
  }
}

void Server::handle(int fd) {
  Link link{fd, nullptr};
  // A client that stops reading an answer is dropped as one that stops talking is.
  timeval idle{kIdleMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);
  if (context_ != nullptr) {
    link.ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(link.ssl, fd);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    if (SSL_accept(link.ssl) != 1) {
      SSL_free(link.ssl);
      ERR_clear_error();
      return;
    }
  }
  Request request;
  const bool read = readRequest(link, &request, [this](const std::string& body) { setBodySoFar(body); });
  setBodySoFar({});
  if (read) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(request);
    }
    if (request.method == "CONNECT") {
      const int far = tunnelPort_ != 0 ? connectLoopback(tunnelPort_) : -1;
      if (far < 0) {
        link.send(response(403, "Forbidden", {}, ""));
      } else {
        link.send("HTTP/1.1 200 Connection established\r\n\r\n");
        relay(fd, far);
        close(far);
      }
    } else {
      writer_(request, [&link](const std::string& bytes) { return link.send(bytes); });
    }
  }
  if (link.ssl != nullptr) {
    SSL_shutdown(link.ssl);
    SSL_free(link.ssl);
    ERR_clear_error();
  }
}

}  // namespace httppeer
