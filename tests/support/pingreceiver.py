#!/usr/bin/python3
"""A loopback receiver of monitoring pings for the tests.

Prints its port on the first line of standard output, then appends one JSON line per
request to LOG: {"method", "path", "body"}. With --hang it accepts every connection and
never answers, as a stuck monitoring service would. Runs until it is killed.
    pingreceiver.py LOG [--hang]
"""
import http.server
import json
import sys
import threading
import time

log_file = sys.argv[1]
hang = "--hang" in sys.argv[2:]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def record(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        with lock, open(log_file, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": self.command, "path": self.path, "body": body}) + "\n")
        if hang:
            time.sleep(3600)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.end_headers()
        self.wfile.write(b"OK")

    do_GET = do_POST = do_HEAD = record

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
