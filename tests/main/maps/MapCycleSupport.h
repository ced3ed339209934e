#pragma once
// Helpers for driving the map timer of a started program in virtual time.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../Harness.h"
#include "common/Files.h"
#include "main/maps/MapNames.h"
#include "tests/main/maps/ImageFiles.h"

namespace ventoria::mapstest {

namespace fs = std::filesystem;

inline constexpr int kTick = 1500;
inline const std::string kBox = "https://meteo.test/box/";
inline const std::string kCartine = "https://meteo.test/cartine3/";
inline constexpr const char* kCielo = "ico/3.png";
inline constexpr const char* kMare = "mare/07.png";
inline constexpr const char* kVento = "vento/12.png";
inline const std::string kTestoCielo = "Poco nuvoloso";
inline const std::string kTestoMare = "Mosso";
inline const std::string kTestoVento = "Moderato, velocità 20 Km/h, direzione Nord Ovest";

// A 4 x 4 dark blue icon whose top-left pixel is transparent.
inline void scriviIcona(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::vector<testimg::Rgba> px(16, {0, 0, 200, 255});
    px[0] = {0, 0, 0, 0};
    testimg::writePng(file, 4, 4, px);
}

inline void metteInCache(test::Harness& h, std::initializer_list<const char*> refs) {
    for (const char* ref : refs) scriviIcona(h.folder / "img" / nomeFileIcona(ref));
}

// The service answers the icon after durationMs.
inline void serviIcona(test::Harness& h, const std::string& ref, int64_t durationMs = 500) {
    const fs::path fixture = h.folder / "serv" / nomeFileIcona(ref);
    scriviIcona(fixture);
    h.processes->serve(kBox + ref, fixture, durationMs);
}

inline void serviMappa(test::Harness& h, const std::string& mappa, int w, int h_) {
    const fs::path fixture = h.folder / "serv" / mappa;
    fs::create_directories(fixture.parent_path());
    testimg::writePng(fixture, w, h_, testimg::noise(w, h_, 7));
    h.processes->serve(kCartine + mappa, fixture);
}

inline std::vector<SimProcesses::Started> downloads(test::Harness& h) {
    std::vector<SimProcesses::Started> out;
    for (const auto& s : h.processes->started())
        if (s.program.filename() == programFile("wget119")) out.push_back(s);
    return out;
}

inline Rgb pixel(const Control& c, int x, int y) {
    const auto& img = c.picture();
    if (!img || x >= img->width || y >= img->height) return {1, 2, 3};
    const size_t at = (size_t(y) * size_t(img->width) + size_t(x)) * 3;
    return {img->rgb[at], img->rgb[at + 1], img->rgb[at + 2]};
}

// Starts the program for a city and stops the timers that would start cycles of their own.
inline FrmTemp& avvia(test::Harness& h, const std::string& codiceCitta) {
    h.installation.CodiceCitta = codiceCitta;
    FrmTemp& frm = h.start();
    frm.timer("TimerAvvioSoft").setEnabled(false);
    frm.timer("TimerOrario").setEnabled(false);
    return frm;
}

// A cycle whose page gave these icon sources: the start of a cycle (busy look, DownInCorso),
// the forecast record, then the map timer as the parser starts it.
inline void iniziaTappa(test::Harness& h, const std::string& cielo, const std::string& mare,
                        const std::string& vento) {
    FrmTemp& frm = *h.frm;
    frm.CaricaDatiTemp();
    frm.timer("TimerD").setEnabled(false);
    frm.CieloAttuale = kTestoCielo;
    frm.MareAttuale = kTestoMare;
    frm.VentoAttuale = kTestoVento;
    frm.DirezioneVento = 1;
    frm.IconaCielo = cielo;
    frm.IconaMare = mare;
    frm.IconaVento = vento;
    frm.DDD = 0;
    frm.timer("TimerPic").setEnabled(true);
}

// Runs the map timer tick by tick until it stops. One entry per tick: the steps it ran, a
// step skipped by the handler marked with "!". Until the last tick the cycle stays busy.
inline std::vector<std::string> tickFinoAllaFine(test::Harness& h) {
    std::vector<std::string> ticks;
    size_t seen = h.events("map-cycle").size();
    while (h.frm->timer("TimerPic").enabled() && ticks.size() < 20) {
        h.runFor(kTick);
        auto events = h.events("map-cycle");
        std::string steps;
        for (size_t i = seen; i < events.size(); ++i) {
            if (events[i].contains("skipped")) {
                steps += "!";
                continue;
            }
            steps += (steps.empty() ? "" : ",") + events[i]["step"].get<std::string>().substr(4);
        }
        seen = events.size();
        ticks.push_back(steps);
        if (h.frm->timer("TimerPic").enabled()) {
            EXPECT_EQ(h.frm->DownInCorso, 1) << "after tick " << ticks.size();
            EXPECT_FALSE(h.frm->timer("TimerLOC").enabled()) << "after tick " << ticks.size();
        }
    }
    return ticks;
}

// The state the end of a cycle leaves.
inline void expectFineCiclo(test::Harness& h, bool conMappa, bool timerLOC) {
    FrmTemp& frm = *h.frm;
    const Form& f = h.form();
    EXPECT_EQ(frm.DDD, 0);
    EXPECT_FALSE(frm.timer("TimerPic").enabled());
    EXPECT_EQ(frm.DownInCorso, 0);
    EXPECT_EQ(frm.timer("TimerLOC").enabled(), timerLOC);
    EXPECT_TRUE(f("ImageAggiorna").visible());
    EXPECT_TRUE(f("ImageLogoKARVEL").visible());
    EXPECT_FALSE(f("ImageAttesa", 0).visible());
    EXPECT_TRUE(f("LabelPrincipale", 1).visible());
    EXPECT_TRUE(f("LabelPrincipale", 2).visible());
    for (int i = 0; i <= 4; ++i) EXPECT_TRUE(f("ImagePulsante", i).enabled()) << i;
    EXPECT_TRUE(f("ImagePrincipale").enabled());
    EXPECT_TRUE(f("ShapeImpostazioni", 1).visible());
    EXPECT_TRUE(f("ImageImpostazioni", 1).visible());
    EXPECT_EQ(f("ImagePulsante", 3).visible(), conMappa);
    EXPECT_EQ(f("ShapePulsante", 3).visible(), conMappa);
}

}  // namespace ventoria::mapstest
