/*
 * Drives the service's answer modes: empty, truncated, slow and normal. The mode is set at start
 * with --mode or at run time through /control, which replies with the current mode, slow-ms and
 * the number of held-back answers. Every test fixes the clock with kNow, so repeated forecast
 * pages can be compared byte for byte. The slow tests send a request from another thread, wait
 * until /control reports it held, then release it with a mode change or end the process.
 */
#include <gtest/gtest.h>

#include <future>

#include "tests/tools/ServiceProcess.h"

namespace ventoria::testing {
namespace {

const std::string kForecast = "/box/previsioni.php?citta=4021&type=tri1";
const std::string kSea = "/box/previsioni.php?citta=4021&type=sea1";
const std::vector<std::string> kNow = {"--now", "2024-02-01 12:05", "--dst", "0"};

// Takes args by value and appends the fixed clock to that copy.
std::vector<std::string> withNow(std::vector<std::string> args) {
    args.insert(args.end(), kNow.begin(), kNow.end());
    return args;
}

TEST(ForecastServiceModes, EmptyAndTruncatedPagesAndSwitchingAtRunTime) {
    ServiceProcess service(withNow({"--mode", "empty"}));
    auto [status, body] = service.get(kForecast);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(body.empty());

    // With no --slow-ms at start, the reply shows slow-ms at 5000 and nothing waiting.
    EXPECT_EQ(service.get("/control?mode=normal").second, "mode=normal slow-ms=5000 waiting=0\n");
    const std::string forecast = service.get(kForecast).second;
    const std::string sea = service.get(kSea).second;
    // A whole forecast page has 16 marker lines, each followed by its row.
    ASSERT_EQ(pageRowLines(forecast, 9).size(), 16u);

    EXPECT_EQ(service.get("/control?mode=truncated").first, 200);
    // A truncated page is the start of the whole page, cut inside its first row's wind cell
    // (forecast) or sea cell (sea): the row lacks its later lines and the page has no end.
    struct Case {
        std::string path;
        const std::string& whole;
        size_t linesAfterMarker;
    };
    for (const Case& c : {Case{kForecast, forecast, 6}, Case{kSea, sea, 4}}) {
        SCOPED_TRACE(c.path);
        std::tie(status, body) = service.get(c.path);
        EXPECT_EQ(status, 200);
        // compare returns 0 only when the body equals the start of the whole page, that is, when
        // the body is a prefix of it.
        EXPECT_EQ(c.whole.compare(0, body.size(), body), 0);
        EXPECT_LT(body.size(), c.whole.size());
        const auto rows = pageRowLines(body, 9);
        ASSERT_EQ(rows.size(), 1u);
        // The cut falls on the sixth line after the marker for the forecast page and on the fourth
        // for the sea page, and that line lacks its closing tag.
        ASSERT_EQ(rows[0].size(), c.linesAfterMarker);
        EXPECT_EQ(rows[0].back().find("</td>"), std::string::npos) << rows[0].back();
        EXPECT_NE(body.back(), '\n');
    }

    EXPECT_EQ(service.get("/control?mode=sometimes").first, 400);
    // 600001 is refused, while 600000 is accepted by the slow tests below.
    EXPECT_EQ(service.get("/control?slow-ms=600001").first, 400);
    // After both refused requests nothing has changed: the mode is still truncated and slow-ms is
    // still 5000.
    EXPECT_EQ(service.get("/control").second, "mode=truncated slow-ms=5000 waiting=0\n");
    EXPECT_EQ(service.get("/control?mode=normal").first, 200);
    EXPECT_EQ(service.get(kForecast).second, forecast);
}

// Polls /control (bounded) until an answer is held back by the slow mode.
bool waitUntilHeldBack(const ServiceProcess& service) {
    // At most 500 polls 10 ms apart, about five seconds in all.
    for (int i = 0; i < 500; ++i) {
        if (service.get("/control").second.find("waiting=1") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ForecastServiceModes, SlowAnswersLeaveTheServiceResponsiveAndEndWithTheMode) {
    // A ten-minute hold is far beyond the client's 60-second read timeout, so the request can only
    // end with 200 if the mode change releases it.
    ServiceProcess service(withNow({"--mode", "slow", "--slow-ms", "600000"}));
    auto pending = std::async(std::launch::async, [&service] { return service.get(kForecast); });
    ASSERT_TRUE(waitUntilHeldBack(service));
    // Switching the mode answers the held-back request at once, normally.
    EXPECT_EQ(service.get("/control?mode=normal").first, 200);
    const auto [status, body] = pending.get();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, service.get(kForecast).second);
}

TEST(ForecastServiceModes, StopSignalEndsTheServiceCleanlyWhileAnAnswerIsHeldBack) {
    ServiceProcess service(withNow({"--mode", "slow", "--slow-ms", "600000"}));
    auto pending = std::async(std::launch::async, [&service] { return service.get(kForecast); });
    ASSERT_TRUE(waitUntilHeldBack(service));
    EXPECT_EQ(service.stop(), 0);
    // The held request is cut off when the process ends, so it gets no 200; get reports 0 when no
    // answer came.
    EXPECT_NE(pending.get().first, 200);
}

TEST(ForecastServiceModes, BadArgumentsEndWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--mode", "sometimes"}, {"--now", "2024-13-01 10:00"},
        {"--now", "2024-01-01"}, {"--dst", "2"},
        {"--https-port", "0"},   {"--http-port", "70000"},
        {"--slow-ms", "600001"}, {"--seed", "x"},
        {"--bogus", "1"},        {"--cert", "a.pem", "--key", "a.key"},
        {"--port-file"},
    };
    TempFolder folder;
    for (const auto& args : cases) {
        // Each bad command line must make the process exit with status 2; runToEnd waits about a
        // minute at most.
        EXPECT_EQ(runToEnd(VENTORIA_FORECAST_SERVICE, args, folder.path()), 2) << args[0];
    }
}

}  // namespace
}  // namespace ventoria::testing
