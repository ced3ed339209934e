#!/usr/bin/env python3
"""The Windows downloader (wget119.exe) under wine against local HTTP and HTTPS servers.

Each case of the table runs the exe in an empty folder of its own and checks its exit status
and the files it leaves there. Where GNU Wget is on the machine the same case runs with it too
(--tries=1: the downloader makes one attempt) and its status and files are compared, as given
by the case: the downloader takes GNU Wget's place and the program reads only those two.

Usage: scarica_test.py --exe wget119.exe [--wine wine] [--wget /usr/bin/wget]
Exit status 77 (skipped) when wine is missing.
"""
import argparse
import http.server
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
BODY = "Previsioni per domani: vento da nord-est, mare mosso.\n".encode() * 40
BIG = bytes(range(256)) * 1200  # several reads


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        # Said aloud: a client that keeps the connection for the next request finds it closed.
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path in ("/", "/ok.txt", "/dir/caff%C3%A8%20nero.txt"):
            self.answer(200, BODY)
        elif path == "/big.bin":
            self.answer(200, BIG)
        elif path == "/nolength.txt":
            # No Content-Length: the body ends when the server closes.
            self.send_response(200)
            self.end_headers()
            self.wfile.write(BODY)
            self.close_connection = True
        elif path == "/redirect":
            self.answer(302, headers=[("Location", "/ok.txt")])
        elif path == "/hop1":
            self.answer(301, headers=[("Location", "dir/hop2")])  # relative to /
        elif path == "/dir/hop2":
            self.answer(307, headers=[("Location", "/ok.txt")])
        elif path == "/loop":
            self.answer(302, headers=[("Location", "/loop")])
        elif path == "/secret":
            self.answer(401, b"no", headers=[("WWW-Authenticate", 'Basic realm="meteo"')])
        elif path == "/stall.bin":
            # Part of the body, then nothing until the test ends.
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(BODY[:1000])
            self.wfile.flush()
            self.server.release.wait()
        elif path in ("/short.bin", "/huge.bin"):
            # Announces more than it sends, then closes.
            announced = 1000 if path == "/short.bin" else 100 << 20
            self.send_response(200)
            self.send_header("Content-Length", str(announced))
            self.end_headers()
            self.wfile.write(BODY[:100])
            self.wfile.flush()
            self.close_connection = True
        else:
            self.answer(404, b"missing")


def start(server):
    server.release = threading.Event()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_certificates(folder):
    """Two CAs and a server certificate for localhost signed by the first."""
    for ca in ("ca", "other"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN=Ventoria {ca} CA",
                "-keyout", f"{ca}.key", "-out", f"{ca}.pem", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", "server.key",
            "-out", "server.csr", cwd=folder)
    with open(os.path.join(folder, "san.cnf"), "w") as f:
        f.write("subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "san.cnf", "-out", "server.pem", cwd=folder)
    with open(os.path.join(folder, "both.pem"), "wb") as f:
        for ca in ("other", "ca"):
            with open(os.path.join(folder, f"{ca}.pem"), "rb") as g:
                f.write(g.read())


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def files_in(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def cases(http, https, refused, certs):
    ca = lambda name: "--ca-certificate=" + os.path.join(certs, name)
    ok = http + "/ok.txt"
    empty = {"out.txt": b""}
    body = {"out.txt": BODY}
    # name, arguments, status, files left, and GNU Wget's files when they differ (None: same)
    return [
        ("200, remote name", [ok], 0, {"ok.txt": BODY}, None),
        ("200, --output-document", [ok, "--output-document=out.txt"], 0, body, None),
        ("200, -O F", ["-O", "out.txt", ok], 0, body, None),
        ("200, Italian output name", [ok, "--output-document=città è più.txt"], 0, {"città è più.txt": BODY}, None),
        ("200, name taken: .1", [ok], 0, {"ok.txt": b"old", "ok.txt.1": BODY}, None),
        ("200, 300 KiB body", [http + "/big.bin"], 0, {"big.bin": BIG}, None),
        ("200, no length, body until close", [http + "/nolength.txt", "-O", "out.txt"], 0, body, None),
        ("200, no path: index.html", [http + "/"], 0, {"index.html": BODY}, None),
        ("200, escaped name and query", [http + "/dir/caff%C3%A8%20nero.txt?giorno=1"], 0,
         {"caffè nero.txt@giorno=1": BODY}, {"caffè nero.txt?giorno=1": BODY}),
        ("404, remote name", [http + "/nothing.txt"], 8, {}, None),
        ("404, -O", [http + "/nothing.txt", "-O", "out.txt"], 8, empty, None),
        ("401", [http + "/secret", "-O", "out.txt"], 6, empty, None),
        ("redirect followed", [http + "/redirect", "-O", "out.txt"], 0, body, None),
        ("redirect, remote name of the first address", [http + "/redirect"], 0, {"redirect": BODY}, None),
        ("relative redirects", [http + "/hop1", "--output-document=out.txt"], 0, body, None),
        ("endless redirects", [http + "/loop", "-O", "out.txt"], 8, empty, None),
        ("connection refused", [f"http://127.0.0.1:{refused}/ok.txt"], 4, {}, None),
        ("connection refused, -O", [f"http://127.0.0.1:{refused}/ok.txt", "-O", "out.txt"], 4, empty, None),
        ("HTTPS, right CA", [https + "/ok.txt", ca("ca.pem"), "-O", "out.txt"], 0, body, None),
        ("HTTPS, CA file with two certificates", [https + "/ok.txt", ca("both.pem")], 0, {"ok.txt": BODY}, None),
        ("HTTPS, wrong CA", [https + "/ok.txt", ca("other.pem")], 5, {}, None),
        ("HTTPS, wrong CA, -O", [https + "/ok.txt", ca("other.pem"), "-O", "out.txt"], 5, empty, None),
        ("HTTPS, no CA option", [https + "/ok.txt"], 5, {}, None),
        ("HTTPS, CA file missing", [https + "/ok.txt", ca("absent.pem")], 5, {}, None),
        ("unknown option", ["--sin-opzione", ok], 2, {}, None),
        ("-O without value", ["-O"], 2, {}, None),
        # GNU Wget's other options are refused, this one above all: certificates are always checked.
        ("--no-check-certificate", ["--no-check-certificate", https + "/ok.txt"], 2, {}, False),
        ("no address", ["-O", "out.txt"], 1, {}, None),
        # GNU Wget opens the output file before anything else and ends with status 1 when it cannot.
        ("output folder missing", [ok, "-O", "nowhere/out.txt"], 1, {}, None),
        # GNU Wget keeps what arrived; the downloader keeps no part of a file.
        ("truncated body", [http + "/short.bin"], 4, {}, {"short.bin": BODY[:100]}),
        ("truncated body, -O", [http + "/short.bin", "-O", "out.txt"], 4, empty, {"out.txt": BODY[:100]}),
        # The size cap is the downloader's own: GNU Wget would start and fail on the short body.
        ("larger than 64 MiB", [http + "/huge.bin"], 1, {}, False),
    ]


def prepare(folder, name):
    if name == "200, name taken: .1":
        with open(os.path.join(folder, "ok.txt"), "wb") as f:
            f.write(b"old")


def wait_for(condition, seconds=60):
    """Polls a condition on the file system until it holds or the deadline passes."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def terminated_leaves_nothing(wine, exe, env, http, folder):
    """Ventoria terminates a downloader that has not ended: no .part and no half file remain."""
    os.mkdir(folder)
    with open(os.path.join(folder, "..", "stderr-stall"), "wb") as err:
        proc = subprocess.Popen([wine, exe, http + "/stall.bin"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                stdout=err, stderr=err)
        started = wait_for(lambda: os.path.exists(os.path.join(folder, "stall.bin.part")))
        proc.kill()
        proc.wait()
    if not started:
        return "the .part file never appeared"
    if not wait_for(lambda: not os.listdir(folder), 10):
        return f"left behind: {os.listdir(folder)}"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--wget", default=shutil.which("wget"))
    args = parser.parse_args()
    if not all(shutil.which(p) for p in (args.wine, "wine", "wineserver")):
        print("wine is missing: skipped")
        return SKIP
    exe = os.path.abspath(args.exe)

    work = tempfile.mkdtemp(prefix="scarica-test-")
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    env.update(WINEDEBUG="-all", LC_ALL="C.UTF-8", WINEDLLOVERRIDES="mscoree,mshtml=")
    own_prefix = "WINEPREFIX" not in env
    if own_prefix:
        env["WINEPREFIX"] = os.path.join(work, "prefix")
    # One wineserver for the whole run, gone 10 s after the last case (status 2: one is running).
    subprocess.run(["wineserver", "-p10"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    servers = []
    try:
        # wine's services start with the first program: not with a test's output attached.
        subprocess.run([args.wine, exe], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        certs = os.path.join(work, "certs")
        os.mkdir(certs)
        make_certificates(certs)
        plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        servers.append(plain)
        http_port = start(plain)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"))
        secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        secure.socket = tls.wrap_socket(secure.socket, server_side=True)
        servers.append(secure)
        https_port = start(secure)

        failures = 0
        table = cases(f"http://localhost:{http_port}", f"https://localhost:{https_port}", closed_port(), certs)
        for n, (name, argv, status, expected, wget_expected) in enumerate(table):
            folder = os.path.join(work, f"case{n}")
            os.mkdir(folder)
            prepare(folder, name)
            # The CA file reaches the exe as a Windows path.
            exe_argv = [a.replace("--ca-certificate=", "--ca-certificate=Z:").replace("/", "\\")
                        if a.startswith("--ca-certificate=") else a for a in argv]
            # Messages go to a file: wine's own processes may hold a pipe open after the exe ends.
            with open(os.path.join(work, f"stderr{n}"), "w+b") as err:
                run = subprocess.run([args.wine, exe, *exe_argv], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                     stdout=err, stderr=err, timeout=120)
                err.seek(0)
                messages = err.read().decode("utf-8", "replace")
            got = files_in(folder)
            problems = []
            if run.returncode != status:
                problems.append(f"status {run.returncode}, expected {status}")
            if got != expected:
                problems.append(f"files {sorted(got)} ({[len(v) for v in got.values()]} bytes), expected {sorted(expected)}")
            verdict = "ok"
            if args.wget and wget_expected is not False:
                wfolder = os.path.join(work, f"wget{n}")
                os.mkdir(wfolder)
                prepare(wfolder, name)
                wrun = subprocess.run([args.wget, "--tries=1", *argv], cwd=wfolder, env=env, capture_output=True,
                                      timeout=120)
                wgot = files_in(wfolder)
                wexpected = expected if wget_expected is None else wget_expected
                if wrun.returncode != status or wgot != wexpected:
                    problems.append(f"GNU Wget: status {wrun.returncode}, files {sorted(wgot)}\n  "
                                    + wrun.stderr.decode("utf-8", "replace").replace("\n", "\n  "))
                verdict += f", GNU Wget {wrun.returncode}"
            if problems:
                failures += 1
                print(f"FAIL {name}: " + "; ".join(problems), flush=True)
                print("  " + messages.replace("\n", "\n  "))
            else:
                print(f"ok   {name}: status {status} ({verdict})", flush=True)
        problem = terminated_leaves_nothing(args.wine, exe, env, f"http://localhost:{http_port}",
                                            os.path.join(work, "terminated"))
        print(f"{'FAIL' if problem else 'ok  '} terminated while downloading: {problem or 'nothing left'}")
        failures += bool(problem)
        print(f"{len(table) + 1 - failures}/{len(table) + 1} cases passed")
        return 1 if failures else 0
    finally:
        for server in servers:
            server.release.set()
            server.shutdown()
        if own_prefix:
            subprocess.run(["wineserver", "-k"], env=env)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
