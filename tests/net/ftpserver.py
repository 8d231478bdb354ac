"""Loopback FTP server for the tests (pyftpdlib), well-behaved or misbehaving on demand.

Prints "PORT <n>" once it listens on 127.0.0.1, then serves until it is killed. Every command a
session sends is appended to the log as one JSON line {"s": session, "c": verb, "a": argument};
the argument of PASS is never written.
"""
import argparse
import itertools
import json
import logging
import os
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
    ap.add_argument("--stall", action="store_true",
                    help="accept uploads but never read their data")
    ap.add_argument("--stall-after", type=int, default=-1,
                    help="stop reading an upload once it holds this many bytes")
    ap.add_argument("--truncate", action="store_true",
                    help="keep only the first half of each upload and still answer 226")
    ap.add_argument("--die-after", type=int, default=-1,
                    help="the whole server exits once an upload holds this many bytes")
    ap.add_argument("--refuse-rename", action="store_true", help="answer RNFR/RNTO with 550")
    ap.add_argument("--no-size", action="store_true", help="answer SIZE with 502, as old servers do")
    ap.add_argument("--lf", action="store_true",
                    help="store text-mode uploads with LF line ends, as a Unix server does")
    ap.add_argument("--echo-password", action="store_true",
                    help="a refused log-in echoes the password in its reply")
    ap.add_argument("--tls-cert", help="PEM certificate chain: explicit TLS required (AUTH TLS, PROT P)")
    ap.add_argument("--tls-key", help="PEM private key of --tls-cert")
    args = ap.parse_args()

    log = open(args.log, "a", encoding="utf-8")
    sessions = itertools.count(1)

    base_dtp = DTPHandler
    base_handler = FTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        base_dtp = TLS_DTPHandler
        base_handler = TLS_FTPHandler

    class Data(base_dtp):
        received = 0

        # Stores what arrives, as a server whose line ends are CR LF does in type A, unless --lf.
        # Every upload of the program is in type A, so the misbehaviours hook in here.
        def _posix_ascii_data_wrapper(self, chunk):
            out = base_dtp._posix_ascii_data_wrapper(self, chunk) if args.lf else chunk
            self.received += len(chunk)
            if args.die_after >= 0 and self.received >= args.die_after:
                self.file_obj.write(out)
                self.file_obj.flush()
                os._exit(0)
            return out

        def readable(self):
            # curl shakes hands on the data connection as soon as it connects, before it sends
            # STOR; pyftpdlib would take that early readiness for a hang-up and close.
            if args.tls_cert and not self.receive and not self._initialized:
                return self._ssl_accepting or not self._ssl_established
            if args.stall and self.receive:
                return False
            if args.stall_after >= 0 and self.receive and self.received >= args.stall_after:
                return False
            return base_dtp.readable(self)

        def close(self):
            if args.truncate and self.receive and self.file_obj is not None and not self.file_obj.closed:
                self.file_obj.flush()
                size = os.path.getsize(self.file_obj.name)
                self.file_obj.truncate(size // 2)
            base_dtp.close(self)

    class Handler(base_handler):
        dtp_handler = Data
        permit_foreign_addresses = False
        auth_failed_timeout = 0  # answer a wrong password at once
        if args.tls_cert:
            certfile = args.tls_cert
            keyfile = args.tls_key
            tls_control_required = True
            tls_data_required = True

        def on_connect(self):
            self.session_id = next(sessions)

        def pre_process_command(self, line, cmd, arg):
            shown = "" if cmd == "PASS" else (arg or "")
            log.write(json.dumps({"s": self.session_id, "c": cmd, "a": shown}) + "\n")
            log.flush()
            if cmd == "STOR" and any(r in (arg or "") for r in args.refuse):
                self.respond("553 Nome de arquivo recusado.")
                return
            if cmd in ("RNFR", "RNTO") and args.refuse_rename:
                self.respond("550 Renomear nao permitido.")
                return
            if cmd == "SIZE" and args.no_size:
                self.respond("502 Comando nao implementado.")
                return
            if cmd == "PASS" and args.echo_password and arg != args.password:
                self.respond("530 Senha %s incorreta." % arg)
                return
            base_handler.pre_process_command(self, line, cmd, arg)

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
