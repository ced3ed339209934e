/*
 * Tests the error log, the trace console, the developer-trace switch and the internal-error
 * message boxes. ErrorLogTest gives each test a fresh temporary folder and a virtual clock that
 * moves only when its loop runs, so record stamps can be spelled out exactly. RecordingTimeline
 * captures what the log reports, and CountingClock shows whether the time is read at all. Several
 * tests make errori.log impossible to open, either by putting a folder in its place or by using up
 * every descriptor. They check that failed records are reported, wait within a byte bound, and are
 * written ahead of the next record that succeeds.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "main/ground/ErrorLog.h"
#include "platform/Error.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualEventLoop.h"

namespace ventoria {
namespace {
namespace fs = std::filesystem;

// The 80-dash line that closes every record.
const std::string kDashes(80, '-');

struct RecordedEvent {
    std::string kind;
    nlohmann::json details;
};

// Keeps each reported event in order, so a test can read its kind and details.
class RecordingTimeline : public Timeline {
public:
    void record(const std::string& kind, const nlohmann::json& details) override {
        events.push_back({kind, details});
    }
    std::vector<RecordedEvent> events;
};

// Counts how often the time is asked for.
class CountingClock : public Clock {
public:
    explicit CountingClock(const Clock& inner) : m_inner(inner) {}
    // now() is const, hence the mutable counter.
    LocalDateTime now() const override {
        ++calls;
        return m_inner.now();
    }
    // The monotonic time is passed through without being counted.
    int64_t monotonicMs() const override { return m_inner.monotonicMs(); }
    mutable int calls = 0;

private:
    // Held by reference, so the wrapped clock must outlive this one.
    const Clock& m_inner;
};

class ErrorLogTest : public ::testing::Test {
protected:
    // The folder is named from the process id and a random number, so concurrent runs do not share
    // it.
    void SetUp() override {
        std::random_device rd;
        m_dir = fs::temp_directory_path() /
                ("vt_errlog_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000000u));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Read in binary, so the \r\n endings come back as written; a missing file reads as empty.
    std::string logText() const {
        std::ifstream in(m_dir / "errori.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    TimeZoneRule m_rome = TimeZoneRule::parse("Europe/Rome");
    VirtualEventLoop m_loop;
    // Declared after m_rome and m_loop, which it uses, so those are built first. It starts at a
    // fixed local time in the Rome zone and moves only when m_loop runs.
    VirtualClock m_clock{m_loop, utcFromLocal(2024, 12, 11, 19, 28, 5, m_rome), m_rome};
    fs::path m_dir;
};

TEST(ErrorCode, IsWrittenWithALeadingBlankOrItsMinus) {
    // A non-negative code gets a blank before it, and a negative one has its minus in that place;
    // err::EchoLinkNotWorking is negative.
    EXPECT_EQ(formatErrorCode(62), " 62");
    EXPECT_EQ(formatErrorCode(0), " 0");
    EXPECT_EQ(formatErrorCode(err::EchoLinkNotWorking), "-2147217644");
}

TEST_F(ErrorLogTest, EachWriterHasItsOwnRecordShape) {
    struct Case {
        int32_t code;
        const char* label;
        std::optional<std::string> line2;
        std::string expected;
    };
    // Three shapes. An empty second line gives a blank line before the dashes, and nullopt gives
    // none. In the third, the label line ends without a blank and the text follows on its own
    // line. With the negative code, the minus stands in for the blank, so "codice" touches the
    // digits.
    const Case cases[] = {
        {62, kEtichettaFormLoad, std::string(),
         "11/12/2024 19:28:05 - Errore interno codice 62 nella Sub Form_Load \r\n\r\n" + kDashes + "\r\n"},
        {err::EchoLinkNotWorking, kEtichettaTimerLibero, std::nullopt,
         "11/12/2024 19:28:05 - Errore interno codice-2147217644 nella Sub TimerLibero_Timer \r\n" + kDashes +
             "\r\n"},
        {53, kEtichettaTimerOrario, std::string(" - controllo file vocale"),
         "11/12/2024 19:28:05 - Errore interno codice 53 nella Sub TimerOrario\r\n - controllo file "
         "vocale\r\n" +
             kDashes + "\r\n"},
    };
    for (const Case& c : cases) {
        // Each case starts with no log file.
        fs::remove(m_dir / "errori.log");
        RecordingTimeline timeline;
        ErrorLog log(m_dir, m_clock, &timeline);
        log.append(c.code, c.label, c.line2);
        EXPECT_EQ(logText(), c.expected) << c.label;
        ASSERT_EQ(timeline.events.size(), 1u);
        EXPECT_EQ(timeline.events[0].kind, "error-log");
        EXPECT_EQ(timeline.events[0].details["code"], c.code);
        EXPECT_EQ(timeline.events[0].details["label"], c.label);
        // details["line2"] is null only for nullopt; an empty string is not null.
        EXPECT_EQ(timeline.events[0].details["line2"].is_null(), !c.line2.has_value());
    }
}

TEST_F(ErrorLogTest, RecordsAreAppendedAfterTheOlderOnes) {
    // An earlier record that append must leave in front.
    std::ofstream(m_dir / "errori.log", std::ios::binary) << "record precedente\r\n";
    ErrorLog log(m_dir, m_clock);
    log.append(62, kEtichettaFormLoad, std::string());
    // 65 s of virtual time moves the second record's stamp on by one minute and five seconds.
    m_loop.runFor(65000);
    log.append(91, kEtichettaFormLoad, std::string());
    EXPECT_EQ(logText(),
              "record precedente\r\n"
              "11/12/2024 19:28:05 - Errore interno codice 62 nella Sub Form_Load \r\n\r\n" +
                  kDashes +
                  "\r\n"
                  "11/12/2024 19:29:10 - Errore interno codice 91 nella Sub Form_Load \r\n\r\n" +
                  kDashes + "\r\n");
}

// record() is static and formats any given time. Each field below ten gets a leading zero; for
// example, minute 7 prints as 07.
TEST_F(ErrorLogTest, DayMonthAndTimeHaveTwoDigitsEach) {
    LocalDateTime t;
    t.year = 2025;
    t.month = 3;
    t.day = 5;
    t.hour = 9;
    t.minute = 7;
    t.second = 2;
    EXPECT_EQ(
        ErrorLog::record(t, 6, kEtichettaTimerLibero, std::nullopt),
        "05/03/2025 09:07:02 - Errore interno codice 6 nella Sub TimerLibero_Timer \r\n" + kDashes + "\r\n");
}

TEST_F(ErrorLogTest, ARecordThatCannotBeWrittenIsReportedWithItsReasonAndWrittenWithTheNextOne) {
    // A folder where the file should be: every open fails (EISDIR).
    fs::create_directory(m_dir / "errori.log");
    {
        ErrorLog log(m_dir, m_clock);
        // Captures stderr around one failing append.
        testing::internal::CaptureStderr();
        log.append(62, kEtichettaFormLoad, std::string());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("errori.log"), std::string::npos) << said;
        EXPECT_NE(said.find(std::make_error_code(std::errc::is_a_directory).message()), std::string::npos) << said;
        EXPECT_NE(said.find("codice 62 nella Sub Form_Load"), std::string::npos) << said;
        // Exactly one line is written for one failed record.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // The failed record is kept to be written later.
        EXPECT_EQ(log.waiting(), 1u);

        // The file can be written again: the waiting record comes first, with its own time.
        fs::remove(m_dir / "errori.log");
        // 65 s on, so the written stamp shows the waiting record kept its original time.
        m_loop.runFor(65000);
        testing::internal::CaptureStderr();
        log.append(91, kEtichettaTimerLibero, std::nullopt);
        // A successful append prints nothing.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(log.waiting(), 0u);
    }
    // Checked after the log has gone out of scope; the earlier record precedes the new one.
    EXPECT_EQ(logText(),
              "11/12/2024 19:28:05 - Errore interno codice 62 nella Sub Form_Load \r\n\r\n" + kDashes +
                  "\r\n"
                  "11/12/2024 19:29:10 - Errore interno codice 91 nella Sub TimerLibero_Timer \r\n" +
                  kDashes + "\r\n");
}

// A record still waiting when the log is destroyed is written as it ends, once the file is
// writable; the folder is removed inside the block before the log ends.
TEST_F(ErrorLogTest, RecordsStillWaitingAreWrittenWhenTheLogEnds) {
    fs::create_directory(m_dir / "errori.log");
    {
        ErrorLog log(m_dir, m_clock);
        testing::internal::CaptureStderr();
        log.append(70, kEtichettaTimerOrario, std::string(" - passo"));
        // Discards the failure report.
        testing::internal::GetCapturedStderr();
        fs::remove(m_dir / "errori.log");
    }
    EXPECT_EQ(logText(),
              "11/12/2024 19:28:05 - Errore interno codice 70 nella Sub TimerOrario\r\n - passo\r\n" + kDashes +
                  "\r\n");
}

// A thousand failing appends overflow the waiting space. The oldest records are dropped to keep
// the waiting bytes within kMaxWaitingBytes. The next writable append writes the survivors in
// order, followed by itself.
TEST_F(ErrorLogTest, TheRecordsWaitingAreBoundedTheOldestMakingRoom) {
    fs::create_directory(m_dir / "errori.log");
    ErrorLog log(m_dir, m_clock);
    const std::string line2(400, 'x');
    testing::internal::CaptureStderr();
    // Codes of four digits: records of one size.
    for (int code = 1000; code < 2000; ++code) log.append(code, kEtichettaTimerElabora, line2);
    const std::string said = testing::internal::GetCapturedStderr();
    // One line per failed record; the note about lost records sits within those lines.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1000);
    EXPECT_NE(said.find("più vecchi persi"), std::string::npos);
    // The clock never moves here, so every record has one stamp and one size.
    const size_t recordSize = ErrorLog::record(m_clock.now(), 1999, kEtichettaTimerElabora, line2).size();
    // The waiting space is full to within one record: never over the limit, and never a whole
    // record short of it.
    EXPECT_LE(log.waiting() * recordSize, ErrorLog::kMaxWaitingBytes);
    EXPECT_GE(log.waiting() * recordSize, ErrorLog::kMaxWaitingBytes - recordSize);

    fs::remove(m_dir / "errori.log");
    log.append(2000, kEtichettaTimerElabora, line2);
    const std::string text = logText();
    // The newest records, in order, ending with the one that found the file writable.
    const size_t kept = text.size() / recordSize;
    EXPECT_EQ(text.size(), kept * recordSize);
    EXPECT_EQ(text.substr(text.size() - recordSize),
              ErrorLog::record(m_clock.now(), 2000, kEtichettaTimerElabora, line2));
    // kept counts the new record too, so the oldest kept code is 2000 - (kept - 1). For example,
    // with 10 kept, the file runs from 1991 to 2000.
    EXPECT_EQ(text.substr(0, recordSize),
              ErrorLog::record(m_clock.now(), int32_t(2001 - kept), kEtichettaTimerElabora, line2));
}

// In a child process (its descriptors are its own): the soft limit leaves no descriptor to open,
// so errori.log fails with EMFILE; once one is free again the next record brings the first along.
TEST_F(ErrorLogTest, WithNoDescriptorLeftTheRecordWaitsAndTheProgramGoesOn) {
#ifdef _WIN32
    GTEST_SKIP() << "a descriptor limit for one child process (fork, setrlimit) is POSIX's";
#else
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime checks a virtual call by probing memory through a pipe of its own;
    // with no descriptor left that probe fails and it reports a false "invalid vptr".
    GTEST_SKIP() << "needs a process whose runtime opens no descriptors of its own";
#endif
    // The child's stderr goes to this file, for the parent to read after the child exits.
    const fs::path said = m_dir / "stderr.txt";
    // fork gives the child its own descriptor table, so using it up leaves the test process
    // untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opened before the limit is lowered, then duplicated over descriptor 2.
        const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Distinct exit codes 10 to 14 tell the parent which step failed.
        if (err < 0 || ::dup2(err, 2) < 0) _exit(10);
        ::close(err);
        // Keeps the hard limit and lowers only the soft one.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(11);
        // Built before the descriptors run out.
        ErrorLog log(m_dir, m_clock);
        std::vector<int> held;
        // Takes every free descriptor until open fails; the loop ends with errno from that
        // failure.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
        if (errno != EMFILE) _exit(12);
        // With no descriptor free, this append must leave its record waiting.
        log.append(62, kEtichettaFormLoad, std::string());
        if (log.waiting() != 1) _exit(13);
        ::close(held.back());
        log.append(91, kEtichettaFormLoad, std::string());
        // _exit skips atexit handlers and static destructors, so nothing of the test framework
        // runs twice; 0 means the waiting record went out.
        _exit(log.waiting() == 0 ? 0 : 14);
    }
    int status = 0;
    // The parent waits for the child and requires a normal exit with status 0.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(said);
    const std::string stderrText(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(stderrText.find(std::make_error_code(std::errc::too_many_files_open).message()), std::string::npos)
        << stderrText;
    EXPECT_NE(stderrText.find("codice 62 nella Sub Form_Load"), std::string::npos) << stderrText;
    // Both records share a stamp because the child never ran the loop.
    EXPECT_EQ(logText(),
              "11/12/2024 19:28:05 - Errore interno codice 62 nella Sub Form_Load \r\n\r\n" + kDashes +
                  "\r\n"
                  "11/12/2024 19:28:05 - Errore interno codice 91 nella Sub Form_Load \r\n\r\n" +
                  kDashes + "\r\n");
#endif
}

// Traccia values 0, 2 and -1 all leave tracing off: the clock is never read, the sink never called
// and no text kept.
TEST_F(ErrorLogTest, TracingOffComposesNothing) {
    CountingClock clock(m_clock);
    int sinkCalls = 0;
    // The sink counts every line handed to it.
    TraceConsole console(clock, [&](const std::string&) { ++sinkCalls; });
    for (int16_t off : {0, 2, -1}) {
        console.Traccia = off;
        console.trace(" - Sub Form_Load - controllo DimmiSOlare");
    }
    EXPECT_EQ(clock.calls, 0);
    EXPECT_EQ(sinkCalls, 0);
    EXPECT_TRUE(console.RigaTraccia.empty());
    EXPECT_TRUE(console.text().empty());
}

// With Traccia 1, each line is prefixed with " ore" and the clock's time. It is kept as the last
// line in RigaTraccia and appended with \r\n to the console text.
TEST_F(ErrorLogTest, TracingOnAppendsTimedLinesAtTheBottom) {
    TraceConsole console(m_clock);
    console.Traccia = 1;
    console.trace(" - Sub Form_Load - Set EchoL = New EchoLinkSession");
    m_loop.runFor(2000);
    console.trace(" - Sub TimerD_Timer - DD= 3");
    EXPECT_EQ(console.RigaTraccia, " ore 19:28:07 - Sub TimerD_Timer - DD= 3");
    EXPECT_EQ(console.text(),
              " ore 19:28:05 - Sub Form_Load - Set EchoL = New EchoLinkSession\r\n"
              " ore 19:28:07 - Sub TimerD_Timer - DD= 3\r\n");

    std::vector<std::string> lines;
    // A sink set later receives each new line without its \r\n.
    console.setSink([&](const std::string& line) { lines.push_back(line); });
    console.trace(" - Sub CaricaDatiTemp - passaggio a DaRilevare");
    EXPECT_EQ(lines, std::vector<std::string>{" ore 19:28:07 - Sub CaricaDatiTemp - passaggio a DaRilevare"});
}

// Sets (or with nullptr removes) an environment variable of this process.
void setVariable(const char* name, const char* value) {
#ifdef _WIN32
    // With an empty value, _putenv_s removes the variable, matching unsetenv below.
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// "1" turns tracing on; "0" or no variable leaves the choice to the build. The variable is left
// unset at the end.
TEST(DeveloperTrace, TheEnvironmentSwitchTurnsItOn) {
    setVariable("VENTORIA_TRACCIA", "1");
    EXPECT_TRUE(developerTraceRequested());
    setVariable("VENTORIA_TRACCIA", "0");
    EXPECT_EQ(developerTraceRequested(), developerTraceBuild());
    setVariable("VENTORIA_TRACCIA", nullptr);
    EXPECT_EQ(developerTraceRequested(), developerTraceBuild());
}

// Fatal boxes carry the Error icon and end with the termination sentence; warnings carry the
// Exclamation icon with no such ending. All have only an OK button and no title unless one is
// given.
TEST(InternalErrorBox, HasTheFatalAndTheWarningShape) {
    struct Case {
        MessageBoxRequest box;
        MsgIcon icon;
        std::string title;
        std::string text;
    };
    const std::string head = "ERRORE INTERNO CODICE ";
    const std::string end = "QUESTO PROGRAMMA VERRA' TERMINATO. ";
    // After the head, a non-negative code such as 13 reads " 13". Fatal boxes follow it with "
    // \r", warnings with "\r" alone.
    const Case cases[] = {
        {boxTimerElabora(13, "ricerca della temperatura"), MsgIcon::Error, "",
         head + " 13 \rROUTINE TIMER_ELABORA \r( ricerca della temperatura ) \r\r" + end},
        {boxImageImpostazioni(70, 2), MsgIcon::Error, "",
         head + " 70 \rROUTINE ImageImpostazioni_Click \rIndex = 2\r" + end},
        {fatalInternalErrorBox(err::EchoLinkNotWorking, "X", "d"), MsgIcon::Error, "",
         head + "-2147217644 \rROUTINE X \rd\r" + end},
        {boxTimerPic(53, 4), MsgIcon::Exclamation, "", head + " 53\rnella Routine TimerPic \r\rDDD=4"},
        {boxTimerAggSoft(err::EchoLinkNotWorking), MsgIcon::Exclamation, "",
         head + "-2147217644\rnella Routine TimerAggSoft"},
        {warningInternalErrorBox(75, "TimerRX", std::nullopt, "Attenzione!"), MsgIcon::Exclamation, "Attenzione!", head + " 75\rnella Routine TimerRX"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.box.text, c.text);
        EXPECT_EQ(c.box.icon, c.icon) << c.text;
        EXPECT_EQ(c.box.title, c.title) << c.text;
        EXPECT_EQ(c.box.buttons, MsgButtons::Ok) << c.text;
    }
}

}  // namespace
}  // namespace ventoria
