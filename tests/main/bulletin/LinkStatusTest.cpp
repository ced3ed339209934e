/*
 * Checks how the six LabelInfo indicators of the main window follow node events and the periodic
 * link poll, and how the poll and the scheduler tick set ListenForzato or raise the alarm. Each
 * test builds a Harness, starts the window, changes the node through applyNodeCommand or its
 * setters, then reads label visibility or FrmTemp fields. indicators and setIndicators read and
 * force all six labels at once, so a case can begin from a known state and show which labels an
 * event left alone.
 */
#include <gtest/gtest.h>

#include <set>

#include "BulletinSupport.h"

using namespace ventoria;
using namespace ventoria::test;

namespace {

using Shown = std::vector<bool>;  // LabelInfo(0) to (5)

// Reads LabelInfo 0 to 5 in index order, so entry i of the result is label i, the same order
// setIndicators expects.
Shown indicators(Harness& h) {
    Shown out;
    for (int i = 0; i <= 5; ++i) out.push_back(h.form()("LabelInfo", i).visible());
    return out;
}

// s must hold at least six entries; kAll and kNone hold exactly six.
void setIndicators(Harness& h, const Shown& s) {
    for (int i = 0; i <= 5; ++i) h.form()("LabelInfo", i).setVisible(s[size_t(i)]);
}

const Shown kAll(6, true), kNone(6, false);

}  // namespace

// Each case names the labels an event must show and the ones it must hide; every other label must
// keep its starting state. For example, "rx 1" from all hidden gives labels 0 and 1 shown and 2 to
// 5 still hidden.
TEST(LinkStatus, EventsShowAndHideTheirIndicators) {
    struct Case {
        std::string command;
        std::set<int> show, hide;
    };
    const std::vector<Case> cases = {
        {"rx 1", {0, 1}, {2, 3}},         {"rx 0", {}, {0, 1}},      {"ptt 1", {1}, {0}},
        {"ptt 0", {}, {0, 1, 2, 3}},      {"tx 1", {2, 3}, {0, 1}},  {"tx 0", {}, {0, 1, 2, 3}},
        {"carrier 1", {2, 3}, {0, 1}},    {"carrier 0", {}, {2, 3}}, {"connect QX9ZZZ-L", {}, {5}},
        {"disconnect QX9ZZZ-L", {5}, {}},
    };
    Harness h;
    h.start();
    for (const Case& c : cases) {
        // Running each case from all shown and again from all hidden separates "left alone" from
        // "set": an untouched label matches only if it keeps both starting states.
        for (const Shown& before : {kAll, kNone}) {
            SCOPED_TRACE(c.command + (before == kAll ? " from all shown" : " from all hidden"));
            // The connection is reset before each run, so a disconnect always follows a connection
            // and a connect always starts with no station, whatever the previous case left.
            if (c.command.rfind("disconnect", 0) == 0) applyNodeCommand(*h.node, "connect QX9ZZZ-L");
            if (c.command.rfind("connect", 0) == 0) applyNodeCommand(*h.node, "disconnect QX9ZZZ-L");
            setIndicators(h, before);
            applyNodeCommand(*h.node, c.command);
            // Show entries are applied before hide entries, so an index listed in both would end
            // hidden; no case lists one in both.
            Shown expected = before;
            for (int i : c.show) expected[size_t(i)] = true;
            for (int i : c.hide) expected[size_t(i)] = false;
            EXPECT_EQ(indicators(h), expected);
        }
    }
    EXPECT_TRUE(h.unhandled.empty());
}

// Values other than -1 act as "off": onRX(1) hides labels 0 and 1 as "rx 0" does, and
// onCarrierDetect(2) hides 2 and 3 as "carrier 0" does.
TEST(LinkStatus, OnlyMinusOneCountsAsTrue) {
    Harness h;
    FrmTemp& frm = h.start();
    setIndicators(h, kAll);
    frm.onRX(1);
    EXPECT_EQ(indicators(h), (Shown{false, false, true, true, true, true}));
    setIndicators(h, kAll);
    frm.onCarrierDetect(2);
    EXPECT_EQ(indicators(h), (Shown{true, true, false, false, true, true}));
}

// Trace: "tx 1" shows 2 and 3 and hides 0 and 1; "rx 1" shows 0 and 1 and hides 2 and 3; "ptt 1"
// shows 1 and hides 0, leaving label 1 as the only one shown.
TEST(LinkStatus, PttAfterRxLeavesOnlyTheLocalTransmitShown) {
    Harness h;
    h.start();
    applyNodeCommand(*h.node, "tx 1");
    applyNodeCommand(*h.node, "rx 1");
    applyNodeCommand(*h.node, "ptt 1");
    EXPECT_EQ(indicators(h), (Shown{false, true, false, false, false, false}));
}

// Traffic at minute 15 makes the cycle wait (InAttesa 1). During that wait the activity events
// leave every label as it was, while connect and disconnect still drive label 5.
TEST(LinkStatus, WhileACycleWaitsForTrafficTheActivityEventsChangeNothing) {
    Programma p(10, 14, 1);
    applyNodeCommand(*p.h.node, "traffic 1 0 0");
    ASSERT_TRUE(p.runTo(10, 15));
    ASSERT_EQ(p.frm->InAttesa, 1);

    const Shown mixed = {true, false, true, false, false, true};
    setIndicators(p.h, mixed);
    for (const char* c : {"rx 1", "rx 0", "ptt 1", "ptt 0", "tx 1", "tx 0", "carrier 1", "carrier 0"}) {
        applyNodeCommand(*p.h.node, c);
        EXPECT_EQ(indicators(p.h), mixed) << c;
    }
    applyNodeCommand(*p.h.node, "connect QX9ZZZ-L");
    EXPECT_FALSE(p.h.form()("LabelInfo", 5).visible());
    applyNodeCommand(*p.h.node, "disconnect QX9ZZZ-L");
    EXPECT_TRUE(p.h.form()("LabelInfo", 5).visible());

    // Once the waiting cycle has started, the events act again.
    applyNodeCommand(*p.h.node, "traffic 0 0 0");
    // Five seconds are enough for the wait's 5-second check to see the traffic gone and start the
    // cycle.
    p.h.runFor(5000);
    ASSERT_EQ(p.frm->InAttesa, 0);
    applyNodeCommand(*p.h.node, "rx 1");
    EXPECT_TRUE(p.h.form()("LabelInfo", 0).visible());
    EXPECT_TRUE(p.h.form()("LabelInfo", 1).visible());
}

// Each case first sets labels 4 and 5 to the opposite of the expected state, so only the poll
// within 30 s can make them match. Label 4 follows the listen-only flag and label 5 is shown only
// when no station is connected.
TEST(LinkStatus, ThePollShowsListenOnlyAndDisconnectedFromTheNode) {
    struct Case {
        bool listenOnly;
        std::vector<std::string> stations;
        bool listenShown, disconnectedShown;
    };
    const std::vector<Case> cases = {
        {true, {}, true, true},
        {false, {"QX9ZZZ-L"}, false, false},
        {true, {"QX9ZZZ-L", "QX2BBB-R"}, true, false},
        {false, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stations.size());
        Harness h;
        h.start();
        h.node->setListenOnly(c.listenOnly);
        for (const std::string& s : c.stations) applyNodeCommand(*h.node, "connect " + s);
        h.form()("LabelInfo", 4).setVisible(!c.listenShown);
        h.form()("LabelInfo", 5).setVisible(!c.disconnectedShown);
        h.runFor(30000);
        EXPECT_EQ(h.form()("LabelInfo", 4).visible(), c.listenShown);
        EXPECT_EQ(h.form()("LabelInfo", 5).visible(), c.disconnectedShown);
    }
}

// With AncheEchoLink 0, ListenForzato is set whatever is connected. With 1, it is set only when
// the station these cases share is connected with suffix -L or -R; the same station with -X leaves
// it 0.
TEST(LinkStatus, TheBuiltInStationsForceListenOnlyBulletins) {
    struct Case {
        int16_t ancheEchoLink;
        std::string connected;
        int16_t listenForzato;
    };
    const std::vector<Case> cases = {
        {0, "", 1},         {1, "", 0},         {1, "QX2BBB-L", 1},
        {1, "QX2BBB-R", 1}, {1, "QX2BBB-X", 0}, {0, "QX2BBB-L", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ancheEchoLink) + " " + c.connected);
        Harness h;
        FrmTemp& frm = h.start();
        frm.AncheEchoLink = c.ancheEchoLink;
        if (!c.connected.empty()) applyNodeCommand(*h.node, "connect " + c.connected);
        h.runFor(60000);  // one scheduler tick
        EXPECT_EQ(frm.ListenForzato, c.listenForzato);
    }
}

TEST(LinkStatus, AFailingPollRaisesTheEchoLinkAlarm) {
    for (const char* code : {"0x80040F14", "70"}) {
        SCOPED_TRACE(code);
        Harness h;  // 10:30; the poll comes at about 10:30:31, before the next scheduler tick
        FrmTemp& frm = h.start();
        applyNodeCommand(*h.node, std::string("fail ") + code);
        // 30500 ms covers the poll at about 30 s after start-up, so the failure comes from the
        // poll and not from a scheduler tick.
        ASSERT_TRUE(h.runFor(30500));
        EXPECT_FALSE(frm.timer("TimerLOC").enabled());
        EXPECT_FALSE(frm.timer("TimerOrario").enabled());
        EXPECT_TRUE(frm.timer("Timer5").enabled());
        EXPECT_EQ(h.caption("LabelPrincipale", 0), kTestoAllarme);
        EXPECT_FALSE(std::filesystem::exists(h.folder / "errori.log"));
    }
}
