/*
 * Keeps tools/forecast-service/vocabulary.json in step with the word tables compiled into the
 * forecast service and into the Open-Meteo source. It also checks which page words are chosen for
 * sample wind speeds and skies. The JSON lists are compared element by element and in order, with
 * the arrays turned into string vectors by asStrings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "main/forecast/OpenMeteoTabelle.h"
#include "tools/forecast-service/Vocabulary.h"

namespace ventoria::testing {
namespace {

using namespace ventoria::forecastservice;
namespace openmeteo = ventoria::openmeteo;

template <size_t N>
std::vector<std::string> asStrings(const std::array<std::string_view, N>& list) {
    // Copies each string_view into an owned string, so the array can be compared with the vector
    // that nlohmann::json returns.
    return std::vector<std::string>(list.begin(), list.end());
}

// The voice set is recorded from vocabulary.json: it must list exactly the generator's words.
TEST(ForecastServiceVocabulary, TheJsonListsExactlyTheWordsOfThePages) {
    std::ifstream in(std::string(VENTORIA_SOURCE_DIR) + "/tools/forecast-service/vocabulary.json");
    // The path is built from VENTORIA_SOURCE_DIR, so the test reads the file in the source tree
    // itself.
    ASSERT_TRUE(in.good());
    const nlohmann::json v = nlohmann::json::parse(in);
    EXPECT_EQ(v.at("sky").get<std::vector<std::string>>(), asStrings(kCielo));
    EXPECT_EQ(v.at("sea").get<std::vector<std::string>>(), asStrings(kMare));
    EXPECT_EQ(v.at("wind_intensity").get<std::vector<std::string>>(), asStrings(kIntensitaVento));
    EXPECT_EQ(v.at("wind_speed_max").get<int>(), kVelocitaVentoMax);
    EXPECT_EQ(v.at("wind_directions").get<std::vector<std::string>>(), asStrings(kDirezioniVento));
}

// The voice set covers the Open-Meteo source from the same file: its section must list exactly
// what that source can write into the record.
TEST(ForecastServiceVocabulary, TheJsonListsExactlyTheWordsOfTheOpenMeteoSource) {
    std::ifstream in(std::string(VENTORIA_SOURCE_DIR) + "/tools/forecast-service/vocabulary.json");
    ASSERT_TRUE(in.good());
    const nlohmann::json v = nlohmann::json::parse(in).at("open_meteo");
    EXPECT_EQ(v.at("sky").get<std::vector<std::string>>(), asStrings(openmeteo::kCieli));
    EXPECT_EQ(v.at("sea").get<std::vector<std::string>>(), asStrings(openmeteo::kMari));
    std::vector<std::string> intensita;
    // intensitaVento is called for every whole speed from 0 to the maximum. A word is kept only
    // when it differs from the previous one, so each word appears once, in the order that rising
    // speeds reach it.
    for (int kmh = 0; kmh <= openmeteo::kVelocitaMassima; ++kmh) {
        const std::string w(openmeteo::intensitaVento(kmh));
        if (intensita.empty() || intensita.back() != w) intensita.push_back(w);
    }
    EXPECT_EQ(v.at("wind_intensity").get<std::vector<std::string>>(), intensita);
    EXPECT_EQ(v.at("wind_speed_max").get<int>(), openmeteo::kVelocitaMassima);
    EXPECT_EQ(v.at("temperature_min").get<int>(), openmeteo::kTemperaturaMinima);
    EXPECT_EQ(v.at("temperature_max").get<int>(), openmeteo::kTemperaturaMassima);
    // The compass letters are those of the pages, so that both give the same direction clips.
    EXPECT_EQ(asStrings(openmeteo::kPunti), asStrings(kDirezioniVento));
}

TEST(ForecastServiceVocabulary, EverySpeedHasAnIntensityWord) {
    // The last upper bound in the intensity table is the top speed, so every speed up to the
    // maximum has a word.
    EXPECT_EQ(kIntensitaFinoA.back(), kVelocitaVentoMax);
    struct Case {
        int speed;
        const char* page;
    };
    // The pairs sit on both sides of the boundaries: 10 and 11 change debole to moderato, and 45
    // and 46 change forte to burrasca.
    for (const Case& c : {Case{1, "debole"}, Case{10, "debole"}, Case{11, "moderato"}, Case{30, "teso"},
                          Case{45, "forte"}, Case{46, "burrasca"}, Case{kVelocitaVentoMax, "burrasca"}}) {
        EXPECT_EQ(intensitaPagina(intensitaPerVelocita(c.speed)), c.page) << c.speed;
    }
    EXPECT_EQ(cieloPagina(ParzNuvoloso), "Parz nuvoloso");
    EXPECT_EQ(cieloPagina(Nebbia), "Nebbia");
}

}  // namespace
}  // namespace ventoria::testing
