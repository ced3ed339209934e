#!/usr/bin/env python3
"""Ventoria.exe and aggiorna_brezzolo.exe under wine, as a person or a script starts them.

    ventoria_exe_test.py CASE --stage DIR --wine WINE-RUN --resources DIR [--voices DIR] [--linux-stage DIR]
                              [--forecast-service PROGRAM] [--ca-script SCRIPT]

CASE is one of:
  command-line   --help and --version reach standard output (a pipe) with status 0, from a
                 windowed program; an unknown option gives status 2 and the usage on stderr
  simulate       --simulate of the documented example scenario (a program folder whose name has
                 Italian letters, with the resources and the downloader) writes its timeline: start,
                 the form load, the downloader wget.exe started from the program folder, the end
  same-timeline  the Linux build's Ventoria and Ventoria.exe simulate the same scenario: equal
                 timelines record for record (the program folder's name written as each
                 system writes it); 77 without the Linux build
  realtime       Ventoria.exe in real time in the installation folder C:\\KARVEL_Soft\\Ventoria of
                 the run's prefix, with the simulated node and the local forecast service over
                 HTTPS: a forecast cycle with the downloader wget119.exe and a test bulletin on the
                 air with the downloaded forecast (sky, temperature), seen in the node's recordings;
                 77 without a display or without the forecast service (a Linux program)
  updater        aggiorna_brezzolo.exe opens its window and hands back at --quit-after with
                 status 0 and a picture of its window; 77 without a display

The exit status is 0 when the case passed, 1 when it failed, 77 when it could not run here.
"""
import argparse
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77

EXAMPLE = {
    "start": "2026-12-12 10:58:00",
    "copyFrom": ["voci"],
    "installation": {"CodiceCitta": "1234", "NomeCitta": "reggio+di+calabria", "NominativoStazione": "IQ0SIM"},
    "node": ["callsign IQ0SIM-L", "name Nodo di prova", "stationlist 1"],
    "events": [{"at": 30, "node": "rx 1"}, {"at": 40, "node": "rx 0"}],
    "duration": "00:05:00",
}


def windows_path(path):
    """The name wine gives a Linux path (drive Z: is the Linux file system)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(cmd, timeout, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, **kw)


def wine_exe(args, name):
    return [args.wine, os.path.join(args.stage, name)]


def has_display():
    return bool(os.environ.get("DISPLAY"))


def voices_or_skip(args):
    if not args.voices or not os.path.isfile(os.path.join(args.voices, "temp", "T50.WAV")):
        print(f"no voice set in {args.voices} (build the target voice_set)")
        sys.exit(SKIP)
    return args.voices


# --- command-line -----------------------------------------------------------------------------

def case_command_line(args):
    version = run(wine_exe(args, "Ventoria.exe") + ["--version"], 120)
    check(version.returncode == 0, f"--version: status {version.returncode}")
    line = version.stdout.decode("utf-8").strip()
    check(line.startswith("Ventoria ") and line.split(" ")[1][:1].isdigit(), f"--version printed {line!r}")
    updater = run(wine_exe(args, "aggiorna_brezzolo.exe") + ["--version"], 120)
    check(updater.returncode == 0, f"updater --version: status {updater.returncode}")
    check(updater.stdout.decode("utf-8").strip() == "aggiorna_brezzolo (Ventoria) " + line.split(" ")[1],
          f"updater --version printed {updater.stdout!r}")
    for exe, first in (("Ventoria.exe", "uso: Ventoria"), ("aggiorna_brezzolo.exe", "uso: aggiorna_brezzolo")):
        helped = run(wine_exe(args, exe) + ["--help"], 120)
        text = helped.stdout.decode("utf-8")
        check(helped.returncode == 0, f"{exe} --help: status {helped.returncode}")
        check(text.startswith(first) and "--version" in text, f"{exe} --help printed {text[:200]!r}")
    help_text = run(wine_exe(args, "Ventoria.exe") + ["--help"], 120).stdout.decode("utf-8")
    check("C:\\KARVEL_Soft\\Ventoria" in help_text and "città" in help_text,
          "--help names the Windows installation folder in UTF-8")
    wrong = run(wine_exe(args, "Ventoria.exe") + ["--nessuna"], 120)
    check(wrong.returncode == 2 and wrong.stderr.decode("utf-8").startswith("uso: Ventoria"),
          f"unknown option: status {wrong.returncode}, stderr {wrong.stderr[:100]!r}")


# --- simulate ---------------------------------------------------------------------------------

def prepare_scenario(args, work, folder_name):
    """The documented example beside a copy of the voice set, its program folder named folder_name
    and holding the downloader, as an installed program folder does (the simulated downloader
    serves the scenario's downloads, but the program looks for its file first)."""
    voices = voices_or_skip(args)
    shutil.copytree(voices, os.path.join(work, "voci"))
    programs = os.path.join(work, "programmi")
    shutil.copytree(args.resources, programs)
    for name in ("wget119.exe", "wget.exe"):
        shutil.copy(os.path.join(args.stage, name), programs)
    if args.linux_stage:
        for name in ("wget119", "wget"):
            if os.path.exists(os.path.join(args.linux_stage, name)):
                shutil.copy(os.path.join(args.linux_stage, name), programs)
    scenario = dict(EXAMPLE)
    scenario["copyFrom"] = EXAMPLE["copyFrom"] + ["programmi"]
    scenario["programFolder"] = folder_name
    path = os.path.join(work, "scenario.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenario, f, ensure_ascii=False)
    return path


def read_timeline(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def simulate_windows(args, work, folder_name):
    scenario = prepare_scenario(args, work, folder_name)
    timeline = os.path.join(work, "timeline-windows.jsonl")
    done = run(wine_exe(args, "Ventoria.exe") + ["--simulate", windows_path(scenario), "--timeline",
                                                 windows_path(timeline)], 600)
    check(done.returncode == 0, f"--simulate: status {done.returncode}, stderr {done.stderr[-400:]!r}")
    return scenario, read_timeline(timeline)


def case_simulate(args):
    with tempfile.TemporaryDirectory(prefix="ventoria-exe-") as work:
        folder_name = "cartella più città"
        _, records = simulate_windows(args, work, folder_name)
        kinds = [r["kind"] for r in records]
        check(kinds[0] == "start", f"first record {kinds[:1]}")
        check(records[0]["programFolder"] == windows_path(os.path.join(work, folder_name)),
              f"program folder {records[0].get('programFolder')!r}")
        check("form-load" in kinds, "no form-load")
        check([r for r in records if r["kind"] == "form-load" and r["step"] == "end"], "the form load did not end")
        downloads = [r for r in records if r["kind"] == "process-start"]
        check(downloads and all(r["program"].startswith(records[0]["programFolder"] + "\\wget") and
                                r["program"].endswith(".exe") for r in downloads),
              f"the downloader started: {[r.get('program') for r in downloads]}")
        check(kinds[-2:] == ["end", "final"] and records[-2]["exitCode"] == 0,
              f"the run ends with {records[-2:]!r}")
        check(not [r for r in records if r["kind"] == "unhandled"], "an unhandled failure")
        check(os.path.isfile(os.path.join(work, folder_name, "citta.wav")), "the program folder has no citta.wav")


# --- same-timeline ----------------------------------------------------------------------------

PROGRAM_FILE = re.compile(r"\b(wget119|wget|aggiorna_brezzolo|Ventoria)\.exe\b")


def normalised(value, folders):
    """The record with what each system names its own way made one: the program folder's name and
    the programs' file names (Windows finds a program by its ".exe", see platform/ProgramFile.h)."""
    if isinstance(value, dict):
        return {k: normalised(v, folders) for k, v in value.items()}
    if isinstance(value, list):
        return [normalised(v, folders) for v in value]
    if isinstance(value, str):
        value = PROGRAM_FILE.sub(r"\1", value)
        for folder, separator in folders:
            if folder in value:
                head, _, tail = value.partition(folder)
                # The rest of a path inside the folder uses the system's separator.
                end = len(tail)
                for stop in (" ", "\t", "\r", "\n", '"'):
                    if stop in tail:
                        end = min(end, tail.index(stop))
                tail = tail[:end].replace(separator, "/") + tail[end:]
                value = head + "<cartella>" + normalised(tail, folders)
        return value
    return value


def case_same_timeline(args):
    linux = os.path.join(args.linux_stage or "", "Ventoria")
    if not args.linux_stage or not os.access(linux, os.X_OK):
        print(f"no Linux build of Ventoria at {linux}")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="ventoria-same-") as work:
        folder_name = "programma"
        scenario, windows = simulate_windows(args, work, folder_name)
        shutil.rmtree(os.path.join(work, folder_name))
        linux_timeline = os.path.join(work, "timeline-linux.jsonl")
        env = dict(os.environ, TZ="UTC", QT_QPA_PLATFORM="offscreen")
        done = run([linux, "--simulate", scenario, "--timeline", linux_timeline], 600, env=env)
        check(done.returncode == 0, f"Linux --simulate: status {done.returncode}, {done.stderr[-300:]!r}")
        linux_records = read_timeline(linux_timeline)
        folder = os.path.join(work, folder_name)
        folders = [(windows_path(folder), "\\"), (folder, "/")]
        a = [normalised(r, folders) for r in linux_records]
        b = [normalised(r, folders) for r in windows]
        for i, (x, y) in enumerate(zip(a, b)):
            check(x == y, f"record {i + 1} differs:\n  Linux:   {json.dumps(x, ensure_ascii=False)[:600]}\n"
                          f"  Windows: {json.dumps(y, ensure_ascii=False)[:600]}")
        check(len(a) == len(b), f"{len(a)} Linux records, {len(b)} Windows records")
        print(f"{len(a)} records equal")


# --- realtime ---------------------------------------------------------------------------------

def wav_seconds(path):
    with open(path, "rb") as f:
        data = f.read()
    check(data[:4] == b"RIFF" and data[8:12] == b"WAVE", f"{path} is no WAV file")
    pos, rate, block, frames = 12, 0, 0, 0
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            rate = struct.unpack("<I", data[pos + 12:pos + 16])[0]
            block = struct.unpack("<H", data[pos + 20:pos + 22])[0]
        elif chunk == b"data":
            frames = min(size, len(data) - pos - 8) // max(block, 1)
        pos += 8 + size + (size & 1)
    return frames / rate if rate else 0.0


def start_forecast_service(args, work):
    service = args.forecast_service
    if not service or not os.access(service, os.X_OK):
        print(f"no local forecast service at {service} (a program of the Linux build)")
        sys.exit(SKIP)
    ca = os.path.join(work, "ca")
    subprocess.run(["bash", args.ca_script, ca], check=True, stdout=subprocess.DEVNULL)
    ports = os.path.join(work, "ports.json")
    log = open(os.path.join(work, "service.log"), "w")
    proc = subprocess.Popen([service, "--https-port", "0", "--cert", os.path.join(ca, "server.pem"), "--key",
                             os.path.join(ca, "server.key"), "--port-file", ports], stdout=log, stderr=log)
    for _ in range(200):
        if os.path.exists(ports) and os.path.getsize(ports) > 0:
            break
        time.sleep(0.05)
    with open(ports) as f:
        https = json.load(f)["https"]
    return proc, https, os.path.join(ca, "ca.pem")


def case_realtime(args):
    if not has_display():
        print("no X display (scripts/test-windows gives the run one)")
        return SKIP
    voices = voices_or_skip(args)
    prefix = os.environ.get("WINEPREFIX")
    check(prefix, "WINEPREFIX is not set (scripts/test-windows sets the run's prefix)")
    folder = os.path.join(prefix, "drive_c", "KARVEL_Soft", "Ventoria")
    with tempfile.TemporaryDirectory(prefix="ventoria-realtime-") as work:
        service, https, ca = start_forecast_service(args, work)
        try:
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(args.stage, folder)
            shutil.copytree(voices, folder, dirs_exist_ok=True)
            # Wine checks the service's certificate by name: localhost, not the address.
            base = f"https://localhost:{https}"
            with open(os.path.join(folder, "installazione.ini"), "w", encoding="utf-8", newline="\r\n") as f:
                f.write("CodiceCitta=1005\nNomeCitta=bologna\nNominativoStazione=IQ0SIM\n"
                        f"IndirizzoMeteo={base}\nIndirizzoSito={base}\nIndirizzoDownload={base}/download/\n"
                        f"FileCA={windows_path(ca)}\n")
            with open(os.path.join(folder, "nodo-simulato.txt"), "w", encoding="utf-8") as f:
                f.write("callsign IQ0SIM-L\nname Nodo simulato - Bologna\nstationlist 1\n")
            shots = os.path.join(work, "immagini")
            os.makedirs(shots)
            events = {"events": [
                {"at": 19, "dblclick": "LblInfoQRZ", "index": 1},
                {"at": 54, "screenshot": windows_path(os.path.join(shots, "console.png"))},
                {"at": 57, "click": "ImagePulsante", "index": 1},
                {"at": 59, "click": "ImageImpostazioni", "index": 1},
                {"at": 60, "click": "ImagePulsante", "index": 0},
                {"at": 61, "screenshot": windows_path(os.path.join(shots, "dopo-il-bollettino.png"))},
                {"at": 62, "quit": True}]}
            events_file = os.path.join(work, "eventi.json")
            with open(events_file, "w") as f:
                json.dump(events, f)
            recordings = os.path.join(work, "in-onda")
            done = run([args.wine, os.path.join(folder, "Ventoria.exe"), "--events", windows_path(events_file),
                        "--recordings", windows_path(recordings)], 300)
            errors = os.path.join(folder, "errori.log")
            log = open(errors, encoding="utf-8", errors="replace").read() if os.path.exists(errors) else ""
            check(done.returncode == 0, f"status {done.returncode}; stderr {done.stderr[-400:]!r}; errori.log {log!r}")
            on_air = sorted(n for n in os.listdir(recordings) if n.startswith("onair-")) if os.path.isdir(recordings) else []
            check(on_air, f"nothing went on the air; errori.log {log!r}")
            seconds = sum(wav_seconds(os.path.join(recordings, n)) for n in on_air)
            check(seconds > 3, f"the bulletin on the air lasts {seconds:.1f} s")
            with open(os.path.join(recordings, "transmission.log"), encoding="utf-8") as f:
                plays = [line for line in f if "\tplay\t" in line]
            clips = [line.split("\t")[3].replace("\\", "/") for line in plays]
            check(any(c.endswith("citta.wav") for c in clips), f"the bulletin did not name the city: {clips}")
            # The forecast the cycle downloaded: the sky and the temperature, not "to be read".
            check(any("/cielo/" in c for c in clips) and any("/temp/T" in c for c in clips),
                  f"the bulletin has no forecast: {clips}; errori.log {log!r}")
            for shot in ("console.png", "dopo-il-bollettino.png"):
                with open(os.path.join(shots, shot), "rb") as f:
                    check(f.read(8) == b"\x89PNG\r\n\x1a\n", f"{shot} is no PNG")
            print(f"on the air: {len(on_air)} recordings, {seconds:.1f} s, {len(plays)} clips played")
        finally:
            service.send_signal(signal.SIGTERM)
            service.wait(10)
            shutil.rmtree(folder, ignore_errors=True)


# --- updater ----------------------------------------------------------------------------------

def case_updater(args):
    if not has_display():
        print("no X display (scripts/test-windows gives the run one)")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="ventoria-updater-") as work:
        shutil.copy(os.path.join(args.stage, "aggiorna_brezzolo.exe"), work)
        shot = os.path.join(work, "aggiorna.png")
        done = run([args.wine, os.path.join(work, "aggiorna_brezzolo.exe"), "--screenshot", windows_path(shot),
                    "--quit-after", "2"], 120)
        check(done.returncode == 0, f"status {done.returncode}; stderr {done.stderr[-300:]!r}")
        with open(shot, "rb") as f:
            check(f.read(8) == b"\x89PNG\r\n\x1a\n", "the window's picture is no PNG")


CASES = {"command-line": case_command_line, "simulate": case_simulate, "same-timeline": case_same_timeline,
         "realtime": case_realtime, "updater": case_updater}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("case", choices=sorted(CASES))
    p.add_argument("--stage", required=True)
    p.add_argument("--wine", required=True)
    p.add_argument("--voices")
    p.add_argument("--resources", required=True, help="the program folder's files (resources/)")
    p.add_argument("--linux-stage")
    p.add_argument("--forecast-service")
    p.add_argument("--ca-script")
    args = p.parse_args()
    if not shutil.which(args.wine):
        print(f"no {args.wine}")
        return SKIP
    try:
        status = CASES[args.case](args)
    except Failure as e:
        print(f"FAILED: {e}")
        return 1
    return status or 0


if __name__ == "__main__":
    sys.exit(main())
