#!/usr/bin/env python3
"""The city clip's programs of the Windows program folder, under wine, against Debian's.

    city_clip_programs.py sox|espeak STAGE WINE_RUN

STAGE is the staged Windows program folder (sox.exe, espeak-ng.exe, espeak-ng-data), WINE_RUN
the script that runs a Windows program under wine. Each program gets the argument vector that
registraNomeCitta (main/frame/NomeCitta.cpp) gives it, and its clip is compared with the one
Debian's espeak-ng and sox make on this machine from the same text.

  sox     the speech comes from Debian's espeak-ng reading the staged espeak-ng-data (which must
          give the very bytes the system's full data gives); sox.exe under wine trims, resamples
          and normalises it.
  espeak  the whole recipe with the staged programs: espeak-ng.exe (its text in a UTF-8 file,
          as on Windows) then sox.exe, under wine; the speech must be as long as Debian's
          within 1%. Exit status 77 (skipped) when espeak-ng.exe is not staged.
"""
import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

NAMES = ["forlì", "reggio di calabria"]
SKIPPED = 77
RATE = 8000
EDGE = RATE // 100             # 10 ms: sox's "silence 1 0.01 0.1%" keeps sound from there
PEAK_DBFS = -1.0               # "norm -1"


def espeak_args(data_folder, speech, text=None, text_file=None):
    """Linux: the text after "--"; Windows: the program folder's data and the text in a UTF-8
    file (a Windows program's arguments come in the ANSI code page)."""
    args = []
    if data_folder:
        args.append("--path=" + data_folder)
    args += ["-v", "it", "-s", "150", "-b", "1", "-w", speech]
    return args + (["-f", text_file] if text_file else ["--", text])


def sox_args(speech, clip):
    return ["-V1", speech, "-t", "wav", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer",
            clip, "silence", "1", "0.01", "0.1%", "reverse", "silence", "1", "0.01", "0.1%",
            "reverse", "rate", "8000", "norm", "-1"]


def windows_name(path):
    """The build machine's file as the Windows programs see it: drive Z: is the root."""
    return "Z:" + os.path.abspath(path)


def run(command):
    done = subprocess.run(command, capture_output=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"{command[0]} ended with {done.returncode}: {done.stderr.decode(errors='replace')}")


def samples(path):
    with wave.open(path, "rb") as w:
        params = (w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getcomptype())
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        data.byteswap()
    return params, data


def check_clip(label, path):
    """A clip the node can play: 8 kHz mono 16-bit PCM, a plausible length for a city's name,
    its peak at -1 dBFS and no silence left at either end."""
    with open(path, "rb") as f:
        head = f.read(12)
    assert head[:4] == b"RIFF" and head[8:12] == b"WAVE", f"{label}: not a RIFF WAVE file"
    params, data = samples(path)
    assert params == (1, RATE, 2, "NONE"), f"{label}: {params} instead of mono 8 kHz 16-bit PCM"
    seconds = len(data) / RATE
    assert 0.3 <= seconds <= 5.0, f"{label}: {seconds:.2f} s is no city's name"
    peak = max(abs(s) for s in data)
    dbfs = 20 * math.log10(peak / 32768)
    assert abs(dbfs - PEAK_DBFS) < 0.15, f"{label}: peak {dbfs:.2f} dBFS instead of {PEAK_DBFS}"
    # Before the normalisation the edges passed 0.1% of full scale; the gain only raised them.
    for where, part in (("start", data[:EDGE]), ("end", data[-EDGE:])):
        edge = max(abs(s) for s in part)
        assert edge >= 33, f"{label}: silence at the {where} (peak {edge} in its first 10 ms)"
    return data


def compare(label, windows, linux):
    """The Windows programs' clip against Debian's: the same length within 10 ms and the same
    sound within a few steps (sox dithers its 16-bit output)."""
    assert abs(len(windows) - len(linux)) <= EDGE, \
        f"{label}: {len(windows)} samples on Windows, {len(linux)} with Debian's programs"
    n = min(len(windows), len(linux))
    if len(windows) == len(linux):
        worst = max(abs(a - b) for a, b in zip(windows[:n], linux[:n]))
        assert worst <= 164, f"{label}: samples differ by up to {worst} from Debian's programs' clip"
    return f"{len(windows)} samples ({len(windows) / RATE:.2f} s), Debian's {len(linux)}"


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("sox", "espeak"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, stage, wine_run = sys.argv[1], sys.argv[2], sys.argv[3]
    sox_exe = os.path.join(stage, "sox.exe")
    espeak_exe = os.path.join(stage, "espeak-ng.exe")
    data = os.path.join(stage, "espeak-ng-data")
    espeak_linux, sox_linux = shutil.which("espeak-ng"), shutil.which("sox")
    if not espeak_linux or not sox_linux:
        print("Debian's espeak-ng and sox are needed for the comparison")
        return SKIPPED
    assert os.path.isfile(sox_exe), f"{sox_exe} is not staged"
    assert os.path.isdir(data), f"{data} is not staged"
    if mode == "espeak" and not os.path.isfile(espeak_exe):
        print(f"{espeak_exe} is not staged: the whole recipe cannot run on Windows")
        return SKIPPED

    with tempfile.TemporaryDirectory(prefix="clip-citta-") as tmp:
        for i, name in enumerate(NAMES):
            f = lambda what: os.path.join(tmp, f"{i}-{what}.wav")
            # Debian's programs, as on Linux (espeak-ng with the system's data).
            run([espeak_linux] + espeak_args(None, f("parlato-linux"), name))
            run([sox_linux] + sox_args(f("parlato-linux"), f("citta-linux")))
            linux = check_clip(f"{name!r} (Debian)", f("citta-linux"))
            if mode == "sox":
                # The staged data must make the same speech as the system's whole set.
                run([espeak_linux] + espeak_args(stage, f("parlato"), name))
                with open(f("parlato"), "rb") as a, open(f("parlato-linux"), "rb") as b:
                    assert a.read() == b.read(), f"{name!r}: the staged espeak-ng-data speaks differently"
            else:
                text = os.path.join(tmp, f"{i}-testo.txt")
                with open(text, "w", encoding="utf-8") as t:
                    t.write(name)
                run([wine_run, espeak_exe] + espeak_args(windows_name(stage), windows_name(f("parlato")),
                                                         text_file=windows_name(text)))
                _, speech = samples(f("parlato"))
                _, speech_linux = samples(f("parlato-linux"))
                assert abs(len(speech) - len(speech_linux)) <= len(speech_linux) // 100, \
                    f"{name!r}: espeak-ng.exe spoke {len(speech)} samples, Debian's {len(speech_linux)}"
            run([wine_run, sox_exe] + sox_args(windows_name(f("parlato")), windows_name(f("citta"))))
            windows = check_clip(f"{name!r} (Windows)", f("citta"))
            print(f"{name!r}: {compare(repr(name), windows, linux)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
