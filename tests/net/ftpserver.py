"""Loopback FTP server for the tests (pyftpdlib).

Prints "PORT <n>" once it listens on 127.0.0.1, then serves until it is killed. Every command a
session sends is appended to the log as one JSON line {"s": session, "c": verb, "a": argument};
the argument of PASS is never written.
"""
import argparse
import itertools
import json
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--home", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--refuse", action="append", default=[],
                    help="STOR of a name containing this text is answered 553")
    args = ap.parse_args()

    log = open(args.log, "a", encoding="utf-8")
    sessions = itertools.count(1)

    class KeepBytes(DTPHandler):
        # Stores what arrives, as a server whose line ends are CR LF does in type A; the tests
        # compare the stored bytes with the local file.
        def _posix_ascii_data_wrapper(self, chunk):
            return chunk

    class Handler(FTPHandler):
        dtp_handler = KeepBytes
        permit_foreign_addresses = False
        auth_failed_timeout = 0  # answer a wrong password at once

        def on_connect(self):
            self.session_id = next(sessions)

        def pre_process_command(self, line, cmd, arg):
            shown = "" if cmd == "PASS" else (arg or "")
            log.write(json.dumps({"s": self.session_id, "c": cmd, "a": shown}) + "\n")
            log.flush()
            if cmd == "STOR" and any(r in (arg or "") for r in args.refuse):
                self.respond("553 Nome de arquivo recusado.")
                return
            FTPHandler.pre_process_command(self, line, cmd, arg)

    auth = DummyAuthorizer()
    auth.add_user(args.user, args.password, args.home, perm="elradfmwMT")
    Handler.authorizer = auth
    Handler.banner = "Servidor de teste pronto."
    logging.basicConfig(level=logging.CRITICAL)
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(timeout=0.2, handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
