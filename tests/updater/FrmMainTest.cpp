// The updater in virtual time: the timeline of a found, a missing and an unusable download,
// the missing downloader, old files, the kept-aside executable and the error rules of both timers.
#include <gtest/gtest.h>

#include "Bench.h"
#include "common/Pacchetto.h"

using namespace ventoria;
using namespace ventoria::test;

namespace {

// Label1 while the procedure starts (the bar is at 1 at 100 ms). The texts keep the window's own
// "\r\n" breaks and accents, and each Foto comparison is exact, so any change of wording, spacing
// or line break in the updater fails these tests.
const std::string kAvvio =
    "Procedura avviata:\r\n\r\nattendere il download del file, l'aggiornamento e il riavvio del software...";
// Label2 from load until the download is examined at 16.5 s; kUnMinuto replaces it from then on.
const std::string kDueMinuti = "Mancano due minuti al termine della procedura, attendere...";
const std::string kUnMinuto = "Manca un minuto al termine della procedura, attendere...";
// Label1 by 2.6 s, just after both downloads are started at 2.5 s.
const std::string kComunicazione = "Comunicazione via Internet:\r\n\r\ndownload di Ventoria aggiornato...";
// Label1 at 16.6 s when the download was kept, before the executable is moved aside.
const std::string kScaricato =
    "Procedura eseguita con successo:\r\n\r\nil nuovo file é stato trovato e scaricato dal Server remoto.\r\n"
    "La vecchia versione verrà cancellata e aggiornata con quella nuova ...";
// Label1 from 17.6 s, once Ventoria has become Ventoria.old, until the restart text at 32.5 s.
const std::string kSuccesso =
    "Procedura eseguita con successo:\r\n\r\nIl file aggiornato é stato trovato e scaricato.\r\n"
    "Il software Ventoria verrà riavviato con la nuova versione...";
// Label1 at 16.6 s when no usable download was found; every case of the second test expects it.
const std::string kAttenzione =
    "Attenzione: il file aggiornato non é stato trovato sul Server remoto.\r\n\r\n"
    "Il software Ventoria verrà riavviato con l'attuale versione ...";
// Label1 that follows kAttenzione; without the downloader it is already shown at 12.6 s.
const std::string kNonTrovato =
    "Procedura eseguita (file non trovato):\r\n\r\nil file aggiornato non é stato trovato sul Server "
    "remoto.\r\n"
    "Il software Ventoria verrà riavviato con l'attuale versione...";
// Label1 from the restart of Ventoria to the end.
const std::string kRiavvio = "Riavvio del software Ventoria...";

using Foto = Bench::Foto;
// Lets the Foto initialisers below name an absent file: nullopt_t converts to each optional field.
const std::nullopt_t kNone = std::nullopt;

// Ventoria's starts: their times, each checked to be a visible start without arguments in the folder.
std::vector<int64_t> avviiVentoria(Bench& b) {
    // Times are returned in the order SpyProcesses recorded the starts, so the caller's vector
    // comparison also checks how many there were. A failed expectation on one start still lets its
    // time through.
    std::vector<int64_t> out;
    for (const auto& s : b.processes.of("Ventoria")) {
        // Unlike the downloader, which is started hidden, Ventoria must be started visibly by full
        // path from the folder, with no arguments.
        EXPECT_EQ(s.launch.program, b.folder / "Ventoria");
        EXPECT_TRUE(s.launch.args.empty());
        EXPECT_EQ(s.launch.workingDir, b.folder);
        EXPECT_FALSE(s.launch.hidden);
        out.push_back(s.t);
    }
    return out;
}

// Looks only at the owner's execute bit. Marked maybe_unused because its one use is compiled out
// on Windows.
[[maybe_unused]] bool eseguibile(const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

}  // namespace

TEST(Updater, AFoundDownloadReplacesVentoriaAndStartsItAt32_5sAndEndsAt40s) {
    Bench b;
    // Rewrites the installation settings with a CA file, so each downloader start must carry a
    // --ca-certificate argument.
    b.installazione("ChiavePubblica=" + b.key.publicHex() + "\nFileCA=/etc/ventoria/ca.pem\n");
    b.pubblica(kNuovo);
    // The returned map is Bench's own and is filled only as the loop reaches each time, so it is
    // read after run(). Each time falls 100 ms after an expected change.
    auto& foto = b.fotoAlle({100, 2600, 16600, 17600, 25100, 32600});
    std::map<int64_t, bool> rxAttivo;
    // Captured by reference: the lambdas run inside b.run() below, while rxAttivo is still alive.
    for (int64_t t : {12600, 15100, 16600})
        b.at(t, [&, t] { rxAttivo[t] = b.frm->timer("TimerRX").enabled(); });

    // On failure the JSON-lines timeline is printed, showing what happened and when.
    EXPECT_EQ(b.run(), 40000) << b.timelineText.str();

    const Form& f = b.frm->form();
    EXPECT_EQ(f.caption(), "Ventoria  (aggiornamento)");
    EXPECT_TRUE(f.visible());
    // Centred on the screen in twips: left is (screen width − form width) / 2, and top likewise.
    EXPECT_EQ(f.left(), (b.services.screenWidthTwips - f.width()) / 2);
    EXPECT_EQ(f.top(), (b.services.screenHeightTwips - f.height()) / 2);
    EXPECT_EQ(f("ProgBarXP1").kind(), ControlKind::ProgressBar);
    // The bar advances 1, 3, 10, 11, 14, 17 and ends at 20 across the snapshots below.
    EXPECT_EQ(foto[100], (Foto{kAvvio, kDueMinuti, 1, kVecchio, kNone, kNone, kNone}));
    EXPECT_EQ(foto[2600], (Foto{kComunicazione, kDueMinuti, 3, kVecchio, kNone, kNone, kNone}));
    // Step 5 waits at 12.5 s and 15 s; the download is examined at 16.5 s and kept, signature checked.
    EXPECT_EQ(rxAttivo, (std::map<int64_t, bool>{{12600, true}, {15100, true}, {16600, false}}));
    // At 16.6 s the signature file is already gone while Ventoria.dat stays beside the old
    // executable.
    EXPECT_EQ(foto[16600], (Foto{kScaricato, kUnMinuto, 10, kVecchio, kNone, kNuovo, kNone}));
    // At 17.6 s the old executable has been moved to Ventoria.old.
    EXPECT_EQ(foto[17600], (Foto{kSuccesso, kUnMinuto, 11, kNone, kVecchio, kNuovo, kNone}));
    // By 25.1 s Ventoria.dat has become Ventoria and Ventoria.old is deleted.
    EXPECT_EQ(foto[25100], (Foto{kSuccesso, kUnMinuto, 14, kNuovo, kNone, kNone, kNone}));
#ifndef _WIN32  // Windows has no execute permission to give
    EXPECT_TRUE(eseguibile(b.folder / "Ventoria"));
#endif
    EXPECT_EQ(foto[32600], (Foto{kRiavvio, kUnMinuto, 17, kNuovo, kNone, kNone, kNone}));
    EXPECT_EQ(b.foto(), (Foto{kRiavvio, kUnMinuto, 20, kNuovo, kNone, kNone, kNone}));

    // Both files from the download area, certificates checked against the installation's CA file.
    auto wget = b.processes.of("wget");
    // ASSERT stops the test here, so wget[0] and wget[1] below are only read when both starts
    // exist.
    ASSERT_EQ(wget.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Both downloads start in the same 2.5 s step.
        EXPECT_EQ(wget[i].t, 2500);
        EXPECT_EQ(wget[i].launch.program, b.folder / "wget");
        EXPECT_TRUE(wget[i].launch.hidden);
        EXPECT_EQ(wget[i].launch.workingDir, b.folder);
    }
    EXPECT_EQ(wget[0].launch.args,
              (std::vector<std::string>{kBase + "Ventoria.dat", "--ca-certificate=/etc/ventoria/ca.pem"}));
    EXPECT_EQ(wget[1].launch.args, (std::vector<std::string>{kBase + "Ventoria.dat.sig",
                                                           "--ca-certificate=/etc/ventoria/ca.pem"}));
    // IdWget holds the pid of the first download, the one of Ventoria.dat.
    EXPECT_EQ(b.frm->downloader().IdWget, wget[0].pid);
    EXPECT_EQ(b.frm->IndirizzoBase, kBase);
    EXPECT_EQ(avviiVentoria(b), std::vector<int64_t>{32500});
    EXPECT_EQ(b.frm->FileTrovato, 1);
    EXPECT_FALSE(b.frm->timer("TimerDown").enabled());
    EXPECT_TRUE(b.boxes.shown().empty());
    EXPECT_TRUE(b.unhandled.empty());
    // 0 on success; the TimerDown error test expects non-zero and the packaged installation 1.
    EXPECT_EQ(b.loop.exitCode(), 0);
}

TEST(Updater, ADownloadThatIsNotCompleteAndSignedKeepsVentoriaAndRestartsItAt32_5s) {
    struct Caso {
        const char* name;
        std::function<void(Bench&)> prepara;
    };
    // A signed file that turns up in the folder while the download has not ended cleanly:
    // what a partial or racing download could leave there.
    auto comparsoAlle10s = [](Bench& b) {
        // Written at 10 s with a valid signature, so only the state of the download makes it
        // unusable.
        b.at(10000, [&b] {
            writeFile(b.folder / "Ventoria.dat", kNuovo);
            writeFile(b.folder / "Ventoria.dat.sig", b.key.sign(kNuovo));
        });
    };
    const std::vector<Caso> casi = {
        {"nothing on the server", [](Bench&) {}},
        {"an empty file on the server", [](Bench& b) { b.pubblica(""); }},
        {"signed with another key",
         [](Bench& b) {
             // A second key pair, so the signature does not verify against the installation's key.
             KeyPair altra;
             b.serve("Ventoria.dat", kNuovo);
             b.serve("Ventoria.dat.sig", altra.sign(kNuovo));
         }},
        {"a signature of other bytes",
         [](Bench& b) {
             b.serve("Ventoria.dat", kNuovo);
             // A valid signature, but of kVecchio and not of the served bytes.
             b.serve("Ventoria.dat.sig", b.key.sign(kVecchio));
         }},
        {"no signature file on the server", [](Bench& b) { b.serve("Ventoria.dat", kNuovo); }},
        {"no public key in the installation",
         [](Bench& b) {
             // Leaves only the city lines, with no ChiavePubblica to check against.
             b.installazione("");
             b.pubblica(kNuovo);
         }},
        {"a download still running at 14 s",
         [&](Bench& b) {
             // A 20 s download is still running when it is examined.
             b.pubblica(kNuovo, 20000);
             comparsoAlle10s(b);
         }},
        {"a download that ended with an error",
         [&](Bench& b) {
             // No bytes: this download ends with an error after 3 s.
             b.sim.serve(kBase + "Ventoria.dat", std::nullopt, 3000);
             b.serve("Ventoria.dat.sig", b.key.sign(kNuovo));
             comparsoAlle10s(b);
         }},
    };
    // A fresh Bench for each case, so no folder, loop or timeline is shared between cases.
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.name);
        Bench b;
        c.prepara(b);
        auto& foto = b.fotoAlle({16600, 17600, 25100});

        EXPECT_EQ(b.run(), 40000) << b.timelineText.str();

        // In every case any Ventoria.dat, including the one written at 10 s, is gone by 16.6 s and
        // the old Ventoria stays.
        EXPECT_EQ(foto[16600], (Foto{kAttenzione, kUnMinuto, 10, kVecchio, kNone, kNone, kNone}));
        EXPECT_EQ(foto[17600], (Foto{kNonTrovato, kUnMinuto, 11, kVecchio, kNone, kNone, kNone}));
        EXPECT_EQ(foto[25100], (Foto{kNonTrovato, kUnMinuto, 14, kVecchio, kNone, kNone, kNone}));
        EXPECT_EQ(b.foto(), (Foto{kRiavvio, kUnMinuto, 20, kVecchio, kNone, kNone, kNone}));
        EXPECT_EQ(avviiVentoria(b), std::vector<int64_t>{32500});
        EXPECT_EQ(b.frm->FileTrovato, 0);
        EXPECT_TRUE(b.boxes.shown().empty());
        EXPECT_TRUE(b.unhandled.empty());
    }
}

TEST(Updater, WithoutTheDownloaderVentoriaRestartsAt27_5sAndTheUpdaterEndsAt35s) {
    Bench b;
    b.pubblica(kNuovo);
    fs::remove(b.folder / "wget");
    auto& foto = b.fotoAlle({2600, 10100, 12600});
    // Starts as true, so a check that never ran would fail the expectation below.
    bool rxAttivo = true;
    b.at(2600, [&] { rxAttivo = b.frm->timer("TimerRX").enabled(); });

    // Everything after the download shifts 5 s earlier: Ventoria restarts at 27.5 s instead of
    // 32.5 s, and the updater ends at 35 s instead of 40 s.
    EXPECT_EQ(b.run(), 35000) << b.timelineText.str();

    EXPECT_FALSE(rxAttivo);
    EXPECT_EQ(foto[2600], (Foto{kComunicazione, kDueMinuti, 3, kVecchio, kNone, kNone, kNone}));
    // Still two minutes at 10.1 s: only Label1 and the bar move early.
    EXPECT_EQ(foto[10100].label2, kDueMinuti);
    // At 12.6 s the bar is at 7 and the not-found text is already shown.
    EXPECT_EQ(foto[12600], (Foto{kNonTrovato, kUnMinuto, 7, kVecchio, kNone, kNone, kNone}));
    EXPECT_TRUE(b.processes.of("wget").empty());
    EXPECT_EQ(avviiVentoria(b), std::vector<int64_t>{27500});
    EXPECT_EQ(b.foto().ventoria, kVecchio);
    EXPECT_TRUE(b.boxes.shown().empty());
}

TEST(Updater, AVentoriaDatLeftFromAnEarlierRunIsDeletedAtStepOneAndNeverTaken) {
    const std::string kStantio = "#!/bin/sh\n# Ventoria v0.9.2023, left behind\n";
    struct Caso {
        const char* name;
        bool nuovoSulServer;
        std::string dopo;  // Ventoria at the end
    };
    for (const Caso& c : {Caso{"a new version on the server", true, kNuovo},
                          Caso{"nothing on the server", false, kVecchio}}) {
        SCOPED_TRACE(c.name);
        Bench b;
        // Signed with the installation's key: only its age makes it unusable.
        writeFile(b.folder / "Ventoria.dat", kStantio);
        writeFile(b.folder / "Ventoria.dat.sig", b.key.sign(kStantio));
        // A 4 s download, so a new file is only complete well after step one.
        if (c.nuovoSulServer) b.pubblica(kNuovo, 4000);
        // 2.4 s and 2.6 s bracket the 2.5 s step that clears the stale files.
        auto& foto = b.fotoAlle({2400, 2600});

        EXPECT_EQ(b.run(), 40000) << b.timelineText.str();

        EXPECT_EQ(foto[2400].dat, kStantio);
        EXPECT_EQ(foto[2600].dat, kNone);
        EXPECT_EQ(foto[2600].sig, kNone);
        EXPECT_EQ(b.foto().ventoria, c.dopo);
        EXPECT_EQ(b.foto().dat, kNone);
        // Wget names a second copy Ventoria.dat.1 when the name is taken; none may appear.
        EXPECT_FALSE(fs::exists(b.folder / "Ventoria.dat.1"));
        EXPECT_EQ(avviiVentoria(b), std::vector<int64_t>{32500});
    }
}

TEST(Updater, AnErrorInTimerDownEndsTheUpdaterSilentlyWithAWorkingVentoriaInPlace) {
    struct Caso {
        const char* name;
        std::function<void(Bench&)> prepara;
        int64_t fine;
        std::optional<std::string> dat;  // Ventoria.dat at the end
    };
    const std::vector<Caso> casi = {
        // The executable cannot be moved aside at step 5 (a folder is in the way).
        {"Ventoria locked at step 5", [](Bench& b) { writeFile(b.folder / "Ventoria.old" / "dentro", "x"); },
         17500, kNuovo},
        // The new file is gone when step 8 renames it: the old executable goes back.
        {"the rename failing at step 8",
         [](Bench& b) { b.at(20000, [&b] { fs::remove(b.folder / "Ventoria.dat"); }); }, 25000, kNone},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.pubblica(kNuovo);
        c.prepara(b);

        EXPECT_EQ(b.run(), c.fine) << b.timelineText.str();

        EXPECT_EQ(b.foto().ventoria, kVecchio);
        EXPECT_EQ(b.foto().dat, c.dat);
        // In the first case Ventoria.old is still the blocking folder, hence the regular-file
        // check.
        EXPECT_FALSE(fs::is_regular_file(b.folder / "Ventoria.old"));
        EXPECT_TRUE(avviiVentoria(b).empty());
        EXPECT_TRUE(b.boxes.shown().empty());
        EXPECT_FALSE(b.frm->timer("TimerDown").enabled());
        EXPECT_NE(b.loop.exitCode(), 0);
    }
}

TEST(Updater, ErrorFiveInTimerDownSkipsTheStatementAndTheProcedureGoesOn) {
    Bench b;
    b.pubblica(kNuovo);
    // The bar refuses values past its end from 20 s on: every later advance fails with error 5.
    b.frm->form()("ProgBarXP1").setMaxValue(12);
    auto& foto = b.fotoAlle({17600, 25100});

    EXPECT_EQ(b.run(), 40000) << b.timelineText.str();

    EXPECT_EQ(foto[17600], (Foto{kSuccesso, kUnMinuto, 11, kNone, kVecchio, kNuovo, kNone}));
    EXPECT_EQ(foto[25100], (Foto{kSuccesso, kUnMinuto, 12, kNuovo, kNone, kNone, kNone}));
    EXPECT_EQ(b.foto(), (Foto{kRiavvio, kUnMinuto, 12, kNuovo, kNone, kNone, kNone}));
    EXPECT_EQ(avviiVentoria(b), std::vector<int64_t>{32500});
    EXPECT_TRUE(b.boxes.shown().empty());
}

TEST(Updater, AnyOtherErrorInTimerRXShowsTheWarningBoxAndEndsTheUpdater) {
    struct Caso {
        const char* name;
        std::function<void(Bench&)> prepara;
        std::string testo;
    };
    const std::vector<Caso> casi = {
        {"the downloader cannot run (70)",
         [](Bench& b) { b.processes.failures["wget"] = err::PermissionDenied; },
         "ERRORE INTERNO CODICE  70\rnella Routine TimerRX"},
        {"the progress bar past its end (5)", [](Bench& b) { b.frm->form()("ProgBarXP1").setMaxValue(2); },
         "ERRORE INTERNO CODICE  5\rnella Routine TimerRX"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.pubblica(kNuovo);
        c.prepara(b);

        // The updater ends at 2.5 s, when the box is shown and both timers are off. The box texts
        // have two spaces before the code and a lone "\r".
        EXPECT_EQ(b.run(), 2500) << b.timelineText.str();

        ASSERT_EQ(b.boxes.shown().size(), 1u);
        const auto& box = b.boxes.shown()[0];
        EXPECT_EQ(box.timeMs, 2500);
        EXPECT_EQ(box.box.title, "Attenzione!");
        EXPECT_EQ(box.box.icon, MsgIcon::Exclamation);
        EXPECT_EQ(box.box.buttons, MsgButtons::Ok);
        EXPECT_EQ(box.box.text, c.testo);
        EXPECT_TRUE(avviiVentoria(b).empty());
        EXPECT_EQ(b.foto().ventoria, kVecchio);
        EXPECT_FALSE(b.frm->timer("TimerDown").enabled());
        EXPECT_FALSE(b.frm->timer("TimerRX").enabled());
    }
}

TEST(Updater, AVentoriaLeftAsideByAnInterruptedRunIsPutBackAtTheStart) {
    Bench b;
    // Leaves only Ventoria.old, as an interrupted run would. Nothing is served, so the old program
    // is restarted.
    fs::rename(b.folder / "Ventoria", b.folder / "Ventoria.old");
    auto& foto = b.fotoAlle({100});

    EXPECT_EQ(b.run(), 40000) << b.timelineText.str();

    EXPECT_EQ(foto[100].ventoria, kVecchio);
    EXPECT_EQ(foto[100].old, kNone);
    EXPECT_EQ(avviiVentoria(b), std::vector<int64_t>{32500});
}

TEST(Updater, ClosingTheWindowHalfwayPutsTheOldVentoriaBackAndEnds) {
    Bench b;
    b.pubblica(kNuovo);
    // 20 s falls between moving the executable aside (17.6 s) and putting the new one in place
    // (25.1 s).
    b.at(20000, [&] { b.frm->Form_Unload(); });

    EXPECT_EQ(b.run(), 20000) << b.timelineText.str();

    EXPECT_EQ(b.foto().ventoria, kVecchio);
    EXPECT_EQ(b.foto().old, kNone);
    EXPECT_FALSE(b.frm->form().visible());
    EXPECT_TRUE(avviiVentoria(b).empty());
    EXPECT_FALSE(b.frm->timer("TimerDown").enabled());
}

TEST(Updater, InAPackagedInstallationItRefusesSayingHowToUpgradeAndTouchesNothing) {
    Bench b;
    b.pubblica(kNuovo);
    // The marker file holds the package name, which the refusal text passes to
    // comeAggiornareIlPacchetto.
    writeFile(b.folder / "pacchetto-debian", "ventoria-servizio\n");
    writeFile(b.folder / "Ventoria.old", kVecchio);  // as a cut-off run would leave it: not put back either

    // run() returns the virtual time the updater ended, not its exit code: it refuses at 0 ms.
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.boxes.shown().size(), 1u);
    const MessageBoxRequest& box = b.boxes.shown()[0].box;
    EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    EXPECT_EQ(box.title, "Attenzione!");
    EXPECT_EQ(box.text, "L'aggiornamento automatico non è disponibile.\r\n\r\n" + comeAggiornareIlPacchetto("ventoria-servizio"));
    EXPECT_EQ(b.loop.exitCode(), 1);
    EXPECT_TRUE(b.processes.of("wget").empty());
    EXPECT_TRUE(b.processes.of("Ventoria").empty());
    EXPECT_EQ(readFile(b.folder / "Ventoria"), kVecchio);
    EXPECT_TRUE(fs::exists(b.folder / "Ventoria.old"));
    EXPECT_FALSE(b.frm->form().visible());
    EXPECT_TRUE(b.unhandled.empty());
}
