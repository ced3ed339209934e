/*
 * Checks the response to a "closing" command from EchoLink after the settings page is open. The
 * alarm is shown, SSTab1 goes back to page 0, the form and its buttons are disabled, and the
 * scheduling timers stop while Timer5 keeps running. Timer5's ticks end EchoLink.exe exactly 5 s
 * after the alarm and stop the loop at 15 s, with no box shown and no error log.
 */
#include <gtest/gtest.h>

#include "BulletinSupport.h"

using namespace ventoria;
using namespace ventoria::test;

TEST(Watchdog, ClosingEchoLinkFreezesTheWindowKillsEchoLinkAfter5sAndEndsAfter15s) {
    Harness h(2026, 12, 12, 10, 30, 0);
    FrmTemp& frm = h.start();
    // The run is carried past the first minutes of start-up before the settings page is opened.
    ASSERT_TRUE(runUntilClock(h, 10, 32, 10));
    h.loop.dispatch("test", [&] { h.form().fire(FormEvent::Click, "ImagePulsante", 1); });
    ASSERT_EQ(h.form()("SSTab1").value(), 1);

    applyNodeCommand(*h.node, "closing");
    // Loop time of the alarm; the later checks count from here.
    const int64_t alarmAt = h.loop.nowMs();
    Form& f = h.form();
    EXPECT_EQ(h.caption("LabelPrincipale", 0), kTestoAllarme);
    EXPECT_TRUE(f("LabelPrincipale", 0).visible());
    EXPECT_EQ(f("SSTab1").value(), 0);
    EXPECT_EQ(h.caption("LabelPrincipale", 4), "");
    for (const char* name : {"ShapeErr", "ImageInfoErr"}) EXPECT_TRUE(f(name).visible()) << name;
    for (const char* name : {"ImagePrincipale", "ImageLogo"}) EXPECT_FALSE(f(name).visible()) << name;
    for (int i : {1, 3}) EXPECT_FALSE(f("ShapePrincipale", i).visible()) << i;
    for (int i : {1, 2}) EXPECT_FALSE(f("LabelPrincipale", i).visible()) << i;
    for (int i = 0; i <= 4; ++i) EXPECT_FALSE(f("ImagePulsante", i).enabled()) << i;
    EXPECT_FALSE(f("ImagePrincipale").enabled());
    EXPECT_FALSE(f.enabled());
    for (const char* t : {"TimerOrario", "TimerElabora", "TimerLOC"})
        EXPECT_FALSE(frm.timer(t).enabled()) << t;
    EXPECT_TRUE(frm.timer("Timer5").enabled());

    // EchoLink is terminated at the first countdown tick, not before.
    ASSERT_TRUE(h.runFor(4999));
    EXPECT_TRUE(h.node->running());
    EXPECT_TRUE(h.events("terminate-image").empty());
    // One more millisecond, to exactly 5000 ms after the alarm, is when EchoLink is ended.
    ASSERT_TRUE(h.runFor(1));
    EXPECT_FALSE(h.node->running());
    auto kills = h.events("terminate-image");
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0]["name"], "EchoLink.exe");
    EXPECT_EQ(kills[0]["t"], alarmAt + 5000);

    // The program ends at the third tick.
    ASSERT_TRUE(h.runFor(9999));
    EXPECT_EQ(h.events("terminate-image").size(), 1u);
    // runFor returns false here because the loop stopped before the extra second had passed.
    EXPECT_FALSE(h.runFor(1000));
    // The loop stopped at the third tick, exactly 15 s after the alarm.
    EXPECT_EQ(h.loop.nowMs(), alarmAt + 15000);
    EXPECT_TRUE(h.boxes->shown().empty());
    EXPECT_FALSE(std::filesystem::exists(h.folder / "errori.log"));
    // The display stays on the alarm until the end: the scheduler never ticked again.
    EXPECT_EQ(h.caption("LblDataOra", 1), "Ora solare 10:32");
}
