/*
 * Tests InstallationSettings, the key=value text of the installation, and FirstRunForm, the window
 * that fills it in at the first start. parse reads the text and throws std::invalid_argument with
 * an Italian message naming the fault, and toText writes it back so that a second parse
 * round-trips. The form validates its three text fields and chosen source on CmdConferma. On
 * success it saves installazione.ini in the folder and exposes the result; on failure it shows one
 * message box per attempt and stays visible. ask shows the form and runs the event loop until a
 * confirm, an exit or the loop's quit.
 */
#include <gtest/gtest.h>

#include "../Harness.h"
#include "common/InstallationSettings.h"
#include "main/frame/FirstRunForm.h"
#include "platform/sim/ScriptedMessageBoxes.h"
#include "platform/sim/VirtualEventLoop.h"

using namespace ventoria;

TEST(InstallationSettings, ReadsTheValuesAndRefusesACityCodeThatIsNotDigits) {
    // Mixes CRLF and LF line ends, a '#' comment line and spaces around '='. The values come back
    // trimmed.
    auto s = InstallationSettings::parse(
        "# commento\r\nCodiceCitta=1005\r\nNomeCitta = bologna\nNominativoStazione=IQ0SIM\n"
        "FileCA=/etc/ca.pem\n");
    EXPECT_EQ(s.CodiceCitta, "1005");
    EXPECT_EQ(s.NomeCitta, "bologna");
    EXPECT_EQ(s.NominativoStazione, "IQ0SIM");
    EXPECT_EQ(s.FileCA, "/etc/ca.pem");
    // Writing the settings and parsing them again must give the same text.
    EXPECT_EQ(InstallationSettings::parse(s.toText()).toText(), s.toText());

    // Each text must make parse throw with a message containing the fragment. ADD_FAILURE records
    // a failure without stopping the loop if parse returns. A city code with letters or with '&'
    // is refused, as are an unknown key and a line without '='.
    struct Bad {
        std::string text, says;
    } bad[] = {
        {"CodiceCitta=12a4\n", "sono ammesse soltanto cifre"},
        {"CodiceCitta=1&type=x\n", "sono ammesse soltanto cifre"},
        {"NomeCitta=roma\n", "è vuoto"},
        {"CodiceCitta=1\nColore=3\n", "chiave sconosciuta"},
        {"CodiceCitta\n", "manca il segno '='"},
    };
    for (const Bad& b : bad) {
        try {
            InstallationSettings::parse(b.text);
            ADD_FAILURE() << b.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
}

TEST(FirstRunForm, ItsCommandsArePushButtonsWithTheirCaptionsInEveryView) {
    auto folder = test::freshFolder("first-buttons");
    ScriptedMessageBoxes boxes;
    FirstRunForm first(folder, boxes);
    Form& f = first.form();
    // Not text that happens to react to clicks: each view draws them as its buttons.
    for (auto [name, caption] : {std::pair{"CmdConferma", "Conferma"}, std::pair{"CmdEsci", "Esci"}}) {
        EXPECT_EQ(f(name).kind(), ControlKind::CommandButton) << name;
        EXPECT_STREQ(controlKindName(f(name).kind()), "button");
        EXPECT_EQ(f(name).caption(), caption);
    }
    f.setVisible(true);
    // fire returns true when a handler ran. CmdEsci marks the form cancelled and hides it.
    EXPECT_TRUE(f.fire(FormEvent::Click, "CmdEsci"));
    EXPECT_TRUE(first.cancelled());
    EXPECT_FALSE(f.visible());
}

TEST(FirstRunForm, StoresTheValuesOnlyWhenTheyAreValid) {
    auto folder = test::freshFolder("first");
    ScriptedMessageBoxes boxes;
    FirstRunForm first(folder, boxes);
    Form& f = first.form();
    f.setVisible(true);
    f("TextCampo", 0).setText("12x");
    f("TextCampo", 1).setText("  Reggio di   Calabria ");
    f("TextCampo", 2).setText("IQ0SIM");
    f.fire(FormEvent::Click, "CmdConferma");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].box.text.find("non è valido"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "installazione.ini"));
    EXPECT_TRUE(f.visible());

    // A line break in a field (typed or pasted on the web page) would add a line to the file.
    f("TextCampo", 0).setText("1012");
    for (const char* nominativo : {"IQ0X\nPippo=1", "IQ0X\rPippo=1", "IQ0\tX", "IQ0X\x7f"}) {
        f("TextCampo", 2).setText(nominativo);
        f.fire(FormEvent::Click, "CmdConferma");
        EXPECT_NE(boxes.shown().back().box.text.find("NominativoStazione contiene un carattere di controllo"),
                  std::string::npos)
            << boxes.shown().back().box.text;
        EXPECT_FALSE(std::filesystem::exists(folder / "installazione.ini"));
        EXPECT_FALSE(first.result().has_value());
    }
    EXPECT_EQ(boxes.shown().size(), 5u);
    // save refuses a line break in a value by itself, so the check does not depend on the form.
    InstallationSettings diretto;
    diretto.CodiceCitta = "1012";
    diretto.NomeCitta = "roma\nNodo=svxlink";
    EXPECT_THROW(diretto.save(folder), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(folder / "installazione.ini"));

    // Only the callsign changes; code 1012 and the city typed above are still in their fields.
    f("TextCampo", 2).setText("IQ0SIM");
    f.fire(FormEvent::Click, "CmdConferma");
    ASSERT_TRUE(first.result().has_value());
    EXPECT_EQ(first.result()->NomeCitta, "reggio+di+calabria");
    EXPECT_FALSE(f.visible());
    auto loaded = InstallationSettings::load(folder);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->CodiceCitta, "1012");
    std::filesystem::remove_all(folder);
}

TEST(InstallationSettings, TheForecastSourceAndTheTownsCoordinates) {
    struct Caso {
        std::string testo;
        InstallationSettings::Fonte fonte;
    } casi[] = {
        // No source given: the pages where a page address is set, else Open-Meteo.
        {"CodiceCitta=1\nIndirizzoMeteo=https://pagine.example.net\n", InstallationSettings::Fonte::Pagine},
        {"CodiceCitta=1\n", InstallationSettings::Fonte::OpenMeteo},
        {"CodiceCitta=1\nIndirizzoMeteo=\n", InstallationSettings::Fonte::OpenMeteo},
        {"CodiceCitta=1\nFonteMeteo=pagine\n", InstallationSettings::Fonte::Pagine},
        {"CodiceCitta=1\nFonteMeteo=automatica\n", InstallationSettings::Fonte::Automatica},
        {"FonteMeteo=open-meteo\nNomeCitta=roma\n", InstallationSettings::Fonte::OpenMeteo},
    };
    // With no FonteMeteo, a non-empty IndirizzoMeteo selects the pages; an empty or absent one
    // selects Open-Meteo. An explicit open-meteo source accepts a text without CodiceCitta.
    for (const Caso& c : casi) EXPECT_EQ(InstallationSettings::parse(c.testo).fonte(), c.fonte) << c.testo;

    auto s = InstallationSettings::parse("FonteMeteo=open-meteo\nLatitudine=38.1105\nLongitudine=-15.5\n");
    ASSERT_TRUE(s.coordinate().has_value());
    EXPECT_DOUBLE_EQ(s.coordinate()->first, 38.1105);
    EXPECT_DOUBLE_EQ(s.coordinate()->second, -15.5);
    EXPECT_EQ(InstallationSettings::parse(s.toText()).toText(), s.toText());
    // A latitude without a longitude gives no coordinates.
    EXPECT_FALSE(InstallationSettings::parse("FonteMeteo=open-meteo\nLatitudine=38.1\n").coordinate());

    // Refused values: an unknown source, automatica without a city code, a comma as the decimal
    // sign, a latitude of 91, trailing letters and nan.
    const std::pair<std::string, std::string> bad[] = {
        {"CodiceCitta=1\nFonteMeteo=satellite\n", "FonteMeteo"},
        {"FonteMeteo=automatica\n", "è vuoto"},
        {"FonteMeteo=open-meteo\nLatitudine=38,1\n", "Latitudine"},
        {"FonteMeteo=open-meteo\nLatitudine=91\n", "Latitudine"},
        {"FonteMeteo=open-meteo\nLongitudine=15E\n", "Longitudine"},
        {"FonteMeteo=open-meteo\nLongitudine=nan\n", "Longitudine"},
    };
    for (const auto& [testo, dice] : bad) {
        try {
            InstallationSettings::parse(testo);
            ADD_FAILURE() << testo;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(dice), std::string::npos) << e.what();
        }
    }
}

TEST(FirstRunForm, AskShowsTheWindowAndWaitsForTheValuesTheExitOrTheEndOfTheProgram) {
    struct Case {
        const char* name;
        std::function<void(Form&, VirtualEventLoop&)> sysop;
        bool stored;
    };
    const Case cases[] = {
        {"confirmed",
         [](Form& f, VirtualEventLoop&) {
             f("TextCampo", 0).setText("1012");
             f("TextCampo", 1).setText("Bologna");
             f("TextCampo", 2).setText("IQ0SIM");
             f.fire(FormEvent::Click, "CmdConferma");
         },
         true},
        {"exit", [](Form& f, VirtualEventLoop&) { f.fire(FormEvent::Click, "CmdEsci"); }, false},
        {"program ended", [](Form&, VirtualEventLoop& loop) { loop.quit(0, "test"); }, false},
    };
    for (const Case& c : cases) {
        auto folder = test::freshFolder(std::string("first-ask-") + c.name);
        ScriptedMessageBoxes boxes;
        VirtualEventLoop loop;
        FirstRunForm first(folder, boxes);
        bool shownWhileWaiting = false;
        // Runs at 5000 ms inside ask's loop, so it sees whether the form is shown while ask waits,
        // then acts as the operator.
        loop.schedule(5000, [&] {
            shownWhileWaiting = first.form().visible();
            c.sysop(first.form(), loop);
        });
        const std::optional<InstallationSettings> got = first.ask(loop);
        EXPECT_TRUE(shownWhileWaiting) << c.name;
        // ask returns at the virtual time of the event that ended it, with no further time run.
        EXPECT_EQ(loop.nowMs(), 5000) << c.name;
        EXPECT_EQ(got.has_value(), c.stored) << c.name;
        EXPECT_EQ(InstallationSettings::load(folder).has_value(), c.stored) << c.name;
        if (got) {
            // "Bologna" is stored in lower case.
            EXPECT_EQ(got->NomeCitta, "bologna");
        }
    }
}

TEST(FirstRunForm, OffersTheSourceWithOpenMeteoChosenWithoutAPageAddress) {
    auto folder = test::freshFolder("first-source");
    ScriptedMessageBoxes boxes;
    FirstRunForm first(folder, boxes);
    Form& f = first.form();
    f.setVisible(true);
    // Option 1 starts selected. Confirming with no city code saves FonteMeteo=open-meteo.
    EXPECT_EQ(f("OpzFonte", 0).value(), 0);
    EXPECT_EQ(f("OpzFonte", 1).value(), 1);
    // Open-Meteo needs no city code.
    f("TextCampo", 1).setText("Lamezia Terme");
    f("TextCampo", 2).setText("IQ0SIM");
    f.fire(FormEvent::Click, "CmdConferma");
    ASSERT_TRUE(first.result().has_value());
    EXPECT_EQ(first.result()->FonteMeteo, "open-meteo");
    EXPECT_EQ(InstallationSettings::load(folder)->fonte(), InstallationSettings::Fonte::OpenMeteo);

    // The pages need it.
    FirstRunForm second(folder, boxes);
    Form& g = second.form();
    g.setVisible(true);
    g("OpzFonte", 2).setValue(1);
    g.fire(FormEvent::Click, "OpzFonte", 2);
    // Clicking option 2 clears option 1. With it, an empty city code is refused with "è vuoto";
    // once the code is filled in, the saved source reads back as Automatica.
    EXPECT_EQ(g("OpzFonte", 1).value(), 0);
    g("TextCampo", 1).setText("Lamezia Terme");
    g.fire(FormEvent::Click, "CmdConferma");
    EXPECT_FALSE(second.result().has_value());
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_NE(boxes.shown().back().box.text.find("è vuoto"), std::string::npos);
    g("TextCampo", 0).setText("1012");
    g.fire(FormEvent::Click, "CmdConferma");
    ASSERT_TRUE(second.result().has_value());
    EXPECT_EQ(InstallationSettings::load(folder)->fonte(), InstallationSettings::Fonte::Automatica);
    std::filesystem::remove_all(folder);
}
