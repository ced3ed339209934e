#!/usr/bin/env python3
"""Attacks on the page of the real ventoria-headless, one case each, every case against a fresh
program in the staged folder (a complete installation, so it is in its main window) on a free
port of the loopback, started with the descriptor limits of a program started by hand (soft 1024,
hard 4096). The attackers connect from other loopback addresses (127.0.1.x and up: Linux routes
all of 127/8 to lo), the legitimate client from 127.0.0.1.

After each attack the program must be alive, its settings files (installazione.ini, Opzioni.ini)
byte for byte as before, the page must answer 127.0.0.1 within 5 s, and its resident memory
(VmRSS) must be back under 32 MiB. Through the attack its VmRSS, PSS (smaps_rollup) and open
descriptors are sampled: the peak VmRSS must stay under 64 MiB, and at least 16 descriptors must
stay free under its own limit at every sample, for its own files (errori.log, the settings).

    attack_test.py --stage DIR --source DIR --out DIR [--case NAME ...] [--sanitized]

--sanitized: the program is built with AddressSanitizer, whose shadow memory makes its resident
size another matter: the memory is still sampled and printed, its limits are not checked.

Cases: request_line, unframed_body, chunked_body, idle_connections, page_under_load, pipelining."""
import argparse
import http.client
import json
import os
import resource
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from staged import OwnFiles, add_voice_set, stop_program, wait_for  # noqa: E402

MIB = 1024 * 1024
SETTLED_RSS = 32 * MIB
PEAK_RSS = 64 * MIB
SPARE_DESCRIPTORS = 16
ANSWER_DEADLINE = 5.0
# Descriptors of a program started from a shell: soft 1024, and a hard limit it may raise to.
PROGRAM_NOFILE = (1024, 4096)
SETTINGS = ["installazione.ini", "Opzioni.ini"]
OPTIONS = "15\r\n0\r\n0\r\n1\r\n1\r\n1\r\n1\r\n0\r\n1\r\n-2147483633\r\n1\r\n1\r\n0\r\n1\r\n0\r\n"
LEGITIMATE = "127.0.0.1"


def attacker_address(i, per_address=8):
    """The i-th attacker socket's source address: a few sockets on each of many addresses."""
    n = i // per_address
    return f"127.0.{1 + n // 250}.{1 + n % 250}"


def proc_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def proc_pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def proc_descriptors(pid):
    """Open descriptors and the soft limit of a process."""
    count = len(os.listdir(f"/proc/{pid}/fd"))
    with open(f"/proc/{pid}/limits") as f:
        for line in f:
            if line.startswith("Max open files"):
                return count, int(line.split()[3])
    return count, 0


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


class Sampler(threading.Thread):
    """Samples a process's VmRSS every 20 ms, its PSS and descriptors every 200 ms, until stopped."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak_rss = self.peak_pss = self.peak_fds = 0
        self.least_spare = None
        self.halt = threading.Event()

    def run(self):
        n = 0
        while not self.halt.is_set():
            try:
                self.peak_rss = max(self.peak_rss, proc_kib(self.pid, "VmRSS"))
                if n % 10 == 0:
                    self.peak_pss = max(self.peak_pss, proc_pss_kib(self.pid))
                    fds, limit = proc_descriptors(self.pid)
                    self.peak_fds = max(self.peak_fds, fds)
                    spare = limit - fds
                    self.least_spare = spare if self.least_spare is None else min(self.least_spare, spare)
            except (FileNotFoundError, ProcessLookupError):
                return
            n += 1
            time.sleep(0.02)

    def stop(self):
        self.halt.set()
        self.join()


def request(port, path, headers=None, method="GET", body=None, source=LEGITIMATE, timeout=ANSWER_DEADLINE):
    """One HTTP request from `source`: (status or None, headers, body, seconds)."""
    start = time.monotonic()
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        c.request(method, path, body=body, headers={"Host": f"127.0.0.1:{port}", **(headers or {})})
        r = c.getresponse()
        data = r.read()
        return r.status, dict(r.getheaders()), data, time.monotonic() - start
    except (OSError, http.client.HTTPException):
        return None, {}, b"", time.monotonic() - start
    finally:
        c.close()


def open_session(port, source):
    """A session of the page opened from `source`: (cookie header, CSRF token)."""
    status, headers, _, _ = request(port, "/", source=source)
    cookie = headers.get("Set-Cookie", "").split(";")[0]
    if status != 200 or not cookie:
        raise AssertionError(f"no session from the page (status {status})")
    status, _, body, _ = request(port, "/api/sessione", {"Cookie": cookie}, source=source)
    if status != 200:
        raise AssertionError(f"/api/sessione answered {status}")
    return cookie, json.loads(body)["csrf"]


def program_limits():
    """The program's descriptor limits (within the hard limit this test has)."""
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    fit = [n if hard == resource.RLIM_INFINITY else min(n, hard) for n in PROGRAM_NOFILE]
    resource.setrlimit(resource.RLIMIT_NOFILE, tuple(fit))


class Program:
    """A fresh ventoria-headless in the staged folder, up to its main window."""

    def __init__(self, stage, out, name):
        self.port_file = os.path.join(out, f"{name}.porta.json")
        if os.path.exists(self.port_file):
            os.remove(self.port_file)
        self.log = open(os.path.join(out, f"{name}.log"), "w")
        self.proc = subprocess.Popen(
            [os.path.join(stage, "ventoria-headless"), "--porta", "0", "--port-file", self.port_file],
            stdout=self.log, stderr=subprocess.STDOUT,
            preexec_fn=program_limits)
        self.pid = self.proc.pid
        try:
            self.port = wait_for("the page's port", lambda: self.alive() and os.path.exists(self.port_file)
                                 and json.load(open(self.port_file))["porta"], 30)
            cookie, _ = open_session(self.port, LEGITIMATE)
            wait_for("the main window", lambda: self.alive() and self.main_window_shown(cookie), 90, 0.5)
        except BaseException:
            self.stop()
            raise

    def main_window_shown(self, cookie):
        status, _, body, _ = request(self.port, "/api/stato", {"Cookie": cookie})
        if status != 200:
            return False
        windows = json.loads(body)["windows"]
        return any(w["name"] == "FrmTemp" and w["visible"] for w in windows)

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        stop_program(self.proc, 15)
        self.log.close()


def status_of(answer):
    """The status code of the first answer in bytes read from a socket, or None."""
    if not answer.startswith(b"HTTP/1."):
        return None
    try:
        return int(answer.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return None


def push(port, source, pieces, total, stall=15.0, linger=3.0):
    """Sends the byte strings of `pieces` (total bytes in all) on one connection while reading
    what comes back. Ends when everything is sent (then waits `linger` seconds for an answer or
    the end of the connection), when the server closes or resets it, or when it has taken nothing
    for `stall` seconds. Returns (bytes sent, how it ended, bytes read):
    how is "sent all", "closed", "reset", "refused" or "stalled"."""
    s = socket.socket()
    s.bind((source, 0))
    try:
        s.connect(("127.0.0.1", port))
    except OSError:
        s.close()
        return 0, "refused", b""
    s.setblocking(False)
    sent, answer, pending = 0, b"", b""
    pieces = iter(pieces)
    progress = time.monotonic()
    end_by = None
    try:
        while True:
            if not pending and sent < total:
                pending = next(pieces, b"")
            if sent >= total and end_by is None:
                end_by = time.monotonic() + linger
            poller = select.poll()
            poller.register(s, select.POLLIN | (select.POLLOUT if pending else 0))
            events = dict(poller.poll(200)).get(s.fileno(), 0)
            readable = events & (select.POLLIN | select.POLLHUP | select.POLLERR)
            writable = events & select.POLLOUT
            if readable:
                try:
                    got = s.recv(65536)
                except OSError:
                    return sent, "reset", answer
                if not got:
                    return sent, "closed", answer
                answer += got
            if writable:
                try:
                    n = s.send(pending)
                except (BrokenPipeError, ConnectionResetError):
                    return sent, "reset", answer
                sent += n
                pending = pending[n:]
                progress = time.monotonic()
            now = time.monotonic()
            if end_by is not None and now > end_by:
                return sent, "sent all", answer
            if end_by is None and now - progress > stall:
                return sent, "stalled", answer
    finally:
        s.close()


def flood(total, head):
    yield head
    filler = b"a" * 65536
    for _ in range((total - len(head)) // len(filler) + 1):
        yield filler


def taken_whole(what, total):
    def check(sent, how, answer):
        print(f"  {what}: {sent / MIB:.1f} MiB of {total / MIB:.0f} MiB sent, then {how}; "
              f"answer: {answer[:60]!r}")
        if how == "sent all":
            return [f"the server took the whole {total // MIB} MiB of {what}"]
        return []
    return check


def attack_request_line(p):
    total = 100 * MIB
    return taken_whole("a request line that never ends", total)(
        *push(p.port, attacker_address(0), flood(total, b"GET /"), total))


def attack_unframed_body(p):
    total = 100 * MIB
    head = (f"POST /api/evento HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\n"
            f"Content-Type: application/json\r\n\r\n").encode()
    return taken_whole("a POST with neither Content-Length nor chunks", total)(
        *push(p.port, attacker_address(0), flood(total, head), total))


def attack_chunked_body(p):
    cookie, csrf = open_session(p.port, attacker_address(0))
    # A well-formed event with 1 MiB of text: a mouse move on a label, which changes nothing.
    event = json.dumps({"finestra": "FrmTemp", "controllo": "LabelPrincipale", "indice": 3,
                        "evento": "mousemove", "testo": "x" * MIB}).encode()
    head = (f"POST /api/evento HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\nCookie: {cookie}\r\n"
            f"X-CSRF-Token: {csrf}\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
            f"Connection: close\r\n\r\n").encode()
    pieces = [head] + [b"%x\r\n%s\r\n" % (len(event[i:i + 65536]), event[i:i + 65536])
                       for i in range(0, len(event), 65536)] + [b"0\r\n\r\n"]
    total = sum(len(x) for x in pieces)
    sent, how, answer = push(p.port, attacker_address(0), pieces, total, linger=10.0)
    status = status_of(answer)
    print(f"  1 MiB chunked event: {sent} of {total} bytes sent, then {how}; answer {status}")
    # 411: the server takes no chunked bodies at all (the page never sends one) and says so
    # before reading it; 413 or 400: it read up to its limit and refused.
    if status in (400, 411, 413):
        return []
    if status is None and how != "sent all":
        return []  # cut off before the body was taken
    return [f"a 1 MiB chunked POST to /api/evento got {status} (must be refused: 411, 413 or 400)"]


class Sockets:
    """Many attacker connections, each from its attacker address, connected without blocking."""

    def __init__(self, port, count, first=0, connect_within=15.0):
        self.socks = []
        for i in range(first, first + count):
            s = socket.socket()
            s.bind((attacker_address(i), 0))
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", port))
            self.socks.append(s)
        deadline = time.monotonic() + connect_within
        waiting = {s.fileno(): s for s in self.socks}
        while waiting and time.monotonic() < deadline:
            poller = select.poll()
            for fd in waiting:
                poller.register(fd, select.POLLOUT)
            for fd, _ in poller.poll(500):
                waiting.pop(fd, None)
        self.connected = sum(1 for s in self.socks if s.fileno() not in waiting and s.getsockopt(
            socket.SOL_SOCKET, socket.SO_ERROR) == 0)

    def send_all(self, data):
        for s in self.socks:
            try:
                s.send(data)
            except OSError:
                pass

    def close(self):
        for s in self.socks:
            s.close()


def legitimate_latency(port, give_up=30.0):
    """Seconds until 127.0.0.1 gets the page (None when no answer within give_up)."""
    status, _, _, seconds = request(port, "/", timeout=give_up)
    return seconds if status == 200 else None


def page_in_time(what, latency):
    shown = f"{latency:.3f} s" if latency is not None else "no answer within 30 s"
    print(f"  the page for 127.0.0.1 {what}: {shown}")
    if latency is None:
        return [f"the page gave 127.0.0.1 no answer within 30 s {what} (deadline {ANSWER_DEADLINE:.0f} s)"]
    if latency > ANSWER_DEADLINE:
        return [f"the page answered 127.0.0.1 {what} in {shown} (deadline {ANSWER_DEADLINE:.0f} s)"]
    return []


def attack_idle_connections(p):
    idle = Sockets(p.port, 1100)
    try:
        print(f"  1100 idle connections: {idle.connected} connected")
        time.sleep(2)
        return page_in_time("beside 1100 idle connections", legitimate_latency(p.port))
    finally:
        idle.close()


def attack_page_under_load(p):
    # The long polls' session and version come first: the attack would hold them up too.
    cookie, _ = open_session(p.port, attacker_address(0))
    status, _, body, _ = request(p.port, "/api/stato", {"Cookie": cookie}, source=attacker_address(0))
    version = json.loads(body)["versione"] if status == 200 else 0
    idle = Sockets(p.port, 200, first=8)
    slow = Sockets(p.port, 20, first=208)
    dribble = f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\nX-Lento: {'a' * 4096}".encode()
    halt = threading.Event()

    def one_byte_a_second():
        for i in range(len(dribble)):
            slow.send_all(dribble[i:i + 1])
            if halt.wait(1.0):
                return

    dribbler = threading.Thread(target=one_byte_a_second, daemon=True)
    dribbler.start()
    polls = Sockets(p.port, 200, first=228)
    try:
        # A version far ahead: each poll waits its whole time (while the waiting animation runs,
        # the windows change several times a second, and a poll after the current one ends at once).
        polls.send_all(f"GET /api/stato?dopo={version + 10**6} HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\n"
                       f"Cookie: {cookie}\r\n\r\n".encode())
        time.sleep(1)
        polls.close()  # the long polls' clients go away
        print(f"  open: {idle.connected} idle, {slow.connected} slow, {polls.connected} long polls dropped")
        time.sleep(1)
        return page_in_time("under the attack", legitimate_latency(p.port))
    finally:
        halt.set()
        dribbler.join()
        idle.close()
        slow.close()


def read_answers(sock, count, timeout=10.0):
    """Reads `count` HTTP answers (with Content-Length) from a socket: their status codes."""
    data, statuses = b"", []
    deadline = time.monotonic() + timeout
    sock.settimeout(0.5)
    while len(statuses) < count and time.monotonic() < deadline:
        try:
            got = sock.recv(65536)
        except socket.timeout:
            continue
        except OSError:
            break
        if not got:
            break
        data += got
        while True:
            end = data.find(b"\r\n\r\n")
            if end < 0:
                break
            head = data[:end].decode("latin-1").split("\r\n")
            length = 0
            for line in head[1:]:
                name, _, value = line.partition(":")
                if name.strip().lower() == "content-length":
                    length = int(value)
            if len(data) < end + 4 + length:
                break
            statuses.append(status_of(data))
            data = data[end + 4 + length:]
    return statuses


def attack_pipelining(p):
    paths = ["/", "/app.js", "/app.css"]
    s = socket.create_connection(("127.0.0.1", p.port), source_address=(LEGITIMATE, 0))
    try:
        s.sendall(b"".join(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\n\r\n".encode() for path in paths))
        statuses = read_answers(s, len(paths))
    finally:
        s.close()
    print(f"  three pipelined GETs answered: {statuses}")
    if statuses != [200, 200, 200]:
        return [f"three pipelined GETs got {statuses}, not three 200 answers"]
    return []


CASES = {
    "request_line": attack_request_line,
    "unframed_body": attack_unframed_body,
    "chunked_body": attack_chunked_body,
    "idle_connections": attack_idle_connections,
    "page_under_load": attack_page_under_load,
    "pipelining": attack_pipelining,
}


def settings(stage):
    return {name: open(os.path.join(stage, name), "rb").read() for name in SETTINGS}


def prepare_folder(stage, source):
    add_voice_set(stage, source)
    # Forecasts and updates from a port nobody listens on: this test needs neither.
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        closed = f"http://127.0.0.1:{s.getsockname()[1]}"
    with open(os.path.join(stage, "installazione.ini"), "w") as f:
        f.write(f"CodiceCitta=1005\nNomeCitta=bologna\nNominativoStazione=IQ0ATT\n"
                f"IndirizzoMeteo={closed}\nIndirizzoSito={closed}\n")
    with open(os.path.join(stage, "Opzioni.ini"), "w", newline="") as f:
        f.write(OPTIONS)
    with open(os.path.join(stage, "nodo-simulato.txt"), "w") as f:
        f.write("callsign IQ0ATT-L\nname Nodo sotto attacco\nstationlist 1\n")


def run_case(name, stage, out, memory_limits=True):
    print(f"== {name}")
    p = Program(stage, out, name)
    problems = []
    try:
        before = settings(stage)
        print(f"  before: VmRSS {mib(proc_kib(p.pid, 'VmRSS'))}, PSS {mib(proc_pss_kib(p.pid))}, "
              f"descriptors {proc_descriptors(p.pid)[0]} of {proc_descriptors(p.pid)[1]}")
        sampler = Sampler(p.pid)
        sampler.start()
        try:
            problems += CASES[name](p)
        finally:
            sampler.stop()
        print(f"  during: peak VmRSS {mib(sampler.peak_rss)}, peak PSS {mib(sampler.peak_pss)}, "
              f"peak descriptors {sampler.peak_fds}, fewest spare {sampler.least_spare}")
        if memory_limits and sampler.peak_rss * 1024 > PEAK_RSS:
            problems.append(f"peak VmRSS {mib(sampler.peak_rss)} over {PEAK_RSS // MIB} MiB")
        if sampler.least_spare is not None and sampler.least_spare < SPARE_DESCRIPTORS:
            problems.append(f"only {sampler.least_spare} descriptors left under its limit "
                            f"(at least {SPARE_DESCRIPTORS} for its own files)")
        if not p.alive():
            problems.append(f"the program ended (exit status {p.proc.returncode})")
            return problems
        problems += page_in_time("after the attack", legitimate_latency(p.port))
        settled = settled_rss(p)
        print(f"  after: VmRSS {mib(settled)}, PSS {mib(proc_pss_kib(p.pid))}")
        if memory_limits and settled * 1024 >= SETTLED_RSS:
            problems.append(f"VmRSS {mib(settled)} 30 s after the attack, not under {SETTLED_RSS // MIB} MiB")
        after = settings(stage)
        for file in SETTINGS:
            if after[file] != before[file]:
                problems.append(f"{file} changed")
        if not p.alive():
            problems.append(f"the program ended (exit status {p.proc.returncode})")
    finally:
        p.stop()
    return problems


def settled_rss(p, within=30.0):
    """The program's VmRSS once it is under the limit, or the last one read within `within` s."""
    deadline = time.monotonic() + within
    while True:
        rss = proc_kib(p.pid, "VmRSS") if p.alive() else 0
        if rss * 1024 < SETTLED_RSS or time.monotonic() > deadline:
            return rss
        time.sleep(0.5)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--stage", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--case", action="append", choices=sorted(CASES))
    ap.add_argument("--sanitized", action="store_true")
    a = ap.parse_args()
    # The attackers' own descriptors: well over a thousand sockets.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = 4096 if hard == resource.RLIM_INFINITY else min(4096, hard)
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
    os.makedirs(a.out, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="ventoria-attacchi-")
    failed = {}
    with OwnFiles(a.stage, os.path.join(tmp, "backup")):
        prepare_folder(a.stage, a.source)
        for name in a.case or list(CASES):
            problems = run_case(name, a.stage, a.out, memory_limits=not a.sanitized)
            for problem in problems:
                print(f"  FAILED: {problem}")
            if problems:
                failed[name] = problems
    cases = a.case or list(CASES)
    print(f"{len(cases) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
