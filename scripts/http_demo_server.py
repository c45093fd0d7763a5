#!/usr/bin/env python3
"""The server HttpDemo talks to: the five paths it asks for, on localhost.

    scripts/http_demo_server.py [PORT]      # default 8080; 0 takes any free port
    scripts/run.sh com.vorn.demo.HttpDemo -Dvorn.httpdemo.url=http://localhost:8080/

It prints "http_demo_server: serving http://127.0.0.1:PORT/" once it listens and serves until it
is stopped (Ctrl+C). The paths:
  /hello    "Hello, world!" with a header X-Reply that names the request's X-Demo header
  /echo     what a POST sent, its Content-Type and X-Demo header
  /chunked  a body in three chunks
  /early    promises 100 bytes and closes the connection after 10
  anything else: 404 Not Found
"""
import http.server
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        sys.stderr.write("http_demo_server: %s %s\n" % (self.command, self.path))

    def _send(self, status, reason, headers, body):
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_GET(self):
        if self.path == "/hello":
            body = b"Hello, world!"
            self._send(200, "OK", [("Content-Type", "text/plain"),
                                   ("X-Reply", "demo " + (self.headers.get("X-Demo") or "")),
                                   ("Content-Length", str(len(body)))], body)
        elif self.path == "/chunked":
            self._send(200, "OK", [("Content-Type", "text/plain"), ("Transfer-Encoding", "chunked")], None)
            for chunk in (b"chunk one", b", ", b"chunk two"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.write(b"0\r\n\r\n")
        elif self.path == "/early":
            self._send(200, "OK", [("Content-Type", "text/plain"), ("Content-Length", "100"),
                                   ("Connection", "close")], b"0123456789")
            self.close_connection = True
        else:
            self._missing()

    def do_POST(self):
        if self.path != "/echo":
            self._missing()
            return
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > 65536:
            self._send(413, "Payload Too Large", [("Content-Length", "0")], None)
            return
        sent = self.rfile.read(length).decode("utf-8", "replace")
        body = ("%s %s (%s, X-Demo %s)" % (self.command, sent, self.headers.get("Content-Type") or "",
                                           self.headers.get("X-Demo") or "")).encode()
        self._send(200, "OK", [("Content-Type", "text/plain"), ("Content-Length", str(len(body)))], body)

    def _missing(self):
        body = b"no such page"
        self._send(404, "Not Found", [("Content-Type", "text/plain"), ("Content-Length", str(len(body)))], body)


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8080
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print("http_demo_server: serving http://127.0.0.1:%d/" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
