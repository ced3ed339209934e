"""The staged ventoria-headless for the tests that run the real program: the program runs only from
its installation folder or the build's staged folder, so these tests use the staged folder itself,
give it the voice clips the installation check wants, and put back the files they write. With it,
what the browser tests share: headless Chromium over WebDriver, the local forecast service, and
the look of the program's controls on the page."""
import argparse
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from webdriver import Driver

# ctest's exit status of a skipped test (SKIP_RETURN_CODE).
SKIP = 77

# The files of the staged program folder the tests write; they are put back afterwards.
OWN_FILES = ["installazione.ini", "Opzioni.ini", "errori.log", "nodo-simulato.txt", "password-web", "storico.json"]


def wait_for(what, condition, timeout, interval=0.3):
    """condition's first true value, polled until timeout seconds have passed (AssertionError)."""
    deadline = time.time() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.time() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def stop_program(proc, grace):
    """Ends a program as the service manager does: SIGTERM, then SIGKILL after grace seconds."""
    if proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def add_voice_set(stage, source):
    """The quick voice set in the staged folder, its 12 degrees standing in for every temperature
    and its 11 o'clock for every hour (kept clips make a second run quick)."""
    subprocess.run(["bash", os.path.join(source, "tools/voice-set/make-voice-set.sh"), "--quick", "--city",
                    "bologna", "--jobs", "2", stage], check=True, stdout=subprocess.DEVNULL)
    for t in range(-20, 51):
        clip = os.path.join(stage, "temp", f"T{t}.WAV")
        if not os.path.exists(clip):
            shutil.copy(os.path.join(stage, "temp", "T12.WAV"), clip)
    for h in range(1, 25):
        clip = os.path.join(stage, "prev", f"prev_{h:02d}.wav")
        if not os.path.exists(clip):
            shutil.copy(os.path.join(stage, "prev", "prev_11.wav"), clip)


class OwnFiles:
    """Keeps a copy of the staged folder's own files on entry and removes them; on exit puts the
    copies back (and removes what the test left)."""

    def __init__(self, stage, backup):
        self.stage = stage
        self.backup = backup

    def __enter__(self):
        os.makedirs(self.backup, exist_ok=True)
        for name in OWN_FILES:
            path = os.path.join(self.stage, name)
            if os.path.exists(path):
                shutil.copy2(path, self.backup)
                os.remove(path)
        return self

    def __exit__(self, *exc):
        for name in OWN_FILES:
            path = os.path.join(self.stage, name)
            if os.path.exists(path):
                os.remove(path)
            if os.path.exists(os.path.join(self.backup, name)):
                shutil.copy2(os.path.join(self.backup, name), path)
        return False


def find_browser():
    """(chromium, chromedriver) from the PATH; None, with the skip said, when either is missing."""
    chromium = shutil.which("chromium")
    chromedriver = shutil.which("chromedriver")
    if not chromium or not chromedriver:
        print("SKIP: chromium or chromedriver is not installed")
        return None
    return chromium, chromedriver


def start_browser_test(options, tmp_prefix):
    """The start of a browser test: its command line (every option --NAME VALUE, required), the
    browser of find_browser(), the output folder (a.out) made, a fresh temporary folder:
    (arguments, browser, temporary folder); browser and folder are None when the test is skipped."""
    ap = argparse.ArgumentParser()
    for name in options:
        ap.add_argument(f"--{name}", required=True)
    a = ap.parse_args()
    browser = find_browser()
    if not browser:
        return a, None, None
    os.makedirs(a.out, exist_ok=True)
    return a, browser, tempfile.mkdtemp(prefix=tmp_prefix)


def open_browser(browser, tmp, log):
    """Headless Chromium of find_browser() with its profile in tmp, driven by chromedriver (its
    output to log)."""
    chromium, chromedriver = browser
    return Driver(chromedriver, chromium, os.path.join(tmp, "profilo"), log)


class Programs:
    """The programs a test starts, each writing to a log of its own in the output folder; stop()
    ends them in the reverse order of their start and closes the logs."""

    def __init__(self, out):
        self.out = out
        self.procs = []
        self.logs = []

    def log(self, name):
        f = open(os.path.join(self.out, name), "w")
        self.logs.append(f)
        return f

    def start(self, args, log_name):
        proc = subprocess.Popen(args, stdout=self.log(log_name), stderr=subprocess.STDOUT)
        self.procs.append(proc)
        return proc

    def stop(self):
        for p in reversed(self.procs):
            stop_program(p, 10)
        for f in self.logs:
            f.close()


def start_forecast_service(programs, service, source, tmp, log_name):
    """The local forecast service on a free HTTPS port, its certificate from a test CA made in
    tmp/ca: (the HTTPS port, the CA's folder)."""
    ca = os.path.join(tmp, "ca")
    subprocess.run(["bash", os.path.join(source, "tools/forecast-service/make-test-ca.sh"), ca],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ports = os.path.join(tmp, "ports.json")
    programs.start([service, "--https-port", "0", "--cert", f"{ca}/server.pem", "--key", f"{ca}/server.key",
                    "--port-file", ports], log_name)
    https = wait_for("the forecast service", lambda: os.path.exists(ports) and json.load(open(ports)).get("https"), 20)
    return https, ca


def start_staged_program(programs, stage, tmp, log_name, recordings):
    """The staged ventoria-headless on a free port, the simulated node's recordings in the folder
    recordings: the page's URL."""
    web = os.path.join(tmp, "web.json")
    programs.start([os.path.join(stage, "ventoria-headless"), "--porta", "0", "--port-file", web,
                    "--recordings", recordings], log_name)
    port = wait_for("the web page", lambda: os.path.exists(web) and json.load(open(web))["porta"], 20)
    return f"http://127.0.0.1:{port}"


def control_text(driver, data_id):
    """The text of a control on the page (an edit box's value), None when it is not there."""
    return driver.script(
        "const e = document.querySelector(`[data-id=\"${arguments[0]}\"]`);"
        "return e ? (e.querySelector('input,textarea') ? e.querySelector('input,textarea').value : e.textContent) : null;",
        data_id)


def shown(driver, data_id):
    return driver.script(
        "const e = document.querySelector(`[data-id=\"${arguments[0]}\"]`);"
        "return !!e && !e.hidden && !e.closest('[hidden]');", data_id)


def enabled(driver, data_id):
    """Whether the program has the control and its window enabled ("Form.Control(i)")."""
    form, control = data_id.split(".", 1)
    return driver.script(
        "const w = window.ventoria.stato.windows.find(w => w.name === arguments[0]);"
        "const c = w && w.controls.find(c => c.id === arguments[1]);"
        "return !!c && w.enabled && c.enabled;", form, control)


def click_control(driver, data_id):
    """Clicks a control on the page once it is shown and enabled."""
    wait_for(f"{data_id} shown and enabled", lambda: shown(driver, data_id) and enabled(driver, data_id), 60)
    target = driver.find(f'[data-id="{data_id}"]')[0]
    driver.click(target)
