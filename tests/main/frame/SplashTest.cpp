// The start-up splash in virtual time: the station-list check, the file checks with their
// downloads, the signed updater, the EchoLink failures and the exit button.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <utility>

#include "../Harness.h"
#include "../../TestKeys.h"
#include "common/TextDecoder.h"
#include "main/ground/OptionsFile.h"
#include "main/frame/Splash.h"
#include "main/sim/UserEvents.h"

using namespace ventoria;
using ventoria::test::freshFolder;
using ventoria::test::Harness;
using ventoria::test::KeyPair;
using ventoria::test::kSplashMs;
using ventoria::test::readFile;
using ventoria::test::writeFile;
namespace fs = std::filesystem;

namespace {

// The default download base. downloads() strips it, so the expected lists below name files by
// their remote names alone.
const std::string kBase = "https://ventoria.example.org/download/";
// The files the start-up checks look after in the program folder. present() reports which of these
// exist, the signature included.
const std::string kUpdater = "aggiorna_brezzolo";
const std::string kSig = "aggiorna_brezzolo.sig";
const std::string kGif = "incorso.gif";
const std::string kGifBn = "incorsobn.gif";

// The text expected when the station list does not arrive in time. The "not started" and "still
// loading" cases both end with it.
const std::string kMessaggio91 =
    "La lista generale dei nodi EchoLink non viene caricata nei tempi previsti:\r\r"
    "il software Echolink sembra non essere connesso via Internet al Server generale EchoLink. \r\r"
    "Questo programma verrà terminato. ";
// The text expected when the node reports a failure. Only that case also terminates echolink.exe.
const std::string kMessaggioChiuso =
    "Il software Echolink è stato chiuso in maniera errata oppure non è più presente in memoria. \r"
    "Questo programma verrà terminato. ";

// Files served by the downloader stand-in, kept in a folder of their own.
struct Fixtures {
    // Each Fixtures gets a new folder, so served files never mix between cases.
    fs::path dir = freshFolder("splash-fixtures");
    ~Fixtures() {
        // The error_code overload keeps a failing removal from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Returns the full path, so the result can go straight into serve().
    fs::path write(const std::string& name, const std::string& bytes) {
        writeFile(dir / name, bytes);
        return dir / name;
    }
    // The real animation from the source tree, so a download of it decodes as a picture. The
    // undecodable cases write their own bytes instead.
    fs::path gif() const { return fs::path(VENTORIA_SOURCE_DIR) / "resources" / kGif; }
};

// Reaches the splash through h.frm, so it needs a harness that has been created, by create() or
// start().
Form& splash(Harness& h) {
    return h.frm->splash().form();
}

// Runs an action the moment the splash, once shown, is hidden again.
class WhenTheSplashCloses : public Form::Observer {
public:
    explicit WhenTheSplashCloses(std::function<void()> action) : m_action(std::move(action)) {}
    void controlChanged(const Control&) override {}
    // A hidden notification counts only after a visible one, so a form that starts hidden does not
    // fire the action before it has ever been shown.
    void formChanged(const Form& f) override {
        if (f.visible()) m_shown = true;
        // std::exchange empties m_action before the call, so the action runs once even if more
        // changes arrive, including any that the action itself causes.
        if (m_shown && !f.visible() && m_action) std::exchange(m_action, nullptr)();
    }

private:
    std::function<void()> m_action;
    bool m_shown = false;
};

// The downloads the program started: time and remote name below kBase.
std::vector<std::pair<int64_t, std::string>> downloads(Harness& h) {
    // Walks the recorded process starts in order, pairing each start time with its first argument,
    // the address.
    std::vector<std::pair<int64_t, std::string>> out;
    for (const auto& e : h.events("process-start")) {
        std::string url = e["args"][0];
        // rfind(kBase, 0) == 0 is a prefix test, so an address under another base stays whole. For
        // example, kBase + "incorso.gif" started at 5000 becomes {5000, "incorso.gif"}.
        out.emplace_back(e["t"].get<int64_t>(), url.rfind(kBase, 0) == 0 ? url.substr(kBase.size()) : url);
    }
    return out;
}

// The virtual time of each recorded event of one kind, in recording order; for example, the times
// downloaders were terminated.
std::vector<int64_t> times(Harness& h, const std::string& kind) {
    std::vector<int64_t> out;
    for (const auto& e : h.events(kind)) out.push_back(e["t"].get<int64_t>());
    return out;
}

// The time of the splash's first "unload" step, or -1 when the splash never unloaded.
int64_t unloadedAt(Harness& h) {
    for (const auto& e : h.events("splash"))
        if (e["step"] == "unload") return e["t"];
    return -1;
}

// A set, so comparisons ignore the order in which the files appeared.
std::set<std::string> present(Harness& h) {
    std::set<std::string> out;
    for (const std::string& n : {kUpdater, kSig, kGif, kGifBn})
        if (fs::exists(h.folder / n)) out.insert(n);
    return out;
}

}  // namespace

// The options are written before create(), so the splash reads them at load.
TEST(Splash, ShowsItsTextsCentredAndModalAndClosesAtFiveSecondsWhenNothingIsMissing) {
    Harness h;
    std::string options = kDefaultOptionsText;
    // 10 is the length of "&H8000000F". Swapping that default for another value lets the test tell
    // that ShapeStart's fill comes from the options file.
    options.replace(options.find("&H8000000F"), 10, "&HC0FFC0");
    writeFile(h.folder / "Opzioni.ini", options);
    h.create();
    nlohmann::json seen;
    // Sampled at 2.5 s of virtual time, while the splash is still up; by the time start() returns
    // it has closed.
    h.loop.schedule(2500, [&] {
        Form& s = splash(h);
        seen = {{"visible", s.visible()},
                {"modal", s.modal()},
                {"caption", s.caption()},
                {"left", s.left()},
                {"top", s.top()},
                {"main", h.form().visible()},
                {"colour", s("ShapeStart", 1).fillColor()},
                {"sessions", h.node->sessionCount()},
                {"timer", h.frm->splash().timer("TimerStart").enabled()}};
        // LblInfo 0 to 3 are read inside the sample because the splash rewrites captions 2 and 3
        // when the file checks begin.
        for (int i = 0; i <= 3; ++i) seen["info"].push_back(s("LblInfo", i).caption());
    });
    FrmTemp& frm = h.start();

    EXPECT_EQ(seen["visible"], true);
    EXPECT_EQ(seen["modal"], true);
    EXPECT_EQ(seen["caption"], "Avvio del software");
    // Centred on the screen in twips: half of what the screen width leaves after the form's width,
    // and the same for the height below.
    EXPECT_EQ(seen["left"], (h.services->screenWidthTwips - splash(h).width()) / 2);
    EXPECT_EQ(seen["top"], (h.services->screenHeightTwips - splash(h).height()) / 2);
    EXPECT_EQ(seen["main"], false);  // the main window waits for the splash
    EXPECT_EQ(seen["colour"], 0xC0FFC0u);
    EXPECT_EQ(seen["sessions"], 1u);  // SessioneAvvio, made only to read the station list
    EXPECT_EQ(seen["timer"], true);
    EXPECT_EQ(seen["info"],
              nlohmann::json::array(
                  {"Ventoria", DimmiTesto(stored::kTestoInfo),
                   "E' in corso il controllo della lista nodi per verficare la corretta presenza "
                   "in memoria del software principale EchoLink... ",
                   "Se questa finestra dovesse rimanere attiva per più di un minuto, fare click sul "
                   "pulsante Esci e controllare la corretta installazione e connessione alla rete "
                   "Internet del software principale EchoLink di BOLTIS"}));

    // With nothing missing, the splash unloads at the first timer tick, kSplashMs.
    EXPECT_EQ(unloadedAt(h), kSplashMs);
    EXPECT_FALSE(splash(h).visible());
    EXPECT_EQ(splash(h)("LblInfo", 2).caption(),
              "Controllo eventuali nuovi file da scaricare o aggiornare...");
    EXPECT_EQ(splash(h)("LblInfo", 3).caption(), "");
    // PassoControllo counts the file-check steps; here it reached 6 without any download starting.
    EXPECT_EQ(frm.splash().PassoControllo, 6);
    EXPECT_FALSE(frm.splash().timer("TimerStart").enabled());
    EXPECT_FALSE(frm.splash().timer("TimerControlla").enabled());
    // No process at all was started, because every file was already present and decodable.
    EXPECT_TRUE(h.events("process-start").empty());
    // The main window's start-up went on from the splash's close.
    auto loads = h.events("form-load");
    // There are two form-load records; the second, "end", shows the main window's load finished
    // after the splash.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1]["step"], "end");
    EXPECT_TRUE(h.form().visible());
    EXPECT_EQ(frm.NomeLink, "IQ0TST-L");
    EXPECT_EQ(splash(h)("ImagePulsante").toolTip(), " Esci ");
    EXPECT_TRUE(splash(h)("ImagePulsante").handCursor());
}

// Each case empties or spoils files, then checks when downloads start and stop, when the splash
// closes, and what is left 30 s later. A check step runs every 5 s and a served download takes 8
// s, so a download stopped at the next step is cut off. Trace for "everything missing": the
// updater and signature start at 5000 and both stop at 10000. incorso.gif starts at 15000 and
// arrives at 23000. incorsobn.gif starts at 20000 and stops at 25000. The splash closes at 30000,
// leaving only incorso.gif.
TEST(Splash, FileChecksRunOneStepEveryFiveSeconds) {
    struct Caso {
        const char* name;
        std::function<void(Harness&)> prepare;
        std::vector<std::pair<int64_t, std::string>> downloads;
        std::vector<int64_t> stops;  // terminated downloaders
        // The expected virtual time of the splash's unload.
        int64_t close;
        std::set<std::string> after;  // the files there 30 s after the close
    };
    // Builds a prepare step that deletes the named files from the program folder.
    auto remove = [](std::vector<std::string> names) {
        return [names](Harness& h) {
            for (const std::string& n : names) fs::remove(h.folder / n);
        };
    };
    // The three files a normal folder holds after the checks; the signature is not among them.
    const std::set<std::string> all = {kUpdater, kGif, kGifBn};
    const std::vector<Caso> casi = {
        {"updater missing: download at 5 s, stop at 10 s, animation check at 15 s",
         remove({kUpdater}),
         {{5000, kUpdater}, {5000, kSig}},
         {10000, 10000},
         15000,
         {kGif, kGifBn}},
        {"an empty updater is deleted and fetched again",
         [](Harness& h) { writeFile(h.folder / kUpdater, ""); },
         {{5000, kUpdater}, {5000, kSig}},
         {10000, 10000},
         15000,
         {kGif, kGifBn}},
        {"incorso.gif missing: its download runs on when incorsobn.gif is there",
         remove({kGif}),
         {{5000, kGif}},
         {},
         10000,
         all},
        {"an undecodable incorso.gif counts as missing",
         [](Harness& h) { writeFile(h.folder / kGif, "GIF89a, but not a picture"); },
         {{5000, kGif}},
         {},
         10000,
         all},
        {"both animations missing",
         remove({kGif, kGifBn}),
         {{5000, kGif}, {10000, kGifBn}},
         {15000},
         20000,
         {kUpdater, kGif}},
        {"everything missing",
         remove({kUpdater, kGif, kGifBn}),
         {{5000, kUpdater}, {5000, kSig}, {15000, kGif}, {20000, kGifBn}},
         {10000, 10000, 25000},
         30000,
         {kGif}},
    };
    // A new harness and new fixtures per case, so no file or served address carries over.
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.name);
        Harness h;
        Fixtures fx;
        // Every download takes 8 s: one stopped after 5 s never arrives.
        h.processes->serve(kBase + kUpdater, fx.write("updater", "#!new updater\n"), 8000);
        // Any 64 bytes will do here, because in these cases the signature download is always
        // stopped before it arrives.
        h.processes->serve(kBase + kSig, fx.write("sig", std::string(64, 'x')), 8000);
        // Both animations are served from the same real picture, so whichever arrives decodes.
        h.processes->serve(kBase + kGif, fx.gif(), 8000);
        h.processes->serve(kBase + kGifBn, fx.gif(), 8000);
        // Prepared after serving but before start(), since the checks read the folder once the
        // splash is up.
        c.prepare(h);
        h.start();
        // Missing or spoiled files never end the program.
        EXPECT_FALSE(h.loop.quitting());
        EXPECT_EQ(downloads(h), c.downloads);
        EXPECT_EQ(times(h, "process-terminate"), c.stops);
        EXPECT_EQ(unloadedAt(h), c.close);
        EXPECT_EQ(h.events("form-load").back()["step"], "end");
        // The main window's load ends no earlier than the splash's close.
        EXPECT_GE(h.events("form-load").back()["t"].get<int64_t>(), c.close);
        // Every downloader is the program folder's wget, run in that folder.
        for (const auto& p : h.processes->started()) {
            EXPECT_EQ(p.program, h.folder / "wget");
            EXPECT_EQ(p.args.size(), 1u);  // the address only: certificates are checked
            EXPECT_EQ(p.workingDir, h.folder);
        }
        // 30 s more lets each download still running arrive, 8 s after its start, before the files
        // are counted.
        h.runFor(30000);
        EXPECT_EQ(present(h), c.after);
    }
}

// With both animations missing, incorso.gif is fetched at 5000 and incorsobn.gif at 10000. Served
// in 0.5 s, both arrive before the stop at 15000, which deletes the one that does not decode; the
// splash closes at 20000.
TEST(Splash, AnAnimationThatArrivesUndecodableIsDeletedAtTheStop) {
    Harness h;
    Fixtures fx;
    fs::remove(h.folder / kGif);
    fs::remove(h.folder / kGifBn);
    h.processes->serve(kBase + kGif, fx.gif(), 500);
    // A GIF header with too few bytes behind it to make a picture.
    h.processes->serve(kBase + kGifBn, fx.write("broken.gif", "GIF89a\x01\x00 truncated"), 500);
    h.start();
    EXPECT_EQ(unloadedAt(h), 20000);
    EXPECT_EQ(present(h), (std::set<std::string>{kUpdater, kGif}));
}

// Only the updater is missing, so exactly two downloads start: the updater and its signature.
TEST(Splash, DownloadsComeFromTheInstallationsAreaWithItsCaFile) {
    Harness h;
    // The configured area has no trailing slash. IndirizzoBase gains one, and each address is that
    // base plus the remote name.
    h.installation.IndirizzoDownload = "https://files.test/area";
    h.installation.FileCA = "/etc/ventoria/ca.pem";
    fs::remove(h.folder / kUpdater);
    h.start();
    // With a CA file configured, each downloader gets a second argument naming it, unlike the
    // single-argument default.
    auto started = h.processes->started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].args, (std::vector<std::string>{"https://files.test/area/aggiorna_brezzolo",
                                                         "--ca-certificate=/etc/ventoria/ca.pem"}));
    EXPECT_EQ(started[1].args, (std::vector<std::string>{"https://files.test/area/aggiorna_brezzolo.sig",
                                                         "--ca-certificate=/etc/ventoria/ca.pem"}));
    EXPECT_EQ(h.frm->splash().IndirizzoBase, "https://files.test/area/");
}

// Each case serves an updater and maybe a signature, then expects the signature check at the 10 s
// stop and the splash to close at 15 s. A rejected updater is deleted together with its signature.
// A kept one stays with its exact bytes and, off Windows, with owner execute permission.
TEST(Splash, ADownloadedUpdaterIsKeptOnlyWithAGoodSignature) {
    // key signs the served files; other is a second pair whose signatures must not pass.
    KeyPair key, other;
    const std::string updater = "#!/bin/sh\necho the new updater\n";
    struct Caso {
        const char* name;
        std::function<void(Harness&, Fixtures&)> serve;
        bool keyConfigured;
        bool kept;
    };
    const std::vector<Caso> casi = {
        {"good signature",
         [&](Harness& h, Fixtures& fx) {
             h.processes->serve(kBase + kUpdater, fx.write("u", updater));
             h.processes->serve(kBase + kSig, fx.write("s", key.sign(updater)));
         },
         true, true},
        {"signed by another key",
         [&](Harness& h, Fixtures& fx) {
             h.processes->serve(kBase + kUpdater, fx.write("u", updater));
             h.processes->serve(kBase + kSig, fx.write("s", other.sign(updater)));
         },
         true, false},
        {"the file was altered",
         [&](Harness& h, Fixtures& fx) {
             // The served file gains a line that the signature never covered.
             h.processes->serve(kBase + kUpdater, fx.write("u", updater + "rm -rf ~\n"));
             h.processes->serve(kBase + kSig, fx.write("s", key.sign(updater)));
         },
         true, false},
        {"no signature on the server",
         [&](Harness& h, Fixtures& fx) { h.processes->serve(kBase + kUpdater, fx.write("u", updater)); },
         true, false},
        {"no key configured",
         [&](Harness& h, Fixtures& fx) {
             h.processes->serve(kBase + kUpdater, fx.write("u", updater));
             h.processes->serve(kBase + kSig, fx.write("s", key.sign(updater)));
         },
         false, false},
        {"cut off at the stop",
         [&](Harness& h, Fixtures& fx) {
             // The updater takes 8 s, so the stop at 10 s cuts it off before it lands, leaving
             // nothing to accept.
             h.processes->serve(kBase + kUpdater, fx.write("u", updater), 8000);
             h.processes->serve(kBase + kSig, fx.write("s", key.sign(updater)));
         },
         true, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.name);
        Harness h;
        Fixtures fx;
        // Without a configured public key, even a good signature is refused.
        if (c.keyConfigured) h.installation.ChiavePubblica = key.publicHex();
        fs::remove(h.folder / kUpdater);
        c.serve(h, fx);
        h.start();
        EXPECT_EQ(unloadedAt(h), 15000);
        auto checks = h.events("splash");
        // Finds the first splash event with step "signature". The check happens even when the
        // signature or the updater never arrived.
        auto it = std::find_if(checks.begin(), checks.end(),
                               [](const auto& e) { return e["step"] == "signature"; });
        ASSERT_NE(it, checks.end());
        EXPECT_EQ((*it)["t"], 10000);
        EXPECT_EQ((*it)["accepted"], c.kept);
        EXPECT_EQ(fs::exists(h.folder / kUpdater), c.kept);
        // The signature file stays only alongside a kept updater.
        EXPECT_EQ(fs::exists(h.folder / kSig), c.kept);
        if (c.kept) {
            EXPECT_EQ(readFile(h.folder / kUpdater), updater);
#ifndef _WIN32  // Windows has no execute permission to give
            EXPECT_NE(fs::status(h.folder / kUpdater).permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
        }
    }
}

// Three ways the node can be unusable. Each ends the program at kSplashMs with one exclamation box
// and no title, before any download, window, timer or options file.
TEST(Splash, EchoLinkNotUsableEndsTheProgramWithItsMessage) {
    struct Caso {
        const char* name;
        const char* node;
        std::string message;
        bool terminatesEchoLink;
    };
    const std::vector<Caso> casi = {
        {"EchoLink not started", "running 0", kMessaggio91, false},
        {"EchoLink still loading its station list", "stationlist 0", kMessaggio91, false},
        {"EchoLink in memory but not working", "fail 0x80040F14", kMessaggioChiuso, true},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.name);
        Harness h;
        fs::remove(h.folder / kUpdater);  // the file checks never come
        // Puts the simulated node into the failing state before start-up.
        applyNodeCommand(*h.node, c.node);
        h.start();
        EXPECT_TRUE(h.loop.quitting());
        ASSERT_EQ(h.boxes->shown().size(), 1u);
        const auto& shown = h.boxes->shown()[0];
        EXPECT_EQ(shown.timeMs, kSplashMs);
        EXPECT_EQ(shown.box.text, c.message);
        EXPECT_EQ(shown.box.icon, MsgIcon::Exclamation);
        EXPECT_EQ(shown.box.title, "");
        // Only the reported-failure case terminates echolink.exe, at the same moment as the box.
        auto terminated = h.events("terminate-image");
        ASSERT_EQ(terminated.size(), c.terminatesEchoLink ? 1u : 0u);
        if (c.terminatesEchoLink) {
            EXPECT_EQ(terminated[0]["name"], "echolink.exe");
            EXPECT_EQ(terminated[0]["t"], kSplashMs);
        }
        EXPECT_FALSE(h.frm->splash().timer("TimerStart").enabled());
        EXPECT_FALSE(h.frm->splash().timer("TimerControlla").enabled());
        // No downloader starts, even though the updater is missing.
        EXPECT_TRUE(h.events("process-start").empty());
        EXPECT_FALSE(h.form().visible());  // the main window's start-up never went on
        EXPECT_FALSE(h.frm->timer("TimerOrario").enabled());
        // The options file is never written, since the main window's start-up never runs.
        EXPECT_FALSE(fs::exists(h.folder / "Opzioni.ini"));
    }
}

// A failure code other than those above lets the splash close at kSplashMs without any file check.
// PassoControllo stays 0 and the missing updater is not fetched.
TEST(Splash, AnyOtherFailureOfTheStationListSkipsTheFileChecks) {
    Harness h;
    fs::remove(h.folder / kUpdater);
    applyNodeCommand(*h.node, "fail 5");
    // The node works again once the splash has looked, so that the main window starts normally.
    h.create();
    // Registered after create(), which makes the splash form. The node recovers the moment the
    // splash hides, before the main window's load reads it.
    WhenTheSplashCloses recover([&] { applyNodeCommand(*h.node, "recover"); });
    splash(h).addObserver(&recover);
    h.start();
    EXPECT_EQ(unloadedAt(h), kSplashMs);
    EXPECT_FALSE(h.frm->splash().timer("TimerStart").enabled());
    EXPECT_EQ(h.frm->splash().PassoControllo, 0);
    EXPECT_TRUE(h.events("process-start").empty());
    EXPECT_FALSE(fs::exists(h.folder / kUpdater));
    EXPECT_EQ(h.events("form-load").back()["step"], "end");
}

// A click on the splash's exit button quits at once, at the click's virtual time, without the main
// window's exit or any message box.
TEST(Splash, TheExitButtonEndsTheProgramWithoutWritingTheOptions) {
    struct Caso {
        const char* name;
        int64_t clickAt;
        bool updaterMissing;
    };
    for (const Caso& c : {Caso{"while waiting for the station list", 2000, false},
                          Caso{"while the updater downloads", 7000, true}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        Fixtures fx;
        if (c.updaterMissing) fs::remove(h.folder / kUpdater);
        // The updater takes 8 s, so at 7 s a download started at 5 s is still on its way.
        h.processes->serve(kBase + kUpdater, fx.write("u", "#!partial"), 8000);
        h.processes->serve(kBase + kSig, fx.write("s", std::string(64, 's')), 8000);
        h.create();
        // A scripted user click on ImagePulsante of the form named "Start", applied the way a
        // replayed scenario would be.
        Scenario::Event click;
        click.type = "click";
        click.form = "Start";
        click.control = "ImagePulsante";
        // click is captured by reference; it lives until the end of the iteration, after start()
        // has returned.
        h.loop.schedule(c.clickAt, [&] { applyUserEvent(*h.frm, click, *h.timeline); });
        h.start();
        EXPECT_TRUE(h.loop.quitting());
        EXPECT_EQ(unloadedAt(h), c.clickAt);
        // The loop stops at the click itself, so no later timer runs.
        EXPECT_EQ(h.loop.nowMs(), c.clickAt);
        EXPECT_FALSE(splash(h).visible());
        EXPECT_FALSE(h.frm->splash().timer("TimerStart").enabled());
        EXPECT_FALSE(h.form().visible());
        EXPECT_FALSE(fs::exists(h.folder / "Opzioni.ini"));
        EXPECT_TRUE(h.events("exit").empty());  // not the main window's exit, which saves the options
        EXPECT_TRUE(h.boxes->shown().empty());
        // An updater that was still on its way is stopped and nothing of it stays.
        const std::vector<int64_t> stops =
            c.updaterMissing ? std::vector<int64_t>{7000, 7000} : std::vector<int64_t>{};
        // At 7 s, the updater and signature downloaders are both terminated at the click; at 2 s,
        // none has started yet.
        EXPECT_EQ(times(h, "process-terminate"), stops);
        EXPECT_FALSE(fs::exists(h.folder / kSig));
        // An updater already present before start stays; a partial one never lands.
        EXPECT_EQ(fs::exists(h.folder / kUpdater), !c.updaterMissing);
    }
}
