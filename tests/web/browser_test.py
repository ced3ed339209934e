#!/usr/bin/env python3
"""Ventoria's web page in a real browser: headless Chromium driven over WebDriver opens the
page of ventoria-headless (running against the local forecast service and the simulated node),
reads the forecast, saves the settings (the options file changes), answers a message box,
starts a test send (the node plays it) and looks at the history. Screenshots go to OUT.

    browser_test.py --stage DIR --service EXE --source DIR --out DIR

Exits 77 (skipped) when chromium or chromedriver is missing."""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from staged import (SKIP, OwnFiles, Programs, add_voice_set, click_control, control_text,  # noqa: E402
                    open_browser, shown, start_browser_test, start_forecast_service, start_staged_program,
                    wait_for)


def prepare_folder(stage, source, ca, https_port):
    add_voice_set(stage, source)
    with open(os.path.join(stage, "installazione.ini"), "w") as f:
        f.write(f"CodiceCitta=1005\nNomeCitta=bologna\nNominativoStazione=IQ0WEB\n"
                f"IndirizzoMeteo=https://127.0.0.1:{https_port}\nIndirizzoSito=https://127.0.0.1:{https_port}\n"
                f"FileCA={ca}/ca.pem\n")
    with open(os.path.join(stage, "nodo-simulato.txt"), "w") as f:
        f.write("callsign IQ0WEB-L\nname Nodo di prova della pagina web\nstationlist 1\n")


def main():
    a, browser, tmp = start_browser_test(["stage", "service", "source", "out"], "ventoria-web-")
    if not browser:
        return SKIP

    own = OwnFiles(a.stage, os.path.join(tmp, "backup")).__enter__()
    programs = Programs(a.out)
    driver = None
    try:
        https, ca = start_forecast_service(programs, a.service, a.source, tmp, "forecast-service.log")
        prepare_folder(a.stage, a.source, ca, https)

        onair = os.path.join(tmp, "in-onda")
        url = start_staged_program(programs, a.stage, tmp, "ventoria-headless.log", onair)

        driver = open_browser(browser, tmp, programs.log("chromedriver.log"))
        driver.get(url + "/")

        # The splash, then the main window; the first forecast cycle comes about a minute later.
        wait_for("the splash", lambda: shown(driver, "Start.LblInfo(0)") or shown(driver, "FrmTemp.LabelPrincipale(3)"), 30)
        driver.screenshot(os.path.join(a.out, "web-0-avvio.png"))
        wait_for("the main window", lambda: shown(driver, "FrmTemp.LabelPrincipale(3)"), 60)
        city = control_text(driver, "FrmTemp.LabelPrincipale(3)")
        assert city == "Previsioni meteo su Bologna", city
        def forecast():
            texts = [control_text(driver, f"FrmTemp.LabelMeteo({i})") for i in (1, 2, 0)]
            ready = all(t and "rilevare" not in t and "(" not in t[:1] for t in texts) and re.search(r"\d", texts[0])
            return texts if ready else None
        temperature, sky, wind = wait_for("the forecast on the page", forecast, 180)
        print(f"forecast on the page: {temperature!r} / {sky!r} / {wind!r}")
        driver.screenshot(os.path.join(a.out, "web-1-console.png"))

        # Settings: 10 minutes is refused by a message box, answered on the page; then 20 is saved.
        click_control(driver, "FrmTemp.ImagePulsante(1)")
        wait_for("the settings page", lambda: shown(driver, "FrmTemp.TextMin(0)"), 10)
        options = os.path.join(a.stage, "Opzioni.ini")
        before = open(options, "rb").read()
        field = driver.find('[data-id="FrmTemp.TextMin(0)"] input')[0]
        driver.clear(field)
        driver.type(field, "10")
        wait_for("the edit in the program", lambda: driver.script("return window.ventoria.stato.windows[0]"
                                                                   ".controls.find(c => c.id === 'TextMin(0)').text") == "10", 10)
        click_control(driver, "FrmTemp.ImageImpostazioni(0)")
        box = wait_for("the message box", lambda: driver.find(".messaggio button[data-risposta=Ok]"), 15)
        message = driver.script("return document.querySelector('.messaggio .parole').textContent")
        assert "da 15 a 99 minuti" in message, message
        driver.screenshot(os.path.join(a.out, "web-2-messaggio.png"))
        driver.click(box[0])
        wait_for("the box to close", lambda: not driver.find(".messaggio"), 15)
        wait_for("15 minutes back in the box", lambda: control_text(driver, "FrmTemp.TextMin(0)") == "15", 10)
        # The network holds the first edit back for a while: the page must still deliver the
        # edits in the order they were typed, so that the program ends with "20", not "2".
        driver.script("const vero = window.fetch; let primo = true;"
                      "window.fetch = (url, o) => {"
                      "  const tieni = primo && String(url).includes('/api/evento'); if (tieni) primo = false;"
                      "  return new Promise(r => setTimeout(r, tieni ? 1500 : 0)).then(() => vero(url, o)); };"
                      "window.fetchVero = vero;")
        field = driver.find('[data-id="FrmTemp.TextMin(0)"] input')[0]
        driver.clear(field)
        driver.type(field, "20")
        wait_for("the edit in the program", lambda: driver.script("return window.ventoria.stato.windows[0]"
                                                                   ".controls.find(c => c.id === 'TextMin(0)').text") == "20", 10)
        time.sleep(2)  # past the held edit: the program keeps "20"
        assert driver.script("return window.ventoria.stato.windows[0].controls.find(c => c.id === 'TextMin(0)').text") == "20"
        driver.script("window.fetch = window.fetchVero;")
        click_control(driver, "FrmTemp.ImageImpostazioni(0)")
        after = wait_for("the options file to change", lambda: (lambda b: b if b != before and b.startswith(b"20") else None)(
            open(options, "rb").read()), 15)
        print(f"options file after saving: {after[:40]!r}")
        driver.screenshot(os.path.join(a.out, "web-3-impostazioni.png"))

        # The test send: the simulated node plays the bulletin and logs it.
        click_control(driver, "FrmTemp.ImageImpostazioni(1)")
        log = os.path.join(onair, "transmission.log")
        text = wait_for("the test bulletin on the air", lambda: (lambda t: t if t.count("ptt-off") >= 1 else None)(
            open(log).read() if os.path.exists(log) else ""), 90)
        assert "play" in text and "T" in text, text
        assert re.search(r"temp/T-?\d+\.WAV", text), text
        print("on the air:\n" + text)
        wait_for("the test button back", lambda: shown(driver, "FrmTemp.ImageImpostazioni(1)"), 30)
        driver.screenshot(os.path.join(a.out, "web-4-dopo-la-prova.png"))

        # The history lists the test send with its items and seconds on the air, and draws the chart.
        click_control(driver, "FrmTemp.ImagePulsante(0)")
        driver.click(driver.find("#vai-storico")[0])
        row = wait_for("the history row", lambda: driver.script(
            "const r = document.querySelector('#bollettini tbody tr'); return r ? r.textContent : null"), 15)
        assert "inviato (prova)" in row and "temperatura" in row, row
        assert driver.find("#grafico-svg polyline.temperatura"), "no temperature line in the chart"
        driver.screenshot(os.path.join(a.out, "web-5-storico.png"))
        print("history:", row)
        return 0
    finally:
        if driver:
            driver.quit()
        programs.stop()
        own.__exit__(None, None, None)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
