/*
 * Tests the start-up refresh in virtual time. When the downloader "wget119" is missing, it is
 * fetched from the site with its signature. When a wind clip is missing, each clip is downloaded
 * and then copied into the "vento" folder. Each test builds a Harness and serves fixtures from a
 * Sito folder through the simulated processes, each with a download duration, before calling
 * h.start(). It then advances the loop and reads back process-start events, label captions,
 * running timers and files.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../../platform/WavFiles.h"
#include "../Harness.h"
#include "../../TestKeys.h"
#include "main/update/Refresh.h"

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::fileNamesIgnoreCase;
using ventoria::test::KeyPair;
using ventoria::test::readFile;
using ventoria::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Base address of the site. Every served URL is built from it, and the tests expect the
// downloader's first argument to start with it.
constexpr const char* kSito = "http://www.ventoria.example.org";

// Sorts a copy of the expected timer names, so each expected list can be written in any order
// before it is compared with h.runningTimers().
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Fixtures the site serves, in a folder of their own.
struct Sito {
    // Each Sito gets a fresh folder of its own. The destructor removes it through an error_code,
    // so a failed removal cannot throw out of the destructor.
    fs::path dir = test::freshFolder("sito");
    ~Sito() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path file(const std::string& name, const std::string& bytes) {
        // Writes the bytes and returns the path, so the result can go straight to
        // processes->serve.
        writeFile(dir / name, bytes);
        return dir / name;
    }
    fs::path clip(const std::string& name, int rate = 8000, int channels = 1) {
        // Sample i is i*37 plus the length of the name. For "pn.wav" (6 characters), sample 2 is
        // 80, so clips whose names differ in length differ in bytes and a copied clip can be
        // matched to its fixture. A rate other than the 8000 default, such as 22050, gives a clip
        // the node cannot play.
        ventoria::testing::writeSound(dir / name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, 400,
                                      [&](int i) { return short(i * 37 + int(name.size())); });
        return dir / name;
    }
};

// Serves every wind clip, except those the test names, as 8 kHz mono WAV files.
void serviClip(Harness& h, Sito& sito, const std::vector<std::string>& tranne = {}, int64_t ms = 1500) {
    // Each clip named in tranne is skipped, so the test can serve it itself with another rate or
    // duration, or not serve it at all.
    for (const char* nome : kFileVociVento) {
        if (std::find(tranne.begin(), tranne.end(), nome) != tranne.end()) continue;
        h.processes->serve(std::string(kSito) + "/aggvocali/" + nome, sito.clip(nome), ms);
    }
}

// The downloader "wget119" and its signature, served by the site.
void serviWget(Harness& h, Sito& sito, const KeyPair& firmatario, int64_t ms = 2000) {
    // The signature is made over exactly the bytes served. It verifies only if the downloaded file
    // is unchanged and firmatario is the key whose public half is in ChiavePubblica.
    const std::string bytes = "#!nuovo wget119\n";
    h.processes->serve(std::string(kSito) + "/files/wget119", sito.file("wget119", bytes), ms);
    h.processes->serve(std::string(kSito) + "/files/wget119.sig", sito.file("wget119.sig", firmatario.sign(bytes)), ms);
}

// Collects the process-start events whose program file name equals program, in event order. The
// downloader test filters on "wget", the clip tests on "wget119".
std::vector<nlohmann::json> scaricamenti(Harness& h, const std::string& program) {
    std::vector<nlohmann::json> out;
    for (const auto& e : h.events("process-start"))
        if (fs::path(e["program"].get<std::string>()).filename() == program) out.push_back(e);
    return out;
}

}  // namespace

TEST(RefreshWget, ASignedDownloaderFromTheSiteEnablesTheProgramAfterTenSeconds) {
    Harness h;
    KeyPair key;
    Sito sito;
    // The public key the refresh checks the signature against. FileCA is set so the download can
    // be expected to carry a --ca-certificate argument.
    h.installation.ChiavePubblica = key.publicHex();
    h.installation.FileCA = "/etc/ventoria/ca.pem";
    // Removing the downloader is what makes start-up fetch it.
    fs::remove(h.folder / "wget119");
    serviWget(h, sito, key);
    FrmTemp& frm = h.start();
    const int64_t t0 = h.loop.nowMs();
    EXPECT_FALSE(h.form().enabled());
    // InAttesa stays 1 while the refresh holds the program back.
    EXPECT_EQ(frm.InAttesa, 1);
    // The start-up left the forecast start and the link poll running; the scheduler waits.
    EXPECT_EQ(h.runningTimers(), sorted({"TimerAvvioSoft", "TimerLOC", "TimerNewFile"}));

    // At 2.6 s both downloads have started: the file at exactly 2.5 s after start, then its
    // signature.
    h.runFor(2600);
    auto starts = scaricamenti(h, "wget");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0]["t"], t0 + 2500);
    EXPECT_EQ(starts[0]["args"], nlohmann::json::array({std::string(kSito) + "/files/wget119",
                                                        "--output-document=wget119",
                                                        "--ca-certificate=/etc/ventoria/ca.pem"}));
    // The signature goes to a file of its own beside the downloader.
    EXPECT_EQ(starts[1]["args"][1], "--output-document=wget119.sig");
    EXPECT_EQ(h.caption("LabelPrincipale", 2), "stò scaricando il nuovo file WGET...");

    h.runFor(5000);  // 7.6 s: the downloader is being stopped
    EXPECT_EQ(h.caption("LabelPrincipale", 2), "Chiudo WGET...");
    EXPECT_FALSE(h.form().enabled());
    // Recorded here so the check after the hand-over can prove that exactly one scheduler tick
    // ran.
    const int16_t minuti = frm.MinTrasc;

    // At 10.1 s the form is back and TimerNewFile has given way to TimerOrario.
    h.runFor(2500);  // 10.1 s
    EXPECT_TRUE(h.form().enabled());
    EXPECT_EQ(frm.InAttesa, 0);
    EXPECT_EQ(h.runningTimers(), sorted({"TimerAvvioSoft", "TimerLOC", "TimerOrario"}));
    EXPECT_EQ(frm.MinTrasc, minuti + 1) << "one scheduler tick runs at once";
    // The installed downloader holds exactly the served bytes.
    EXPECT_EQ(readFile(h.folder / "wget119"), "#!nuovo wget119\n");
#ifndef _WIN32  // Windows has no execute permission to give
    EXPECT_NE(fs::status(h.folder / "wget119").permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
    // A successful refresh shows no message and does not end the program.
    EXPECT_TRUE(h.boxes->shown().empty());
    EXPECT_FALSE(h.loop.quitting());
}

TEST(RefreshWget, WithoutACompleteSignedDownloaderTheProgramEndsAfterItsMessage) {
    KeyPair key, estraneo;
    struct Case {
        const char* name;
        std::function<void(Harness&, Sito&)> serve;
    } cases[] = {
        {"site unreachable", [](Harness&, Sito&) {}},
        {"signed with another key", [&](Harness& h, Sito& s) { serviWget(h, s, estraneo); }},
        {"no signature", [&](Harness& h, Sito& s) {
             // Only the file is served, so the ".sig" address fails and the signature check has
             // nothing to verify.
             h.processes->serve(std::string(kSito) + "/files/wget119", s.file("wget119", "#!nuovo\n"), 2000);
         }},
        {"still downloading at 7.5 s", [&](Harness& h, Sito& s) { serviWget(h, s, key, 6000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        Sito sito;
        // One case signs with estraneo instead, so the signature does not match this key.
        h.installation.ChiavePubblica = key.publicHex();
        fs::remove(h.folder / "wget119");
        c.serve(h, sito);
        h.start();
        const int64_t t0 = h.loop.nowMs();
        // Nothing happens before 10 s. By 10.1 s exactly one error box has appeared, at exactly
        // 10000 ms after start.
        h.runFor(9900);
        EXPECT_FALSE(h.loop.quitting());
        EXPECT_TRUE(h.boxes->shown().empty());
        h.runFor(200);
        ASSERT_EQ(h.boxes->shown().size(), 1u);
        EXPECT_EQ(h.boxes->shown()[0].timeMs - t0, 10000);
        EXPECT_EQ(h.boxes->shown()[0].box.icon, MsgIcon::Error);
        EXPECT_EQ(h.boxes->shown()[0].box.text,
                  "Attenzione: il file WGET119.EXE non é stato trovato nella cartella " + h.folder.string() +
                      " \r\rQuesto programmino non può essere eseguito. ");
        EXPECT_TRUE(h.loop.quitting());
        // On every failure both downloaded files are removed, so a partial or unsigned downloader
        // is not left behind.
        EXPECT_FALSE(fs::exists(h.folder / "wget119"));
        EXPECT_FALSE(fs::exists(h.folder / "wget119.sig"));
    }
}

TEST(RefreshVoci, SixteenDownloadsThenSixteenCopiesThenTheFirstForecastCycle) {
    Harness h;
    Sito sito;
    // A missing clip in "vento" is what starts the voice refresh.
    fs::remove(h.folder / "vento" / "psse.wav");
    // The clips in use: one in another letter case, one the site no longer has, one that
    // the site serves in a format the node cannot play.
    writeFile(h.folder / "vento" / "pNNE.WAV", "vecchio pnne");
    writeFile(h.folder / "vento" / "pn.wav", "vecchio pn");
    writeFile(h.folder / "vento" / "ps.wav", "vecchio ps");
    // pn.wav is never served. ps.wav is served next as a 22050 Hz clip the node cannot play.
    serviClip(h, sito, {"pn.wav", "ps.wav"});
    h.processes->serve(std::string(kSito) + "/aggvocali/ps.wav", sito.clip("ps.wav", 22050), 1500);
    FrmTemp& frm = h.start();
    const int64_t t0 = h.loop.nowMs();
    // While clips are refreshed, only TimerVocVento runs.
    EXPECT_EQ(h.runningTimers(), sorted({"TimerVocVento"}));

    std::vector<std::string> labels, dopo;
    // Samples the caption every 250 ms from 2.6 s to 63.5 s and keeps each change once, so labels
    // is the sequence of distinct captions. The timers are taken at 62.6 s, after the hand-over.
    for (int64_t t = 2600; t <= 63500; t += 250) {
        h.loop.runUntil(t0 + t);
        const std::string l = h.caption("LabelPrincipale", 2);
        if (labels.empty() || labels.back() != l) labels.push_back(l);
        if (t == 62600) dopo = h.runningTimers();
        if (t == 2600) {
            EXPECT_FALSE(h.form().enabled());
            EXPECT_EQ(frm.InAttesa, 1);
        }
    }
    auto starts = scaricamenti(h, "wget119");
    ASSERT_EQ(starts.size(), 16u);
    for (size_t i = 0; i < starts.size(); ++i) {
        // Download i starts 5000 + i*2500 ms after start. The first is at 5 s and the sixteenth (i
        // = 15) at 42.5 s.
        EXPECT_EQ(starts[i]["t"], t0 + 5000 + int64_t(i) * 2500);
        EXPECT_EQ(starts[i]["args"][0], std::string(kSito) + "/aggvocali/" + kFileVociVento[i]);
        EXPECT_EQ(starts[i]["args"][1], std::string("--output-document=") + kFileVociVento[i]);
    }
    // The labels count the downloads and then the copies, " 1" to " 16".
    ASSERT_GE(labels.size(), 34u);
    // Index 0 is the caption without a count, 1 to 16 are the downloads, 17 is the close, and 18
    // to 33 are the copies.
    EXPECT_EQ(labels[0], "stò scaricando dei nuovi file vocali meteo...");
    EXPECT_EQ(labels[1], "stò scaricando dei nuovi file vocali meteo (scaricati 1 su 16)...");
    EXPECT_EQ(labels[16], "stò scaricando dei nuovi file vocali meteo (scaricati 16 su 16)...");
    EXPECT_EQ(labels[17], "Chiudo WGET...");
    EXPECT_EQ(labels[18], "stò copiando i nuovi file vocali nell'apposita cartella (copiati 1 su 16)...");
    EXPECT_EQ(labels[33], "stò copiando i nuovi file vocali nell'apposita cartella (copiati 16 su 16)...");

    // 62.25 s: the refresh has handed over; the first cycle starts a second later.
    EXPECT_TRUE(h.form().enabled());
    EXPECT_EQ(frm.InAttesa, 0);
    EXPECT_EQ(h.caption("LabelPrincipale", 2).find("stò"), std::string::npos);
    auto cycles = h.events("forecast-cycle");
    ASSERT_FALSE(cycles.empty());
    // The hand-over is at 62.25 s, so the first cycle is at 63250 ms after start.
    EXPECT_EQ(cycles[0]["t"], t0 + 62250 + 1000);
    EXPECT_EQ(dopo, sorted({"TimerAvvioTemp", "TimerLOC", "TimerOrario"}));
    // After the refresh, TimerVocVento keeps a 1000 ms interval.
    EXPECT_EQ(frm.timer("TimerVocVento").interval(), 1000);

    EXPECT_EQ(readFile(h.folder / "vento" / "psse.wav"), readFile(sito.dir / "psse.wav"));
    // The site's lower-case pnne.wav replaces the clip stored as pNNE.WAV.
    EXPECT_EQ(readFile(h.folder / "vento" / "pnne.wav"), readFile(sito.dir / "pnne.wav"));
    // Names that differ only in letter case are one file where the file system ignores case.
    if (!fileNamesIgnoreCase(h.folder)) EXPECT_FALSE(fs::exists(h.folder / "vento" / "pNNE.WAV"));
    // pn.wav, which the site lacks, and ps.wav, which the node cannot play, both keep their old
    // contents.
    EXPECT_EQ(readFile(h.folder / "vento" / "pn.wav"), "vecchio pn");
    EXPECT_EQ(readFile(h.folder / "vento" / "ps.wav"), "vecchio ps");
    // No downloaded clip is left in the program folder.
    for (const char* nome : kFileVociVento) EXPECT_FALSE(fs::exists(h.folder / nome)) << nome;
}

TEST(RefreshVoci, AClipStillDownloadingAtItsCopyStepIsNotTaken) {
    Harness h;
    Sito sito;
    fs::remove(h.folder / "vento" / "psse.wav");
    // psso.wav is left out here so it can be served below with its own 30 s duration.
    serviClip(h, sito, {"psso.wav"});
    // The last clip's download is stopped at 45 s; the one before it is still running at 60 s.
    h.processes->serve(std::string(kSito) + "/aggvocali/psse.wav", sito.clip("psse.wav"), 30000);
    h.processes->serve(std::string(kSito) + "/aggvocali/psso.wav", sito.clip("psso.wav"), 30000);
    h.start();
    h.runFor(63000);
    // Neither slow clip reaches "vento", and psse.wav is not left in the program folder. pso.wav,
    // served normally, is copied.
    EXPECT_FALSE(fs::exists(h.folder / "vento" / "psse.wav"));
    EXPECT_FALSE(fs::exists(h.folder / "vento" / "psso.wav"));
    EXPECT_FALSE(fs::exists(h.folder / "psse.wav"));
    EXPECT_TRUE(fs::exists(h.folder / "vento" / "pso.wav"));
    // Every downloader started during the refresh has been stopped.
    for (const auto& e : h.events("process-start")) EXPECT_FALSE(h.processes->isRunning(e["pid"])) << e.dump();
}

TEST(Refresh, BothMissingRunOneAfterTheOtherEachWithItsOwnCount) {
    Harness h;
    KeyPair key;
    Sito sito;
    h.installation.ChiavePubblica = key.publicHex();
    fs::remove(h.folder / "wget119");
    fs::remove(h.folder / "vento" / "psse.wav");
    serviWget(h, sito, key);
    serviClip(h, sito);
    FrmTemp& frm = h.start();
    const int64_t t0 = h.loop.nowMs();
    // By 10.1 s the downloader is in place and the voice refresh has taken over.
    h.runFor(10100);
    // The downloader is in place; the voice refresh starts its count from the beginning.
    EXPECT_EQ(readFile(h.folder / "wget119"), "#!nuovo wget119\n");
    EXPECT_EQ(h.runningTimers(), sorted({"TimerVocVento"}));
    // ContaRefresh is reset to -1, so the voice count starts over.
    EXPECT_EQ(frm.ContaRefresh, -1);
    EXPECT_FALSE(h.form().enabled());
    EXPECT_EQ(h.caption("LabelPrincipale", 2), "stò scaricando dei nuovi file vocali meteo...");
    h.runFor(62300);
    auto starts = scaricamenti(h, "wget119");
    ASSERT_EQ(starts.size(), 16u);
    // The first clip starts 5 s after the 10 s hand-over, the same offset the voice-only test sees
    // from start.
    EXPECT_EQ(starts[0]["t"], t0 + 10000 + 5000);
    EXPECT_TRUE(h.form().enabled());
    EXPECT_EQ(h.runningTimers(), sorted({"TimerAvvioTemp", "TimerLOC", "TimerOrario"}));
    EXPECT_EQ(readFile(h.folder / "vento" / "psse.wav"), readFile(sito.dir / "psse.wav"));
    EXPECT_TRUE(h.boxes->shown().empty());
}
