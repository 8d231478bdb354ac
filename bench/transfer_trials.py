#!/usr/bin/env python3
"""Trials of `quelvaris-cli enviar` against servers and disks that misbehave, counted tried / held.

    python3 bench/transfer_trials.py [--cli build/bin/quelvaris-cli] [--rounds N]

Each trial runs a copy of the command line in a folder of its own (the folders and Quelvaris.ini
sit beside it) against tests/net/ftpserver.py on the loopback address. A trial holds when, after it:
  - every file the command line moved into Enviados is on the server under its final name, whole;
  - no file on the server under a final name differs from the file that was sent (no half file);
  - every file is in Pendentes or in Enviados, exactly once (nothing lost, never two copies);
  - exit 0 came only with Pendentes empty, and the trial's own expectation held (see each one).
The stall trial waits for the command line's own limit (60 s without data), so it runs its rounds
side by side. "full Enviados" mounts a 64 KiB tmpfs on Enviados and needs root.
"""
import argparse
import concurrent.futures
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER = os.path.join(ROOT, "tests", "net", "ftpserver.py")
USER = "remessas"
PASSWORD = "senha-dos-ensaios"
FOLDER = "temp/zentrafa/quelvaris"


class Server:
    def __init__(self, home, log, options=()):
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", SERVER, "--home", home, "--user", USER, "--password", PASSWORD, "--log", log]
            + list(options), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("PORT "):
            raise RuntimeError("the FTP server did not start")
        self.port = int(line.split()[1])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


class Trial:
    def __init__(self, cli, files):
        self.dir = tempfile.mkdtemp(prefix="ensaio-")
        self.app = os.path.join(self.dir, "app")
        self.home = os.path.join(self.dir, "servidor")
        self.remote = os.path.join(self.home, FOLDER)
        self.log = os.path.join(self.dir, "comandos.jsonl")
        os.makedirs(os.path.join(self.app, "Pendentes"))
        os.makedirs(os.path.join(self.app, "Enviados"))
        os.makedirs(self.remote)
        self.cli = os.path.join(self.app, "quelvaris-cli")
        shutil.copy2(cli, self.cli)
        self.originals = {}
        for i in range(files):
            name = "11222333000181_%d.xml" % (i + 1)
            size = random.randint(50_000, 400_000)
            data = (b"<z:row VALOR='1234,56'/>\r\n" * (size // 26 + 1))[:size]
            self.originals[name] = data
            with open(os.path.join(self.app, "Pendentes", name), "wb") as f:
                f.write(data)
        self.server = None

    def start_server(self, options=()):
        if self.server:
            self.server.stop()
        self.server = Server(self.home, self.log, options)
        with open(os.path.join(self.app, "Quelvaris.ini"), "w", newline="\r\n") as f:
            f.write("[FTP]\nServidor=127.0.0.1\nPorta=%d\nUsuario=%s\nPasta=%s\nPassivo=1\n"
                    % (self.server.port, USER, FOLDER))

    def env(self):
        env = dict(os.environ)
        env["QUELVARIS_FTP_SENHA"] = PASSWORD
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus"
        return env

    def start_cli(self):
        return subprocess.Popen([self.cli, "enviar"], cwd=self.dir, env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def run_cli(self, timeout=300):
        p = self.start_cli()
        out, err = p.communicate(timeout=timeout)
        return p.returncode, out, err

    def listing(self, folder):
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def problems(self, code=None):
        """What broke the rules above; empty when the trial held."""
        found = []
        pending = self.listing(os.path.join(self.app, "Pendentes"))
        sent = self.listing(os.path.join(self.app, "Enviados"))
        remote = self.listing(self.remote)
        for name, data in self.originals.items():
            copies = pending.count(name) + sent.count(name)
            if copies != 1:
                found.append("%s: %d copies locally" % (name, copies))
            if name in sent and (name not in remote or read(os.path.join(self.remote, name)) != data):
                found.append("%s: in Enviados but not whole on the server" % name)
            if name in remote and read(os.path.join(self.remote, name)) != data:
                found.append("%s: a different file under its final name on the server" % name)
        extra = [n for n in sent if n not in self.originals]
        if extra:
            found.append("Enviados holds %s" % extra)
        if code == 0 and pending:
            found.append("exit 0 with %d files in Pendentes" % len(pending))
        return found

    def close(self):
        if self.server:
            self.server.stop()
        subprocess.run(["umount", os.path.join(self.app, "Enviados")], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# Each trial answers (held, note).

def misbehaving(cli, options, files=3):
    t = Trial(cli, files)
    try:
        t.start_server(options)
        code, _, _ = t.run_cli()
        found = t.problems(code)
        if len(t.listing(os.path.join(t.app, "Pendentes"))) != files:
            found.append("a file was called sent")
        if code != 3:
            found.append("exit %d" % code)
        # A good server afterwards: everything goes.
        t.start_server()
        code, _, _ = t.run_cli()
        found += t.problems(code)
        if code != 0 or t.listing(os.path.join(t.app, "Pendentes")):
            found.append("not all sent afterwards (exit %d)" % code)
        return not found, "; ".join(found)
    finally:
        t.close()


def truncating(cli):
    return misbehaving(cli, ["--truncate"])


def dying(cli):
    return misbehaving(cli, ["--die-after", str(random.randint(1, 40_000))])


def stalling(cli):
    return misbehaving(cli, ["--stall-after", str(random.randint(1, 40_000))], files=1)


def refusing_rename(cli):
    return misbehaving(cli, ["--refuse-rename"])


def killed(cli):
    t = Trial(cli, 10)
    try:
        t.start_server()
        p = t.start_cli()
        time.sleep(random.uniform(0.0, 0.6))
        p.send_signal(signal.SIGKILL)
        p.wait()
        found = t.problems()
        interrupted = bool(t.listing(os.path.join(t.app, "Pendentes")))
        code, _, err = t.run_cli()  # the next run, right after: no stale lock, every file goes
        found += t.problems(code)
        # 1: the killed run had sent everything already.
        if code not in (0, 1) or t.listing(os.path.join(t.app, "Pendentes")):
            found.append("not all sent after the kill (exit %d: %s)" % (code, err.strip()))
        return not found, "; ".join(found) if found else ("mid-transfer" if interrupted else "")
    finally:
        t.close()


def two_at_once(cli):
    t = Trial(cli, 12)
    try:
        t.start_server()
        a, b = t.start_cli(), t.start_cli()
        outs = [p.communicate(timeout=300) for p in (a, b)]
        codes = sorted([a.returncode, b.returncode])
        found = t.problems()
        stored = {}
        with open(t.log) as f:
            for line in f:
                c = json.loads(line)
                if c["c"] == "STOR":
                    stored[c["a"]] = stored.get(c["a"], 0) + 1
        if any(n != 1 for n in stored.values()) or len(stored) != 12:
            found.append("uploads: %s" % stored)
        if codes[0] != 0 or codes[1] not in (1, 3):
            found.append("exits %s" % codes)
        if any("No such file" in o[0] + o[1] for o in outs):
            found.append("a file vanished under a transfer")
        return not found, "; ".join(found)
    finally:
        t.close()


def full_enviados(cli):
    if os.geteuid() != 0:
        return None, "needs root"
    t = Trial(cli, 3)
    try:
        enviados = os.path.join(t.app, "Enviados")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", enviados], check=True)
        t.start_server()
        code, out, _ = t.run_cli()
        found = t.problems(code)
        if os.listdir(enviados):
            found.append("Enviados holds %s" % os.listdir(enviados))
        if out.count("Não há espaço em disco para mover o arquivo") != 3:
            found.append("the full disk was not said for each file")
        if code != 3:
            found.append("exit %d" % code)
        return not found, "; ".join(found)
    finally:
        t.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(ROOT, "build", "bin", "quelvaris-cli"))
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--only", help="run only the trials whose title contains this text")
    args = ap.parse_args()
    random.seed(args.seed)
    trials = [
        ("server keeps half, answers 226", truncating, args.rounds, 1),
        ("server dies during an upload", dying, args.rounds, 1),
        ("server stops reading (60 s limit)", stalling, max(2, args.rounds // 3), 4),
        ("server refuses the rename", refusing_rename, args.rounds, 1),
        ("command line killed at random", killed, 2 * args.rounds, 1),
        ("two enviar at once", two_at_once, args.rounds, 1),
        ("Enviados full (other volume)", full_enviados, max(2, args.rounds // 2), 1),
    ]
    print("%-36s %6s %6s" % ("trial", "tried", "held"))
    for title, trial, rounds, side_by_side in trials:
        if args.only and args.only not in title:
            continue
        with concurrent.futures.ThreadPoolExecutor(side_by_side) as pool:
            results = list(pool.map(lambda _: trial(args.cli), range(rounds)))
        tried = sum(1 for held, _ in results if held is not None)
        held = sum(1 for h, _ in results if h)
        print("%-36s %6d %6d" % (title, tried, held), flush=True)
        for h, note in results:
            if h is False:
                print("    failed: %s" % note, flush=True)
        mid = sum(1 for h, note in results if h and note == "mid-transfer")
        if mid:
            print("    (%d of them killed while files were still pending)" % mid, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
