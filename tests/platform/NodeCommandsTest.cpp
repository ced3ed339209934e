/*
 * Tests the line-based command language that drives a simulated node, and the file poller that
 * feeds it. applyNodeCommand parses one line and acts on the SimulatedNode, whose session reports
 * what follows to a recording Events object. A bad line throws std::invalid_argument naming the
 * line and the reason, and changes nothing. NodeControlFile polls a file on the virtual event loop
 * in 250 ms steps and applies each newly completed line. It passes refused lines to a report
 * callback and, when opened from the start, rereads a truncated, replaced or new file from its
 * beginning.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/Error.h"
#include "platform/sim/NodeCommands.h"
#include "platform/sim/NodeControlFile.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualEventLoop.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;

// Records each event as text, joined by commas in order of arrival, so the tests check both order
// and count. Values show as the session passes them: "rx 1" arrives as "RX -1".
struct Events : EchoLinkEvents {
    std::string seen;
    void add(const std::string& s) { seen += (seen.empty() ? "" : ",") + s; }
    void onRX(int16_t on) override { add("RX " + std::to_string(on)); }
    void onPTT(int16_t on) override { add("PTT " + std::to_string(on)); }
    void onTX(int16_t on) override { add("TX " + std::to_string(on)); }
    void onCarrierDetect(int16_t on) override { add("CarrierDetect " + std::to_string(on)); }
    void onConnected(const std::string& cs, const std::string&, const std::string&) override {
        add("Connected " + cs);
    }
    void onDisconnected(const std::string& cs) override { add("Disconnected " + cs); }
    void onClosing() override { add("Closing"); }
};

struct Fixture {
    // Members are built in declaration order, so loop, clock and node exist before createSession
    // runs. The events pointer is set in the body, once every member exists.
    Fixture() : clock(loop, 0, TimeZoneRule::parse("UTC")), node(loop, clock), session(node.createSession()) {
        session->setEvents(&events);
    }
    VirtualEventLoop loop;
    VirtualClock clock;
    SimulatedNode node;
    std::unique_ptr<EchoLinkSession> session;
    Events events;
};

// Returns the Error number that call throws, or 0 when call returns normally; other exception
// types pass through.
int32_t codeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

struct GoodCase {
    std::vector<std::string> lines;
    std::string events;                   // the events the lines cause
    std::function<bool(Fixture&)> holds;  // what the node reports afterwards
};

TEST(NodeCommands, GoodLinesDriveTheNode) {
    const std::vector<GoodCase> cases{
        {{"rx 1", "rx 0"}, "RX -1,RX 0", {}},
        {{"ptt 1"}, "PTT -1", {}},
        {{"tx 0"}, "TX 0", {}},
        {{"carrier 1"}, "CarrierDetect -1", {}},
        {{"  rx 1  \r"}, "RX -1", {}},
        {{"", "   ", "# rx 1", "  # closing"}, "", {}},
        {{"connect QX9ZZZ"},
         "Connected QX9ZZZ",
         [](Fixture& f) { return f.session->isConnectedTo("QX9ZZZ"); }},
        {{"connect QX9ZZZ", "disconnect QX9ZZZ"},
         "Connected QX9ZZZ,Disconnected QX9ZZZ",
         [](Fixture& f) { return f.session->connectedStations() == 0; }},
        {{"closing"},
         "Closing",
         [](Fixture& f) { return codeOf([&] { f.session->dtmfMode(); }) == err::EchoLinkNotWorking; }},
        {{"traffic 1 0 1"},
         "",
         [](Fixture& f) {
             // "traffic 1 0 1" sets the three flags in order, and each 1 reads back as -1.
             return f.session->trafficFlag1() == -1 && f.session->trafficFlag2() == 0 &&
                    f.session->trafficFlag3() == -1;
         }},
        {{"listen 1"}, "", [](Fixture& f) { return f.session->listenOnly() == 1; }},
        {{"fail 462"},
         "",
         [](Fixture& f) { return codeOf([&] { f.session->dtmfMode(); }) == err::ServerGone; }},
        {{"fail 0x80040F14"},
         "",
         [](Fixture& f) { return codeOf([&] { f.session->dtmfMode(); }) == err::EchoLinkNotWorking; }},
        {{"fail &H800706BE", "recover"}, "", [](Fixture& f) { return f.session->dtmfMode() == 0; }},
        {{"fail -2147023170"},
         "",
         [](Fixture& f) { return codeOf([&] { f.session->dtmfMode(); }) == err::RpcUnavailable; }},
        {{"failplay 462"},
         "",
         [](Fixture& f) {
             // failplay only arms a failure for a later play. The session still answers dtmfMode
             // with 0 while the node holds ServerGone as pending.
             return f.session->dtmfMode() == 0 && f.node.nextPlayFailure() == err::ServerGone;
         }},
        {{"stationlist 0"},
         "",
         [](Fixture& f) { return codeOf([&] { f.session->stationListItem(1); }) == err::ObjectNotSet; }},
        {{"callsign QX1BBB-R"},
         "",
         [](Fixture& f) { return f.session->localStation().callsign == "QX1BBB-R"; }},
        {{"name  Ponte  radio Brezzolo "},
         "",
         [](Fixture& f) { return f.session->localStation().stationName == "Ponte  radio Brezzolo"; }},
        {{"dtmf 2"}, "", [](Fixture& f) { return f.session->dtmfMode() == 2; }},
        {{"fullduplex 1"}, "", [](Fixture& f) { return f.session->localStation().fullDuplex == -1; }},
        {{"running 0"}, "", [](Fixture& f) { return codeOf([&] { f.node.createSession(); }) == 429; }},
        {{"terminate"},
         "",
         [](Fixture& f) {
             return codeOf([&] { f.session->dtmfMode(); }) == err::ServerGone && !f.node.running();
         }},
    };
    // A new Fixture per case keeps events and node state from carrying over between cases.
    // Failures print only the case's first line.
    for (const GoodCase& c : cases) {
        Fixture f;
        for (const std::string& line : c.lines) EXPECT_NO_THROW(applyNodeCommand(f.node, line)) << line;
        EXPECT_EQ(f.events.seen, c.events) << c.lines.front();
        if (c.holds) {
            EXPECT_TRUE(c.holds(f)) << c.lines.front();
        }
    }
}

TEST(NodeCommands, BadLinesAreRefusedWithTheLineAndTheReason) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"rx", "takes 1 argument"},
        {"rx 2", "expected 1 or 0"},
        {"rx 1 0", "takes 1 argument"},
        {"RX 1", "unknown command 'RX'"},
        {"jump 3", "unknown command"},
        {"traffic 1 0", "takes 3 argument"},
        {"traffic 1 0 yes", "expected 1 or 0"},
        {"fail abc", "not a number"},
        {"fail 0x1FFFFFFFF", "out of range"},
        {"fail 0x", "not a number"},
        {"dtmf 3.5", "not a number"},
        {"dtmf 99999999999", "out of range"},
        {"name", "needs a text"},
        {"connect", "takes 1 argument"},
        {"closing now", "takes 0 argument"},
        {"failplay", "takes 1 argument"},
    };
    // Each bad line must fail with std::invalid_argument whose text quotes the line and holds the
    // reason; any other exception type ends the test. Afterwards no event may have been seen and
    // dtmf mode must still be 0.
    for (const auto& [line, reason] : cases) {
        Fixture f;
        try {
            applyNodeCommand(f.node, line);
            ADD_FAILURE() << "accepted: " << line;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("'" + line + "'"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
        EXPECT_EQ(f.events.seen, "") << line;
        EXPECT_EQ(f.session->dtmfMode(), 0) << line;
    }
}

class NodeControlFileTest : public ::testing::Test {
protected:
    // The name joins the process id and the test's name, so concurrent runs and separate tests use
    // different files. A leftover from an earlier run is removed first.
    NodeControlFileTest() {
        file = fs::temp_directory_path() / ("ventoria-control-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove(file);
    }
    ~NodeControlFileTest() override { fs::remove(file); }
    void append(const std::string& text) { std::ofstream(file, std::ios::app | std::ios::binary) << text; }
    void replace(const std::string& text) { std::ofstream(file, std::ios::trunc | std::ios::binary) << text; }
    // With fromStart false, whatever the file already holds is skipped; with true it is read from
    // offset 0. Every report goes into reports.
    std::unique_ptr<NodeControlFile> open(bool fromStart = false) {
        return std::make_unique<NodeControlFile>(f.loop, f.node, file, fromStart,
                                                 [this](const std::string& m) { reports.push_back(m); });
    }

    Fixture f;
    fs::path file;
    std::vector<std::string> reports;
};

TEST_F(NodeControlFileTest, AppliesCompleteAppendedLinesAtTheNextPoll) {
    append("rx 1\n");
    auto control = open();  // what was there before is history
    f.loop.runFor(250);
    EXPECT_EQ(f.events.seen, "");

    // "connect QX9" has no newline yet, so only "tx 1" is applied; the partial line waits for its
    // end.
    append("tx 1\nconnect QX9");
    f.loop.runFor(249);
    EXPECT_EQ(f.events.seen, "");
    f.loop.runFor(1);
    EXPECT_EQ(f.events.seen, "TX -1");

    // The completed connect line, the refused bogus line and the carrier line are all handled in
    // one poll. The bogus line gives one report and no event, and later polls apply nothing again.
    append("ZZZ\nbogus line\ncarrier 1\n");
    f.loop.runFor(250);
    EXPECT_EQ(f.events.seen, "TX -1,Connected QX9ZZZ,CarrierDetect -1");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("bogus line"), std::string::npos);
    f.loop.runFor(1000);
    EXPECT_EQ(f.events.seen, "TX -1,Connected QX9ZZZ,CarrierDetect -1");
}

TEST_F(NodeControlFileTest, ReadsATruncatedReplacedOrNewFileFromItsStart) {
    auto control = open(true);
    f.loop.runFor(250);  // no file yet
    append("rx 1\n");
    f.loop.runFor(250);
    EXPECT_EQ(f.events.seen, "RX -1");

    // The size stays the same, yet the new content is still read from the start.
    replace("tx 1\n");  // same length, other content
    f.loop.runFor(250);
    EXPECT_EQ(f.events.seen, "RX -1,TX -1");

    replace("ptt 1\n");  // longer than before
    f.loop.runFor(250);
    EXPECT_EQ(f.events.seen, "RX -1,TX -1,PTT -1");

    replace("rx 0\n");  // shorter
    f.loop.runFor(250);
    EXPECT_EQ(f.events.seen, "RX -1,TX -1,PTT -1,RX 0");
}

TEST_F(NodeControlFileTest, SkipsAnOverlongLineAndReadsInBoundedSteps) {
    auto control = open(true);
    // A line of kMaxReadBytes + 10 characters exceeds one read. The first poll consumes exactly
    // kMaxReadBytes and applies nothing. The second poll drops the rest of that line with one
    // report, then applies "rx 1".
    append(std::string(NodeControlFile::kMaxReadBytes + 10, 'x') + "\nrx 1\n");
    f.loop.runFor(250);
    EXPECT_EQ(control->offset(), NodeControlFile::kMaxReadBytes);
    EXPECT_EQ(f.events.seen, "");
    f.loop.runFor(250);
    EXPECT_EQ(f.events.seen, "RX -1");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("longer than"), std::string::npos);
}

}  // namespace
}  // namespace ventoria
