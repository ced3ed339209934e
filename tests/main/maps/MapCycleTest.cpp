// The closing stage of a forecast cycle in virtual time: icons, wind name, regional map, end of
// the cycle, the handler of the map timer.
#include <gtest/gtest.h>

#include "../Harness.h"
#include "platform/Error.h"
#include "tests/main/maps/MapCycleSupport.h"

using namespace ventoria;
using namespace ventoria::mapstest;
using ventoria::test::Harness;
using ventoria::test::writeFile;

namespace {

// Processes that refuse to start while told to (error 70), else the stand-ins of the harness.
class AvvioNegato : public Processes {
public:
    // Must point at the harness processes before any call; every member except start forwards to
    // it.
    SimProcesses* sim = nullptr;
    bool nega = false;
    // While nega is set, every launch throws; the map handler logs that step as skipped with 70.
    int32_t start(const ProcessLaunch& launch) override {
        if (nega) throw Error(err::PermissionDenied, "Permission denied");
        return sim->start(launch);
    }
    std::optional<int32_t> exitStatus(int32_t pid) override { return sim->exitStatus(pid); }
    void terminate(int32_t pid, int32_t exitCode) override { sim->terminate(pid, exitCode); }
    int terminateByImageName(const std::string& name) override { return sim->terminateByImageName(name); }
    int32_t currentProcessId() const override { return sim->currentProcessId(); }
};

}  // namespace

// Each entry of ticks lists the steps one tick ran. With icons cached, a download step and its
// display step share a tick; without the cache, each download step ends its tick. Code 1005 has a
// region map, so steps 8 and 9 run on ticks of their own, while 12345 has none and 9 follows 7 in
// one tick.
TEST(MapCycle, TickCountsFollowTheCacheAndTheRegion) {
    struct Case {
        bool cached;
        std::string codice;
        std::string nomeLink;
        std::vector<std::string> ticks;
    } cases[] = {
        {true, "1005", "", {"1,2", "3,4", "5,6", "7", "8", "9"}},
        {false, "1005", "", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {true, "12345", "", {"1,2", "3,4", "5,6", "7,9"}},
        {true, "12345", "QX1AAA-R", {"1,2", "3,4", "5,6", "7,9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codice + (c.cached ? " cached" : " to download"));
        Harness h;
        FrmTemp& frm = avvia(h, c.codice);
        // A non-empty NomeLink must leave TimerLOC off at the end of the cycle, which is why
        // expectFineCiclo below receives nomeLink.empty().
        if (!c.nomeLink.empty()) frm.NomeLink = c.nomeLink;
        if (c.cached) {
            metteInCache(h, {kCielo, kMare, kVento});
        } else {
            for (const char* ref : {kCielo, kMare, kVento}) serviIcona(h, ref);
        }
        // MappaRegione is filled by the region lookup at start; only then is a map served, 8 x 6
        // so its width can be checked below.
        if (!frm.MappaRegione.empty()) serviMappa(h, frm.MappaRegione, 8, 6);
        iniziaTappa(h, kCielo, kMare, kVento);
        EXPECT_EQ(frm.DownInCorso, 1);
        EXPECT_TRUE(h.form()("ImageAttesa", 0).visible());

        EXPECT_EQ(tickFinoAllaFine(h), c.ticks);
        expectFineCiclo(h, !frm.MappaRegione.empty(), c.nomeLink.empty());
        // Worked: uncached with a region gives 3 icons + 1 map = 4 downloads; cached without a
        // region gives 0.
        EXPECT_EQ(downloads(h).size(), (c.cached ? 0u : 3u) + (frm.MappaRegione.empty() ? 0u : 1u));
        // Icons from the cache, drawn over the panel colour where they are transparent.
        const Form& f = h.form();
        // The cache names files by the last part of the source, e.g. ico/3.png becomes img/3.png,
        // and after the cycle the Icona fields hold that file name.
        EXPECT_EQ(f("ImageMeteo", 2).picturePath(), (h.folder / "img" / "3.png").string());
        EXPECT_EQ(f("ImageMeteo", 3).picturePath(), (h.folder / "img" / "07.png").string());
        EXPECT_EQ(f("ImageMeteo", 0).picturePath(), (h.folder / "img" / "12.png").string());
        // The icon's transparent top-left pixel is drawn in the panel colour, while the rest keeps
        // its own dark blue.
        EXPECT_EQ(pixel(f("ImageMeteo", 2), 0, 0), oleToRgb(f("ShapeDisplay").backColor()));
        EXPECT_EQ(pixel(f("ImageMeteo", 2), 3, 3), (Rgb{0, 0, 200}));
        EXPECT_EQ(frm.IconaCielo, "3.png");
        EXPECT_EQ(frm.IconaMare, "07.png");
        EXPECT_EQ(frm.IconaVento, "12.png");
        EXPECT_EQ(h.caption("LabelMeteo", 2), kTestoCielo);
        EXPECT_EQ(h.caption("LabelMeteo", 3), kTestoMare);
        EXPECT_EQ(h.caption("LabelMeteo", 0), kTestoVento);
        // Wind direction 1, set by iniziaTappa, gives this name.
        EXPECT_EQ(h.caption("LabelMeteo", 6), "Maestrale");
        if (!frm.MappaRegione.empty()) {
            // The map lands in the program folder, where the downloader runs, not in img.
            EXPECT_EQ(f("ImageMapReg").picturePath(), (h.folder / "0.EMR.png").string());
            ASSERT_TRUE(f("ImageMapReg").picture());
            EXPECT_EQ(f("ImageMapReg").picture()->width, 8);
        }
        EXPECT_TRUE(h.boxes->shown().empty());
        EXPECT_TRUE(h.unhandled.empty());
    }
}

TEST(MapCycle, IconsAreFetchedIntoTheCacheFromTheServiceBox) {
    Harness h;
    avvia(h, "1005");
    for (const char* ref : {kCielo, kMare, kVento}) serviIcona(h, ref);
    serviMappa(h, "0.EMR.png", 8, 6);
    iniziaTappa(h, kCielo, kMare, kVento);
    tickFinoAllaFine(h);
    auto started = downloads(h);
    // The order is checked: sky, sea and wind icons first, then the map.
    ASSERT_EQ(started.size(), 4u);
    const std::pair<std::string, std::string> expected[] = {
        {kBox + kCielo, (h.folder / "img" / "3.png").string()},
        {kBox + kMare, (h.folder / "img" / "07.png").string()},
        {kBox + kVento, (h.folder / "img" / "12.png").string()},
        {kCartine + "0.EMR.png", "0.EMR.png"},  // into the downloader's folder, the program folder
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(started[i].program, h.folder / programFile("wget119"));
        // Each download is the downloader given the address and --output-document. The map's
        // output is a bare name, resolved in the working directory, which is the program folder.
        EXPECT_EQ(started[i].args,
                  (std::vector<std::string>{expected[i].first, "--output-document=" + expected[i].second}));
        EXPECT_EQ(started[i].workingDir, h.folder);
    }
    // A second cycle takes the icons from the cache but fetches the map again.
    iniziaTappa(h, kCielo, kMare, kVento);
    EXPECT_EQ(tickFinoAllaFine(h).size(), 6u);
    started = downloads(h);
    ASSERT_EQ(started.size(), 5u);
    EXPECT_EQ(started[4].args[0], kCartine + "0.EMR.png");
}

TEST(MapCycle, APageWithoutSeaOrWindIconShowsThePlaceholdersAndTheTexts) {
    Harness h;
    FrmTemp& frm = avvia(h, "12345");
    metteInCache(h, {kCielo});
    // The sea and wind sources are empty. The two pictures are cleared first, so the placeholders
    // checked below can only come from this cycle.
    iniziaTappa(h, kCielo, "", "");
    h.form()("ImageMeteo", 3).setPicture(nullptr);
    h.form()("ImageMeteo", 0).setPicture(nullptr);
    // Without sea and wind icons steps 4 and 6 do not run, and with no region step 8 does not
    // either, so the rest fits in one tick.
    EXPECT_EQ(tickFinoAllaFine(h), (std::vector<std::string>{"1,2", "3,5,7,9"}));
    const Form& f = h.form();
    EXPECT_EQ(f("ImageMeteo", 3).picturePath(), (h.folder / "img" / "mare.gif").string());
    EXPECT_EQ(f("ImageMeteo", 0).picturePath(), (h.folder / "img" / "vento.gif").string());
    EXPECT_TRUE(f("ImageMeteo", 3).picture() && f("ImageMeteo", 0).picture());
    EXPECT_EQ(h.caption("LabelMeteo", 3), kTestoMare);
    EXPECT_EQ(h.caption("LabelMeteo", 0), kTestoVento);
    EXPECT_EQ(h.caption("LabelMeteo", 6), "Maestrale");
    EXPECT_TRUE(downloads(h).empty());
    EXPECT_EQ(frm.DownInCorso, 0);
}

TEST(MapCycle, AHostileIconSourceCountsAsNoIcon) {
    // Each source leaves the icon folder, adds a sub-folder, or carries an encoded or control
    // character. Every one must count as no icon, so nothing is downloaded and only steps 1, 3, 5,
    // 7 and 9 run, all in one tick.
    const std::string sources[] = {
        "ico/../../etc/passwd", "ico/a/b.png", "ico/x%00.png",  std::string("ico/a\x01.png"),
        "/etc/passwd",          "ico/..",      "..\\..\\x.png", "ico/"};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        Harness h;
        avvia(h, "12345");
        iniziaTappa(h, source, source, source);
        h.form()("ImageMeteo", 3).setPicture(nullptr);
        h.form()("ImageMeteo", 0).setPicture(nullptr);
        EXPECT_EQ(tickFinoAllaFine(h), (std::vector<std::string>{"1,3,5,7,9"}));
        EXPECT_TRUE(downloads(h).empty());
        EXPECT_EQ(h.form()("ImageMeteo", 3).picturePath(), (h.folder / "img" / "mare.gif").string());
        EXPECT_EQ(h.form()("ImageMeteo", 0).picturePath(), (h.folder / "img" / "vento.gif").string());
        EXPECT_EQ(h.caption("LabelMeteo", 3), kTestoMare);
        EXPECT_EQ(h.caption("LabelMeteo", 6), "Maestrale");
        EXPECT_TRUE(h.boxes->shown().empty());
        expectFineCiclo(h, false, true);
    }
}

TEST(MapCycle, AnIconNotYetLoadableIsSkippedAndShownByALaterCycle) {
    Harness h;
    FrmTemp& frm = avvia(h, "12345");
    metteInCache(h, {kMare, kVento});
    // 5000 ms spans more than three ticks of 1500 ms, so the icon is not on disk when step 2 wants
    // to show it.
    serviIcona(h, kCielo, 5000);  // still downloading at its display step
    iniziaTappa(h, kCielo, kMare, kVento);
    const std::string cielo = (h.folder / "img" / "cielo.gif").string();  // from the start of the cycle
    ASSERT_EQ(h.form()("ImageMeteo", 2).picturePath(), cielo);
    // Step 1 starts the download and ends its tick. Step 2 then finds no loadable icon and is
    // skipped, marked "2!", keeping the placeholder picture and caption, while the later steps go
    // on.
    EXPECT_EQ(tickFinoAllaFine(h), (std::vector<std::string>{"1", "2!", "3,4", "5,6", "7,9"}));
    EXPECT_EQ(h.form()("ImageMeteo", 2).picturePath(), cielo);
    EXPECT_EQ(h.caption("LabelMeteo", 2), "(da rilevare)");
    EXPECT_EQ(h.caption("LabelMeteo", 3), kTestoMare);  // the next steps went on
    EXPECT_EQ(frm.DownInCorso, 0);
    // Five ticks make 7500 ms, more than the 5000 ms the download takes.
    ASSERT_TRUE(fileIsPresent(h.folder / "img" / "3.png"));  // the download ended meanwhile

    // The file now in the cache is shown without a new download: still one download in all, and
    // four ticks.
    iniziaTappa(h, kCielo, kMare, kVento);
    EXPECT_EQ(tickFinoAllaFine(h).size(), 4u);
    EXPECT_EQ(downloads(h).size(), 1u);
    EXPECT_EQ(h.form()("ImageMeteo", 2).picturePath(), (h.folder / "img" / "3.png").string());
    EXPECT_EQ(h.caption("LabelMeteo", 2), kTestoCielo);
}

TEST(MapCycle, AnUndecodableIconInTheCacheIsDeletedAndFetchedAgain) {
    Harness h;
    avvia(h, "12345");
    metteInCache(h, {kMare, kVento});
    // An HTML page under the icon's name: because it is present, step 1 does not fetch it, but it
    // cannot be decoded.
    writeFile(h.folder / "img" / "3.png", "<html>not found</html>");
    iniziaTappa(h, kCielo, kMare, kVento);
    // Step 2 fails to decode it, deletes it and is skipped, so the sky keeps the placeholder.
    EXPECT_EQ(tickFinoAllaFine(h), (std::vector<std::string>{"1,2!", "3,4", "5,6", "7,9"}));
    EXPECT_FALSE(std::filesystem::exists(h.folder / "img" / "3.png"));
    EXPECT_EQ(h.form()("ImageMeteo", 2).picturePath(), (h.folder / "img" / "cielo.gif").string());
    EXPECT_TRUE(downloads(h).empty());

    serviIcona(h, kCielo);
    iniziaTappa(h, kCielo, kMare, kVento);
    // With the broken file gone, the next cycle downloads it again, so step 1 ends its tick alone.
    EXPECT_EQ(tickFinoAllaFine(h).front(), "1");
    ASSERT_EQ(downloads(h).size(), 1u);
    EXPECT_EQ(downloads(h)[0].args[0], kBox + kCielo);
    EXPECT_EQ(h.form()("ImageMeteo", 2).picturePath(), (h.folder / "img" / "3.png").string());
}

TEST(MapCycle, AnEmptyOrUnfinishedMapIsDroppedAndThePreviousMapStays) {
    struct Case {
        const char* name;
        int64_t durationMs;
        bool empty;
    } cases[] = {{"empty map", 500, true}, {"map still downloading", 60000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        FrmTemp& frm = avvia(h, "1005");
        metteInCache(h, {kCielo, kMare, kVento});
        serviMappa(h, "0.EMR.png", 8, 6);
        iniziaTappa(h, kCielo, kMare, kVento);
        tickFinoAllaFine(h);
        // The map from a first, complete cycle, kept to check that it is not replaced.
        auto previous = h.form()("ImageMapReg").picture();
        ASSERT_TRUE(previous);

        if (c.empty) {
            writeFile(h.folder / "serv" / "vuota.png", "");
            h.processes->serve(kCartine + "0.EMR.png", h.folder / "serv" / "vuota.png", c.durationMs);
        } else {
            h.processes->serve(kCartine + "0.EMR.png", h.folder / "serv" / "0.EMR.png", c.durationMs);
        }
        iniziaTappa(h, kCielo, kMare, kVento);
        // Unlike a usable map, where steps 8 and 9 take separate ticks, a dropped map lets step 9
        // follow step 8 in the same tick.
        EXPECT_EQ(tickFinoAllaFine(h), (std::vector<std::string>{"1,2", "3,4", "5,6", "7", "8,9"}));
        // The unusable file is removed from the program folder, and the previous picture stays on
        // the control.
        EXPECT_FALSE(std::filesystem::exists(h.folder / "0.EMR.png"));
        EXPECT_EQ(h.form()("ImageMapReg").picture(), previous);
        const int32_t mapPid = downloads(h).back().pid;
        EXPECT_EQ(frm.downloader().IdWget, mapPid);
        EXPECT_FALSE(h.processes->isRunning(mapPid));  // the end of the cycle stopped it
        // Only a download still running at the end is terminated; the empty one had already
        // exited.
        EXPECT_EQ(h.events("process-terminate").size(), c.empty ? 0u : 1u);
        expectFineCiclo(h, true, true);
    }
}

TEST(MapCycle, TheRegionLookupSetsTheMapTheCaptionAndTheToolTip) {
    struct Case {
        std::string codice, mappa, regione;
    } cases[] = {
        {"1005", "0.EMR.png", "Emilia Romagna"},
        {"1011", "0.TRE.png", "Trentino Alto Adige"},
        {"1014", "0.VAL.png", "Valle d'Aosta"},
        {"12345", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codice);
        Harness h;
        FrmTemp& frm = avvia(h, c.codice);
        // The lookup reads the region table at start. A code not in the table leaves both fields
        // empty, and the caption and tooltip then hold only their fixed text.
        EXPECT_EQ(frm.MappaRegione, c.mappa);
        EXPECT_EQ(frm.NomeRegione, c.regione);
        EXPECT_EQ(h.caption("LabelMapReg"), "Meteo regione " + c.regione);
        EXPECT_EQ(h.form()("ImagePulsante", 3).toolTip(), " Meteo " + c.regione + " ");
        EXPECT_FALSE(h.form()("ImagePulsante", 3).visible());  // until the first cycle ends
        EXPECT_FALSE(h.form()("ShapePulsante", 3).visible());
    }
}

TEST(MapCycle, WithoutARegionTableTheMapButtonStaysHidden) {
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty table" : "no table");
        Harness h;
        if (empty) {
            // An empty table and no table must behave alike; the start removes the empty file.
            writeFile(h.folder / "mappareg.wav", "");
        } else {
            std::filesystem::remove(h.folder / "mappareg.wav");
        }
        FrmTemp& frm = avvia(h, "1005");
        EXPECT_FALSE(std::filesystem::exists(h.folder / "mappareg.wav"));
        EXPECT_TRUE(frm.MappaRegione.empty());
        metteInCache(h, {kCielo, kMare, kVento});
        for (int cycle = 0; cycle < 2; ++cycle) {
            iniziaTappa(h, kCielo, kMare, kVento);
            // Without a region the map steps do not run, giving four ticks and no downloads in
            // both cycles.
            EXPECT_EQ(tickFinoAllaFine(h).size(), 4u);
            expectFineCiclo(h, false, true);
        }
        EXPECT_TRUE(downloads(h).empty());
    }
}

TEST(MapCycle, ErrorsSeventyAndNineHundredNinetyNineSkipTheRestOfTheTick) {
    AvvioNegato processi;  // outlives the window
    Harness h;
    processi.sim = h.processes.get();
    h.installation.CodiceCitta = "12345";
    // The services are rebuilt with AvvioNegato instead of the harness processes, and the window
    // is created and loaded by hand the way avvia would, but on these processes.
    h.services = std::make_unique<Services>(
        Services{*h.clock, h.loop, *h.boxes, processi, *h.node, *h.timeline, h.folder, {}});
    h.services->installationFolders = {h.folder};
    h.frm = std::make_unique<FrmTemp>(*h.services, h.installation);
    h.loop.schedule(
        h.loop.nowMs(), [&h] { h.frm->Form_Load(); }, "Form_Load");
    h.loop.runUntil(h.loop.nowMs());
    FrmTemp& frm = *h.frm;
    frm.timer("TimerAvvioSoft").setEnabled(false);
    frm.timer("TimerOrario").setEnabled(false);
    metteInCache(h, {kMare, kVento});
    iniziaTappa(h, kCielo, kMare, kVento);
    // Only the first tick meets the refusal: step 1 tries to start the sky download and gets error
    // 70.
    processi.nega = true;
    h.runFor(kTick);  // step 1: the downloader cannot be started
    processi.nega = false;
    // The error ends the tick at step 1 without stopping the cycle: DDD stays 1 and the timer
    // keeps running.
    EXPECT_EQ(frm.DDD, 1);
    EXPECT_TRUE(frm.timer("TimerPic").enabled());
    auto skipped = h.events("map-cycle").back();
    EXPECT_EQ(skipped["skipped"], 70);
    EXPECT_EQ(skipped["step"], "DDD=1");
    // Step 2 finds no icon (999) and is skipped too; the cycle then goes on to its end.
    EXPECT_EQ(tickFinoAllaFine(h), (std::vector<std::string>{"2!", "3,4", "5,6", "7,9"}));
    EXPECT_TRUE(h.boxes->shown().empty());
    // Neither error shows a message or makes the program quit.
    EXPECT_FALSE(h.loop.quitting());
    expectFineCiclo(h, false, true);
}

TEST(MapCycle, AnyOtherErrorShowsTheWarningAndEndsTheProgram) {
    Harness h;
    FrmTemp& frm = avvia(h, "1005");
    metteInCache(h, {kCielo, kMare, kVento});
    iniziaTappa(h, kCielo, kMare, kVento);
    // The icons are cached, so the first start of the downloader is the map's, at step 7 on the
    // fourth tick.
    std::filesystem::remove(h.folder / programFile("wget119"));  // the map download fails with 53
    for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(h.runFor(kTick));
    // The fourth tick reaches step 7; runFor returns false there, and the loop is left quitting.
    EXPECT_FALSE(h.runFor(kTick));
    ASSERT_EQ(h.boxes->shown().size(), 1u);
    const MessageBoxRequest& box = h.boxes->shown()[0].box;
    // The text carries the error number, the routine name and the failing step, separated by
    // carriage returns.
    EXPECT_EQ(box.text, "ERRORE INTERNO CODICE  53\rnella Routine TimerPic \r\rDDD=7");
    EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
    EXPECT_EQ(box.title, "");
    EXPECT_FALSE(frm.timer("TimerPic").enabled());
    EXPECT_TRUE(h.loop.quitting());
    EXPECT_TRUE(h.unhandled.empty());
}

TEST(MapCycle, TwelveClicksCycleThePanelColourAndRedrawTheIcons) {
    // Eleven colours in click order; the last is the button face, which oleToRgb maps to 240 grey.
    const uint32_t rows[] = {0x80C0FF, 0xFFFFC0, 0xC0FFFF, 0xC0C0FF, 0xC0E0FF,   0xFFFFFF,
                             0xFFC0FF, 0xFFC0C0, 0x80FFFF, 0x80FF80, kButtonFace};
    Harness h;
    FrmTemp& frm = avvia(h, "12345");
    metteInCache(h, {kCielo, kMare, kVento});
    iniziaTappa(h, kCielo, kMare, kVento);
    // A click while a cycle runs is not handled, so ContaColore is still 0 once the cycle ends.
    EXPECT_FALSE(h.form().fire(FormEvent::Click, "ImagePrincipale"));  // not while a cycle runs
    tickFinoAllaFine(h);
    ASSERT_EQ(frm.ContaColore, 0);
    Form& f = h.form();
    for (int click = 1; click <= 12; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        // Worked: click 11 uses rows[10] and resets ContaColore to 0; click 12 wraps round to
        // rows[0] with ContaColore 1.
        const uint32_t colour = rows[(click - 1) % 11];
        ASSERT_TRUE(f.fire(FormEvent::Click, "ImagePrincipale"));
        EXPECT_EQ(frm.ContaColore, click == 11 ? 0 : click % 11);
        // The colour is kept as a double of its signed 32-bit value.
        EXPECT_EQ(frm.ColorePannello, double(int32_t(colour)));  // as the options file keeps it
        for (Control* c : {&f("ShapeDisplay"), &f("ShapeAggiornamenti", 0), &f("ShapeAggiornamenti", 1)}) {
            EXPECT_EQ(c->backColor(), colour) << c->id();
            EXPECT_EQ(c->fillColor(), colour) << c->id();
        }
        for (int i = 0; i <= 6; ++i) EXPECT_EQ(f("LabelMeteo", i).backColor(), colour) << i;
        for (int i : {0, 2, 3}) {
            // The redraw blends the transparent corner over the new colour; pixel 2,2 is opaque
            // and keeps its blue.
            EXPECT_EQ(pixel(f("ImageMeteo", i), 0, 0), oleToRgb(colour)) << i;  // the transparent corner
            EXPECT_EQ(pixel(f("ImageMeteo", i), 2, 2), (Rgb{0, 0, 200})) << i;
        }
    }
    EXPECT_EQ(oleToRgb(kButtonFace), (Rgb{240, 240, 240}));
    EXPECT_TRUE(h.unhandled.empty());
}

TEST(MapCycle, AWholeForecastCycleEndsWithTheIconsAndTheMap) {
    // The harness starts at a fixed date and time, and the table written next gives code 12345 a
    // region row.
    Harness h(2026, 12, 12, 10, 30, 0);
    writeFile(h.folder / "mappareg.wav", "1001;roma;Lazio\r\n12345;reggio+di+calabria;Calabria\r\n");
    const std::filesystem::path data = std::filesystem::path(VENTORIA_TEST_DATA) / "forecast";
    h.processes->serve("https://meteo.test/box/previsioni.php?citta=12345&type=tri1",
                       data / "meteo_solare.txt", 1000);
    h.processes->serve("https://meteo.test/box/previsioni.php?citta=12345&type=sea1",
                       data / "mare_solare.txt", 1000);
    serviMappa(h, "0.CAL.png", 12, 10);
    FrmTemp& frm = h.start();
    // The double click starts a forecast cycle. Virtual time then advances in 100 ms steps, up to
    // 30 s, until the parser enables the map timer.
    frm.LblInfoQRZ_DblClick(1);
    for (int i = 0; i < 300 && !frm.timer("TimerPic").enabled(); ++i) h.runFor(100);
    ASSERT_TRUE(frm.timer("TimerPic").enabled());
    // The sea and wind icons of the page share a file name: the cache holds one file for both.
    const std::vector<std::string> refs = {frm.IconaCielo, frm.IconaMare, frm.IconaVento};
    ASSERT_EQ(refs, (std::vector<std::string>{"ico/4.png", "mare/10.png", "vento/10.png"}));
    // The icons are served only now, after the page has named them.
    for (const std::string& ref : refs) serviIcona(h, ref);
    for (int i = 0; i < 9; ++i) h.runFor(kTick);
    expectFineCiclo(h, true, true);
    auto started = downloads(h);
    // Two forecast pages, then two icons because the wind icon reuses the sea file, then the map.
    ASSERT_EQ(started.size(), 2u + 2u + 1u);
    EXPECT_EQ(started[2].args[0], kBox + "ico/4.png");
    EXPECT_EQ(started[3].args[0], kBox + "mare/10.png");
    EXPECT_EQ(started[4].args[0], kCartine + "0.CAL.png");
    EXPECT_EQ(h.form()("ImageMeteo", 2).picturePath(), (h.folder / "img" / "4.png").string());
    EXPECT_EQ(h.form()("ImageMeteo", 3).picturePath(), (h.folder / "img" / "10.png").string());
    EXPECT_EQ(h.form()("ImageMeteo", 0).picturePath(), (h.folder / "img" / "10.png").string());
    EXPECT_EQ(h.caption("LabelMeteo", 2), "Nuvoloso");
    EXPECT_EQ(h.caption("LabelMeteo", 3), "Calmo");
    ASSERT_TRUE(h.form()("ImageMapReg").picture());
    EXPECT_EQ(h.form()("ImageMapReg").picture()->width, 12);
    EXPECT_EQ(h.caption("LabelMapReg"), "Meteo regione Calabria");
    EXPECT_TRUE(h.form()("ImagePulsante", 3).enabled());
    EXPECT_TRUE(h.unhandled.empty());
}
