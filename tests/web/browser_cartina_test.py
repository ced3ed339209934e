#!/usr/bin/env python3
"""The regional map Ventoria draws with the Open-Meteo source, on the web page in a real browser:
headless Chromium opens the page of ventoria-headless (Open-Meteo from the local forecast
service, a town of Emilia-Romagna), waits for the first cycle, opens the map page and checks
that the map's picture is the drawn 1000 x 800 map with the region's caption. The screenshot
goes to OUT/web-cartina-open-meteo.png.

    browser_cartina_test.py --stage DIR --service EXE --source DIR --out DIR

Exits 77 (skipped) when chromium or chromedriver is missing."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from staged import (SKIP, Programs, click_control, control_text, enabled, open_browser,  # noqa: E402
                    shown, start_browser_test, start_forecast_service, start_staged_program,
                    wait_for)

# The files of the staged program folder this test writes; they are put back afterwards.
OWN_FILES = ["installazione.ini", "Opzioni.ini", "errori.log", "nodo-simulato.txt", "password-web", "storico.json",
             "posizioni-cartina.txt", "0.EMR.png"]


def prepare_folder(stage, source, ca, https_port):
    subprocess.run(["bash", os.path.join(source, "tools/voice-set/make-voice-set.sh"), "--quick", "--city",
                    "bologna", "--jobs", "2", stage], check=True, stdout=subprocess.DEVNULL)
    for t in range(-20, 51):
        clip = os.path.join(stage, "temp", f"T{t}.WAV")
        if not os.path.exists(clip):
            shutil.copy(os.path.join(stage, "temp", "T12.WAV"), clip)
    for name in OWN_FILES:
        path = os.path.join(stage, name)
        if os.path.exists(path):
            os.remove(path)
    base = f"https://127.0.0.1:{https_port}"
    with open(os.path.join(stage, "installazione.ini"), "w") as f:
        f.write(f"CodiceCitta=1005\nNomeCitta=bologna\nNominativoStazione=IQ0WEB\nFonteMeteo=open-meteo\n"
                f"Latitudine=44.4938\nLongitudine=11.3387\nIndirizzoOpenMeteo={base}\n"
                f"IndirizzoOpenMeteoMare={base}\nIndirizzoOpenMeteoLuoghi={base}\nFileCA={ca}/ca.pem\n")
    with open(os.path.join(stage, "nodo-simulato.txt"), "w") as f:
        f.write("callsign IQ0WEB-L\nname Nodo di prova della cartina\nstationlist 1\n")


def main():
    a, browser, tmp = start_browser_test(["stage", "service", "source", "out"], "ventoria-web-cartina-")
    if not browser:
        return SKIP

    backup = os.path.join(tmp, "backup")
    os.makedirs(backup)
    for name in OWN_FILES:
        if os.path.exists(os.path.join(a.stage, name)):
            shutil.copy2(os.path.join(a.stage, name), backup)
    programs = Programs(a.out)
    driver = None
    try:
        https, ca = start_forecast_service(programs, a.service, a.source, tmp, "forecast-service-cartina.log")
        prepare_folder(a.stage, a.source, ca, https)

        url = start_staged_program(programs, a.stage, tmp, "ventoria-headless-cartina.log",
                                   os.path.join(tmp, "in-onda"))

        driver = open_browser(browser, tmp, programs.log("chromedriver-cartina.log"))
        driver.get(url + "/")
        wait_for("the main window", lambda: shown(driver, "FrmTemp.LabelPrincipale(3)"), 90)
        # The map button comes back at the end of the first cycle, about a minute after the start.
        wait_for("the end of the first cycle", lambda: shown(driver, "FrmTemp.ImagePulsante(3)")
                 and enabled(driver, "FrmTemp.ImagePulsante(3)"), 180)
        click_control(driver, "FrmTemp.ImagePulsante(3)")
        wait_for("the map page", lambda: shown(driver, "FrmTemp.ImageMapReg"), 10)
        caption = wait_for("the map's caption", lambda: (lambda t: t if t and "Emilia" in t else None)(
            control_text(driver, "FrmTemp.LabelMapReg")), 30)
        assert caption.strip() == "Meteo regione Emilia-Romagna", caption
        size = wait_for("the drawn map in the page", lambda: driver.script(
            "const i = document.querySelector('[data-id=\"FrmTemp.ImageMapReg\"] img');"
            "return i && i.complete && i.naturalWidth ? [i.naturalWidth, i.naturalHeight] : null;"), 30)
        assert size == [1000, 800], size
        # The picture the page shows is the map file the program wrote.
        assert os.path.getsize(os.path.join(a.stage, "0.EMR.png")) > 10000
        driver.screenshot(os.path.join(a.out, "web-cartina-open-meteo.png"))
        print(f"map on the page: {caption.strip()!r}, {size[0]} x {size[1]}")
        return 0
    finally:
        if driver:
            driver.quit()
        programs.stop()
        for name in OWN_FILES:
            path = os.path.join(a.stage, name)
            if os.path.exists(path):
                os.remove(path)
            if os.path.exists(os.path.join(backup, name)):
                shutil.copy2(os.path.join(backup, name), path)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
