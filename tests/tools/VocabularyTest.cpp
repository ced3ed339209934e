#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/forecast-service/Vocabulary.h"

namespace ventoria::testing {
namespace {

using namespace ventoria::forecastservice;

template <size_t N>
std::vector<std::string> asStrings(const std::array<std::string_view, N>& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// The voice set is recorded from vocabulary.json: it must list exactly the generator's words.
TEST(ForecastServiceVocabulary, TheJsonListsExactlyTheWordsOfThePages) {
    std::ifstream in(std::string(VENTORIA_SOURCE_DIR) + "/tools/forecast-service/vocabulary.json");
    ASSERT_TRUE(in.good());
    const nlohmann::json v = nlohmann::json::parse(in);
    EXPECT_EQ(v.at("sky").get<std::vector<std::string>>(), asStrings(kCielo));
    EXPECT_EQ(v.at("sea").get<std::vector<std::string>>(), asStrings(kMare));
    EXPECT_EQ(v.at("wind_intensity").get<std::vector<std::string>>(), asStrings(kIntensitaVento));
    EXPECT_EQ(v.at("wind_speed_max").get<int>(), kVelocitaVentoMax);
    EXPECT_EQ(v.at("wind_directions").get<std::vector<std::string>>(), asStrings(kDirezioniVento));
}

TEST(ForecastServiceVocabulary, EverySpeedHasAnIntensityWord) {
    EXPECT_EQ(kIntensitaFinoA.back(), kVelocitaVentoMax);
    struct Case {
        int speed;
        const char* page;
    };
    for (const Case& c : {Case{1, "debole"}, Case{10, "debole"}, Case{11, "moderato"}, Case{30, "teso"},
                          Case{45, "forte"}, Case{46, "burrasca"}, Case{kVelocitaVentoMax, "burrasca"}}) {
        EXPECT_EQ(intensitaPagina(intensitaPerVelocita(c.speed)), c.page) << c.speed;
    }
    EXPECT_EQ(cieloPagina(ParzNuvoloso), "Parz nuvoloso");
    EXPECT_EQ(cieloPagina(Nebbia), "Nebbia");
}

}  // namespace
}  // namespace ventoria::testing
