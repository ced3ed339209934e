// A program folder that cannot be written (read-only, or a full disk): errori.log and the options
// file keep what they had, no record is left half written, no temporary file stays behind, and
// each handler goes on (or ends the program) as it would after a written record; a record that
// could not be written comes with the next one that can.
//
// Read-only: the tests run as root, for whom permission bits do not count, so the folder is made
// read-only and the file-system user of the test thread becomes an unprivileged one (setfsuid).
// Disk full: the file size limit (RLIMIT_FSIZE, its signal ignored) makes every write past it
// fail with EFBIG, as a full disk fails a write.
#include <set>

#include "FaultSupport.h"

using namespace ventoria;
using namespace ventoria::test;
using namespace ventoria::test::faults;

namespace {

std::set<std::string> folderEntries(const std::filesystem::path& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

// A started program with the standard forecast, one older record in errori.log and the options
// file that the start-up wrote.
struct Cartella {
    Cartella() : p(10, 0, 0) {
        LocalDateTime ieri{2026, 12, 11, 19, 28, 5};
        writeFile(log(), ErrorLog::record(ieri, 62, kEtichettaFormLoad, std::string()));
        logBefore = readFile(log());
        optionsBefore = readFile(options());
        entriesBefore = folderEntries(p.h.folder);
    }
    std::filesystem::path log() { return p.h.folder / "errori.log"; }
    std::filesystem::path options() { return p.h.folder / "Opzioni.ini"; }
    void node(const std::string& command) { applyNodeCommand(*p.h.node, command); }
    // A click as the window delivers it: true when the control took it and its handler returned
    // (a handler that ends the program does not return).
    bool click(const char* name, int index) {
        bool handled = false;
        p.h.loop.dispatch("test", [&] { handled = p.h.form().fire(FormEvent::Click, name, index); });
        return handled;
    }
    // The cycle of 10:15 waits for the traffic to end; its wait fails at its first poll (10:15:05)
    // with an error that is not EchoLink's, and EchoLink answers again right after.
    void failTheTrafficWait() {
        p.frm->Avviato = 1;
        ASSERT_TRUE(runUntilClock(p.h, 10, 14, 30));
        node("traffic 1 0 0");
        ASSERT_TRUE(runUntilClock(p.h, 10, 15, 2));
        ASSERT_EQ(p.frm->InAttesa, 1);
        node("fail 5");
        ASSERT_TRUE(runUntilClock(p.h, 10, 15, 6));
        node("recover");
        node("traffic 0 0 0");
    }
    // Nothing lost, nothing added: the old record and options as they were.
    void expectFilesAsBefore() {
        EXPECT_EQ(readFile(log()), logBefore);
        EXPECT_EQ(logRecords(log()).size(), 1u);
        EXPECT_EQ(readFile(options()), optionsBefore);
        EXPECT_EQ(folderEntries(p.h.folder), entriesBefore);
    }

    Programma p;
    std::string logBefore, optionsBefore;
    std::set<std::string> entriesBefore;
};

const std::string kSaveBox =
    "ERRORE INTERNO CODICE  70 \rROUTINE ImageImpostazioni_Click \rIndex = 0\rQUESTO PROGRAMMA VERRA' "
    "TERMINATO. ";
const std::string kExitBox =
    "ERRORE INTERNO CODICE  70 \rROUTINE ImagePulsante_Click \rIndex = 4\rQUESTO PROGRAMMA VERRA' "
    "TERMINATO. ";

}  // namespace

TEST(FolderFault, InAReadOnlyFolderNoFileIsLostAndTheHandlersGoOn) {
    struct Case {
        const char* name;
        std::function<void(Cartella&)> fault;
        bool programEnds;
        std::string box;
        bool logWriteReported;
    };
    const std::vector<Case> cases = {
        {"the traffic wait fails: the program goes on", [](Cartella& c) { c.failTheTrafficWait(); }, false,
         "", true},
        {"the scheduler fails: the program ends",
         [](Cartella& c) {
             ASSERT_TRUE(runUntilClock(c.p.h, 10, 13, 59));
             c.node("fail 70");
             runUntilClock(c.p.h, 10, 14, 1);
         },
         true, "", true},
        {"the settings are saved", [](Cartella& c) { c.click("ImageImpostazioni", 0); }, true, kSaveBox,
         false},
        {"the exit button", [](Cartella& c) { c.click("ImagePulsante", 4); }, true, kExitBox, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Cartella c;
        ASSERT_TRUE(c.click("ImagePulsante", 1));
        ::testing::internal::CaptureStderr();
        {
            CartellaSolaLettura readOnly(c.p.h.folder, {c.log(), c.options()});
            ASSERT_TRUE(readOnly.active());
            k.fault(c);
        }
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.p.h.loop.quitting(), k.programEnds);
        std::vector<std::string> boxes;
        for (const auto& s : c.p.h.boxes->shown()) boxes.push_back(s.box.text);
        EXPECT_EQ(boxes, k.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.box});
        EXPECT_EQ(stderrText.find("errori.log") != std::string::npos, k.logWriteReported) << stderrText;
        c.expectFilesAsBefore();
        EXPECT_FALSE(c.p.h.node->pttOn());
        EXPECT_TRUE(c.p.h.unhandled.empty()) << (c.p.h.unhandled.empty() ? "" : c.p.h.unhandled.front());
        if (!k.programEnds) {
            // The wait was given up; the scheduler and the link poll go on, and the next
            // bulletin goes out.
            EXPECT_EQ(c.p.frm->InAttesa, 0);
            EXPECT_FALSE(c.p.frm->timer("TimerLibero").enabled());
            ASSERT_TRUE(c.p.runTo(10, 31));
            // Counted from 10:14 without 10:15, where the wait began.
            EXPECT_EQ(keyedAt(c.p.h), (std::vector<std::string>{"10:14", "10:30"}));
            expectIdleAndSound(c.p.h, true);
        }
    }
}

TEST(FolderFault, AFirstStartInAReadOnlyFolderRunsWithTheDefaultOptions) {
    Harness h(2026, 12, 12, 10, 0, -kSplashMs / 1000);
    writeStandardClips(h.folder);
    const auto entries = folderEntries(h.folder);
    ::testing::internal::CaptureStderr();
    {
        CartellaSolaLettura readOnly(h.folder, {});
        ASSERT_TRUE(readOnly.active());
        h.start();
        h.frm->timer("TimerAvvioSoft").setEnabled(false);
        giveForecast(h);
        ASSERT_TRUE(runUntilClock(h, 10, 15, 0));
    }
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    // The default options could not be stored: the start-up recorded that (on standard error,
    // as errori.log cannot be written either) and went on with the defaults.
    EXPECT_NE(stderrText.find("errori.log"), std::string::npos) << stderrText;
    EXPECT_EQ(folderEntries(h.folder), entries);
    EXPECT_EQ(h.frm->MinInviaTemp, 15);
    EXPECT_EQ(h.frm->VoceCielo, 1);
    EXPECT_EQ(h.frm->DirezioneVento, 1);
    EXPECT_EQ(keyedAt(h), (std::vector<std::string>{"10:14"}));
    expectIdleAndSound(h, true);
}

TEST(FolderFault, ADiskFullWhileSavingTheOptionsKeepsTheOldFile) {
    const std::string box75 = "ERRORE INTERNO CODICE  75 \rROUTINE ";
    for (const auto& [button, index, routine] : std::vector<std::tuple<const char*, int, std::string>>{
             {"ImageImpostazioni", 0, "ImageImpostazioni_Click \rIndex = 0\r"},
             {"ImagePulsante", 4, "ImagePulsante_Click \rIndex = 4\r"}}) {
        SCOPED_TRACE(button);
        Cartella c;
        ASSERT_TRUE(c.click("ImagePulsante", 1));
        c.p.h.form()("CheckImp", chk::VoceMare).setValue(0);  // a change that would be stored
        {
            DiscoPieno full(0);
            c.click(button, index);
        }
        EXPECT_TRUE(c.p.h.loop.quitting());
        ASSERT_EQ(c.p.h.boxes->shown().size(), 1u);
        EXPECT_EQ(c.p.h.boxes->shown()[0].box.text, box75 + routine + "QUESTO PROGRAMMA VERRA' TERMINATO. ");
        c.expectFilesAsBefore();
    }
}

TEST(FolderFault, ADiskFullWhileLoggingLeavesNoHalfRecord) {
    Cartella c;
    {
        // Room for a few bytes of the record only.
        DiscoPieno full(c.logBefore.size() + 20);
        c.failTheTrafficWait();
    }
    c.expectFilesAsBefore();
    EXPECT_FALSE(c.p.h.loop.quitting());

    // With room again the next failure is recorded whole after the older record, and the one
    // that found the disk full, kept meanwhile, comes before it.
    ASSERT_TRUE(runUntilClock(c.p.h, 10, 39, 30));
    c.node("traffic 1 0 0");
    ASSERT_TRUE(runUntilClock(c.p.h, 10, 40, 2));
    ASSERT_EQ(c.p.frm->InAttesa, 1);
    c.node("fail 5");
    ASSERT_TRUE(runUntilClock(c.p.h, 10, 40, 6));
    c.node("recover");
    std::vector<LogRecord> records = logRecords(c.log());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].head, "12/12/2026 10:15:05 - Errore interno codice 5 nella Sub TimerLibero_Timer ");
    EXPECT_EQ(records[2].head, "12/12/2026 10:40:05 - Errore interno codice 5 nella Sub TimerLibero_Timer ");
    EXPECT_FALSE(records[2].line2.has_value());
    EXPECT_EQ(readFile(c.log()).substr(0, c.logBefore.size()), c.logBefore);
}
