/*
 * Checks the wind helpers of the forecast record on their own: turning direction letters into
 * words, assembling the wind sentence, and naming the wind from that sentence again.
 */
#include <gtest/gtest.h>

#include "main/forecast/ForecastRecord.h"

namespace ventoria {
namespace {

// Each letter becomes its word followed by a blank, in order, and a hyphen is skipped. VAR and
// text that is not a direction pass through unchanged, with no blank added.
TEST(ForecastRecordTest, DirectionWordsFollowTheLettersInOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"N", "Nord "},
        {"NW", "Nord Ovest "},
        {"NNW", "Nord Nord Ovest "},
        {"ESE", "Est Sud Est "},
        {"WNW", "Ovest Nord Ovest "},
        {"VAR", "VAR"},
        {"N-E", "Nord Est "},
        {"x", "x"},
    };
    for (const auto& [lettere, parole] : cases) EXPECT_EQ(paroleDirezione(lettere), parole) << lettere;
}

// The key picks the word before the direction: 0 gives provenienza and 1 gives direzione. With no
// letters the whole text is empty.
TEST(ForecastRecordTest, WindTextJoinsWithDirezioneOrProvenienza) {
    EXPECT_EQ(testoVento("Forte", "40", "NE", 0), "Forte, velocità 40 Km/h, provenienza Nord Est ");
    EXPECT_EQ(testoVento("Forte", "40", "NE", 1), "Forte, velocità 40 Km/h, direzione Nord Est ");
    EXPECT_EQ(testoVento("Forte", "40", "", 1), "");
}

// Each of the sixteen codes is built into a sentence with both keys and must be named back, so
// both sentence forms are read the same way.
TEST(ForecastRecordTest, NomeVentoNamesAllSixteenPoints) {
    const std::pair<const char*, const char*> cases[] = {
        {"N", "Tramontana"}, {"NNE", "Bora"},       {"NE", "Grecale"},   {"ENE", "Schiavo"},
        {"E", "Levante"},    {"ESE", "Solano"},     {"SE", "Scirocco"},  {"SSE", "Africo"},
        {"S", "Ostro"},      {"SSW", "Cauro"},      {"SW", "Libeccio"},  {"WSW", "Etesia"},
        {"W", "Ponente"},    {"WNW", "Traversone"}, {"NW", "Maestrale"}, {"NNW", "Zefiro"},
    };
    for (const auto& [lettere, nome] : cases) {
        for (int16_t direzione : {0, 1}) {
            std::string vento = testoVento("Moderato", "15", lettere, direzione);
            EXPECT_EQ(NomeVento(vento, direzione), nome) << vento;
        }
    }
}

TEST(ForecastRecordTest, NomeVentoIsEmptyWithoutAKnownCode) {
    const std::string nordOvest = "Moderato, velocità 15 Km/h, direzione Nord Ovest ";
    EXPECT_EQ(NomeVento(nordOvest, 1), "Maestrale");
    // Without its key the words are taken from the 12th character on and form no code.
    EXPECT_EQ(NomeVento(nordOvest, 0), "");
    // A text with no direction words, the VAR direction and an empty text name no wind.
    EXPECT_EQ(NomeVento("(non rilevabile)", 1), "");
    EXPECT_EQ(NomeVento("(non rilevabile)", 0), "");
    EXPECT_EQ(NomeVento("Calmo, velocità 3 Km/h, direzione VAR", 1), "");
    EXPECT_EQ(NomeVento("", 1), "");
    // With key 0 the provenienza text is read, even without a trailing blank.
    EXPECT_EQ(NomeVento("Forte, velocità 40 Km/h, provenienza Est Sud Est", 0), "Solano");
    // The key's own position decides, not where the direction would be: key at the very start.
    EXPECT_EQ(NomeVento("direzione Ovest", 1), "Ponente");
}

}  // namespace
}  // namespace ventoria
