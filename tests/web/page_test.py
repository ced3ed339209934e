#!/usr/bin/env python3
"""The web page's own behaviour in a real browser (headless Chromium over WebDriver), against
ventoria-headless on the loopback in a program folder of its own (a temporary one, so the
first-run window is what it shows):

- the page keeps asking for its session while the program does not answer, and says so;
- an action the program refuses is shown with the program's reason; a token the session no
  longer has is renewed and the action sent once more;
- a session that ended (cookie gone, program restarted) is renewed on the loopback without
  the login form, and the page goes on with the new program;
- the login page on the loopback leads to the page itself;
- the first-run window's commands are buttons;
- the history chart labels its lines with their exact values.

    page_test.py --program EXE --out DIR

Screenshots and logs go to OUT. Exits 77 (skipped) when chromium or chromedriver is missing."""
import json
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from staged import SKIP, open_browser, start_browser_test, stop_program, wait_for  # noqa: E402
from webdriver import free_port  # noqa: E402

FORM = "FrmInstallazione"


def value_of(driver, control):
    """The control's value as the page last received it from the program (None when not there)."""
    return driver.script(
        "const s = window.ventoria && window.ventoria.stato;"
        "const w = s && s.windows.find(w => w.name === arguments[0]);"
        "const c = w && w.controls.find(c => c.id === arguments[1]);"
        "return c ? c.value : null;", FORM, control)


def options(driver):
    return [value_of(driver, f"OpzFonte({i})") for i in range(3)]


def choose(driver, index):
    """Selects a forecast source on the page and waits for the program to have it."""
    click(driver, f"OpzFonte({index})")
    wait_for(f"option {index} in the program", lambda: value_of(driver, f"OpzFonte({index})") == 1, 10)


def drawn(driver):
    return driver.script("return !!document.querySelector('[data-id=\"FrmInstallazione.CmdConferma\"]')"
                         " && document.getElementById('collegamento').textContent === 'collegato';")


def click(driver, control):
    driver.click(driver.find(f'[data-id="{FORM}.{control}"]')[0])


def notice(driver):
    return driver.script("const a = document.getElementById('avviso'); return a && !a.hidden ? a.textContent : '';")


def still_the_same_page(driver):
    # A mark left in the page's window: gone if the browser loaded another page meanwhile.
    return driver.script("return window.segnoDelTest === 1 && location.pathname === '/'"
                         " && !document.getElementById('accesso');")


class Program:
    """ventoria-headless in a folder of its own, on a fixed port so that it can start again there."""

    def __init__(self, exe, folder, port, out):
        os.makedirs(folder)
        self.exe = os.path.join(folder, "ventoria-headless")
        try:
            os.link(exe, self.exe)  # the program takes the folder its file is in as its own
        except OSError:
            shutil.copy2(exe, self.exe)
        self.folder, self.port, self.out = folder, port, out
        self.proc = None
        self.runs = 0

    def start(self):
        self.runs += 1
        ports = os.path.join(self.folder, f"porta-{self.runs}.json")
        log = open(os.path.join(self.out, f"ventoria-headless-{self.runs}.log"), "w")
        self.proc = subprocess.Popen([self.exe, "--porta", str(self.port), "--port-file", ports],
                                     stdout=log, stderr=subprocess.STDOUT)
        log.close()
        wait_for("the program's page", lambda: os.path.exists(ports) or self.proc.poll() is not None, 20)
        assert self.proc.poll() is None, f"ventoria-headless ended ({self.proc.returncode}), see its log"
        assert json.load(open(ports))["porta"] == self.port

    def stop(self):
        if self.proc:
            stop_program(self.proc, 10)


# Makes the first `n` requests for the session fail as an unreachable program does.
FAILING_SESSION = """
(() => {
  const vero = window.fetch;
  window.tentativiSessione = 0;
  window.fetch = (url, o) => {
    if (String(url).includes('/api/sessione') && ++window.tentativiSessione <= %d)
      return Promise.reject(new TypeError('Failed to fetch'));
    return vero(url, o);
  };
})();
"""


def check_start_up_retries(driver, url, first_options):
    script = driver.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": FAILING_SESSION % 2})
    try:
        driver.get(url + "/")
        shown = wait_for("the retry on the page", lambda: driver.script(
            "const t = document.getElementById('collegamento');"
            "return t.classList.contains('perso') ? t.textContent : '';"), 10)
        assert "nuovo tentativo" in shown and "non raggiungibile" in shown, shown
        print(f"while the program does not answer: {shown!r}")
        wait_for("the first-run window after the retries", lambda: drawn(driver), 20)
        first_options.extend(options(driver))
        assert driver.script("return window.tentativiSessione") == 3
    finally:
        driver.cdp("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script["identifier"]})


def check_buttons(driver, out):
    for control, caption in (("CmdConferma", "Conferma"), ("CmdEsci", "Esci")):
        found = driver.script(
            "const b = document.querySelector(`[data-id=\"FrmInstallazione.${arguments[0]}\"] button`);"
            "if (!b) return null; const s = getComputedStyle(b);"
            "return {testo: b.textContent, bordo: s.borderTopStyle, larghezza: b.getBoundingClientRect().width};",
            control)
        assert found, f"{control} is no button on the page"
        assert found["testo"] == caption and found["bordo"] != "none" and found["larghezza"] > 40, found
    driver.screenshot(os.path.join(out, "pagina-prima-installazione.png"))


def check_refusals(driver, out):
    # A control the program does not show (a window drawn from an older state): its reason is shown.
    driver.script("invia('FrmInstallazione', {name: 'CmdSparito', index: -1}, 'click');")
    said = wait_for("the refusal on the page", lambda: notice(driver), 10)
    assert "rifiutato" in said and "controllo sconosciuto: FrmInstallazione.CmdSparito" in said, said
    print(f"refused action: {said!r}")
    driver.screenshot(os.path.join(out, "pagina-azione-rifiutata.png"))

    # A token the session does not have: the page takes the session's own and the click goes through.
    choose(driver, 0)
    driver.script("window.ventoria.csrf = '0'.repeat(64);")
    click(driver, "OpzFonte(2)")
    wait_for("the click with the renewed token", lambda: value_of(driver, "OpzFonte(2)") == 1, 10)
    assert driver.script("return window.ventoria.csrf") != "0" * 64
    assert not notice(driver), notice(driver)  # the successful click cleared the earlier refusal


def check_session_gone(driver):
    # The session's cookie is gone: on the loopback the page opens a new session, never the login.
    choose(driver, 2)
    driver.script("window.segnoDelTest = 1;")
    driver.delete_cookie("ventoria_sessione")
    click(driver, "OpzFonte(0)")
    said = wait_for("the notice of the new session", lambda: notice(driver), 10)
    assert "nuova" in said, said
    print(f"session gone: {said!r}")
    assert still_the_same_page(driver), driver.script("return location.href")
    assert value_of(driver, "OpzFonte(0)") == 0  # the action of the ended session is not sent
    choose(driver, 0)
    assert still_the_same_page(driver)


def check_restart(driver, program, first_options, out):
    # Away from the options the program starts with, so that the new program's window shows.
    choose(driver, first_options.index(0))
    driver.script("window.segnoDelTest = 1;")
    program.stop()
    lost = wait_for("the lost link on the page", lambda: driver.script(
        "const t = document.getElementById('collegamento'); return t.classList.contains('perso') ? t.textContent : '';"),
        40)
    print(f"while the program is down: {lost!r}")
    program.start()
    # The new program knows nothing of the page's session: the page takes a new one, without the
    # login form, and shows the new program's window with its options as they start.
    wait_for("the new program's window", lambda: still_the_same_page(driver) and drawn(driver)
             and options(driver) == first_options, 40)
    choose(driver, first_options.index(0))
    assert still_the_same_page(driver)
    driver.screenshot(os.path.join(out, "pagina-dopo-il-riavvio.png"))


def check_login_page_on_loopback(driver, url):
    driver.get(url + "/accesso")
    wait_for("the page instead of the login", lambda: driver.script("return location.pathname") == "/"
             and drawn(driver), 15)
    # The form itself stayed hidden all along.
    driver.get("about:blank")


def check_chart_labels(driver, url):
    driver.get(url + "/storico")
    wait_for("the page", lambda: drawn(driver), 15)
    readings = [{"minuto": 1000, "temperatura": 10.2, "vento": 3},
                {"minuto": 1600, "temperatura": 12, "vento": 7.5},
                {"minuto": 2000, "temperatura": 12.7, "vento": 7}]
    texts = driver.script(
        "const svg = grafico(arguments[0]);"
        "return [...svg.querySelectorAll('text')].map(t => ({testo: t.textContent, colore: t.getAttribute('fill'),"
        " x: +t.getAttribute('x'), y: +t.getAttribute('y')}));", readings)
    circles = driver.script(
        "const svg = grafico(arguments[0]);"
        "return [...svg.querySelectorAll('circle')].map(c => ({classe: c.getAttribute('class'), y: +c.getAttribute('cy')}));",
        readings)
    wind = [t for t in texts if t["colore"] == "#2471a3" and t["x"] > 600]
    temperature = [t for t in texts if t["colore"] == "#c0392b" and t["testo"].endswith("°")]
    assert [t["testo"] for t in wind] == ["10", "7.5", "5", "2.5", "0"], wind
    assert [t["testo"] for t in temperature] == ["15°", "13.5°", "12°", "10.5°", "9°"], temperature
    # A reading of exactly a line's value lies on that line, 4 pixels above its label's base.
    at = lambda labels, text: next(t["y"] for t in labels if t["testo"] == text) - 4
    wind_points = [c["y"] for c in circles if c["classe"] == "vento"]
    temperature_points = [c["y"] for c in circles if c["classe"] == "temperatura"]
    assert abs(wind_points[1] - at(wind, "7.5")) < 0.01, (wind_points, wind)
    assert abs(temperature_points[1] - at(temperature, "12°")) < 0.01, (temperature_points, temperature)
    driver.get(url + "/")


def main():
    a, browser, tmp = start_browser_test(["program", "out"], "ventoria-pagina-")
    if not browser:
        return SKIP

    program = Program(a.program, os.path.join(tmp, "programma"), free_port(), a.out)
    driver = None
    driver_log = open(os.path.join(a.out, "chromedriver.log"), "w")
    try:
        program.start()
        url = f"http://127.0.0.1:{program.port}"
        driver = open_browser(browser, tmp, driver_log)
        first_options = []
        steps = [
            ("start-up retries", lambda: check_start_up_retries(driver, url, first_options)),
            ("command buttons", lambda: check_buttons(driver, a.out)),
            ("refusals", lambda: check_refusals(driver, a.out)),
            ("session gone", lambda: check_session_gone(driver)),
            ("program restarted", lambda: check_restart(driver, program, first_options, a.out)),
            ("login page on the loopback", lambda: check_login_page_on_loopback(driver, url)),
            ("chart labels", lambda: check_chart_labels(driver, url)),
        ]
        failed = []
        for name, step in steps:
            try:
                step()
                print(f"ok: {name}")
            except Exception as e:  # each step on its own, so that one report shows every failure
                failed.append(name)
                print(f"FAILED: {name}: {e}")
                try:
                    driver.screenshot(os.path.join(a.out, f"fallito-{name.replace(' ', '-')}.png"))
                    driver.get(url + "/")
                    wait_for("the page again", lambda: drawn(driver), 20)
                    if not first_options:
                        first_options.extend(options(driver))
                except Exception as again:
                    print(f"  (the page did not come back: {again})")
        print(f"{len(steps) - len(failed)} passed, {len(failed)} failed")
        return 1 if failed else 0
    finally:
        if driver:
            driver.quit()
        driver_log.close()
        program.stop()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
