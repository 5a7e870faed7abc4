#!/usr/bin/env python3
"""A local HTTPS server for the tests of web pictures, with the certificate that scripts/setup.sh made for
localhost. Usage: https-test-server.py <port-file> <picture-folder>; it writes its port into the file once
it listens, on every address of localhost (IPv4 and IPv6).

  /picture/<name>   a picture from the folder (any <name>: the same file under many addresses)
  /missing/<name>   404
  /hold/<name>      answers with a picture only once /release/<name> or /releaseall was asked for
  /silent/<name>    accepts the request and never answers
  /size/<n>         a body of n bytes
  /hits/<path>      how often <path> was asked for, as a decimal number
  /trickle/<name>   a 2000-byte body sent one byte every 0.25 s, until the client goes away
  /trickled/<name>  how many bytes the trickle of <name> sent before its client went away (waits for that,
                    at most 30 s; -1 when it did not end)
"""
import collections
import os
import http.server
import socket
import ssl
import sys
import threading

TLS = "/var/lib/kestrana-test-tls"
port_file, folder = sys.argv[1], sys.argv[2]
picture = open(folder + "/palette.png", "rb").read()
hits = collections.Counter()
holds = collections.defaultdict(threading.Event)
lock = threading.Lock()
released_all = threading.Event()
trickled = {}
trickle_ended = collections.defaultdict(threading.Event)
TRICKLE_BYTES = 2000
TRICKLE_PAUSE = 0.25


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def send(self, status, body, kind="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        parts = path.split("/", 2)
        route, name = (parts[1], parts[2]) if len(parts) == 3 else (path.strip("/"), "")
        if route not in ("hits", "release", "releaseall", "trickled"):
            with lock:
                hits[path] += 1
        if route == "picture":
            self.send(200, picture, "image/png")
        elif route == "missing":
            self.send(404, b"not here")
        elif route == "hold":
            with lock:
                event = holds[name]
            while not event.wait(0.05) and not released_all.is_set():
                pass
            self.send(200, picture, "image/png")
        elif route == "release":
            with lock:
                holds[name].set()
            self.send(200, b"released")
        elif route == "releaseall":
            released_all.set()
            self.send(200, b"released")
        elif route == "silent":
            threading.Event().wait(120)
        elif route == "size":
            self.send(200, b"x" * int(name))
        elif route == "trickle":
            sent = 0
            try:
                self.send_response(200)
                self.send_header("Content-Length", str(TRICKLE_BYTES))
                self.end_headers()
                self.wfile.flush()
                for _ in range(TRICKLE_BYTES):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    sent += 1
                    threading.Event().wait(TRICKLE_PAUSE)
            except OSError:
                pass
            with lock:
                trickled[name] = sent
            trickle_ended[name].set()
            self.close_connection = True
        elif route == "trickled":
            with lock:
                ended = trickle_ended[name]
            ended.wait(30)
            with lock:
                count = trickled.get(name, -1)
            self.send(200, str(count).encode())
        elif route == "hits":
            with lock:
                count = hits["/" + name]
            self.send(200, str(count).encode())
        else:
            self.send(404, b"unknown")

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6
    daemon_threads = True

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


server = Server(("::", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(TLS + "/localhost.crt", TLS + "/localhost.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))

os.replace(port_file + ".tmp", port_file)
server.serve_forever()
