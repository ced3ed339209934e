/*
 * Tests for the settings page of the bulletin window, run on a started Harness. SettingsPage opens
 * the page by clicking ImagePulsante(1). It mimics the user by first setting a control's state,
 * then sending the matching Click or Change event through the event loop. The tests then check the
 * written Opzioni.ini against kSavedDefaults plus per-line changes, along with the message boxes
 * shown, control visibility and enabled state, FrmTemp fields, timers and the node's transmission
 * log. Each SettingsPage owns its own Harness, so the table-driven tests build a fresh one per row
 * to keep rows independent.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "../../platform/WavFiles.h"
#include "../Harness.h"

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::readFile;

namespace {

// The expected error-box texts are compared byte for byte with what the program shows, so the \r
// breaks and trailing spaces are part of each expectation.
const std::string kMsgMinuti = "Minuti ciclo invio messaggio vocale: \rvalori ammessi da 15 a 99 minuti ";
const std::string kMsgElementi =
    "Va indicato almeno un elemento per la composizione del messaggio vocale condimeteo ";
const std::string kMsgPausa =
    "Spazio tra una info vocale e l'altra: valori ammessi da 0 a 2000 millisecondi \r(500 ms equivale a "
    "1/2 sec., 1000 ms equivale a 1 sec, 2000 ms equivale a 2 sec. e così via)";
const std::string kMsgFormato =
    "Errore nel formato del file audio da riprodurre: \r\rSi ricorda che nelle versioni 2.0 del software "
    "EchoLink il formato audio richiesto è 8 Khz, 8 bit, mono \r\re nelle versioni 2.1 il formato audio "
    "richiesto è 8 Khz, 16 bit, mono \r\rQuesto programma verrà terminato. ";
// This is the tail of the LabelPrincipale(1) caption, which follows the count of minutes left
// until the next send.
const std::string kCountdownEnd = " min. al prossimo invio del messaggio vocale sul tuo Link";

// Opzioni.ini as the first save of an unchanged start-up writes it.
const std::vector<std::string> kSavedDefaults = {"15", "0",           "0", "1", "1", "1", "1", "0",
                                                 "1",  "-2147483633", "1", "0", "0", "1", "0"};

// Appends CRLF after every line, the last one included, to match the file as written; an empty
// vector gives an empty string.
std::string crlfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Keys are 1-based line numbers and must lie between 1 and kSavedDefaults.size(); for example {{1,
// "30"}} turns the first line "15" into "30" and keeps the other fourteen.
std::string savedDefaultsWith(const std::map<int, std::string>& lineChanges) {
    std::vector<std::string> lines = kSavedDefaults;
    for (const auto& [number, text] : lineChanges) lines[size_t(number - 1)] = text;
    return crlfLines(lines);
}

// A started program on the settings page, with user actions delivered as the window does.
struct SettingsPage {
    // Every test begins here: the program is started, checked not to have quit during start-up,
    // and switched to the settings page.
    SettingsPage() {
        frm = &h.start();
        EXPECT_FALSE(h.loop.quitting());
        user([&] { h.form().fire(FormEvent::Click, "ImagePulsante", 1); });
    }

    // Runs the action as a loop dispatch tagged "test", so handlers run as they would when the
    // window delivers the event.
    void user(const std::function<void()>& action) { h.loop.dispatch("test", action); }
    // A click: a check box toggles, an option button is selected (its sibling cleared).
    void click(const std::string& name, int index) {
        Form& f = h.form();
        Control& c = f(name, index);
        // The value changes before the Click fires because the handlers read the new state. A
        // disabled control keeps its value, but its event is still dispatched.
        if (c.enabled() && c.kind() == ControlKind::CheckBox) c.setValue(c.value() ? 0 : 1);
        if (c.enabled() && c.kind() == ControlKind::OptionButton) {
            // Option buttons are treated as pairs at indices 0 and 1, so selecting one clears the
            // other.
            f(name, 1 - index).setValue(0);
            c.setValue(1);
        }
        user([&] { f.fire(FormEvent::Click, name, index); });
    }
    // TextMin(0) holds the minutes and TextMin(1) the pause in these tests; the text is set first
    // and the Change event follows.
    void edit(int index, const std::string& text) {
        h.form()("TextMin", index).setText(text);
        user([&] { h.form().fire(FormEvent::Change, "TextMin", index); });
    }
    // ImageImpostazioni(0) is the save button and ImageImpostazioni(1) the test-send button.
    void save() { click("ImageImpostazioni", 0); }
    void testSend() { click("ImageImpostazioni", 1); }

    std::string optionsFile() { return readFile(h.folder / "Opzioni.ini"); }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        // Returns the texts in the order the boxes were shown, so a test also checks the order of
        // the messages.
        for (const auto& s : h.boxes->shown()) out.push_back(s.box.text);
        return out;
    }
    // The default index -1 addresses controls that have no index, such as ShapeTX.
    bool visible(const std::string& name, int index = -1) { return h.form()(name, index).visible(); }
    bool enabled(const std::string& name, int index = -1) { return h.form()(name, index).enabled(); }
    int value(const std::string& name, int index) { return h.form()(name, index).value(); }

    // A clip of 100 ms (8 kHz mono 16-bit unless another rate is given).
    void clip(const std::string& relative, int rate = 8000) {
        // Creates the subfolders first so nested paths like temp/T12.WAV can be written.
        std::filesystem::create_directories((h.folder / relative).parent_path());
        // rate / 10 frames always gives 100 ms: 800 frames at 8000 Hz, 4410 at 44100 Hz. The
        // samples are a ramp of 16 steps of 500.
        ventoria::testing::writeSound(h.folder / relative, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1,
                                      rate / 10, [](int i) { return short((i % 16) * 500); });
    }
    // A forecast with a temperature of 12 and a sky, and the clips for them.
    void forecastWithClips(int temperatureRate = 8000) {
        clip("citta.wav");
        clip("prev/prev_11.wav");
        clip("cielo/c_Sereno.WAV");
        clip("temp/T12.WAV", temperatureRate);
        // The temperature is set both in FrmTemp and on LabelMeteo(1), and the sky on
        // LabelMeteo(2), so the bulletin picks the T12 and c_Sereno clips written above.
        frm->TempAttuale = "12";
        h.form()("LabelMeteo", 1).setCaption("12");
        h.form()("LabelMeteo", 2).setCaption("Sereno");
    }
    // The node's log as "kind" or "play <file name>".
    std::vector<std::string> onAir() {
        std::vector<std::string> out;
        // Reduces play entries to the bare file name, so the expectations do not depend on the
        // test folder.
        for (const TransmissionEntry& e : h.node->transmissionLog())
            out.push_back(e.kind == "play" ? "play " + std::filesystem::path(e.detail).filename().string()
                                           : e.kind);
        return out;
    }

    // The starting clock of each page's Harness. It is declared before frm, so it already exists
    // when the constructor body sets frm.
    Harness h{2026, 12, 12, 10, 30, 0};
    FrmTemp* frm = nullptr;
};

// Combines the gtest fixture with SettingsPage so TEST_F bodies call its helpers directly.
class SettingsTab : public ::testing::Test, public SettingsPage {};

TEST_F(SettingsTab, PageShowsEveryCaptionWithoutOverlapsInsideThePageArea) {
    std::vector<const Control*> onPage;
    std::set<std::string> captions;
    for (const auto& c : h.form().controls())
        if (c->page() == 1) {
            onPage.push_back(c.get());
            captions.insert(c->caption());
        }
    // Duplicate captions collapse in the set, so this checks only that each caption is present.
    for (const char* text : {"Impostazioni", "Trasmetti sul Link il messaggio vocale meteo:",
                             "Composizione del file vocale meteo che verrà inviato sul Link Radio:", "minuti",
                             "Inserisci lo spazio di", "ms tra una info vocale e l'altra", "ogni",
                             "soltanto alle ore xx:45", "<<direzione>>", "<<proveniente da>>"})
        EXPECT_EQ(captions.count(text), 1u) << text;
    const Control& tab = h.form()("SSTab1");
    for (const Control* c : onPage) {
        EXPECT_GE(c->left(), tab.left()) << c->id();
        // 1500 is a fixed lower bound on the top of every control on the page.
        EXPECT_GE(c->top(), 1500) << c->id();
        EXPECT_LE(c->left() + c->width(), tab.left() + tab.width()) << c->id();
        EXPECT_LE(c->top() + c->height(), tab.top() + tab.height()) << c->id();
    }
    // Only a button and its own frame share space.
    auto overlap = [](const Control* a, const Control* b) {
        // Strict comparisons mean that touching edges are not an overlap: a control at left 0 with
        // width 100 and one at left 100 give 100 < 100, which is false.
        return a->left() < b->left() + b->width() && b->left() < a->left() + a->width() &&
               a->top() < b->top() + b->height() && b->top() < a->top() + a->height();
    };
    for (size_t i = 0; i < onPage.size(); ++i)
        for (size_t j = i + 1; j < onPage.size(); ++j) {
            const Control* a = onPage[i];
            const Control* b = onPage[j];
            // Comparing sets makes the order of the pair irrelevant; the pair must also share the
            // same index.
            bool buttonInFrame = a->index() == b->index() &&
                                 std::set<std::string>{a->name(), b->name()} ==
                                     std::set<std::string>{"ShapeImpostazioni", "ImageImpostazioni"};
            if (!buttonInFrame) {
                EXPECT_FALSE(overlap(a, b)) << a->id() << " and " << b->id();
            }
        }
}

struct SaveCase {
    const char* name;
    std::string minutes, pause;
    std::set<int> uncheck;  // CheckImp indices clicked off before saving
    bool soloAlle45;
    std::vector<std::string> messages;
    std::map<int, std::string> fileLines;  // changes to the saved defaults
    // The TextMin texts after the save; a rejected value is put back to 15 minutes or 0 ms.
    std::string minutesShown, pauseShown;
};

TEST(SettingsTabCases, SaveValidatesEachValueWithItsMessageAndStoresTheCorrectedOne) {
    const std::vector<SaveCase> cases = {
        {"valid values", "30", "500", {}, false, {}, {{1, "30"}, {3, "500"}}, "30", "500"},
        {"ten minutes", "10", "0", {}, false, {kMsgMinuti}, {}, "15", "0"},
        {"minutes that are no number", "ab", "0", {}, false, {kMsgMinuti}, {}, "15", "0"},
        {"no spoken item",
         "15",
         "0",
         {2, 3, 4, 5, 7},
         false,
         {kMsgElementi},
         {{4, "0"}, {5, "1"}, {6, "0"}, {7, "0"}, {11, "0"}},
         "15",
         "0"},
        {"pause of 2500 ms", "15", "2500", {}, false, {kMsgPausa}, {}, "15", "0"},
        {"negative pause", "15", "-1", {}, false, {kMsgPausa}, {}, "15", "0"},
        {"xx:45 mode still checks the minutes", "5", "0", {}, true, {kMsgMinuti}, {{13, "1"}}, "15", "0"},
        {"all three at once, in order",
         "9",
         "3000",
         {2, 3, 4, 5, 7},
         false,
         {kMsgMinuti, kMsgElementi, kMsgPausa},
         {{4, "0"}, {5, "1"}, {6, "0"}, {7, "0"}, {11, "0"}},
         "15",
         "0"},
    };
    // Each row builds a fresh SettingsPage, so no state carries over between rows.
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsPage t;
        t.edit(0, c.minutes);
        t.edit(1, c.pause);
        // Each click toggles a box that starts checked in the defaults, so the listed indices end
        // up unchecked.
        for (int i : c.uncheck) t.click("CheckImp", i);
        // OpzMin(1) is the xx:45 box; clicking it also disables the minutes field, as the check on
        // TextMin(0) expects.
        if (c.soloAlle45) t.click("OpzMin", 1);
        t.save();

        // Checks only the boxes actually shown; for rows that expect no messages the loop does
        // nothing.
        for (const auto& shown : t.h.boxes->shown()) EXPECT_EQ(shown.box.icon, MsgIcon::Error);
        EXPECT_EQ(t.boxTexts(), c.messages);
        // Rejected values do not stop the save: the file still holds every other option. For
        // example, in "ten minutes" the minutes are put back to 15 and the file equals the
        // defaults.
        EXPECT_EQ(t.optionsFile(), savedDefaultsWith(c.fileLines));
        EXPECT_EQ(t.h.form()("TextMin", 0).text(), c.minutesShown);
        EXPECT_EQ(t.h.form()("TextMin", 1).text(), c.pauseShown);
        EXPECT_EQ(t.enabled("TextMin", 0), !c.soloAlle45);
        EXPECT_EQ(t.frm->SoloAlle45, c.soloAlle45 ? 1 : 0);
        // std::stoi is safe here only because the shown texts in every row are numbers.
        EXPECT_EQ(t.frm->MinInviaTemp, std::stoi(c.minutesShown));
        EXPECT_EQ(t.frm->PausaVoci, std::stoi(c.pauseShown));
        EXPECT_FALSE(t.h.loop.quitting());
    }
}

TEST_F(SettingsTab, SaveWritesEveryOptionAndAppliesIt) {
    edit(0, "20");
    edit(1, "700");
    for (int i : {0, 1, 8, 9}) click("CheckImp", i);
    click("OpzDirez", 1);
    save();

    EXPECT_TRUE(h.boxes->shown().empty());
    EXPECT_EQ(optionsFile(),
              "20\r\n1\r\n700\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n-2147483633\r\n1\r\n1\r\n0\r\n0\r\n1\r\n");
    EXPECT_EQ(frm->MinInviaTemp, 20);
    EXPECT_EQ(frm->PausaVoci, 700);
    EXPECT_EQ(frm->DirezioneVento, 0);
    EXPECT_EQ(frm->SoloSenzaTraffico, 1);
    EXPECT_EQ(frm->AncheEchoLink, 1);
    EXPECT_EQ(frm->VoceVelocita, 1);
    EXPECT_EQ(frm->RiduciIcona, 1);
    EXPECT_EQ(frm->ListenForzato, 0);
    EXPECT_EQ(h.caption("LabelPrincipale", 1),
              "Come da impostazioni, mancano " + std::to_string(20 - frm->MinTrasc) + kCountdownEnd);
    EXPECT_EQ(h.caption("LabelPrincipale", 2),
              "(in assenza di traffico EchoLink)-(invialo anche verso EchoLink)");

    // Bulletins that may not reach EchoLink stations are forced to listen-only.
    click("CheckImp", 1);
    // The second save unchecks CheckImp(1) again, and the forced listen-only and shorter
    // LabelPrincipale(2) caption follow from that.
    save();
    EXPECT_EQ(frm->ListenForzato, 1);
    EXPECT_EQ(h.caption("LabelPrincipale", 2), "(in assenza di traffico EchoLink)");
}

TEST_F(SettingsTab, UnsavedChangesBlinkTheSaveFrameAndHideTheTestButton) {
    // A known temperature is what lets the test-send button appear after saving; the next test
    // covers the case without one.
    frm->TempAttuale = "12";
    save();
    ASSERT_TRUE(visible("ImageImpostazioni", 1));
    ASSERT_TRUE(visible("ShapeImpostazioni", 1));

    edit(1, "50");
    EXPECT_FALSE(visible("ImageImpostazioni", 1));
    EXPECT_FALSE(visible("ShapeImpostazioni", 1));
    EXPECT_TRUE(frm->timer("TimerLampDisk").enabled());
    std::vector<bool> frame;
    // Each 500 ms tick flips the frame, and the first tick hides it.
    for (int tick = 0; tick < 4; ++tick) {
        h.runFor(500);
        frame.push_back(visible("ShapeImpostazioni", 0));
    }
    EXPECT_EQ(frame, (std::vector<bool>{false, true, false, true}));

    h.runFor(500);  // saved while the frame is hidden
    ASSERT_FALSE(visible("ShapeImpostazioni", 0));
    // Saving stops the blink timer and shows the frame again, even when it was hidden at that
    // moment.
    save();
    EXPECT_TRUE(visible("ShapeImpostazioni", 0));
    EXPECT_FALSE(frm->timer("TimerLampDisk").enabled());
    EXPECT_TRUE(visible("ImageImpostazioni", 1));
    // Two more seconds without a change leave the frame shown, so no further toggles happen.
    h.runFor(2000);
    EXPECT_TRUE(visible("ShapeImpostazioni", 0));

    // A new change starts the blinking from the shown phase again.
    click("CheckImp", 9);
    // The blink phase is reset to 0 at once, so the first tick after the change hides the frame.
    EXPECT_EQ(frm->FaseLampeggio, 0);
    h.runFor(500);
    EXPECT_FALSE(visible("ShapeImpostazioni", 0));
}

TEST_F(SettingsTab, TestButtonStaysHiddenAfterSavingWhileNoForecastIsKnown) {
    ASSERT_TRUE(frm->TempAttuale.empty());
    save();
    EXPECT_FALSE(visible("ImageImpostazioni", 1));
    EXPECT_FALSE(visible("ShapeImpostazioni", 1));
    EXPECT_TRUE(visible("ShapeImpostazioni", 0));
}

// The helper only toggles the clicked box; the program's handler keeps exactly one box checked, so
// unchecking one checks the other.
TEST_F(SettingsTab, TheTwoModeBoxesStayMutuallyExclusive) {
    struct Step {
        int clicked;
        int ogni, alle45;
        bool minutesEnabled;
        std::string focus;
    };
    // Starts with "ogni" checked.
    const std::vector<Step> steps = {
        {1, 0, 1, false, "TextMin(1)"},  // checking xx:45
        {1, 1, 0, true, "TextMin(0)"},   // unchecking xx:45
        {0, 0, 1, false, "TextMin(1)"},  // unchecking "ogni"
        {0, 1, 0, true, "TextMin(0)"},   // checking "ogni"
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("click on OpzMin(" + std::to_string(s.clicked) + ")");
        click("OpzMin", s.clicked);
        EXPECT_EQ(value("OpzMin", 0), s.ogni);
        EXPECT_EQ(value("OpzMin", 1), s.alle45);
        EXPECT_EQ(enabled("TextMin", 0), s.minutesEnabled);
        // While the minutes field is disabled, the focus goes to the pause field instead.
        EXPECT_EQ(h.form().focus(), s.focus);
        EXPECT_TRUE(frm->timer("TimerLampDisk").enabled());
    }
    EXPECT_EQ(frm->SoloAlle45, 0);  // the option itself changes only when saved

    // Clicking OpzDirez sends the focus to the pause field too.
    click("OpzDirez", 1);
    EXPECT_EQ(h.form().focus(), "TextMin(1)");
    EXPECT_EQ(value("OpzDirez", 0), 0);
}

TEST_F(SettingsTab, UncheckingTheWindClearsAndDisablesSpeedAndDirectionAtOnce) {
    click("CheckImp", 8);
    save();
    // CheckImp(8) starts unchecked, so one click plus a save turns the wind speed on.
    ASSERT_EQ(frm->VoceVelocita, 1);

    // Unchecking CheckImp(4) clears VoceVelocita at once, without waiting for a save.
    click("CheckImp", 4);
    EXPECT_EQ(value("CheckImp", 8), 0);
    EXPECT_FALSE(enabled("CheckImp", 8));
    EXPECT_EQ(frm->VoceVelocita, 0);
    EXPECT_FALSE(enabled("OpzDirez", 0));
    EXPECT_FALSE(enabled("OpzDirez", 1));
    EXPECT_EQ(frm->VoceVento, 1);  // the wind item itself waits for the save

    // Checking CheckImp(4) again re-enables the controls but does not restore the speed box's
    // value.
    click("CheckImp", 4);
    EXPECT_TRUE(enabled("CheckImp", 8));
    EXPECT_EQ(value("CheckImp", 8), 0);
    EXPECT_TRUE(enabled("OpzDirez", 0));
    EXPECT_TRUE(enabled("OpzDirez", 1));
}

TEST_F(SettingsTab, SavingSwapsTheWindWordingOnTheDisplay) {
    const std::string direzione = "Debole, velocità 10 Km/h, direzione Nord Ovest";
    const std::string provenienza = "Debole, velocità 10 Km/h, provenienza Nord Ovest";
    struct Case {
        std::string shown;
        int selected;
        std::string after;
        const char* line14;
    };
    // All rows share one page, and each row saves, so a row whose button is already selected just
    // saves again. A caption with neither wording stays as it is.
    const std::vector<Case> cases = {
        {provenienza, 0, direzione, "1"},
        {direzione, 1, provenienza, "0"},
        {direzione, 0, direzione, "1"},
        {provenienza, 1, provenienza, "0"},
        {"(da rilevare)", 1, "(da rilevare)", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown + " / OpzDirez(" + std::to_string(c.selected) + ")");
        // The caption is set directly, with no event fired.
        h.form()("LabelMeteo", 0).setCaption(c.shown);
        click("OpzDirez", c.selected);
        save();
        EXPECT_EQ(h.caption("LabelMeteo", 0), c.after);
        EXPECT_EQ(optionsFile(), savedDefaultsWith({{14, c.line14}}));
    }
}

TEST_F(SettingsTab, TestSendKeysTheTransmitterPlaysTheBulletinAndReleasesIt) {
    forecastWithClips();
    // A 200 ms pause is saved so that the total duration below can be computed.
    edit(1, "200");
    save();
    ASSERT_TRUE(visible("ImageImpostazioni", 1));

    testSend();

    EXPECT_EQ(onAir(),
              (std::vector<std::string>{"listen-only-on", "ptt-on", "play citta.wav", "play prev_11.wav",
                                        "play c_Sereno.WAV", "play T12.WAV", "ptt-off", "listen-only-off"}));
    // Index 6 is the ptt-off entry, whose duration covers the whole keyed period.
    const TransmissionEntry& released = h.node->transmissionLog()[6];
    // Four clips of 100 ms, the six pauses of the bulletin and the one after it.
    EXPECT_EQ(released.durationMs, 4 * 100 + 7 * 200);
    EXPECT_FALSE(h.node->pttOn());
    EXPECT_FALSE(h.node->listenOnly());
    EXPECT_FALSE(visible("ShapeTX"));
    EXPECT_FALSE(visible("LabelInfo", 4));
    EXPECT_TRUE(enabled("ImageImpostazioni", 0));
    EXPECT_TRUE(visible("ImageImpostazioni", 1));
    EXPECT_TRUE(visible("ShapeImpostazioni", 1));
    // TimerLOC must be running again once the test send has finished.
    EXPECT_TRUE(frm->timer("TimerLOC").enabled());
    EXPECT_TRUE(h.boxes->shown().empty());
    EXPECT_FALSE(h.loop.quitting());
}

TEST_F(SettingsTab, TestSendLeavesListenOnlyOnWhenItWasOn) {
    forecastWithClips();
    save();
    h.node->setListenOnly(true);
    testSend();
    std::vector<std::string> log = onAir();
    // The first entry comes from setListenOnly itself; it is not part of the test send, which
    // leaves listen-only on at the end.
    EXPECT_EQ(log.front(), "listen-only-on");  // the operator's
    EXPECT_EQ(log.back(), "ptt-off");
    EXPECT_TRUE(h.node->listenOnly());
}

TEST(SettingsTabCases, TestSendSendsNothingWithTrafficOrWithoutTheTemperatureClip) {
    struct Case {
        const char* name;
        bool onlyWithoutTraffic, traffic, temperatureClip;
    };
    const std::vector<Case> cases = {
        {"traffic while sending only without traffic", true, true, true},
        {"temperature clip missing", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsPage t;
        t.forecastWithClips();
        const std::filesystem::path clip = t.h.folder / "temp" / "T12.WAV";
        if (!c.temperatureClip) test::writeFile(clip, "");  // an empty clip counts as missing
        // Clicking CheckImp(0) makes the bulletin go out only in the absence of traffic.
        if (c.onlyWithoutTraffic) t.click("CheckImp", 0);
        t.save();
        t.h.node->setTrafficFlags(c.traffic, false, false);

        t.testSend();
        EXPECT_TRUE(t.onAir().empty());
        EXPECT_FALSE(t.h.node->pttOn());
        EXPECT_TRUE(t.enabled("ImageImpostazioni", 0));
        EXPECT_TRUE(t.visible("ImageImpostazioni", 1));
        EXPECT_TRUE(t.frm->timer("TimerLOC").enabled());
        // The empty clip is left where it was; the send is skipped without removing it.
        EXPECT_EQ(std::filesystem::exists(clip), c.temperatureClip);
        EXPECT_FALSE(t.h.loop.quitting());
    }
}

TEST_F(SettingsTab, AClipEchoLinkRefusesReleasesTheLinkExplainsTheFormatAndEndsTheProgram) {
    // Only the temperature clip is written at 44100 Hz, and it never plays.
    forecastWithClips(44100);
    save();
    testSend();

    std::vector<std::string> log = onAir();
    ASSERT_GE(log.size(), 2u);
    // Even after the refusal, the link is released, with PTT dropped first and then listen-only.
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"ptt-off", "listen-only-off"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "play T12.WAV"), 0);
    EXPECT_FALSE(h.node->pttOn());
    EXPECT_FALSE(visible("ShapeTX"));
    ASSERT_EQ(h.boxes->shown().size(), 1u);
    EXPECT_EQ(h.boxes->shown()[0].box.icon, MsgIcon::Error);
    EXPECT_EQ(h.boxes->shown()[0].box.text, kMsgFormato);
    EXPECT_TRUE(h.loop.quitting());
}

TEST_F(SettingsTab, AnyOtherFailureShowsTheFatalBoxWithTheButtonIndexAndEndsTheProgram) {
    // Opzioni.ini cannot be replaced: a folder holds its name.
    std::filesystem::remove(h.folder / "Opzioni.ini");
    // A folder now holds the file's name, so writing Opzioni.ini fails.
    test::writeFile(h.folder / "Opzioni.ini" / "x", "x");
    save();

    ASSERT_EQ(h.boxes->shown().size(), 1u);
    EXPECT_EQ(h.boxes->shown()[0].box.icon, MsgIcon::Error);
    // The box names the handler and the index of the clicked button, 0 for save.
    EXPECT_EQ(h.boxes->shown()[0].box.text,
              "ERRORE INTERNO CODICE  75 \rROUTINE ImageImpostazioni_Click \rIndex = 0\r"
              "QUESTO PROGRAMMA VERRA' TERMINATO. ");
    EXPECT_TRUE(h.loop.quitting());
}

}  // namespace
