#!/usr/bin/env python3
"""The Windows installer under wine, in a wine prefix of the test's own (a new temporary one).

    installer_test.py --installer VentoriaSetup-X.exe --wine WINE-RUN

Installs silently (Setup.exe /S), checks the files, the Start-menu entry and the uninstall key,
runs the installed Ventoria.exe --version; then, with the installation's settings and work in
the folder, uninstalls with `Disinstalla.exe /S` (waiting with `wineserver -w`, since the
uninstaller hands over to a copy of itself and returns at once): the programs go, the settings
stay. Installed again, `Disinstalla.exe /S /TUTTO` leaves nothing. Exit 0 passed, 1 failed,
77 when the installer was not made (target installatore).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ventoria"
KEPT = ["Opzioni.ini", "installazione.ini", "errori.log", "storico.json", "citta.wav"]


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--installer", required=True)
    p.add_argument("--wine", required=True)
    args = p.parse_args()
    if not os.path.isfile(args.installer):
        print(f"no installer {args.installer} (cmake --build --preset windows --target installatore)")
        return SKIP
    if not shutil.which("wineserver"):
        print("no wineserver")
        return SKIP
    work = tempfile.mkdtemp(prefix="ventoria-installer-")
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefisso"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)  # a silent installation needs no display
    folder = os.path.join(env["WINEPREFIX"], "drive_c", "KARVEL_Soft", "Ventoria")

    def wine(*cmd, timeout=300):
        return subprocess.run([args.wine, *cmd], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)

    def settle():
        subprocess.run(["wineserver", "-w"], env=env, timeout=300)

    def key_present():
        return wine("reg", "query", KEY).returncode == 0

    def install():
        done = wine(args.installer, "/S")
        settle()
        check(done.returncode == 0, f"Setup /S: status {done.returncode}")

    try:
        install()
        for name in ("Ventoria.exe", "aggiorna_brezzolo.exe", "wget119.exe", "wget.exe", "Disinstalla.exe",
                     "temp/T-20.WAV", "temp/T50.WAV", "incorso.gif", "espeak-ng.exe", "sox.exe",
                     "espeak-ng-data/it_dict", "espeak-ng-data/phondata"):
            check(os.path.isfile(os.path.join(folder, name)), f"{name} was not installed")
        menu = os.path.join(env["WINEPREFIX"], "drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu",
                            "Programs", "Ventoria", "Ventoria.lnk")
        check(os.path.isfile(menu), "no Start-menu entry")
        check(key_present(), "no uninstall key")
        query = wine("reg", "query", KEY, "/v", "UninstallString").stdout.decode("utf-8", "replace")
        check("Disinstalla.exe" in query, f"uninstall string: {query!r}")
        version = wine("C:\\KARVEL_Soft\\Ventoria\\Ventoria.exe", "--version")
        check(version.returncode == 0 and version.stdout.decode().startswith("Ventoria "),
              f"installed Ventoria.exe --version: {version.returncode} {version.stdout!r}")

        # What the installation made of its own, and a work file that is not kept.
        for name in KEPT + ["filemeteo.txt"]:
            with open(os.path.join(folder, name), "w") as f:
                f.write("x")
        done = wine("C:\\KARVEL_Soft\\Ventoria\\Disinstalla.exe", "/S")
        settle()
        check(done.returncode == 0, f"Disinstalla /S: status {done.returncode}")
        left = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        check(left == sorted(KEPT), f"after Disinstalla /S the folder holds {left}")
        check(not key_present(), "the uninstall key stayed")
        check(not os.path.exists(menu), "the Start-menu entry stayed")

        install()
        check(sorted(KEPT) == sorted(n for n in KEPT if os.path.isfile(os.path.join(folder, n))),
              "a new installation lost the kept files")
        done = wine("C:\\KARVEL_Soft\\Ventoria\\Disinstalla.exe", "/S", "/TUTTO")
        settle()
        check(done.returncode == 0, f"Disinstalla /S /TUTTO: status {done.returncode}")
        check(not os.path.exists(folder), f"after /TUTTO the folder holds {os.listdir(folder) if os.path.isdir(folder) else ''}")
        check(not os.path.exists(os.path.dirname(folder)), "C:\\KARVEL_Soft stayed")
        print("installed, started, uninstalled (settings kept), installed again, uninstalled with /TUTTO")
        return 0
    except Failure as e:
        print(f"FAILED: {e}")
        return 1
    finally:
        subprocess.run(["wineserver", "-k"], env=env, timeout=60)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
