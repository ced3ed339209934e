// A forecast cycle in real time with the real GNU Wget against the local forecast service
// over HTTPS, certificates checked against the test CA.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "ServiceProcess.h"
#include "main/frame/FrmTemp.h"
#include "platform/posix/PosixProcesses.h"
#include "platform/sim/JsonLinesTimeline.h"
#include "platform/sim/NodeCommands.h"
#include "platform/sim/ScriptedMessageBoxes.h"
#include "platform/sim/SimulatedNode.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualEventLoop.h"

using namespace ventoria;
using namespace ventoria::testing;
namespace fs = std::filesystem;

namespace {

// Returns the first of three usual locations that exists, or an empty path, which the tests treat
// as a failure.
fs::path systemWget() {
    for (const char* p : {"/usr/bin/wget", "/bin/wget", "/usr/local/bin/wget"})
        if (fs::exists(p)) return p;
    return {};
}

// Members are built in declaration order, and some use earlier ones: clock uses loop and rule, and
// timeline uses text, loop and clock. Reordering them would hand uninitialised members to these
// constructors.
struct RealCycle {
    TempFolder ca, folder;
    std::unique_ptr<ServiceProcess> service;
    TimeZoneRule rule = TimeZoneRule::parse("Europe/Rome");
    VirtualEventLoop loop;
    // The virtual clock starts at 10:30 Rome time on 12 December 2026, the same instant the
    // service is given with --now.
    VirtualClock clock{loop, utcFromLocal(2026, 12, 12, 10, 30, 0, rule), rule};
    std::ostringstream text;
    JsonLinesTimeline timeline{text, loop, clock};
    ScriptedMessageBoxes boxes{&loop, &timeline};
    PosixProcesses processes;
    SimulatedNode node{loop, clock, &timeline};
    std::unique_ptr<Services> services;
    std::unique_ptr<FrmTemp> frm;

    explicit RealCycle(bool trustTheCa) {
        const fs::path script = fs::path(VENTORIA_SOURCE_DIR) / "tools/forecast-service/make-test-ca.sh";
        // The script writes server.pem, server.key and ca.pem into the ca folder; the service and
        // FileCA use these below.
        EXPECT_EQ(runToEnd("/bin/bash", {script.string(), ca.path().string()}, ca.path()), 0);
        // The service is asked for HTTPS port 0, and the port it ends up on is read back with
        // httpsPort().
        service = std::make_unique<ServiceProcess>(std::vector<std::string>{
            "--now", "2026-12-12 10:30", "--dst", "0", "--https-port", "0", "--cert",
            (ca.path() / "server.pem").string(), "--key", (ca.path() / "server.key").string()});
        fs::copy(fs::path(VENTORIA_SOURCE_DIR) / "resources", folder.path(), fs::copy_options::recursive);
        // wget119 inside the installation folder is a link to the system's wget.
        fs::create_symlink(systemWget(), folder.path() / "wget119");
        fs::create_directories(folder.path() / "vento");
        std::ofstream(folder.path() / "vento" / "psse.wav") << "RIFF";
        fs::create_directories(folder.path() / "temp");
        // A file holding "RIFF" is made for each temperature from -20 to 50, named T-20.WAV to
        // T50.WAV.
        for (int n = -20; n <= 50; ++n)
            std::ofstream(folder.path() / "temp" / ("T" + std::to_string(n) + ".WAV")) << "RIFF";
        std::ofstream(folder.path() / "citta.wav") << "RIFF";
        // The updater in place: the start-up splash has nothing to fetch and closes after 5 s.
        std::ofstream(folder.path() / "aggiorna_brezzolo") << "#!stand-in\n";
        for (const char* c : {"callsign IQ0TST-L", "name Nodo di prova", "stationlist 1"}) applyNodeCommand(node, c);
        InstallationSettings inst;
        inst.CodiceCitta = "1005";
        inst.NomeCitta = "bologna";
        inst.NominativoStazione = "IQ0TST";
        // If the service reported no port, value_or gives port 0; the first test asserts that a
        // port exists.
        inst.IndirizzoMeteo = "https://127.0.0.1:" + std::to_string(service->httpsPort().value_or(0));
        // The CA file is set only when it is to be trusted. Without it, the second test's download
        // fails the certificate check.
        if (trustTheCa) inst.FileCA = (ca.path() / "ca.pem").string();
        loop.setPaced(true);
        services = std::make_unique<Services>(Services{clock, loop, boxes, processes, node, timeline, folder.path(), {}});
        services->installationFolders = {folder.path()};
        frm = std::make_unique<FrmTemp>(*services, inst);
        // Form_Load is scheduled at time 0, and runFor(0) runs it before the constructor returns.
        loop.schedule(0, [this] { frm->Form_Load(); });
        loop.runFor(0);
    }
    ~RealCycle() {
        frm.reset();
    }
};

}  // namespace

TEST(RealWgetCycle, AManualReloadFetchesParsesAndShowsTheForecastWithIconsAndMap) {
    if (systemWget().empty()) GTEST_FAIL() << "GNU Wget is not installed";
    RealCycle c(true);
    ASSERT_TRUE(c.service->httpsPort().has_value());
    FrmTemp& frm = *c.frm;
    Form& f = frm.form();
    // The region map for bologna is chosen at load, before any download.
    EXPECT_EQ(frm.MappaRegione, "0.EMR.png");
    c.loop.runFor(1500);  // the title has typed itself
    // Double-clicking LblInfoQRZ index 1 starts a manual reload, which sets DownInCorso to 1.
    ASSERT_TRUE(f.fire(FormEvent::DblClick, "LblInfoQRZ", 1));
    EXPECT_EQ(frm.DownInCorso, 1);
    // Download 16 s, parse 2 s, icons and map at most 9 ticks of 1.5 s.
    for (int i = 0; i < 40 && frm.DownInCorso == 1; ++i) c.loop.runFor(1000);
    // On failure the timeline's text is printed to show where the cycle stopped.
    ASSERT_EQ(frm.DownInCorso, 0) << c.text.str();

    EXPECT_FALSE(frm.TempAttuale.empty()) << c.text.str();
    EXPECT_NE(f("LabelMeteo", 1).caption(), "--");
    EXPECT_EQ(f("LabelMeteo", 2).caption(), frm.CieloAttuale);
    EXPECT_NE(frm.CieloAttuale, "(non rilevabile)");
    EXPECT_EQ(f("LabelMeteo", 0).caption(), frm.VentoAttuale);
    EXPECT_FALSE(f("LabelMeteo", 6).caption().empty());  // the wind's name
    // With the clock at 10:30, the heading names hour 11.
    EXPECT_EQ(f("LabelPrincipale", 4).caption(), "Previsione per le ore 11");
    ASSERT_TRUE(f("ImageMeteo", 2).picture());
    EXPECT_EQ(f("ImageMeteo", 2).picturePath(), (c.folder.path() / "img" / frm.IconaCielo).string());
    ASSERT_TRUE(f("ImageMapReg").picture());
    EXPECT_EQ(f("ImageMapReg").picture()->width, 1000);
    EXPECT_TRUE(f("ImagePulsante", 3).visible());
    EXPECT_FALSE(frm.timer("TimerPic").enabled());
    EXPECT_TRUE(frm.timer("TimerLOC").enabled());
    // The downloaded forecast file is deleted once it has been read.
    EXPECT_FALSE(fs::exists(c.folder.path() / "filemeteo.txt"));  // read and deleted
    EXPECT_TRUE(fs::exists(c.folder.path() / "0.EMR.png"));
    // Certificates were checked against the CA file; never switched off.
    EXPECT_EQ(c.text.str().find("no-check-certificate"), std::string::npos);
    EXPECT_FALSE(fs::exists(c.folder.path() / "errori.log"));
}

TEST(RealWgetCycle, AServerWhoseCertificateIsNotTrustedGivesNoPage) {
    if (systemWget().empty()) GTEST_FAIL() << "GNU Wget is not installed";
    RealCycle c(false);
    FrmTemp& frm = *c.frm;
    c.loop.runFor(1500);
    ASSERT_TRUE(frm.form().fire(FormEvent::DblClick, "LblInfoQRZ", 1));
    // Waits up to 25 s for the failed download to end.
    for (int i = 0; i < 25 && frm.DownInCorso == 1; ++i) c.loop.runFor(1000);
    EXPECT_EQ(frm.DownInCorso, 0);
    // With no trusted certificate, no page arrives, so PaginaVuota is set, no temperature is taken
    // and the sky label shows "(non rilevabile)".
    EXPECT_EQ(frm.PaginaVuota, 1);
    EXPECT_TRUE(frm.TempAttuale.empty());
    EXPECT_EQ(frm.form()("LabelMeteo", 2).caption(), "(non rilevabile)");
}
