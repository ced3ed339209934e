// One whole update in real time: the updater with real processes and the real GNU Wget fetches a
// signed Ventoria.dat from the local download service over HTTPS (certificates checked against
// the test CA), puts it in place of Ventoria and starts it.
#include <gtest/gtest.h>

#include "../tools/ServiceProcess.h"
#include "Bench.h"
#include "platform/posix/PosixProcesses.h"

using namespace ventoria;
namespace fs = std::filesystem;
using ventoria::test::KeyPair;
using ventoria::test::readFile;
using ventoria::test::SpyProcesses;
using ventoria::test::writeFile;
using ventoria::testing::runToEnd;
using ventoria::testing::ServiceProcess;
using ventoria::testing::TempFolder;
using ventoria::testing::waitForEnd;

namespace {

fs::path systemWget() {
    for (const char* p : {"/usr/bin/wget", "/bin/wget", "/usr/local/bin/wget"})
        if (fs::exists(p)) return p;
    return {};
}

// A Ventoria that, started, leaves a word in the file "avviato" of its working folder.
std::string programma(const std::string& parola) {
    return "#!/bin/sh\necho " + parola + " > avviato\n";
}

}  // namespace

TEST(RealWgetUpdate, ASignedVentoriaFromTheLocalServiceReplacesTheOldOneAndIsStarted) {
    const fs::path wget = systemWget();
    if (wget.empty()) GTEST_FAIL() << "GNU Wget is not installed";
    TempFolder ca, area, folder;
    const fs::path script = fs::path(VENTORIA_SOURCE_DIR) / "tools/forecast-service/make-test-ca.sh";
    ASSERT_EQ(runToEnd("/bin/bash", {script.string(), ca.path().string()}, ca.path()), 0);

    KeyPair key;
    const std::string nuovo = programma("nuovo");
    writeFile(area.path() / "download" / "Ventoria.dat", nuovo);
    writeFile(area.path() / "download" / "Ventoria.dat.sig", key.sign(nuovo));
    ServiceProcess service({"--https-port", "0", "--cert", (ca.path() / "server.pem").string(), "--key",
                            (ca.path() / "server.key").string(), "--files", area.path().string()});
    ASSERT_TRUE(service.httpsPort().has_value());

    const fs::path cartella = folder.path();
    fs::create_symlink(wget, cartella / "wget");
    writeFile(cartella / "Ventoria", programma("vecchio"));
    fs::permissions(cartella / "Ventoria",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    writeFile(cartella / "installazione.ini",
              "CodiceCitta=12345\nNomeCitta=reggio+di+calabria\n"
              "IndirizzoDownload=https://127.0.0.1:" +
                  std::to_string(*service.httpsPort()) + "/download\n" + "FileCA=" +
                  (ca.path() / "ca.pem").string() + "\n" + "ChiavePubblica=" + key.publicHex() + "\n");

    TimeZoneRule rule = TimeZoneRule::parse("Europe/Rome");
    VirtualEventLoop loop;
    loop.setPaced(true);  // virtual time keeps step with the real downloader
    VirtualClock clock(loop, utcFromLocal(2026, 12, 12, 10, 30, 0, rule), rule);
    std::ostringstream text;
    JsonLinesTimeline timeline(text, loop, clock);
    ScriptedMessageBoxes boxes(&loop, &timeline);
    PosixProcesses posix;
    SpyProcesses processes(posix, loop);
    UpdaterServices services{clock, loop, boxes, processes, timeline, cartella};
    FrmMain frm(services);
    loop.schedule(0, [&] { frm.Form_Load(); });
    loop.runUntil(60000);

    ASSERT_TRUE(loop.quitting()) << text.str();
    EXPECT_EQ(loop.nowMs(), 40000);
    EXPECT_EQ(frm.FileTrovato, 1) << text.str();
    EXPECT_EQ(readFile(cartella / "Ventoria"), nuovo);
    EXPECT_NE(fs::status(cartella / "Ventoria").permissions() & fs::perms::owner_exec, fs::perms::none);
    for (const char* resto : {"Ventoria.dat", "Ventoria.dat.sig", "Ventoria.old"})
        EXPECT_FALSE(fs::exists(cartella / resto)) << resto;

    // Certificates were checked against the CA file, never switched off.
    auto downloads = processes.of("wget");
    ASSERT_EQ(downloads.size(), 2u);
    for (const auto& d : downloads) {
        EXPECT_EQ(d.launch.args.back(), "--ca-certificate=" + (ca.path() / "ca.pem").string());
        for (const std::string& a : d.launch.args) EXPECT_EQ(a.find("no-check-certificate"), std::string::npos);
    }
    // The new Ventoria was started, as a real process, at 32.5 s.
    auto avvii = processes.of("Ventoria");
    ASSERT_EQ(avvii.size(), 1u);
    EXPECT_EQ(avvii[0].t, 32500);
    EXPECT_EQ(waitForEnd(posix, avvii[0].pid), 0);
    EXPECT_EQ(readFile(cartella / "avviato"), "nuovo\n");
    EXPECT_TRUE(boxes.shown().empty());
}
