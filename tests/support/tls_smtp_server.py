#!/usr/bin/env python3
"""An SMTP server with implicit TLS (smtps) on 127.0.0.1 for the e-mail alert tests.

Listens on a free port and prints that port on standard output, then serves until it is
terminated. AUTH with the one user and password given is required before MAIL. Recipients named
with --refuse are refused at RCPT. With --delay the server waits that many seconds before it
accepts a message's data (a slow server); with --silent it accepts connections and never says a
word (no TLS handshake, no greeting). Each connection adds a line to connections.log in the store
folder; each message received is stored there as message-NNN.json, holding the envelope (sender,
recipients, the user that logged in), the raw data, and the header fields and plain-text body as
Python's e-mail parser reads them (with any defects it found).
"""

import argparse
import asyncio
import email
import email.policy
import itertools
import json
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--store", required=True)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--silent", action="store_true")
    return parser.parse_args()


def write_atomically(path, text):
    temporary = path + ".part"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temporary, path)


def described(raw):
    message = email.message_from_bytes(raw, policy=email.policy.default)
    body_part = message.get_body(preferencelist=("plain",))
    to_field = message["To"]
    from_field = message["From"]
    return {
        "subject": str(message["Subject"]),
        "from": [[a.display_name, a.addr_spec] for a in from_field.addresses] if from_field else [],
        "to": [[a.display_name, a.addr_spec] for a in to_field.addresses] if to_field else [],
        "date": str(message["Date"] or ""),
        "message_id": str(message["Message-ID"] or ""),
        "mime_version": str(message["MIME-Version"] or ""),
        "body_type": body_part.get_content_type() if body_part else "",
        "body_charset": body_part.get_content_charset() if body_part else "",
        "body": body_part.get_content() if body_part else "",
        "defects": [str(d) for part in message.walk() for d in part.defects]
        + [str(d) for name in ("Subject", "From", "To") if message[name] for d in message[name].defects],
    }


class Handler:
    def __init__(self, store, refused, delay):
        self.store = store
        self.refused = {address.lower() for address in refused}
        self.delay = delay
        self.counter = itertools.count(1)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.delay > 0:
            await asyncio.sleep(self.delay)
        raw = envelope.original_content or envelope.content
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "helo": session.host_name or "",
            "authenticated": bool(session.authenticated),
            "login": session.auth_data.login.decode("utf-8", "replace")
            if isinstance(session.auth_data, LoginPassword) else "",
            "raw": raw.decode("utf-8", "replace"),
        }
        record.update(described(raw))
        path = os.path.join(self.store, "message-%03d.json" % next(self.counter))
        write_atomically(path, json.dumps(record, ensure_ascii=False, indent=1))
        return "250 Message accepted"


class Silent(asyncio.Protocol):
    """Takes a connection, notes it, and never answers."""

    def __init__(self, store):
        self.store = store

    def connection_made(self, transport):
        with open(os.path.join(self.store, "connections.log"), "a", encoding="utf-8") as log:
            log.write("connection\n")


class LoggingSMTP(SMTP):
    def connection_made(self, transport):
        with open(os.path.join(self.store, "connections.log"), "a", encoding="utf-8") as log:
            log.write("connection\n")
        super().connection_made(transport)


def main():
    # The tests speak implicit TLS, so AUTH never travels in clear; aiosmtpd cannot see that.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    arguments = parse_arguments()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(arguments.cert, arguments.key)
    handler = Handler(arguments.store, arguments.refuse, arguments.delay)
    user = arguments.user.encode()
    password = arguments.password.encode()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    def make_protocol():
        protocol = LoggingSMTP(handler, hostname="localhost", authenticator=authenticator,
                               auth_required=True, auth_require_tls=False)
        protocol.store = arguments.store
        return protocol

    async def serve():
        loop = asyncio.get_running_loop()
        if arguments.silent:
            server = await loop.create_server(lambda: Silent(arguments.store), host="127.0.0.1", port=0)
        else:
            server = await loop.create_server(make_protocol, host="127.0.0.1", port=0, ssl=context)
        print(server.sockets[0].getsockname()[1], flush=True)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
