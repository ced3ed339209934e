// The image buttons and their pages, the return from the map page, the exit that saves the
// options, the minimise a minute after start-up, and the title that types itself.
#include <gtest/gtest.h>

#include <sstream>

#include "../Harness.h"
#include "main/ground/OptionsFile.h"
#include "platform/sim/VirtualEventLoop.h"

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::readFile;
using ventoria::test::writeFile;

namespace {

constexpr int kMappa = 3;

std::vector<std::string> righe(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line, '\n')) out.push_back(line);
    return out;
}

// A started program whose regional map is known, so that the map button shows; no forecast
// cycle starts on its own.
struct Programma {
    Harness h;
    FrmTemp& frm;
    Form& f;
    Programma() : frm(h.start()), f(h.form()) {
        frm.timer("TimerAvvioSoft").setEnabled(false);
        frm.timer("TimerOrario").setEnabled(false);
        f("ImagePulsante", kMappa).setVisible(true);
        f("ShapePulsante", kMappa).setVisible(true);
    }
    int pagina() { return f("SSTab1").value(); }
    // A click as the window delivers it, at the event boundary.
    void clic(int i) {
        bool handled = false;
        h.loop.dispatch("ImagePulsante_Click",
                        [&] { handled = f.fire(FormEvent::Click, "ImagePulsante", i); });
        ASSERT_TRUE(handled || h.loop.quitting()) << i;
    }
};

}  // namespace

TEST(Navigation, EachButtonSwitchesOnItsOwnPageOnly) {
    Programma a;
    Form& f = a.f;
    for (int n : {1, 2, 3, 0, 2}) {
        SCOPED_TRACE(n);
        // What every click clears first: the update result line and its frame.
        f("ShapeAggiornamenti", 1).setVisible(true);
        f("LabelAgg", 0).setCaption("Nessun aggiornamento disponibile");
        f("ImageAggiorna").setVisible(false);
        f("ShapeAggiornamenti", 2).setVisible(false);
        a.clic(n);
        EXPECT_EQ(a.pagina(), n);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(f("SSTab1").tabEnabled(p), p == n) << p;
        EXPECT_FALSE(f("ShapeAggiornamenti", 1).visible());
        EXPECT_EQ(f("LabelAgg", 0).caption(), "");
        EXPECT_EQ(f("ImageAggiorna").visible(), n == 2);
        EXPECT_EQ(f("ShapeAggiornamenti", 2).visible(), n == 2);
        EXPECT_EQ(a.frm.timer("TimerTornaC").enabled(), n == kMappa);
    }
    // Pictures 7 to 9 belong to the array but lead to no page: only the first step runs.
    a.clic(kMappa);
    for (int i = 7; i <= 9; ++i) {
        f("ShapeAggiornamenti", 1).setVisible(true);
        f("LabelAgg", 0).setCaption("x");
        a.clic(i);
        EXPECT_EQ(a.pagina(), kMappa);
        EXPECT_TRUE(a.frm.timer("TimerTornaC").enabled());
        EXPECT_FALSE(f("ShapeAggiornamenti", 1).visible());
        EXPECT_EQ(f("LabelAgg", 0).caption(), "");
    }
}

TEST(Navigation, ButtonsCarryTheirToolTipsAndTheHandCursor) {
    Harness h;
    Form& f = h.create().form();
    const char* const tips[] = {" Console principale", " Impostazioni", " Aggioramento software",
                                " Mappa meteo regionale", ""};
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(f("ImagePulsante", i).toolTip(), tips[i]) << i;
    for (const auto& c : f.controls()) {
        const std::string& n = c->name();
        bool hand = n == "ImagePulsante" || n == "ImageImpostazioni" || n == "ImageAggiorna" ||
                    n == "ImagePrincipale";
        EXPECT_EQ(c->handCursor(), hand) << c->id();
    }
}

TEST(Navigation, TheMapPageReturnsToTheConsoleAfterThirtySecondsUnlessAnotherPageIsOpened) {
    Programma a;
    a.clic(kMappa);
    a.h.runFor(29999);
    EXPECT_EQ(a.pagina(), kMappa);
    a.h.runFor(1);
    EXPECT_EQ(a.pagina(), 0);
    EXPECT_TRUE(a.f("SSTab1").tabEnabled(0));
    EXPECT_FALSE(a.f("SSTab1").tabEnabled(kMappa));
    EXPECT_FALSE(a.frm.timer("TimerTornaC").enabled());

    // Another page opened meanwhile stays.
    a.clic(kMappa);
    a.h.runFor(10000);
    a.clic(1);
    a.h.runFor(60000);
    EXPECT_EQ(a.pagina(), 1);
    EXPECT_FALSE(a.frm.timer("TimerTornaC").enabled());
}

TEST(Navigation, ExitStoresTheCheckBoxesAsTheyStandAndTheNumbersAsLastSaved) {
    Programma a;
    Form& f = a.f;
    const std::vector<std::string> salvate = righe(readFile(a.h.folder / "Opzioni.ini"));
    ASSERT_EQ(salvate.size(), 15u);
    a.clic(1);
    // Unsaved edits, as the window delivers them: the value first, then the event.
    auto spunta = [&](int i) {
        Control& box = f("CheckImp", i);
        box.setValue(box.value() ? 0 : 1);
        ASSERT_TRUE(f.fire(FormEvent::Click, "CheckImp", i));
    };
    spunta(chk::SoloSenzaTraffico);
    spunta(chk::VoceTemperatura);
    spunta(chk::RiduciIcona);
    f("OpzMin", 0).setValue(0);
    f("OpzMin", 1).setValue(1);  // "soltanto alle ore xx:45"
    ASSERT_TRUE(f.fire(FormEvent::Click, "OpzMin", 1));
    f("TextMin", 0).setText("40");
    f.fire(FormEvent::Change, "TextMin", 0);
    f("TextMin", 1).setText("700");
    f.fire(FormEvent::Change, "TextMin", 1);
    ASSERT_TRUE(a.frm.timer("TimerLampDisk").enabled());  // the settings are unsaved

    a.clic(4);
    EXPECT_TRUE(a.h.loop.quitting());
    EXPECT_FALSE(f.enabled());
    EXPECT_FALSE(f.visible());
    std::vector<std::string> attese = salvate;
    attese[1] = "1\r";            // SoloSenzaTraffico
    attese[4] = "0\r";            // VoceTemperatura
    attese[9] = "-2147483633\r";  // the panel colour, written as a number as the save writes it
    attese[12] = "1\r";           // only at minute 45
    attese[14] = "1\r";           // RiduciIcona
    EXPECT_EQ(righe(readFile(a.h.folder / "Opzioni.ini")), attese);
    EXPECT_EQ(attese[0], "15\r");  // the minutes and the pause as last saved
    EXPECT_EQ(attese[2], "0\r");
    EXPECT_EQ(a.h.events("exit").size(), 1u);
}

TEST(Navigation, RiduciIconaMinimisesTheWindowOnceAMinuteAfterTheStart) {
    Harness h;
    std::string opzioni = kDefaultOptionsText;
    opzioni.replace(opzioni.size() - 3, 1, "1");  // the last line, RiduciIcona
    writeFile(h.folder / "Opzioni.ini", opzioni);
    FrmTemp& frm = h.start();
    // Armed before the title typed itself (2.1 s here): minimised 60 s after being armed.
    ASSERT_TRUE(frm.timer("TimerRidIcona").enabled());
    h.runFor(57000);
    EXPECT_FALSE(h.form().minimized());
    h.runFor(3000);
    EXPECT_TRUE(h.form().minimized());
    EXPECT_FALSE(frm.timer("TimerRidIcona").enabled());
    h.form().setMinimized(false);  // the operator restores it: it stays so
    h.runFor(180000);
    EXPECT_FALSE(h.form().minimized());
}

TEST(Navigation, AFortyCharacterTitleTypesItselfInAboutTwoSecondsHandlingEventsMeanwhile) {
    VirtualEventLoop loop;
    Form form("FrmTemp", 6000, 4500);
    const std::string titolo = "Ventoria v1.0.2024 - [IQ0TST] è già qui!";  // 40 characters, UTF-8
    form.setCaption(titolo);
    std::map<int, std::string> visto;
    for (int t : {50, 125, 1075, 2025, 2075}) loop.schedule(t, [&, t] { visto[t] = form.caption(); });
    TitleScroll(form, loop);
    EXPECT_EQ(loop.nowMs(), 2100);
    EXPECT_TRUE(form.visible());
    EXPECT_EQ(form.caption(), titolo);
    EXPECT_EQ(visto[50], "");
    EXPECT_EQ(visto[125], "V");
    EXPECT_EQ(visto[1075], "Ventoria v1.0.2024 -");  // 20 characters after 0.1 s + 19 x 0.05 s
    EXPECT_EQ(visto[2025], "Ventoria v1.0.2024 - [IQ0TST] è già qui");
    EXPECT_EQ(visto[2075], titolo);
}
