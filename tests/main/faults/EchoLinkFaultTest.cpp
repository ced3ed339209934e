// EchoLink vanishing during a bulletin (code 462 or the like while PlayAudioFile plays): the
// transmitter is released wherever the session still answers, otherwise it drops when the alarm
// kills EchoLink; the alarm follows, and nothing is written on the way out.
#include "FaultSupport.h"

using namespace ventoria;
using namespace ventoria::test;
using namespace ventoria::test::faults;

namespace {

// The node's sessions, with one PlayAudioFile call that fails: the call throws `code` after
// `before` has run (nothing, or EchoLink being killed); every other call goes to the node.
class SessioneCheCade : public EchoLinkConnector {
public:
    explicit SessioneCheCade(SimulatedNode& node) : m_node(node) {}
    std::unique_ptr<EchoLinkSession> createSession() override {
        return std::make_unique<Sessione>(*this, m_node.createSession());
    }
    void failPlay(int number, int32_t code, std::function<void()> before) {
        m_failAt = m_plays + number;
        m_code = code;
        m_before = std::move(before);
    }

private:
    class Sessione : public EchoLinkSession {
    public:
        Sessione(SessioneCheCade& owner, std::unique_ptr<EchoLinkSession> inner)
            : m_owner(owner), m_inner(std::move(inner)) {}
        void setEvents(EchoLinkEvents* l) override { m_inner->setEvents(l); }
        void setPTTControl(bool on) override { m_inner->setPTTControl(on); }
        int16_t listenOnly() override { return m_inner->listenOnly(); }
        void setListenOnly(bool on) override { m_inner->setListenOnly(on); }
        int16_t trafficFlag1() override { return m_inner->trafficFlag1(); }
        int16_t trafficFlag2() override { return m_inner->trafficFlag2(); }
        int16_t trafficFlag3() override { return m_inner->trafficFlag3(); }
        int32_t connectedStations() override { return m_inner->connectedStations(); }
        bool isConnectedTo(const std::string& c) override { return m_inner->isConnectedTo(c); }
        std::string stationListItem(int n) override { return m_inner->stationListItem(n); }
        LocalStationInfo localStation() override { return m_inner->localStation(); }
        int32_t dtmfMode() override { return m_inner->dtmfMode(); }
        void playAudioFile(const std::string& path, bool wait) override {
            if (++m_owner.m_plays == m_owner.m_failAt) {
                if (m_owner.m_before) m_owner.m_before();
                throw Error(m_owner.m_code, "Automation error: the server is gone");
            }
            m_inner->playAudioFile(path, wait);
        }

    private:
        SessioneCheCade& m_owner;
        std::unique_ptr<EchoLinkSession> m_inner;
    };

    SimulatedNode& m_node;
    int m_plays = 0;
    int m_failAt = -1;
    int32_t m_code = 0;
    std::function<void()> m_before;
};

// A started program that reaches EchoLink through SessioneCheCade, with the standard forecast;
// the first forecast cycle is kept away.
struct Nodo {
    Nodo() : h(2026, 12, 12, 10, 0, -kSplashMs / 1000), echolink(*h.node) {
        writeStandardClips(h.folder);
        h.services = std::make_unique<Services>(
            Services{*h.clock, h.loop, *h.boxes, *h.processes, echolink, *h.timeline, h.folder, {}});
        h.services->installationFolders = {h.folder};
        h.frm = std::make_unique<FrmTemp>(*h.services, h.installation);
        frm = &h.start();
        frm->timer("TimerAvvioSoft").setEnabled(false);
        giveForecast(h);
        options = readFile(h.folder / "Opzioni.ini");
    }
    // How long the transmitter stayed keyed, by the node's log; -1 while it is keyed.
    int64_t keyedMs() {
        int64_t on = -1, total = 0;
        for (const TransmissionEntry& e : h.node->transmissionLog()) {
            if (e.kind == "ptt-on") on = e.timeMs;
            if (e.kind == "ptt-off" && on >= 0) {
                total += e.timeMs - on;
                on = -1;
            }
        }
        return on >= 0 ? -1 : total;
    }
    Harness h;
    SessioneCheCade echolink;
    FrmTemp* frm = nullptr;
    std::string options;
};

}  // namespace

TEST(EchoLinkFault, EchoLinkVanishingDuringABulletinReleasesTheLinkAndRaisesTheAlarm) {
    struct Case {
        const char* name;
        int32_t code;
        std::string how;         // "session answers", "node fails", "node killed"
        int64_t maxKeyedMs;      // from the keying to the release
        std::string releasedBy;  // who dropped the transmitter
    };
    const std::vector<Case> cases = {
        // EchoLink's automation dropped the call, the session still answers: released at once.
        {"462, the session still answers", err::ServerGone, "session answers", 1000, ""},
        {"0x800706BE, the session still answers", err::RpcUnavailable, "session answers", 1000, ""},
        // Every call fails from now on: the transmitter drops when the alarm kills EchoLink.
        {"0x80040F14, EchoLink hangs", err::EchoLinkNotWorking, "node fails", 6000, "terminated"},
        // EchoLink was killed under the call: the transmitter dropped with it.
        {"462, EchoLink killed", err::ServerGone, "node killed", 1000, "terminated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Nodo n;
        ASSERT_TRUE(runUntilClock(n.h, 10, 13, 30));
        SimulatedNode& node = *n.h.node;
        std::function<void()> before;
        if (c.how == "node fails") before = [&node, code = c.code] { node.fail(code); };
        if (c.how == "node killed") before = [&node] { node.terminate(); };
        n.echolink.failPlay(3, c.code, before);  // the sky, after the city and the forecast hour

        ASSERT_TRUE(runUntilClock(n.h, 10, 14, 1));
        const int64_t failedAt = n.h.loop.nowMs();
        EXPECT_EQ(playedClips(n.h).size(), 2u);
        EXPECT_EQ(n.h.caption("LabelPrincipale", 0), kTestoAllarme);
        EXPECT_FALSE(n.frm->timer("TimerOrario").enabled());
        EXPECT_TRUE(n.frm->timer("Timer5").enabled());
        EXPECT_FALSE(n.h.form()("ShapeTX").visible());
        if (c.how == "session answers") {
            EXPECT_FALSE(node.pttOn());
        }

        // EchoLink is killed at the first countdown tick, the program ends at the third.
        EXPECT_FALSE(n.h.runFor(20000));
        EXPECT_LE(n.h.loop.nowMs() - failedAt, 16000);
        EXPECT_FALSE(node.pttOn());
        const int64_t keyed = n.keyedMs();
        EXPECT_GE(keyed, 0);
        EXPECT_LE(keyed, c.maxKeyedMs);
        const auto& log = node.transmissionLog();
        auto off = std::find_if(log.begin(), log.end(),
                                [](const TransmissionEntry& e) { return e.kind == "ptt-off"; });
        ASSERT_NE(off, log.end());
        EXPECT_EQ(off->detail, c.releasedBy);
        EXPECT_FALSE(node.running());
        EXPECT_FALSE(std::filesystem::exists(n.h.folder / "errori.log"));
        EXPECT_EQ(readFile(n.h.folder / "Opzioni.ini"), n.options);
        EXPECT_TRUE(n.h.boxes->shown().empty());
        EXPECT_TRUE(n.h.unhandled.empty());
    }
}

TEST(EchoLinkFault, EchoLinkVanishingDuringATestSendReleasesTheLinkBeforeTheProgramEnds) {
    Nodo n;
    ASSERT_TRUE(runUntilClock(n.h, 10, 2, 0));
    // A click as the window delivers it: true when the control took it and its handler returned
    // (a handler that ends the program does not return).
    auto click = [&](const char* name, int index) {
        bool handled = false;
        n.h.loop.dispatch("test", [&] { handled = n.h.form().fire(FormEvent::Click, name, index); });
        return handled;
    };
    ASSERT_TRUE(click("ImagePulsante", 1));
    ASSERT_TRUE(click("ImageImpostazioni", 0));  // saved: the test button appears
    n.options = readFile(n.h.folder / "Opzioni.ini");
    n.echolink.failPlay(3, err::ServerGone, {});
    ASSERT_TRUE(n.h.form()("ImageImpostazioni", 1).visible());
    EXPECT_FALSE(click("ImageImpostazioni", 1));  // the program ended in the handler

    EXPECT_TRUE(n.h.loop.quitting());
    ASSERT_EQ(n.h.boxes->shown().size(), 1u);
    EXPECT_EQ(n.h.boxes->shown()[0].box.text,
              "ERRORE INTERNO CODICE  462 \rROUTINE ImageImpostazioni_Click \rIndex = 1\r"
              "QUESTO PROGRAMMA VERRA' TERMINATO. ");
    // The program ends; EchoLink, still answering, must not be left transmitting.
    EXPECT_FALSE(n.h.node->pttOn());
    EXPECT_FALSE(n.h.node->listenOnly());
    EXPECT_FALSE(n.h.form()("ShapeTX").visible());
    EXPECT_EQ(playedClips(n.h).size(), 2u);
    EXPECT_EQ(readFile(n.h.folder / "Opzioni.ini"), n.options);
}
