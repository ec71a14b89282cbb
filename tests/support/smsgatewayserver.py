#!/usr/bin/env python3
"""A stand-in for the SMS gateway in tests: an HTTPS server on 127.0.0.1.

Prints its port on the first line of standard output. Appends the exact path and query of each
request, as received, to the log file (one line each) before it answers. The answer for a path
(the part before "?") comes from the replies file, a JSON object mapping paths to
{"status": code, "body": text, "delay": seconds} (a delay makes a slow or silent gateway: the
answer comes that many seconds late); the file is read at every request, so a test may change it
between calls. Unknown paths get 404.
"""
import argparse
import http.server
import json
import ssl
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--replies", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(self.path + "\n")
            with open(args.replies, encoding="utf-8") as f:
                replies = json.load(f)
            reply = replies.get(self.path.split("?", 1)[0], {"status": 404, "body": ""})
            if reply.get("delay", 0) > 0:
                time.sleep(reply["delay"])
            body = reply["body"].encode("utf-8")
            self.send_response(reply["status"])
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, format, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    # A client that refuses the certificate ends its handshake; that is no reason to stop serving.
    server.handle_error = lambda request, address: None
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
