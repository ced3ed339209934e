// The downloader missing or hanging: the cycle ends in the not-detectable state or without the
// page that hung, nothing is left running that should have been stopped, and the next cycle works.
#include "FaultSupport.h"

using namespace ventoria;
using namespace ventoria::test;
using namespace ventoria::test::faults;

namespace {

// The downloads of one page started so far, in order.
std::vector<SimProcesses::Started> downloadsOf(Harness& h, const std::string& url) {
    std::vector<SimProcesses::Started> out;
    for (const auto& s : h.processes->started())
        if (!s.args.empty() && s.args[0] == url) out.push_back(s);
    return out;
}

std::vector<int32_t> terminatedPids(Harness& h) {
    std::vector<int32_t> out;
    for (const auto& e : h.events("process-terminate")) out.push_back(e["pid"].get<int32_t>());
    return out;
}

}  // namespace

TEST(DownloaderFault, AMissingDownloaderFailsTheCycleAndTheNextCycleWorksOnceItIsBack) {
    ProgrammaConCicli p;  // 10:00, the first cycle at 10:01
    FrmTemp& frm = p.start();
    ASSERT_TRUE(runUntilClock(p.h, 10, 14, 30));
    ASSERT_EQ(frm.TempAttuale, "12");
    const size_t startedBefore = p.h.processes->started().size();

    std::filesystem::remove(p.h.folder / "wget119");
    ASSERT_TRUE(runUntilClock(p.h, 10, 16, 0));
    // Both starts of the 10:15 cycle failed with 53; the cycle went on to the not-detectable state.
    std::vector<int> codes;
    for (const auto& e : p.h.events("forecast-cycle"))
        if (e["step"] == "TimerD error") codes.push_back(e["code"].get<int>());
    EXPECT_EQ(codes, (std::vector<int>{53, 53}));
    EXPECT_EQ(p.h.processes->started().size(), startedBefore);
    EXPECT_EQ(frm.PaginaVuota, 1);
    EXPECT_TRUE(frm.TempAttuale.empty());
    EXPECT_EQ(p.h.caption("LabelMeteo", 1), "--");
    EXPECT_TRUE(terminatedPids(p.h).empty());  // the id of an older, ended download is left alone
    expectIdleAndSound(p.h, false);

    // Without a forecast the bulletin due meanwhile is not sent.
    ASSERT_TRUE(runUntilClock(p.h, 10, 39, 0));
    for (const std::string& at : keyedAt(p.h)) EXPECT_TRUE(at < "10:15" || at > "10:39") << at;

    writeFile(p.h.folder / "wget119", "#!stand-in\n");
    ASSERT_TRUE(runUntilClock(p.h, 10, 41, 0));
    EXPECT_EQ(frm.TempAttuale, "12");
    EXPECT_EQ(downloadsOf(p.h, kUrlMeteo).size(), 2u);  // 10:01, 10:40; none at 10:15
    expectIdleAndSound(p.h, true);
    EXPECT_FALSE(std::filesystem::exists(p.h.folder / "errori.log"));
}

TEST(DownloaderFault, ADownloadHangingPastItsWindowIsStoppedOnlyWhenItIsTheLastOneStarted) {
    struct Case {
        const char* name;
        std::string hangingUrl;
        bool stopped;             // ChiudiDownloader ends it at 16 s
        std::string temperature;  // what the cycle found
        std::string sea;          // an empty forecast page leaves the record as the last row gave it
    };
    const std::vector<Case> cases = {
        {"sea page", kUrlMare, true, "12", "(non rilevabile)"},
        {"forecast page", kUrlMeteo, false, "", "Calmo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgrammaConCicli p;
        FrmTemp& frm = p.start();
        ASSERT_TRUE(runUntilClock(p.h, 10, 14, 30));
        ASSERT_EQ(frm.MareAttuale, "Calmo");
        const std::string fixture = c.hangingUrl == kUrlMare ? "mare_solare.txt" : "meteo_solare.txt";
        p.h.processes->serve(c.hangingUrl, forecastFixture(fixture), 10 * 60 * 1000);

        ASSERT_TRUE(runUntilClock(p.h, 10, 16, 0));
        auto hung = downloadsOf(p.h, c.hangingUrl);
        ASSERT_EQ(hung.size(), 2u);
        const int32_t pid = hung.back().pid;
        std::vector<int32_t> terminated = terminatedPids(p.h);
        EXPECT_EQ(std::count(terminated.begin(), terminated.end(), pid), c.stopped ? 1 : 0);
        EXPECT_EQ(p.h.processes->isRunning(pid), !c.stopped);
        EXPECT_EQ(frm.TempAttuale, c.temperature);
        EXPECT_EQ(frm.MareAttuale, c.sea);
        expectIdleAndSound(p.h, !c.temperature.empty());

        // The server answers again: the next cycle has both pages.
        p.h.processes->serve(c.hangingUrl, forecastFixture(fixture), 1000);
        ASSERT_TRUE(runUntilClock(p.h, 10, 41, 0));
        EXPECT_EQ(frm.TempAttuale, "12");
        EXPECT_EQ(frm.MareAttuale, "Calmo");
        expectIdleAndSound(p.h, true);
        EXPECT_FALSE(p.h.processes->isRunning(pid));  // the hung one has ended by itself meanwhile
    }
}
