#!/usr/bin/env python3
"""A local HTTPS server for the tests of web pictures, with the certificate that scripts/setup.sh made for
localhost. Usage: https-test-server.py <port-file> <picture-folder>; it writes its port into the file once
it listens, on every address of localhost (IPv4 and IPv6).

  /picture/<name>   a picture from the folder (any <name>: the same file under many addresses)
  /missing/<name>   404
  /hold/<name>      answers with a picture only once /release/<name> was asked for, or /releaseall after
                    the hold began
  /silent/<name>    accepts the request and never answers
  /size/<n>         a body of n bytes
  /hits/<path>      how often <path> was asked for, as a decimal number
  /trickle/<name>   a 2000-byte body sent one byte every 0.25 s, until the client goes away
  /trickled/<name>  how many bytes the trickle of <name> sent before its client went away (waits for that,
                    at most 30 s; -1 when it did not end)
  /slow/<name>      a picture whose body comes in SLOW_PIECES pieces, SLOW_PAUSE seconds apart
  /lying/<name>     an answer that says its body has 5 bytes, followed on the same connection by a second
                    whole answer (200, body "spoiled") that no request asked for
  /dribbles         how many connections of the dribbling port have ended, and how many bytes were sent on
                    the longest: "<ended> <bytes>"

A second port (the second line of the port file) accepts connections and dribbles its TLS handshake: the
header of a 16 KB handshake record, then one byte every DRIBBLE_PAUSE seconds, for at most DRIBBLE_BYTES
bytes or until the client goes away. Every wait on it sees a byte before it times out.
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
release_rounds = [0]  # how often /releaseall was asked for
trickled = {}
trickle_ended = collections.defaultdict(threading.Event)
TRICKLE_BYTES = 2000
TRICKLE_PAUSE = 0.25
SLOW_PIECES = 10
SLOW_PAUSE = 0.3
DRIBBLE_PAUSE = 1.0
DRIBBLE_BYTES = 90
dribbles = {"ended": 0, "longest": 0}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        # The handshake runs on the connection's own thread, so that many clients at once are served side
        # by side.
        self.request.do_handshake()
        super().setup()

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
                round = release_rounds[0]
            while not event.wait(0.05) and release_rounds[0] == round:
                pass
            self.send(200, picture, "image/png")
        elif route == "release":
            with lock:
                holds[name].set()
            self.send(200, b"released")
        elif route == "releaseall":
            with lock:
                release_rounds[0] += 1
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
        elif route == "slow":
            try:
                self.send_response(200)
                self.send_header("Content-Length", str(len(picture)))
                self.end_headers()
                piece = -(-len(picture) // SLOW_PIECES)
                for start in range(0, len(picture), piece):
                    self.wfile.flush()
                    threading.Event().wait(SLOW_PAUSE)
                    self.wfile.write(picture[start:start + piece])
                self.wfile.flush()
            except OSError:
                self.close_connection = True
        elif route == "lying":
            spoiled = b"spoiled"
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n12345"
                             b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n%s" % (len(spoiled), spoiled))
            self.wfile.flush()
        elif route == "dribbles":
            with lock:
                answer = "%d %d" % (dribbles["ended"], dribbles["longest"])
            self.send(200, answer.encode())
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
    request_queue_size = 128  # connections waiting to be accepted: a document's pictures all at once

    def handle_error(self, request, client_address):
        pass  # a client that went away mid-handshake or mid-answer

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


def dribble(connection):
    sent = 0
    try:
        connection.settimeout(DRIBBLE_PAUSE)
        try:
            connection.recv(4096)  # the client's hello
        except socket.timeout:
            pass
        connection.sendall(b"\x16\x03\x03\x40\x00")
        while sent < DRIBBLE_BYTES:
            threading.Event().wait(DRIBBLE_PAUSE)
            connection.sendall(b"\x00")
            sent += 1
    except OSError:
        pass
    finally:
        connection.close()
    with lock:
        dribbles["ended"] += 1
        dribbles["longest"] = max(dribbles["longest"], sent)


def serve_dribbles(listener):
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=dribble, args=(connection,), daemon=True).start()


dribbler = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
dribbler.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
dribbler.bind(("::", 0))
dribbler.listen(64)
threading.Thread(target=serve_dribbles, args=(dribbler,), daemon=True).start()

server = Server(("::", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(TLS + "/localhost.crt", TLS + "/localhost.key")
server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
with open(port_file + ".tmp", "w") as f:
    f.write("%d\n%d\n" % (server.server_address[1], dribbler.getsockname()[1]))

os.replace(port_file + ".tmp", port_file)
server.serve_forever()
