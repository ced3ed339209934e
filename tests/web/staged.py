"""The staged ventoria-headless for the tests that run the real program: the program runs only from
its installation folder or the build's staged folder, so these tests use the staged folder itself,
give it the voice clips the installation check wants, and put back the files they write."""
import os
import shutil
import signal
import subprocess
import time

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
