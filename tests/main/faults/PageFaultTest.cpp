// Pages that stop mid-row, a 10 MB page and pages of binary bytes: the cycle ends soundly (the
// not-detectable state and a whole log record when the page is malformed), the scratch files
// are gone, and the next cycle with a good page works.
#include <random>

#include "FaultSupport.h"

using namespace ventoria;
using namespace ventoria::test;
using namespace ventoria::test::faults;

namespace {

// Both fixture pages are read once, at static initialisation. Each case builds its faulty pages
// from these strings, while the recovery phase of runCase serves the fixture files themselves.
const std::string kMeteo = readFile(forecastFixture("meteo_solare.txt"));
const std::string kMare = readFile(forecastFixture("mare_solare.txt"));
// The cases cut pages relative to this 13-byte text, so its length sets how much of the hour line
// is kept.
const std::string kRiga10 = "<td>10</td>\r\n";  // the row a cycle at 10:xx reads (the hour 11 is due)

// Returns the page up to the first occurrence of text plus extra more characters. For example,
// kRiga10 with extra 13 keeps the whole hour line, and extra 5 keeps only "<td>1". A text that is
// not found records a test failure naming it.
std::string upTo(const std::string& page, const std::string& text, size_t extra = 0) {
    size_t at = page.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return page.substr(0, at + extra);
}

// The Mersenne Twister is seeded with seed, so each case gets the same bytes on every run. A byte
// found in excluded is dropped and another is drawn, so the result has exactly n bytes and none of
// them are excluded.
std::string randomBytes(size_t n, uint32_t seed, const std::string& excluded = "") {
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < n) {
        char c = char(rng() & 0xFF);
        if (excluded.find(c) == std::string::npos) out.push_back(c);
    }
    return out;
}

// Both pages default to the good fixtures, so a case overrides only the page it breaks.
struct Pagine {
    std::string meteo = kMeteo;
    std::string mare = kMare;
};

// An empty temperature means the first cycle must end in the not-detectable state. An absent
// loggedCode means errori.log must stay empty.
struct Case {
    const char* name;
    std::function<Pagine()> pages;
    std::string temperature;        // what the cycle finds
    std::optional<int> loggedCode;  // the record of a malformed page
    std::string step;               // words of its step line
};

// The first cycle (10:01) gets the faulty pages, the 10:15 cycle the good ones.
void runCase(const Case& c) {
    // One TEST runs several cases, so the trace tags each failure with the case's name.
    SCOPED_TRACE(c.name);
    ProgrammaConCicli p;
    // The faulty pages are written to a fresh scratch folder and served from there, so the good
    // fixtures used later stay untouched.
    const std::filesystem::path pages = freshFolder("pagine");
    const Pagine faulty = c.pages();
    writeFile(pages / "meteo.txt", faulty.meteo);
    writeFile(pages / "mare.txt", faulty.mare);
    p.h.processes->serve(kUrlMeteo, pages / "meteo.txt", 1000);
    p.h.processes->serve(kUrlMare, pages / "mare.txt", 1000);
    FrmTemp& frm = p.start();

    // Running to 10:02:00 gives the 10:01 cycle the rest of the minute to download and parse
    // before anything is checked.
    ASSERT_TRUE(runUntilClock(p.h, 10, 2, 0));
    EXPECT_EQ(frm.TempAttuale, c.temperature);
    std::vector<LogRecord> records = logRecords(p.h.folder / "errori.log");
    // With a logged code, exactly one record must exist. Its head names the code and
    // TimerElabora_Timer, its second line names the step, and the main label shows the same code.
    if (c.loggedCode) {
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NE(
            records[0].head.find("codice" + formatErrorCode(*c.loggedCode) + " nella Sub TimerElabora_Timer"),
            std::string::npos)
            << records[0].head;
        ASSERT_TRUE(records[0].line2.has_value());
        EXPECT_NE(records[0].line2->find(c.step), std::string::npos) << *records[0].line2;
        EXPECT_NE(p.h.caption("LabelPrincipale", 0).find("errore codice" + formatErrorCode(*c.loggedCode)),
                  std::string::npos);
    } else {
        EXPECT_TRUE(records.empty());
    }
    if (c.temperature.empty()) {
        EXPECT_EQ(p.h.caption("LabelMeteo", 2), "(non rilevabile)");
    }
    // The panel is expected sound with a forecast only when the faulty cycle still found a
    // temperature.
    expectIdleAndSound(p.h, !c.temperature.empty());

    // A bulletin falls due meanwhile: sent with a forecast (whatever the page's texts), skipped without.
    ASSERT_TRUE(runUntilClock(p.h, 10, 14, 30));
    EXPECT_EQ(keyedAt(p.h).size(), c.temperature.empty() ? 0u : 1u);
    expectIdleAndSound(p.h, !c.temperature.empty());
    // One case writes "/../..\\.." into the sky cell, so every played clip path, once normalised,
    // must not start with "..".
    for (const std::string& clip : playedClips(p.h))
        EXPECT_FALSE(std::filesystem::path(clip).lexically_normal().string().starts_with("..")) << clip;

    // The same URLs now serve the good fixtures, so the 10:15 cycle must recover with the fixture
    // row at 10.
    p.h.processes->serve(kUrlMeteo, forecastFixture("meteo_solare.txt"), 1000);
    p.h.processes->serve(kUrlMare, forecastFixture("mare_solare.txt"), 1000);
    ASSERT_TRUE(runUntilClock(p.h, 10, 16, 0));
    EXPECT_EQ(frm.TempAttuale, "12");
    EXPECT_EQ(frm.CieloAttuale, "Nuvoloso");
    EXPECT_EQ(frm.MareAttuale, "Calmo");
    // Comparing with the earlier count shows that the good cycle adds no record, whether or not
    // the faulty one logged one.
    EXPECT_EQ(logRecords(p.h.folder / "errori.log").size(), records.size());
    expectIdleAndSound(p.h, true);
    // Both scratch download files must be gone after the cycle, whatever happened in the one
    // before.
    EXPECT_FALSE(std::filesystem::exists(p.h.folder / "filemeteo.txt"));
    EXPECT_FALSE(std::filesystem::exists(p.h.folder / "filemare.txt"));
    std::filesystem::remove_all(pages);
}

}  // namespace

TEST(PageFault, APageThatStopsMidRowEndsTheCycleSoundly) {
    const std::vector<Case> cases = {
        {"forecast page ends after the row's hour cell",
         [] {
             // The hour line is kept whole, so the row starts but ends before its sky cell. Code
             // 62 is expected at the sky step.
             return Pagine{upTo(kMeteo, kRiga10, kRiga10.size()), kMare};
         },
         "", 62, "Gosub TrovaDati - Rilevamento Cielo"},
        {"forecast page ends inside the temperature cell",
         [] {
             // Keeping 7 characters leaves "11.7&nb", so the page ends inside the temperature
             // entity. Here code 5 is expected instead.
             return Pagine{upTo(kMeteo, "11.7&nbsp;", 7), kMare};
         },
         "", 5, "Gosub TrovaDati - Rilevamento Cielo"},
        {"forecast page ends inside the hour cell",
         [] {
             // The page ends at "<td>1", so the row at 10 is never matched. The result is the
             // not-detectable state with no log record.
             return Pagine{upTo(kMeteo, kRiga10, 5), kMare};
         },
         "", std::nullopt, ""},
        {"sea page ends after the row's hour cell",
         [] {
             // Only the sea page is cut, after its own hour line. The forecast page is whole, yet
             // the temperature is expected empty and code 62 is logged at the sea step.
             size_t row = kMare.find(kRiga10);
             return Pagine{kMeteo, kMare.substr(0, row + kRiga10.size())};
         },
         "", 62, "e lettura mare"},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(PageFault, ATenMegabytePageAndPagesOfBinaryBytesEndTheCycleSoundly) {
    // 10 MiB is 10485760 bytes.
    const size_t kTenMb = 10 * 1024 * 1024;
    const std::vector<Case> cases = {
        {"10 MB of other rows before the forecast",
         [&] {
             const std::string filler = "<tr><td>riga senza previsione</td></tr>\r\n";
             // Filler rows go before the "<!-- hour:begin -->" marker, so the page passes 10 MiB
             // with its forecast rows intact. The cycle must still find "12".
             std::string page = kMeteo.substr(0, kMeteo.find("<!-- hour:begin -->"));
             while (page.size() < kTenMb) page += filler;
             return Pagine{page + kMeteo.substr(kMeteo.find("<!-- hour:begin -->")), kMare};
         },
         "12", std::nullopt, ""},
        {"one line of 10 MB",
         [&] {
             // A single 10 MiB line of 'x' holds no row, so the state is not detectable and
             // nothing is logged.
             return Pagine{std::string(kTenMb, 'x'), kMare};
         },
         "", std::nullopt, ""},
        {"binary bytes only",
         [] {
             return Pagine{randomBytes(256 * 1024, 7), randomBytes(64 * 1024, 8)};
         },
         "", std::nullopt, ""},
        {"binary bytes in the row's sky and wind cells",
         [] {
             // The searches start at the hour-10 row, so only that row's sky and wind cells are
             // replaced. CR and LF are excluded so the row keeps its lines, and the wind cell
             // keeps its "&nbsp;km/h<br>" frame around bytes without a space, & or <. The
             // temperature still reads "12".
             std::string page = kMeteo;
             size_t row = page.find(kRiga10);
             const std::string sky = "<td>nuvoloso</td>";
             page.replace(page.find(sky, row), sky.size(),
                          "<td>" + randomBytes(48, 9, "\r\n") + "/../..\\.." + std::string(1, '\0') + "x" +
                              randomBytes(16, 10, "\r\n") + "</td>");
             const std::string wind = "<td>E 15&nbsp;km/h<br>moderato</td>";
             page.replace(page.find(wind, row), wind.size(),
                          "<td>" + randomBytes(8, 11, "\r\n ") + " " + randomBytes(6, 12, "\r\n&") +
                              "&nbsp;km/h<br>" + randomBytes(20, 13, "\r\n<") + "</td>");
             return Pagine{page, randomBytes(64 * 1024, 14)};
         },
         "12", std::nullopt, ""},
    };
    for (const Case& c : cases) runCase(c);
}
