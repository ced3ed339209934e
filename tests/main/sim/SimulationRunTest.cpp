// Ventoria --simulate end to end: a scenario in, a timeline out.
#include <gtest/gtest.h>

#include <sstream>

#include "../Harness.h"
#include "../bulletin/BulletinSupport.h"
#include "main/sim/SimulationRun.h"

using namespace ventoria;

namespace {

// Parses the simulation's output as one JSON value per line. A line that is not JSON, an empty one
// included, makes parse throw and fails the test.
std::vector<nlohmann::json> lines(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
    return out;
}

}  // namespace

TEST(SimulationRun, AScenarioRunsTheProgramAndReportsItsTimelineAndFinalState) {
    // The resources tree is copied into a fresh folder, so the program finds its data files there.
    auto folder = test::freshFolder("sim");
    std::filesystem::copy(std::filesystem::path(VENTORIA_SOURCE_DIR) / "resources", folder,
                          std::filesystem::copy_options::recursive);
    // Only the presence of the downloader file is needed: the downloads the scenario lists are
    // answered from its fixture files.
    test::writeFile(folder / programFile("wget119"), "stand-in");
    // The wind clip exists, so the start-up does not treat it as missing.
    test::writeFile(folder / "vento" / "psse.wav", "RIFF");
    test::installVoiceClips(folder);
    const std::string data = std::string(VENTORIA_TEST_DATA) + "/forecast/";
    // Numeric event times are seconds, and text times are hours:minutes:seconds. The output's "t"
    // is in milliseconds, so "00:03:00" appears as 180000. Downloads are matched by URL.
    nlohmann::json j = {
        {"start", "2026-12-12 10:30:00"},
        {"programFolder", folder.string()},
        {"installation", {{"CodiceCitta", "1005"}, {"NomeCitta", "bologna"}, {"NominativoStazione", "IQ0SIM"},
                          {"IndirizzoMeteo", "https://meteo.test"}}},
        {"node", {"callsign IQ0SIM-L", "name Nodo simulato", "stationlist 1"}},
        {"downloads",
         {{{"url", "https://meteo.test/box/previsioni.php?citta=1005&type=tri1"},
           {"fixture", data + "meteo_solare.txt"},
           {"duration", 2}},
          {{"url", "https://meteo.test/box/previsioni.php?citta=1005&type=sea1"},
           {"fixture", data + "mare_solare.txt"},
           {"duration", 2}}}},
        {"events", {{{"at", 90}, {"node", "rx 1"}}, {{"at", 100}, {"node", "rx 0"}},
                    {{"at", 120}, {"click", "ImagePulsante"}, {"index", 1}},
                    {{"at", "00:03:00"}, {"node", "closing"}}}},
        {"duration", "00:10:00"}};
    Scenario s = Scenario::fromJson(j, folder);
    std::ostringstream out;
    // The return value is the program's exit status, and every event is written to out as one JSON
    // line.
    int code = runSimulation(s, out);
    // The scenario ends by the EchoLink alarm: a fault, as the exit status says.
    EXPECT_EQ(code, 1);
    auto events = lines(out.str());
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events.front()["kind"], "start");
    // Time goes forward, and every line has its wall clock.
    int64_t last = 0;
    for (const auto& e : events) {
        EXPECT_GE(e["t"].get<int64_t>(), last);
        last = e["t"];
        // The wall clock has 19 characters, the same form as the scenario's start, for example
        // "2026-12-12 10:30:00".
        EXPECT_EQ(e["clock"].get<std::string>().size(), 19u);
    }
    // Returns the first event of the kind. When a key is given, that field must also equal the
    // value. A missing field reads as null, so it never matches a non-null value. When nothing
    // matches, the result is null, which the tests check with is_null.
    auto find = [&](const std::string& kind, const std::string& key = {}, const nlohmann::json& value = {}) {
        for (const auto& e : events)
            if (e["kind"] == kind && (key.empty() || e.value(key, nlohmann::json()) == value)) return e;
        return nlohmann::json();
    };
    // The first forecast cycle ran with the stand-in downloader, and the page was parsed.
    auto wget = find("process-start");
    ASSERT_FALSE(wget.is_null());
    // The whole event is searched as text, so the URL may sit in any field of it.
    EXPECT_NE(wget.dump().find("type=tri1"), std::string::npos);
    EXPECT_FALSE(find("forecast-cycle", "step", "parsed").is_null());
    EXPECT_FALSE(find("user", "control", "ImagePulsante").is_null());
    // EchoLink closing at 3 minutes: the alarm, EchoLink ended at ~5 s, the program at ~15 s.
    auto alarm = find("echolink-alarm", "step", "alarm");
    ASSERT_FALSE(alarm.is_null());
    // The alarm is at 180 s. Image termination follows 5 s later, at 185000, and the end comes 15
    // s after the alarm, at 195000.
    EXPECT_EQ(alarm["t"], 180000);
    EXPECT_EQ(find("terminate-image")["t"], 185000);
    auto end = find("end");
    EXPECT_EQ(end["t"], 195000);
    EXPECT_EQ(end["reason"], "allarme EchoLink: il programma termina");
    auto final = events.back();
    ASSERT_EQ(final["kind"], "final");
    EXPECT_EQ(final["state"]["NomeLink"], "IQ0SIM-L");
    EXPECT_EQ(final["state"]["TempAttuale"], "12");
    // forms[0] is the main window, the one holding the principal label and the tab control.
    const auto& controls = final["forms"][0]["controls"];
    EXPECT_EQ(controls["LabelPrincipale(0)"]["caption"].get<std::string>().substr(0, 10), "ATTENZIONE");
    EXPECT_EQ(controls["SSTab1"]["selected"], 0);
    EXPECT_FALSE(final["forms"][0]["enabled"].get<bool>());
    EXPECT_TRUE(final["timers"]["TimerOrario"].is_object());
    std::filesystem::remove_all(folder);
}

// fromJson throws std::invalid_argument, and each case checks that the message contains a fragment
// naming the problem. A scenario that is accepted is reported with ADD_FAILURE and its JSON. The
// cases are a start time not in the required form, an event with no action, an unreadable time and
// a top level that is not an object.
TEST(SimulationRun, ABadScenarioIsRefusedWithAClearMessage) {
    struct Case {
        nlohmann::json j;
        std::string says;
    } cases[] = {
        {{{"start", "12/12/2026"}}, "\"start\""},
        {{{"events", {{{"at", 5}}}}}, "an event needs"},
        {{{"events", {{{"at", "5 minutes"}, {"node", "rx 1"}}}}}, "cannot read the time"},
        {nlohmann::json::array(), "one JSON object"},
    };
    for (const Case& c : cases) {
        try {
            Scenario::fromJson(c.j, ".");
            ADD_FAILURE() << c.j.dump();
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// A scenario's node events happen at their own time inside a bulletin; their events wait for it.
TEST(SimulationRun, NodeEventsOfAScenarioActDuringABulletin) {
    auto folder = test::freshFolder("sim-node");
    std::filesystem::copy(std::filesystem::path(VENTORIA_SOURCE_DIR) / "resources", folder,
                          std::filesystem::copy_options::recursive);
    test::writeFile(folder / programFile("wget119"), "stand-in");
    test::writeStandardClips(folder);
    // Temperature clips from T-20 to T50, 71 files, so any forecast temperature in that range has
    // its clip.
    for (int n = -20; n <= 50; ++n) test::writeClip(folder, "temp/T" + std::to_string(n) + ".WAV");
    const std::string data = std::string(VENTORIA_TEST_DATA) + "/forecast/";
    nlohmann::json j = {
        {"start", "2026-12-12 10:30:00"},
        {"programFolder", folder.string()},
        {"files", {{"Opzioni.ini", ""}}},
        {"installation", {{"CodiceCitta", "1005"}, {"NomeCitta", "bologna"}, {"NominativoStazione", "IQ0SIM"},
                          {"IndirizzoMeteo", "https://meteo.test"}}},
        {"node", {"callsign IQ0SIM-L", "stationlist 1"}},
        {"downloads",
         {{{"url", "https://meteo.test/box/previsioni.php?citta=1005&type=tri1"}, {"fixture", data + "meteo_solare.txt"}},
          {{"url", "https://meteo.test/box/previsioni.php?citta=1005&type=sea1"}, {"fixture", data + "mare_solare.txt"}}}},
        {"duration", "00:20:00"}};
    // Builds a new scenario from the JSON on each call and returns the parsed lines; the exit
    // status is ignored.
    auto run = [&](const nlohmann::json& scenario) {
        std::ostringstream out;
        runSimulation(Scenario::fromJson(scenario, folder), out);
        return lines(out.str());
    };
    // The first run finds when the bulletin starts.
    int64_t keyed = -1;
    for (const auto& e : run(j))
        if (e["kind"] == "node" && e["action"] == "ptt-on") {
            keyed = e["t"];
            break;
        }
    ASSERT_GE(keyed, 0) << "no bulletin in the run";

    // Times are given in seconds as fractions, so they land on exact milliseconds. If keyed were
    // 61000, the events would fall at 61.1 s and 61.15 s.
    j["events"] = {{{"at", double(keyed + 100) / 1000}, {"node", "listen 0"}},
                   {{"at", double(keyed + 150) / 1000}, {"node", "connect IZ1AAA"}}};
    std::vector<std::string> seen;
    for (const auto& e : run(j)) {
        // Times are taken relative to the first run's keying, and only the first 600 ms after it
        // are kept. The expected "0 ptt-on" therefore also shows that the second run keys at the
        // same time as the first.
        const int64_t t = e["t"].get<int64_t>() - keyed;
        if (t < 0 || t > 600) continue;
        // Node actions and the scenario's own events go into one list, each with its relative
        // time, so their order can be compared.
        if (e["kind"] == "node") seen.push_back(std::to_string(t) + " " + e["action"].get<std::string>());
        if (e["kind"] == "scenario") seen.push_back(std::to_string(t) + " " + e["node"].get<std::string>());
    }
    // The operator's switch is applied at its time and undone before the next item; the
    // station is connected at its time.
    ASSERT_GE(seen.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 8),
              (std::vector<std::string>{"0 listen-only-on", "0 ptt-on", "0 play", "100 listen 0", "100 listen-only-off",
                                        "150 connect IZ1AAA", "200 listen-only-on", "200 play"}));
    std::filesystem::remove_all(folder);
}
