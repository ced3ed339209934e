#pragma once
// Voice clips, a known forecast and readers of the node's log for the bulletin tests.
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../../platform/WavFiles.h"
#include "../Harness.h"

namespace ventoria::test {

// A valid WAV clip of ms milliseconds below the program folder: 8 kHz mono 16-bit unless
// another rate is given.
inline void writeClip(const std::filesystem::path& folder, const std::string& relative, int ms = 200,
                      int rate = 8000) {
    const std::filesystem::path file = folder / relative;
    std::filesystem::create_directories(file.parent_path());
    ventoria::testing::writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, rate * ms / 1000,
                                  [](int i) { return short((i % 20) * 300); });
}

inline constexpr int kClipMs = 200;

// The message line of the EchoLink alarm.
inline const std::string kTestoAllarme =
    "ATTENZIONE\r\n\r\nSOFTWARE ECHOLINK ATTIVO IN MEMORIA MA NON IN ESECUZIONE CORRETTA\r\n\r\nVENTORIA "
    "VERRA' TERMINATO TRA QUALCHE SECONDO... ";

// The clips of the standard forecast below, and the forecast-hour clip of every hour.
inline void writeStandardClips(const std::filesystem::path& folder) {
    for (const char* c : {"citta.wav", "cielo/c_Sereno.WAV", "temp/T12.WAV", "umidita/U_65.WAV",
                          "vento/v_Debole.WAV", "vento/vv10.WAV", "vento/dNO.WAV", "mare/m_Calmo.WAV"})
        writeClip(folder, c);
    for (int h = 1; h <= 24; ++h) {
        char name[32];
        std::snprintf(name, sizeof name, "prev/prev_%02d.wav", h);
        writeClip(folder, name);
    }
}

// Puts a forecast on the main window as a completed cycle leaves it: temperature 12,
// humidity 65, sky "Sereno", a light north-westerly wind, calm sea.
inline void giveForecast(Harness& h) {
    FrmTemp& frm = *h.frm;
    frm.TempAttuale = "12";
    frm.UmiditaAttuale = "65";
    frm.CieloAttuale = "Sereno";
    frm.VentoAttuale = "Debole, velocità 10 Km/h, direzione Nord Ovest";
    frm.MareAttuale = "Calmo";
    h.form()("LabelMeteo", 0).setCaption(frm.VentoAttuale);
    h.form()("LabelMeteo", 1).setCaption("12°");
    h.form()("LabelMeteo", 2).setCaption(frm.CieloAttuale);
    h.form()("LabelMeteo", 3).setCaption(frm.MareAttuale);
}

// The node's log as "kind", or "play <path below the program folder>".
inline std::vector<std::string> onAir(Harness& h) {
    std::vector<std::string> out;
    for (const TransmissionEntry& e : h.node->transmissionLog()) {
        if (e.kind == "play")
            out.push_back("play " +
                          std::filesystem::path(e.detail).lexically_relative(h.folder).generic_string());
        else
            out.push_back(e.kind);
    }
    return out;
}

// Only the clips played, as paths below the program folder.
inline std::vector<std::string> playedClips(Harness& h) {
    std::vector<std::string> out;
    for (const std::string& s : onAir(h))
        if (s.rfind("play ", 0) == 0) out.push_back(s.substr(5));
    return out;
}

// "hh:mm" of each keying of the transmitter.
inline std::vector<std::string> keyedAt(Harness& h) {
    std::vector<std::string> out;
    for (const TransmissionEntry& e : h.node->transmissionLog())
        if (e.kind == "ptt-on") out.push_back(e.wallClock.substr(11, 5));
    return out;
}

// "hh:mm" of the current local time.
inline std::string hhmm(Harness& h) {
    LocalDateTime t = h.clock->now();
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
    return buf;
}

// Runs until the given local time of the current day.
inline bool runUntilClock(Harness& h, int hour, int minute, int second = 0) {
    LocalDateTime t = h.clock->now();
    return h.runFor(utcFromLocal(t.year, t.month, t.day, hour, minute, second, h.rule) - h.clock->utcMs());
}

// A started program with the clips of the standard forecast and that forecast on the window.
// The first forecast cycle is kept away: Avviato is set as the test asks, TimerAvvioSoft is off.
struct Programma {
    // The program is started as long before hour:minute as its splash takes, so that the
    // window's start-up (and the scheduler's first tick) falls on hour:minute:00.
    Programma(int hour, int minute, int16_t avviato, const std::string& callsign = "")
        : h(2026, 12, 12, hour, minute, -kSplashMs / 1000) {
        if (!callsign.empty()) applyNodeCommand(*h.node, "callsign " + callsign);
        writeStandardClips(h.folder);
        frm = &h.start();
        frm->timer("TimerAvvioSoft").setEnabled(false);
        frm->Avviato = avviato;
        giveForecast(h);
    }
    // Runs minute by minute to hh:mm:30; when keepForecast holds, a cycle that has ended gives
    // the standard forecast back (as a successful download would).
    bool runTo(int hour, int minute) {
        for (;;) {
            LocalDateTime n = h.clock->now();
            int cur = n.hour * 60 + n.minute, target = hour * 60 + minute;
            if (cur > target || (cur == target && n.second >= 30)) return !h.loop.quitting();
            int next = cur + (n.second >= 30 ? 1 : 0);
            if (!runUntilClock(h, next / 60, next % 60, 30)) return false;
            if (keepForecast && frm->TempAttuale.empty() && frm->DownInCorso == 0) giveForecast(h);
        }
    }
    std::string riga(int i) { return h.caption("LabelPrincipale", i); }
    std::vector<std::string> cycleStarts() {
        std::vector<std::string> out;
        for (const auto& e : h.events("forecast-cycle"))
            if (e["step"] == "CaricaDatiTemp") out.push_back(e["clock"].get<std::string>().substr(11));
        return out;
    }

    Harness h;
    FrmTemp* frm = nullptr;
    bool keepForecast = true;
};

}  // namespace ventoria::test
