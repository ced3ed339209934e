// The whole program (the main window) on a real svxlink: the scheduler's bulletin with the node's
// own squelch open, a station connecting, the operator switching listen-only, and svxlink killed,
// each while the bulletin is on the air. The node runs in real time; the program's clock is
// virtual and the scheduler's tick is called directly when the bulletin is due.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "EchoLinkPeer.h"
#include "backend/VentoriaBackendSupport.h"
#include "main/bulletin/BulletinSupport.h"

namespace ventoria::svxtest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Harness;

constexpr double kCittaHz = 600, kRestoHz = 1000;

// A started program whose node is a real svxlink set up as the sysop's page says; its bulletin
// is a 2.5 s city clip at 600 Hz followed by 300 ms clips at 1000 Hz.
struct ProgrammaSvx {
    // A node of its own, started; or a node already running (a program started again on it).
    explicit ProgrammaSvx(VentoriaNode* esterno = nullptr)
        : proprio(esterno ? nullptr : std::make_unique<VentoriaNode>()),
          nodo(esterno ? *esterno : *proprio),
          h(2026, 12, 12, 10, 0, -test::kSplashMs / 1000) {
        if (!esterno) nodo.svx().start();
        test::writeStandardClips(h.folder);
        for (const auto& entry : fs::recursive_directory_iterator(h.folder))
            if (entry.path().extension() == ".WAV" || entry.path().extension() == ".wav")
                if (entry.path().parent_path().filename() != "temp" || entry.path().stem() == "T12")
                    writeClip(entry.path(), tone(kRestoHz, 300, 8000));
        writeClip(h.folder / "citta.wav", tone(kCittaHz, 2500, 8000));
        connettore = std::make_unique<ventoria::SvxLinkNode>(h.loop, nodo.settings());
        h.services = std::make_unique<Services>(
            Services{*h.clock, h.loop, *h.boxes, *h.processes, *connettore, *h.timeline, h.folder, {}});
        h.services->installationFolders = {h.folder};
        h.frm = std::make_unique<FrmTemp>(*h.services, h.installation);
        frm = &h.start();
        frm->timer("TimerAvvioSoft").setEnabled(false);
        frm->Avviato = 0;
        test::giveForecast(h);
        h.runFor(test::kSplashMs + 1000);  // the main window's start-up, 10:00:01
    }
    ~ProgrammaSvx() {
        h.frm.reset();
        connettore.reset();
    }
    // Lets real time pass while the program's loop delivers the node's events.
    bool attendi(const std::function<bool()>& fatto, std::chrono::milliseconds limite = 10s) {
        for (auto fine = std::chrono::steady_clock::now() + limite;
             std::chrono::steady_clock::now() < fine;) {
            h.runFor(50);
            if (fatto()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return fatto();
    }
    // The scheduler's tick at which the bulletin is due.
    void bollettinoDovuto() {
        frm->MinInviaTemp = 15;
        frm->MinTrasc = 14;
        frm->SoloAlle45 = 0;
        frm->PausaVoci = 100;
        frm->TimerOrario_Timer();
    }
    std::string esito() {
        auto e = h.events("bulletin");
        return e.empty() ? "" : e.back()["outcome"].get<std::string>();
    }
    // Runs action on its own thread once the node's transmitter is keyed, delay later.
    std::thread quandoInOnda(std::chrono::milliseconds delay, std::function<void()> action) {
        return std::thread([this, delay, action] {
            if (nodo.svx().waitForPtt(true, 20s)) {
                std::this_thread::sleep_for(delay);
                action();
            }
        });
    }
    std::string pttTesto() {
        std::string s;
        for (const PttChange& c : nodo.svx().pttLog()) s += c.keyed ? 'T' : 'R';
        return s;
    }
    bool visibile(int i) { return h.form()("LabelInfo", i).visible(); }

    std::unique_ptr<VentoriaNode> proprio;
    VentoriaNode& nodo;
    Harness h;
    std::unique_ptr<ventoria::SvxLinkNode> connettore;
    FrmTemp* frm = nullptr;
};

#define SKIP_WITHOUT_SVXLINK() \
    if (!SvxLinkNode::installed()) GTEST_SKIP() << SvxLinkNode::kProgram << " is not installed"

TEST(ProgramOnSvxLink, TheNodesSquelchOpenWhenTheBulletinIsDueDropsItOnlyWithSoloSenzaTraffico) {
    SKIP_WITHOUT_SVXLINK();
    struct Case {
        int16_t soloSenzaTraffico;
        std::string esito, ptt;
    } cases[] = {{1, "dropped for traffic", ""}, {0, "sent", "TR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soloSenzaTraffico);
        ProgrammaSvx p;
        p.frm->SoloSenzaTraffico = c.soloSenzaTraffico;
        p.frm->AncheEchoLink = 1;
        p.nodo.svx().setSquelch(true);
        ASSERT_TRUE(p.attendi([&] { return p.visibile(2); })) << p.nodo.svx().log();  // "RX Locale"
        p.bollettinoDovuto();
        p.nodo.svx().setSquelch(false);
        EXPECT_EQ(p.esito(), c.esito);
        if (!c.ptt.empty()) {
            EXPECT_TRUE(p.nodo.svx().waitForPtt(false, 5s));
        }
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(p.pttTesto(), c.ptt) << p.nodo.svx().log();
        const auto suono = soundStretches(p.nodo.svx().txAudio(), SvxLinkNode::kRate);
        EXPECT_EQ(suono.empty(), c.ptt.empty());
        EXPECT_EQ(p.h.caption("LabelPrincipale", 0).find("ATTENZIONE"), std::string::npos);
    }
}

TEST(ProgramOnSvxLink, AStationConnectingMidBulletinHearsTheRestAndIsShownAfterwards) {
    SKIP_WITHOUT_SVXLINK();
    ProgrammaSvx p;
    p.frm->AncheEchoLink = 1;
    p.h.runFor(31000);           // TimerLOC's first tick
    ASSERT_TRUE(p.visibile(5));  // "Disconnesso": nobody connected
    EchoLinkPeer peer;
    std::thread stazione = p.quandoInOnda(300ms, [&] { peer.connect(p.nodo.svx().echoLinkAddress()); });
    p.bollettinoDovuto();
    stazione.join();
    EXPECT_EQ(p.esito(), "sent");
    EXPECT_TRUE(p.nodo.svx().waitForPtt(false, 5s));
    EXPECT_EQ(p.pttTesto(), "TR");
    EXPECT_TRUE(p.attendi([&] { return !p.visibile(5); }));
    EXPECT_TRUE(p.frm->EchoL().isConnectedTo("IZ0PRV"));
    // The station joined during the city clip and heard the clips after it.
    ASSERT_TRUE(peer.waitForSound(800, 5s)) << p.nodo.svx().log();
    std::this_thread::sleep_for(1s);
    EXPECT_GT(toneShare(peer.heard(), kRestoHz, EchoLinkPeer::kRate), 0.1);
}

TEST(ProgramOnSvxLink, ListenOnlySwitchedOffByTheOperatorMidBulletinIsForcedBackBeforeTheNextClip) {
    SKIP_WITHOUT_SVXLINK();
    ProgrammaSvx p;
    p.frm->AncheEchoLink = 0;  // the bulletin must not reach EchoLink
    EchoLinkPeer peer;
    peer.connect(p.nodo.svx().echoLinkAddress());
    ASSERT_TRUE(peer.waitForAnswer(10s)) << p.nodo.svx().log();
    std::thread operatore = p.quandoInOnda(500ms, [&] { std::ofstream(p.nodo.dtmfPty()) << "50#"; });
    p.bollettinoDovuto();
    operatore.join();
    EXPECT_EQ(p.esito(), "sent");
    EXPECT_TRUE(p.nodo.svx().waitForPtt(false, 5s));
    EXPECT_EQ(p.pttTesto(), "TR");
    std::this_thread::sleep_for(1s);
    // The station heard the rest of the city clip once the operator opened the path, and none
    // of the clips after the player switched listen-only on again.
    const Samples sentito = peer.heard();
    EXPECT_GT(toneShare(sentito, kCittaHz, EchoLinkPeer::kRate), 0.5) << p.nodo.svx().log();
    EXPECT_LT(toneShare(sentito, kRestoHz, EchoLinkPeer::kRate), 0.02)
        << toneShare(sentito, kRestoHz, EchoLinkPeer::kRate) << " "
        << toneShare(sentito, kCittaHz, EchoLinkPeer::kRate);
    // The transmitter had them all.
    EXPECT_GT(toneShare(p.nodo.svx().txAudio(), kRestoHz, SvxLinkNode::kRate), 0.1);
}

TEST(ProgramOnSvxLink, SvxLinkKilledMidBulletinRaisesTheAlarmAndTheNodeBackIsNotKeyed) {
    SKIP_WITHOUT_SVXLINK();
    ProgrammaSvx p;
    p.frm->AncheEchoLink = 1;
    std::thread uccisore = p.quandoInOnda(500ms, [&] { p.nodo.svx().kill(); });
    p.bollettinoDovuto();
    uccisore.join();
    // The alarm says what happened to SvxLink, and so does errori.log.
    const std::string allarme = p.h.caption("LabelPrincipale", 0);
    EXPECT_EQ(allarme.rfind(test::kTestoAllarme, 0), 0u) << allarme;
    EXPECT_NE(allarme.find("SvxLink (processo"), std::string::npos) << allarme;
    EXPECT_NE(test::readFile(p.h.folder / "errori.log").find("si è chiuso o è stato terminato"),
              std::string::npos);
    EXPECT_TRUE(p.frm->timer("Timer5").enabled());
    EXPECT_FALSE(p.frm->timer("TimerOrario").enabled());
    EXPECT_NE(p.esito(), "sent");
    // A killed svxlink cannot release its own PTT line: what it left ("T") is the PTT driver's
    // to handle. SvxLink back (as its service restarts it) while the alarm runs: Ventoria keys
    // nothing on it.
    const size_t primaDelRitorno = p.nodo.svx().pttLog().size();
    p.nodo.svx().start();
    p.attendi([] { return false; }, 2s);
    EXPECT_EQ(p.nodo.svx().pttLog().size(), primaDelRitorno) << p.pttTesto();
    EXPECT_TRUE(p.nodo.svx().txAudio().size() < size_t(SvxLinkNode::kRate) * 3);

    // The alarm's end: the new svxlink is spared, and the program ends as a fault, so that the
    // service manager starts it again.
    const pid_t nuovo = p.nodo.svx().pid();
    p.h.runFor(16000);
    ASSERT_TRUE(p.h.loop.quitting());
    EXPECT_EQ(p.h.loop.exitCode(), 1);
    EXPECT_TRUE(p.nodo.svx().running());
    EXPECT_EQ(p.nodo.svx().pid(), nuovo);
}

TEST(ProgramOnSvxLink, AProgramStartedAgainAfterSvxLinkRestartedIsOnTheAir) {
    SKIP_WITHOUT_SVXLINK();
    VentoriaNode nodo;
    nodo.svx().start();
    {
        ProgrammaSvx prima(&nodo);
        nodo.svx().stop();
        nodo.svx().start();
        prima.attendi([&] { return prima.h.loop.quitting(); }, 2s);
        prima.h.runFor(16000);
        ASSERT_TRUE(prima.h.loop.quitting());
        EXPECT_EQ(prima.h.loop.exitCode(), 1);
    }
    // What Restart=on-failure does: the program again, on the same node.
    ProgrammaSvx dopo(&nodo);
    EXPECT_FALSE(dopo.h.loop.quitting());
    dopo.frm->AncheEchoLink = 0;
    const size_t primaDelBollettino = nodo.svx().pttLog().size();
    dopo.bollettinoDovuto();
    EXPECT_EQ(dopo.esito(), "sent");
    EXPECT_TRUE(nodo.svx().waitForPttChanges(primaDelBollettino + 2, 10s)) << nodo.svx().log();
    EXPECT_FALSE(nodo.svx().keyed());
}

}  // namespace
}  // namespace ventoria::svxtest
