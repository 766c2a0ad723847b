"""A stand-in for morvaned's HTTP API on loopback, for the web page's tests.

It serves the page at / and keeps the boards' states in memory: a PUT switches an output
as the board would answer, set_status() is another program's answer, and every change goes
to the open event streams as one "data:" line. With a token, every /api request wants
"Authorization: Bearer <token>" and gets 401 without it, as on a non-loopback address.

Run alone for work on the page: python3 fakeapi.py PAGE [PORT] [--token T]
"""

import base64
import hashlib
import http.server
import json
import queue
import re
import sys
import threading
import time
from datetime import datetime, timezone

# An event stream is closed after this long, so no connection outlives a test run.
STREAM_LIFETIME_S = 120


def page_hashes(html):
    """The CSP source expressions of the page's one <script> and one <style> block."""
    def digest(tag):
        blocks = re.findall(r"<%s>(.*?)</%s>" % (tag, tag), html, re.S)
        if len(blocks) != 1:
            raise ValueError("the page must have exactly one <%s> block, has %d" % (tag, len(blocks)))
        hashed = hashlib.sha256(blocks[0].encode("utf-8")).digest()
        return "'sha256-%s'" % base64.b64encode(hashed).decode("ascii")
    return digest("script"), digest("style")


class FakeApi:
    def __init__(self, page_path, boards=(1, 2), token=None, csp=True):
        with open(page_path, encoding="utf-8") as f:
            self.page = f.read()
        self.token = token
        self.lock = threading.Lock()
        self.states = {com: None for com in boards}
        self.names = {com: ["", "", "", ""] for com in boards}
        self.updated = {com: None for com in boards}
        # By board and output: (maxOnMs, offInMs), either None when the service reports none.
        self.limits = {com: [(None, None)] * 4 for com in boards}
        self.streams = []
        self.requests = []          # (method, path, authorization header or None)
        self.other_paths = []       # GETs of anything but the page and the API
        self.fail_next = None       # (status, error text) for the next PUT
        self.put_delay = 0.0
        # A GET of one board is answered this long after its reply was made, as a reply
        # overtaken on the way by an event; counted when made and when sent.
        self.board_reply_delay = 0.0
        self.board_replies_made = 0
        self.board_replies_sent = 0
        self.refuse_origin = False  # every /api request refused with 403
        self.csp = None
        if csp:
            script, style = page_hashes(self.page)
            self.csp = ("default-src 'none'; script-src %s; style-src %s; connect-src 'self'; "
                        "img-src 'self' data:; base-uri 'none'; form-action 'none'; "
                        "frame-ancestors 'none'" % (script, style))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), self._handler())
        self.server.daemon_threads = True
        self.closing = threading.Event()
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    @property
    def url(self):
        return "http://127.0.0.1:%d/" % self.server.server_address[1]

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.closing.set()
        self.server.shutdown()
        self.server.server_close()

    def board(self, com):
        status = self.states[com]
        stamp = self.updated[com]
        return {
            "com": com,
            "status": status,
            "outputs": [self._output(com, k, status) for k in range(4)],
            "updated": None if stamp is None else stamp.isoformat(timespec="milliseconds").replace("+00:00", "Z"),
        }

    def _output(self, com, k, status):
        out = {"output": k + 1, "on": None if status is None else bool(status >> k & 1),
               "name": self.names[com][k]}
        max_on, off_in = self.limits[com][k]
        # As the service does: the members only where there is a limit or a pending off.
        if max_on is not None:
            out["maxOnMs"] = max_on
        if off_in is not None:
            out["offInMs"] = off_in
        return out

    def set_limit(self, com, output, max_on_ms, off_in_ms):
        """An output's MaxOn and the time to its pending off, told to the streams."""
        with self.lock:
            self.limits[com][output - 1] = (max_on_ms, off_in_ms)
            event = json.dumps(self.board(com))
            streams = list(self.streams)
        for q in streams:
            q.put(event)

    def set_status(self, com, status):
        """An answer read by some program: the state changes and the streams are told."""
        with self.lock:
            self.states[com] = status
            self.updated[com] = datetime.now(timezone.utc)
            event = json.dumps(self.board(com))
            streams = list(self.streams)
        for q in streams:
            q.put(event)

    def set_name(self, com, output, name):
        with self.lock:
            self.names[com][output - 1] = name

    def open_streams(self):
        with self.lock:
            return len(self.streams)

    def drop_streams(self):
        """Ends every open event stream, as a restarted service would."""
        with self.lock:
            streams = list(self.streams)
        for q in streams:
            q.put(None)

    def _handler(self):
        api = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _send(self, status, body, content_type="application/json; charset=utf-8"):
                data = body.encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                if api.csp and content_type.startswith("text/html"):
                    self.send_header("Content-Security-Policy", api.csp)
                self.end_headers()
                self.wfile.write(data)

            def _error(self, status, text):
                self._send(status, json.dumps({"error": text}))

            def _authorised(self):
                auth = self.headers.get("Authorization")
                with api.lock:
                    api.requests.append((self.command, self.path, auth))
                if api.refuse_origin:
                    # As on loopback to another origin: no token would help.
                    self._error(403, "richiesta da un'altra origine rifiutata")
                    return False
                if api.token is None:
                    return True
                if auth == "Bearer " + api.token:
                    return True
                data = json.dumps({"error": "token di accesso mancante o non valido"}).encode("utf-8")
                self.send_response(401)
                self.send_header("WWW-Authenticate", "Bearer")
                self.send_header("Content-Type", "application/json; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                return False

            def _com(self, text):
                com = int(text)
                return com if com in api.states else None

            def do_GET(self):
                if self.path == "/":
                    self._send(200, api.page, "text/html; charset=utf-8")
                    return
                if not self.path.startswith("/api/"):
                    if self.path != "/favicon.ico":  # the browser's, not the page's
                        with api.lock:
                            api.other_paths.append(self.path)
                    self._error(404, "Risorsa inesistente")
                    return
                if not self._authorised():
                    return
                m = re.fullmatch(r"/api/v1/boards(?:/(\d+))?", self.path)
                if m and m.group(1) is None:
                    with api.lock:
                        self._send(200, json.dumps([api.board(c) for c in sorted(api.states)]))
                    return
                if m:
                    com = self._com(m.group(1))
                    if com is None:
                        self._error(404, "Porta non configurata")
                        return
                    with api.lock:
                        body = json.dumps(api.board(com))
                        api.board_replies_made += 1
                    time.sleep(api.board_reply_delay)
                    self._send(200, body)
                    with api.lock:
                        api.board_replies_sent += 1
                    return
                if self.path == "/api/v1/events":
                    self._events()
                    return
                self._error(404, "Risorsa inesistente")

            def do_PUT(self):
                if not self._authorised():
                    return
                m = re.fullmatch(r"/api/v1/boards/(\d+)/outputs/([1-4])", self.path)
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(min(length, 4096))
                if not m or self._com(m.group(1)) is None:
                    self._error(404, "Porta non configurata")
                    return
                try:
                    wanted = json.loads(body)["on"]
                    if not isinstance(wanted, bool):
                        raise ValueError
                except (ValueError, KeyError, TypeError):
                    self._error(400, "Richiesta non valida: serve {\"on\":true} o {\"on\":false}")
                    return
                time.sleep(api.put_delay)
                with api.lock:
                    fail, api.fail_next = api.fail_next, None
                if fail:
                    self._error(*fail)
                    return
                com, bit = int(m.group(1)), 1 << (int(m.group(2)) - 1)
                with api.lock:
                    status = api.states[com] or 0
                status = status | bit if wanted else status & ~bit
                api.set_status(com, status)
                with api.lock:
                    self._send(200, json.dumps(api.board(com)))

            def _events(self):
                q = queue.Queue()
                self.send_response(200)
                self.send_header("Content-Type", "text/event-stream")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                with api.lock:
                    api.streams.append(q)
                deadline = time.monotonic() + STREAM_LIFETIME_S
                try:
                    self._chunk(": flux\n\n")
                    while not api.closing.is_set() and time.monotonic() < deadline:
                        try:
                            event = q.get(timeout=0.5)
                        except queue.Empty:
                            continue
                        if event is None:
                            break
                        # The page must take CR LF line ends and an event cut across reads.
                        text = "data: %s\r\n\r\n" % event
                        half = len(text) // 2
                        self._chunk(text[:half])
                        self._chunk(text[half:])
                    self.wfile.write(b"0\r\n\r\n")
                except (BrokenPipeError, ConnectionResetError):
                    pass
                finally:
                    with api.lock:
                        api.streams.remove(q)
                    self.close_connection = True

            def _chunk(self, text):
                data = text.encode("utf-8")
                self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                self.wfile.flush()

        return Handler


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    token = None
    if "--token" in argv:
        i = argv.index("--token")
        token = argv[i + 1]
        del argv[i:i + 2]
    port = int(argv[2]) if len(argv) > 2 else 0
    api = FakeApi(argv[1], token=token)
    api.server.server_close()
    api.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), api._handler())
    api.server.daemon_threads = True
    print(api.url, flush=True)
    try:
        api.server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
