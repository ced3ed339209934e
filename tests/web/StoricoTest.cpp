// The history the web page shows, fed by the program's timeline records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "main/headless/Storico.h"

namespace ventoria {
namespace {

// Moves both the monotonic milliseconds and the local time. Days carry, but months do not.
// Example: 10:00 plus 25 minutes gives total 625, which is 10:25; adding 48 × 60 more gives total
// 3505, so 2 days are added and 3505 % 1440 = 625 leaves 10:25.
struct FakeClock : Clock {
    LocalDateTime t{2026, 12, 12, 10, 0, 0, 6, false};
    int64_t ms = 0;
    LocalDateTime now() const override { return t; }
    int64_t monotonicMs() const override { return ms; }
    void advanceMinutes(int m) {
        ms += int64_t(m) * 60000;
        int total = t.hour * 60 + t.minute + m;
        t.day += total / (24 * 60);
        total %= 24 * 60;
        t.hour = total / 60;
        t.minute = total % 60;
    }
};

// voci is read through a lambda, so a test can change it; published counts each call of the
// publishing callback.
struct Fixture {
    FakeClock clock;
    NullTimeline null;
    std::vector<std::string> voci{"ora", "temperatura"};
    int published = 0;
    Storico storico{clock, null, [this] { return voci; }, [this](const std::string&) { ++published; }};
};

// The items are taken when the bulletin starts sending: changing voci before "sent" does not alter
// them. 6400 ms between the two records gives 6.4 s on the air. "sending" and "sent" make one
// entry.
TEST(Storico, ABulletinThatWentOutHasItsItemsAndSecondsOnTheAir) {
    Fixture f;
    f.storico.record("bulletin", {{"outcome", "sending"}});
    f.voci = {"changed later"};
    f.clock.ms += 6400;
    f.storico.record("bulletin", {{"outcome", "sent"}});
    ASSERT_EQ(f.storico.bollettini().size(), 1u);
    const auto& b = f.storico.bollettini().back();
    EXPECT_EQ(b.esito, "inviato");
    EXPECT_EQ(b.voci, (std::vector<std::string>{"ora", "temperatura"}));
    EXPECT_DOUBLE_EQ(b.secondiInOnda, 6.4);
    EXPECT_EQ(b.ora, "12/12/2026 10:00");
    EXPECT_EQ(f.published, 1);
}

// Each outcome maps to an Italian esito and a reason. For a missing temperature clip the reason
// also names the file.
TEST(Storico, BulletinsNotSentSayWhy) {
    struct Case {
        nlohmann::json record;
        const char* esito;
        const char* motivo;
    } cases[] = {
        {{{"outcome", "put off"}}, "rinviato", "download delle previsioni in corso"},
        {{{"outcome", "dropped for traffic"}}, "scartato", "traffico EchoLink"},
        {{{"outcome", "no forecast"}}, "scartato", "nessuna previsione"},
        {{{"outcome", "temperature clip missing"}, {"file", "temp/T7.WAV"}}, "scartato",
         "file vocale della temperatura mancante: temp/T7.WAV"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.storico.record("bulletin", c.record);
        ASSERT_EQ(f.storico.bollettini().size(), 1u) << c.record.dump();
        EXPECT_EQ(f.storico.bollettini().back().esito, c.esito);
        EXPECT_EQ(f.storico.bollettini().back().motivo, c.motivo);
    }
}

// 230 records a minute apart (10:01 to 13:50) keep the newest 200. The stored list runs oldest
// first, so the page's first entry equals bollettini().back().
TEST(Storico, KeepsTheLast200BulletinsNewestFirstOnThePage) {
    Fixture f;
    for (int i = 0; i < 230; ++i) {
        f.clock.advanceMinutes(1);
        f.storico.record("bulletin", {{"outcome", "no forecast"}});
    }
    EXPECT_EQ(f.storico.bollettini().size(), 200u);
    nlohmann::json j = f.storico.toJson();
    ASSERT_EQ(j["bollettini"].size(), 200u);
    EXPECT_EQ(j["bollettini"][0]["ora"], f.storico.bollettini().back().ora);
}

// The wind reading is the number before "Km/h". After advancing 48 h 25 m, the first reading (48 h
// 25 m old) is dropped. The second, exactly 48 h old, stays as letture()[0].
TEST(Storico, ReadsTemperatureAndWindOfEachForecastFor48Hours) {
    Fixture f;
    auto parsed = [&](const char* temp, const char* vento) {
        f.storico.record("forecast-cycle", {{"step", "parsed"}, {"TempAttuale", temp}, {"VentoAttuale", vento}});
    };
    parsed("-3", "Debole, velocità 15 Km/h, direzione Nord Ovest");
    f.clock.advanceMinutes(25);
    parsed("12", "(non rilevabile)");
    ASSERT_EQ(f.storico.letture().size(), 2u);
    EXPECT_DOUBLE_EQ(f.storico.letture()[0].temperatura, -3);
    EXPECT_DOUBLE_EQ(f.storico.letture()[0].vento, 15);
    // "(non rilevabile)" has no speed and is stored as a negative value.
    EXPECT_LT(f.storico.letture()[1].vento, 0);  // none given
    f.clock.advanceMinutes(48 * 60);
    parsed("8", "Moderato, velocità 22 Km/h, provenienza Sud");
    ASSERT_EQ(f.storico.letture().size(), 2u);  // the first is more than 48 hours old
    EXPECT_DOUBLE_EQ(f.storico.letture()[0].temperatura, 12);
    // Records of other kinds pass on and change nothing.
    f.storico.record("forecast-cycle", {{"step", "CaricaDatiTemp"}});
    f.storico.record("trace", {{"line", "x"}});
    EXPECT_EQ(f.storico.letture().size(), 2u);
    EXPECT_TRUE(f.storico.bollettini().empty());
}


// A folder of its own for the history's file, removed at the end.
struct HistoryFolder {
    // A random name under the temporary folder, so parallel runs do not share the file; the
    // destructor removes it with an error_code so it cannot throw.
    std::filesystem::path dir;
    HistoryFolder() {
        std::mt19937_64 rng(std::random_device{}());
        dir = std::filesystem::temp_directory_path() / ("ventoria-storico-" + std::to_string(rng()));
        std::filesystem::create_directories(dir);
    }
    ~HistoryFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path file() const { return dir / "storico.json"; }
    void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
};

// "sending" and "sent" make one bulletin and "dropped for traffic" a second. After reading back
// and one more record there are 3, oldest first, in memory and in the file.
TEST(Storico, TheHistoryOutlivesARestart) {
    HistoryFolder folder;
    nlohmann::json before;
    {
        Fixture f;
        f.storico.conserva(folder.file());
        f.storico.record("bulletin", {{"outcome", "sending"}});
        f.clock.ms += 5000;
        f.storico.record("bulletin", {{"outcome", "sent"}});
        f.clock.advanceMinutes(15);
        f.storico.record("bulletin", {{"outcome", "dropped for traffic"}});
        f.storico.record("forecast-cycle", {{"step", "parsed"}, {"TempAttuale", "7"}, {"VentoAttuale", "velocità 9"}});
        before = f.storico.toJson();
    }
    Fixture again;
    // The restart comes 30 minutes later; toJson must still match what was there before.
    again.clock.advanceMinutes(30);
    again.storico.conserva(folder.file());
    EXPECT_EQ(again.storico.toJson(), before);
    EXPECT_EQ(again.published, 1);  // the page shows the history read back
    // And the next change is added to it.
    again.storico.record("bulletin", {{"outcome", "no forecast"}});
    ASSERT_EQ(again.storico.bollettini().size(), 3u);
    EXPECT_EQ(again.storico.bollettini().front().esito, "inviato");
    EXPECT_EQ(nlohmann::json::parse(std::ifstream(folder.file()))["bollettini"].size(), 3u);
}

// The readings are taken at 10:00 and at 10:00 a day later. Read back at 12:00 two days after the
// first, the first is 50 h old and is dropped, while the second is 26 h old and is kept.
TEST(Storico, ReadingsOlderThan48HoursAreNotReadBack) {
    HistoryFolder folder;
    {
        Fixture f;
        f.storico.conserva(folder.file());
        f.storico.record("forecast-cycle", {{"step", "parsed"}, {"TempAttuale", "1"}, {"VentoAttuale", ""}});
        f.clock.advanceMinutes(24 * 60);
        f.storico.record("forecast-cycle", {{"step", "parsed"}, {"TempAttuale", "2"}, {"VentoAttuale", ""}});
    }
    Fixture later;
    later.clock.advanceMinutes(50 * 60);
    later.storico.conserva(folder.file());
    ASSERT_EQ(later.storico.letture().size(), 1u);
    EXPECT_DOUBLE_EQ(later.storico.letture()[0].temperatura, 2);
}

TEST(Storico, AFileThatIsNoHistoryIsMovedAsideAndTheHistoryStartsEmpty) {
    // Truncated JSON, an array, a bulletin whose ora is a number, and readings whose minuto goes
    // from 9 back to 2.
    for (const char* text : {"{\"bollettini\": [", "[]", "{\"bollettini\": [{\"ora\": 3}], \"letture\": []}",
                             "{\"bollettini\": [], \"letture\": [{\"minuto\": 9, \"ora\": \"\", \"temperatura\": 1, "
                             "\"vento\": 1}, {\"minuto\": 2, \"ora\": \"\", \"temperatura\": 1, \"vento\": 1}]}"}) {
        HistoryFolder folder;
        folder.write(text);
        Fixture f;
        testing::internal::CaptureStderr();
        f.storico.conserva(folder.file());
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(f.storico.bollettini().empty()) << text;
        EXPECT_TRUE(f.storico.letture().empty()) << text;
        // The complaint goes to standard error. The file is moved unchanged to
        // storico.json.illeggibile, so nothing is lost and the next save starts a new file.
        EXPECT_NE(told.find("storico illeggibile"), std::string::npos) << told;
        std::ifstream aside(folder.dir / "storico.json.illeggibile", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), text);
        EXPECT_FALSE(std::filesystem::exists(folder.file())) << text;
    }
}

TEST(Storico, AFileThatCannotBeWrittenIsToldOnceAndTheHistoryGoesOn) {
    Fixture f;
    // A folder that cannot exist, so every save fails.
    f.storico.conserva("/nonexistent/ventoria/storico.json");
    testing::internal::CaptureStderr();
    f.storico.record("bulletin", {{"outcome", "no forecast"}});
    f.storico.record("bulletin", {{"outcome", "no forecast"}});
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.storico.bollettini().size(), 2u);
    EXPECT_EQ(f.published, 2);
    const size_t first = told.find("storico non salvato");
    ASSERT_NE(first, std::string::npos) << told;
    // Searching again past the first message proves the two failed saves told it once.
    EXPECT_EQ(told.find("storico non salvato", first + 1), std::string::npos) << told;
}

}  // namespace
}  // namespace ventoria
