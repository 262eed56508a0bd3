#!/usr/bin/python3
"""A pyftpdlib FTP server for the tests that the stock command line cannot start: explicit
TLS required on the control and every data connection, a server whose PASV reply names
an address nobody can reach (and that refuses EPSV, so clients must use that reply), or
one that cannot tell a file's size."""
import argparse
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class EarlyHandshakeDTPHandler(TLS_DTPHandler):
    """pyftpdlib 1.5 takes a data connection that is readable before the transfer command
    for a closed one and drops it; libcurl (like most clients) starts the TLS handshake
    on the data connection at once. A handshake in progress keeps the connection."""

    def readable(self):
        if self._ssl_accepting:
            return True
        return super().readable()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--home", required=True)
    parser.add_argument("--passive-ports", required=True, help="first-last")
    parser.add_argument("--tls-cert", help="PEM file with certificate and key: TLS required")
    parser.add_argument("--pasv-address", help="address announced in PASV replies; EPSV refused")
    parser.add_argument("--no-size", action="store_true", help="SIZE and MLST unknown, as on some old servers")
    parser.add_argument("--drop-last-byte", action="store_true",
                        help="every upload loses its last byte once received, as a storage backend that lost data")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user("ftpuser", "ftppass", args.home, perm="elradfmwMT")
    if args.tls_cert:
        class Handler(TLS_FTPHandler):
            pass
        Handler.certfile = args.tls_cert
        Handler.dtp_handler = EarlyHandshakeDTPHandler
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    else:
        class Handler(FTPHandler):
            pass
    if args.pasv_address:
        Handler.masquerade_address = args.pasv_address

        def refuse_epsv(self, line):
            self.respond("502 EPSV not offered here.")
        Handler.ftp_EPSV = refuse_epsv
    if args.no_size:
        def unknown(self, line):
            self.respond("502 Command not implemented.")
        Handler.ftp_SIZE = unknown
        Handler.ftp_MLST = unknown
    if args.drop_last_byte:
        def drop_last_byte(self, file):
            with open(file, "r+b") as received:
                received.truncate(max(0, os.path.getsize(file) - 1))
        Handler.on_file_received = drop_last_byte
    Handler.authorizer = authorizer
    first, last = (int(p) for p in args.passive_ports.split("-"))
    Handler.passive_ports = range(first, last + 1)
    FTPServer(("127.0.0.1", args.port), Handler).serve_forever()


if __name__ == "__main__":
    main()
