#include <gtest/gtest.h>

#include "../Harness.h"
#include "main/frame/FirstRunForm.h"
#include "common/InstallationSettings.h"
#include "platform/sim/ScriptedMessageBoxes.h"

using namespace ventoria;

TEST(InstallationSettings, ReadsTheValuesAndRefusesACityCodeThatIsNotDigits) {
    auto s = InstallationSettings::parse("# commento\r\nCodiceCitta=1005\r\nNomeCitta = bologna\nNominativoStazione=IQ0SIM\n"
                                         "FileCA=/etc/ca.pem\n");
    EXPECT_EQ(s.CodiceCitta, "1005");
    EXPECT_EQ(s.NomeCitta, "bologna");
    EXPECT_EQ(s.NominativoStazione, "IQ0SIM");
    EXPECT_EQ(s.FileCA, "/etc/ca.pem");
    EXPECT_EQ(InstallationSettings::parse(s.toText()).toText(), s.toText());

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

    f("TextCampo", 0).setText("1012");
    f.fire(FormEvent::Click, "CmdConferma");
    ASSERT_TRUE(first.result().has_value());
    EXPECT_EQ(first.result()->NomeCitta, "reggio+di+calabria");
    EXPECT_FALSE(f.visible());
    auto loaded = InstallationSettings::load(folder);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->CodiceCitta, "1012");
    std::filesystem::remove_all(folder);
}
