// Seven days of unattended running in virtual time: link traffic, stations connecting and
// leaving and EchoLink's events at random (fixed seed), forecast cycles served by fixtures.
// After each day: every due bulletin was sent, dropped or put off as the scheduler's rules say
// for the traffic injected, listen-only was as the connected stations ask, and neither memory,
// nor open files, nor the program's texts, nor the files in its folder grew.
#include <malloc.h>
#include <unistd.h>

#include <random>
#include <set>

#include "FaultSupport.h"

using namespace ventoria;
using namespace ventoria::test;
using namespace ventoria::test::faults;

namespace {

// Under AddressSanitizer freed memory is held back and the allocator is the sanitizer's own:
// heap and resident sizes then say nothing about the program's growth.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoriaMisurabile = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoriaMisurabile = false;
#else
constexpr bool kMemoriaMisurabile = true;
#endif
#else
constexpr bool kMemoriaMisurabile = true;
#endif

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kDay = 24 * 60 * kMinute;

// A state that changes at known times: the value at t is the one of the last change at or before t.
struct Storia {
    std::vector<std::pair<int64_t, bool>> changes;
    bool at(int64_t t) const {
        bool v = false;
        for (const auto& [when, value] : changes)
            if (when <= t) v = value;
        return v;
    }
    void forgetBefore(int64_t t) {
        bool v = at(t);
        std::erase_if(changes, [&](const auto& c) { return c.first <= t; });
        changes.insert(changes.begin(), {t, v});
    }
};

struct Misura {
    size_t heapBytes = 0;
    size_t residentBytes = 0;
    size_t openFiles = 0;
    size_t textBytes = 0;
    size_t folderEntries = 0;
};

size_t openFiles() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

Misura misura(Harness& h) {
    Misura m;
    malloc_trim(0);
    m.heapBytes = mallinfo2().uordblks;
    m.residentBytes = residentBytes();
    m.openFiles = openFiles();
    for (const auto& c : h.form().controls()) m.textBytes += c->caption().size() + c->text().size();
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(h.folder)) ++m.folderEntries;
    return m;
}

// The stations that come and go; the first two are the built-in ones that force listen-only.
const std::vector<std::string> kStazioni = {"QX2BBB-L", "QX2BBB-R", "IW9AAA-L", "IK1ZZZ", "EA4XYZ-R"};

}  // namespace

TEST(Soak, SevenDaysOfTrafficStationsAndForecastCyclesKeepTheRulesAndTheResources) {
    // The window's start-up, and the scheduler's first tick, at 00:00:00 on 12 December.
    Harness h(2026, 12, 12, 0, 0, -kSplashMs / 1000);
    writePlayableClips(h.folder);
    h.processes->serve(kUrlMeteo, forecastFixture("meteo_solare.txt"), 1500);
    h.processes->serve(kUrlMare, forecastFixture("mare_solare.txt"), 1500);

    RegoleBollettino rules;
    rules.period = 15;
    rules.onlyWithoutTraffic = true;
    Verifica verifica(rules);
    Storia traffic;
    std::map<std::string, Storia> builtIn;
    verifica.trafficAt = [&](int64_t t) { return traffic.at(t); };
    const int64_t utcAtZero = h.clock->utcMs() - h.loop.nowMs();
    verifica.label = [&](int64_t t) { return formatClock(localTimeAt(utcAtZero + t, h.rule)); };
    h.loop.setTickObserver([&](const std::string& what) {
        if (what == "tick TimerOrario") verifica.tick(h.loop.nowMs(), h.clock->now().minute);
    });
    const int64_t t0 = h.loop.nowMs() + kSplashMs;  // every scheduler tick falls on t0 + n minutes
    verifica.tick(t0, 0);
    FrmTemp& frm = h.start();

    // Bulletins only without traffic, and to EchoLink too unless a built-in station is connected.
    Form& f = h.form();
    auto click = [&](const char* name, int index) {
        h.loop.dispatch("test", [&] { f.fire(FormEvent::Click, name, index); });
    };
    click("ImagePulsante", 1);
    for (int box : {chk::SoloSenzaTraffico, chk::AncheEchoLink}) {
        f("CheckImp", box).setValue(1);
        click("CheckImp", box);
    }
    click("ImageImpostazioni", 0);
    ASSERT_EQ(frm.SoloSenzaTraffico, 1);
    ASSERT_EQ(frm.AncheEchoLink, 1);
    const std::string options = readFile(h.folder / "Opzioni.ini");

    std::mt19937 rng(20261212);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); };
    // Event times keep clear of the scheduler's ticks and the traffic wait's polls: 7.5 s to
    // 52.5 s into a minute, on the half of the 5-second grid.
    auto at = [&](int64_t minute, int slot) { return t0 + minute * kMinute + 7500 + 5000 * slot; };
    auto node = [&](int64_t when, std::function<void()> action) {
        h.loop.schedule(when, std::move(action), "node");
    };

    bool listenOnly = false;  // as the node's log shows it
    std::optional<Misura> baseline;
    for (int day = 0; day < 7; ++day) {
        SCOPED_TRACE("day " + std::to_string(day + 1));
        const int64_t firstMinute = int64_t(day) * 24 * 60;
        // Traffic: bursts of 1 to 40 minutes with pauses of 5 to 120 minutes.
        for (int64_t m = firstMinute + pick(5, 120); m < firstMinute + 24 * 60 - 45;) {
            const int64_t length = pick(1, 40);
            const int64_t on = at(m, pick(0, 9)), off = at(m + length, pick(0, 9));
            const int kind = pick(0, 2);
            node(on, [&, kind] {
                h.node->setTrafficFlags(kind == 0, kind == 1, kind == 2);
                if (kind == 2)
                    h.node->carrierDetect(true);
                else
                    h.node->rx(true);
            });
            node(off, [&] {
                h.node->setTrafficFlags(false, false, false);
                h.node->carrierDetect(false);
                h.node->rx(false);
            });
            traffic.changes.push_back({on, true});
            traffic.changes.push_back({off, false});
            m += length + pick(5, 120);
        }
        // Stations connect and leave; local transmissions; the operator switches listen-only.
        for (int i = 0; i < 60; ++i) {
            const int64_t when = at(firstMinute + pick(0, 24 * 60 - 2), pick(0, 9));
            const int what = pick(0, 9);
            if (what < 5) {
                const std::string station = kStazioni[size_t(pick(0, int(kStazioni.size()) - 1))];
                const bool connect = what < 3;
                node(when, [&, station, connect] {
                    if (connect)
                        h.node->connect(station);
                    else
                        h.node->disconnect(station);
                });
                if (station == kStazioni[0] || station == kStazioni[1])
                    builtIn[station].changes.push_back({when, connect});
            } else if (what < 8) {
                node(when, [&] {
                    h.node->ptt(true);
                    h.node->tx(true);
                });
                node(when + 5000, [&] {
                    h.node->tx(false);
                    h.node->ptt(false);
                });
            } else {
                const bool on = what == 8;
                node(when, [&, on] { h.node->setListenOnly(on); });
            }
        }
        for (auto& [station, history] : builtIn)
            std::stable_sort(history.changes.begin(), history.changes.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });

        const int64_t dayEnd = t0 + (firstMinute + 24 * 60) * kMinute - 30000;
        ASSERT_TRUE(h.loop.runUntil(dayEnd));

        // Read the day back and compare it with the rules.
        std::istringstream in(h.timelineText.str());
        std::vector<nlohmann::json> events;
        for (std::string line; std::getline(in, line);) events.push_back(nlohmann::json::parse(line));
        for (const auto& e : events) verifica.event(e);
        verifica.verifyUntil(dayEnd);

        // During each bulletin listen-only is on exactly while a built-in station is connected.
        for (const auto& e : events) {
            if (e["kind"] != "node") continue;
            const std::string action = e["action"];
            if (action == "listen-only-on") listenOnly = true;
            if (action == "listen-only-off") listenOnly = false;
            if (action == "play") {
                const int64_t tick = t0 + (e["t"].get<int64_t>() - t0) / kMinute * kMinute;
                const bool forced = builtIn[kStazioni[0]].at(tick) || builtIn[kStazioni[1]].at(tick);
                EXPECT_EQ(listenOnly, forced) << verifica.label(tick) << " " << e["detail"];
            }
        }

        // Nothing the long run piles up.
        EXPECT_FALSE(h.loop.quitting());
        EXPECT_TRUE(h.unhandled.empty()) << (h.unhandled.empty() ? "" : h.unhandled.front());
        EXPECT_TRUE(h.boxes->shown().empty());
        EXPECT_TRUE(f("TextLog").text().empty());
        EXPECT_FALSE(std::filesystem::exists(h.folder / "errori.log"));
        EXPECT_EQ(readFile(h.folder / "Opzioni.ini"), options);
        h.timelineText.str(std::string());
        h.timelineText.clear();
        h.node->clearTransmissionLog();
        h.processes->forgetEnded();
        traffic.forgetBefore(dayEnd - kDay);
        for (auto& [station, history] : builtIn) history.forgetBefore(dayEnd - kDay);
        const Misura now = misura(h);
        if (!baseline) {
            baseline = now;  // the first day warms up
            continue;
        }
        if (kMemoriaMisurabile) {
            EXPECT_LE(now.heapBytes, baseline->heapBytes + 256 * 1024);
            EXPECT_LE(now.residentBytes, baseline->residentBytes + 4 * 1024 * 1024);
        }
        EXPECT_EQ(now.openFiles, baseline->openFiles);
        EXPECT_LE(now.textBytes, baseline->textBytes + 256);
        EXPECT_EQ(now.folderEntries, baseline->folderEntries);
    }
    EXPECT_GT(verifica.counts["sent"], 7 * 24);
    EXPECT_GT(verifica.counts["dropped for traffic"], 0);
    EXPECT_GT(verifica.counts["put off"], 0);

    // Quiet at the end: the program is idle, as after any hour.
    h.node->setTrafficFlags(false, false, false);
    ASSERT_TRUE(h.runFor(2 * kMinute));
    expectIdleAndSound(h, true);
}
