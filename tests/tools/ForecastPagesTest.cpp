/*
 * Tests the HTML pages that the local forecast service serves. Each test starts its own
 * ServiceProcess with forced flags (--now, --dst, --seed) and fetches paths from it. The rows come
 * back from pageRowLines as lists of lines, and rowHours and hoursText reduce them to a text of
 * row hours that can be compared. The checks cover several things: the rows follow the clock and
 * the daylight saving state, every cell matches the vocabulary tables from Vocabulary.h, the sea
 * page lines up with the forecast page, the same seed, city and time give the same page, and
 * malformed requests are refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>

#include "tests/tools/ServiceProcess.h"
#include "tools/forecast-service/Vocabulary.h"

namespace ventoria::testing {
namespace {

using namespace ventoria::forecastservice;

// Both paths ask about the same city: type=tri1 gives the forecast page and type=sea1 gives the
// sea page.
const std::string kForecast = "/box/previsioni.php?citta=12345&type=tri1";
const std::string kSea = "/box/previsioni.php?citta=12345&type=sea1";

// Each row must arrive as exactly two lines. The hour comes from the second line, where substr(4,
// 2) skips "<td>" and keeps two digits, so "<td>13:00</td>" gives "13". A row of any other size
// fails the EXPECT and is skipped, which makes the list shorter.
std::vector<std::string> rowHours(const std::string& page) {
    std::vector<std::string> hours;
    for (const auto& row : pageRowLines(page, 2)) {
        EXPECT_EQ(row.size(), 2u);
        if (row.size() == 2) hours.push_back(row[1].substr(4, 2));
    }
    return hours;
}

// Joins with single spaces and adds no leading space: {"13", "16"} gives "13 16", and an empty
// list gives "".
std::string hoursText(const std::vector<std::string>& hours) {
    std::string text;
    for (const auto& h : hours) text += (text.empty() ? "" : " ") + h;
    return text;
}

TEST(ForecastServicePages, RowsEveryThreeHoursFollowTheClockAndItsDaylightSavingState) {
    struct Case {
        const char* now;
        const char* dst;
        const char* hours;  // the rows of both pages, in page order
        const char* firstDay;
    };
    // The cases show that the first row is the first grid hour at or after the clock's hour, with
    // the minutes dropped. The grid is 01, 04 … 22 in standard time and 02, 05 … 23 under daylight
    // saving. For example, 13:20 gives 13 without daylight saving but 14 with it, and 00:10 gives
    // 01. At 23:30 on 31 December the next grid hour is 01 the following day, so the first day is
    // 1 January 2025. There are 16 rows, three hours apart.
    const Case cases[] = {
        {"2024-01-15 13:20", "0", "13 16 19 22 01 04 07 10 13 16 19 22 01 04 07 10",
         "Lunedì 15 gennaio 2024"},
        {"2024-07-15 13:20", "1", "14 17 20 23 02 05 08 11 14 17 20 23 02 05 08 11", "Lunedì 15 luglio 2024"},
        {"2024-01-15 10:59", "0", "10 13 16 19 22 01 04 07 10 13 16 19 22 01 04 07",
         "Lunedì 15 gennaio 2024"},
        {"2024-01-15 00:10", "0", "01 04 07 10 13 16 19 22 01 04 07 10 13 16 19 22",
         "Lunedì 15 gennaio 2024"},
        {"2024-12-31 23:30", "0", "01 04 07 10 13 16 19 22 01 04 07 10 13 16 19 22",
         "Mercoledì 1 gennaio 2025"},
        {"2024-07-15 23:30", "1", "23 02 05 08 11 14 17 20 23 02 05 08 11 14 17 20", "Lunedì 15 luglio 2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.now) + " dst " + c.dst);
        // Each case starts a fresh service, so the forced clock and daylight saving flag belong to
        // that case alone.
        ServiceProcess service({"--now", c.now, "--dst", c.dst});
        const auto [status, page] = service.get(kForecast);
        ASSERT_EQ(status, 200);
        EXPECT_EQ(hoursText(rowHours(page)), c.hours);
        // The sea page must carry exactly the same hours as the forecast page.
        EXPECT_EQ(hoursText(rowHours(service.get(kSea).second)), c.hours);
        // The day heading before the first row names the first row's date.
        const size_t firstRow = page.find(kMarker);
        // The search runs backwards from the first row to find the nearest day heading before it.
        // The text between them must name the first row's date, which is not always today's date,
        // as the 31 December case shows.
        const size_t heading = page.rfind("<tr class=\"giorno\">", firstRow);
        ASSERT_NE(heading, std::string::npos);
        EXPECT_NE(page.substr(heading, firstRow - heading).find(c.firstDay), std::string::npos);
    }
}

// No --dst is passed here, so the daylight saving state comes from TZ. TZ is set before both
// services start and restored, or unset if it was unset, as soon as they are up, so later tests
// see it unchanged. In July the first row is 14, on the daylight saving grid; in January it is 13.
TEST(ForecastServicePages, WithoutForcingTheDaylightSavingStateComesFromTheTimeZone) {
    const char* saved = std::getenv("TZ");
    const std::string savedTz = saved ? saved : "";
    setenv("TZ", "Europe/Rome", 1);
    ServiceProcess summer({"--now", "2024-07-15 13:20"});
    ServiceProcess winter({"--now", "2024-01-15 13:20"});
    if (saved) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    EXPECT_EQ(rowHours(summer.get(kForecast).second).front(), "14");
    EXPECT_EQ(rowHours(winter.get(kForecast).second).front(), "13");
}

// The sky texts as the page writes them, with their place in the list.
std::map<std::string, int> pageSkyTexts() {
    // Maps each page text to its index in kCielo. If two indices shared a text, the later index
    // would overwrite the earlier one.
    std::map<std::string, int> texts;
    for (int i = 0; i < static_cast<int>(kCielo.size()); ++i) texts[cieloPagina(i)] = i;
    return texts;
}

// Checks every cell that the program parses, for 30 cities on a January morning. The cells at
// index 0 and index 6 are not checked.
TEST(ForecastServicePages, ForecastRowsHaveTheLinesTheProgramReads) {
    ServiceProcess service({"--now", "2024-01-20 07:00", "--dst", "0"});
    const std::regex hour(R"re(<td>(\d\d):00</td>)re");
    const std::regex icon(R"re(.*<img src="(ico/\d+\.png)".*)re");
    const std::regex sky(R"re(<td>([^<]+)</td>)re");
    const std::regex temp(R"re(<td class="temp">(-?\d+\.\d)&nbsp;.*)re");
    const std::regex wind(R"re(<td>([A-Z]+) (\d+)&nbsp;km/h<br>([a-z]+)</td>)re");
    const std::regex visibility(R"re(<td>(>?\d+(Km|m))<br>([a-z]+)</td>)re");
    const std::regex humidity(R"re(<td class="umidita">(\d+)&nbsp;%</td>)re");
    const std::map<std::string, int> skies = pageSkyTexts();
    bool negative = false;
    for (int citta = 1; citta <= 30; ++citta) {
        const std::string path = "/box/previsioni.php?citta=" + std::to_string(citta) + "&type=tri1";
        const auto rows = pageRowLines(service.get(path).second, 9);
        ASSERT_EQ(rows.size(), 16u) << path;
        for (const auto& row : rows) {
            std::smatch m;
            ASSERT_EQ(row.size(), 9u);
            EXPECT_TRUE(std::regex_match(row[1], hour)) << row[1];
            ASSERT_TRUE(std::regex_match(row[2], m, icon)) << row[2];
            const std::string iconSource = m[1];
            ASSERT_TRUE(std::regex_match(row[3], m, sky)) << row[3];
            ASSERT_TRUE(skies.count(m[1])) << m[1];
            // The icon number is the sky's index plus one, so the sky at index 0 must show
            // ico/1.png.
            EXPECT_EQ(iconSource, "ico/" + std::to_string(skies.at(m[1]) + 1) + ".png");
            ASSERT_TRUE(std::regex_match(row[4], m, temp)) << row[4];
            // This flag stays true once any temperature in any city is below zero. It is checked
            // after the loop.
            negative = negative || std::stod(m[1]) < 0;
            ASSERT_TRUE(std::regex_match(row[5], m, wind)) << row[5];
            // The wind cell must name a direction from kDirezioniVento and give a speed from 1 to
            // kVelocitaVentoMax. Its word must be the one that intensitaPagina gives for
            // intensitaPerVelocita of that speed.
            EXPECT_NE(std::find(kDirezioniVento.begin(), kDirezioniVento.end(), m[1].str()),
                      kDirezioniVento.end());
            const int speed = std::stoi(m[2]);
            EXPECT_GE(speed, 1);
            EXPECT_LE(speed, kVelocitaVentoMax);
            EXPECT_EQ(m[3].str(), intensitaPagina(intensitaPerVelocita(speed)));
            // Visibility is an optional '>', digits, then Km or m, then <br> and a lowercase word.
            EXPECT_TRUE(std::regex_match(row[7], visibility)) << row[7];
            ASSERT_TRUE(std::regex_match(row[8], m, humidity)) << row[8];
            EXPECT_LE(std::stoi(m[1]), 100);
        }
    }
    EXPECT_TRUE(negative) << "no city below zero on a January morning";
}

// The sea page uses six lines per row and the forecast page nine, and the two pages are compared
// row by row at the same index.
TEST(ForecastServicePages, SeaRowsMatchTheForecastRowsHourByHour) {
    ServiceProcess service({"--now", "2024-03-02 16:45", "--dst", "0"});
    const auto forecast = pageRowLines(service.get(kForecast).second, 9);
    const auto sea = pageRowLines(service.get(kSea).second, 6);
    ASSERT_EQ(sea.size(), forecast.size());
    const std::regex icon(R"re(.*<img src="(ico/mare_(\d)\.gif)".*)re");
    const std::regex state(R"re(<td>([^<]+)</td>)re");
    const std::regex windIcon(R"re(.*<img src="ico/vento_([A-Z]+)\.png".*)re");
    for (size_t i = 0; i < sea.size(); ++i) {
        std::smatch m;
        ASSERT_EQ(sea[i].size(), 6u);
        EXPECT_EQ(sea[i][1], forecast[i][1]);  // the same hour
        ASSERT_TRUE(std::regex_match(sea[i][2], m, icon)) << sea[i][2];
        const int seaIcon = std::stoi(m[2]);
        ASSERT_TRUE(std::regex_match(sea[i][3], m, state)) << sea[i][3];
        // A text missing from kMare gives an index equal to kMare.size(), which fails the
        // ASSERT_LT. The digit in mare_N must be the index plus one.
        const auto index = std::find(kMare.begin(), kMare.end(), m[1].str()) - kMare.begin();
        ASSERT_LT(index, static_cast<long>(kMare.size())) << m[1];
        EXPECT_EQ(seaIcon, index + 1);
        ASSERT_TRUE(std::regex_match(sea[i][5], m, windIcon)) << sea[i][5];
        // The wind icon shows the direction of the forecast row's wind cell.
        EXPECT_EQ(forecast[i][5].rfind("<td>" + m[1].str() + " ", 0), 0u) << forecast[i][5];
    }
}

TEST(ForecastServicePages, PagesFollowFromTheSeedTheCityAndTheTime) {
    const std::vector<std::string> now = {"--now", "2024-05-10 09:15", "--dst", "1"};
    // Appends the shared clock flags after the given flags, so each service differs only in its
    // seed.
    auto with = [&now](std::vector<std::string> more) {
        more.insert(more.end(), now.begin(), now.end());
        return more;
    };
    ServiceProcess first(with({"--seed", "7"}));
    ServiceProcess again(with({"--seed", "7"}));
    ServiceProcess other(with({"--seed", "8"}));
    const std::string page = first.get(kForecast).second;
    ASSERT_FALSE(page.empty());
    // The same seed gives identical forecast and sea pages. A different seed, or a different city
    // with the same seed, gives a different page.
    EXPECT_EQ(again.get(kForecast).second, page);
    EXPECT_EQ(again.get(kSea).second, first.get(kSea).second);
    EXPECT_NE(other.get(kForecast).second, page);
    EXPECT_NE(first.get("/box/previsioni.php?citta=54321&type=tri1").second, page);
}

// The refused paths are a city with a letter, no city, an empty city, an unknown type, no type and
// a negative city; each must get 400.
TEST(ForecastServicePages, BadPageRequestsAreRefused) {
    ServiceProcess service({});
    for (const char* path :
         {"/box/previsioni.php?citta=12a45&type=tri1", "/box/previsioni.php?type=tri1",
          "/box/previsioni.php?citta=&type=sea1", "/box/previsioni.php?citta=12345&type=tri2",
          "/box/previsioni.php?citta=12345", "/box/previsioni.php?citta=-1&type=tri1"}) {
        EXPECT_EQ(service.get(path).first, 400) << path;
    }
    // A valid request still gets 200 after the refusals, so refusing a request does not stop the
    // service from answering.
    EXPECT_EQ(service.get(kForecast).first, 200);
}

}  // namespace
}  // namespace ventoria::testing
