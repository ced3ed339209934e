/*
 * Checks the reading and saving of the fifteen-line options file through readOptionsFile,
 * writeOptionsFile, writeDefaultOptionsFile, optionsFileMissing, readPanelColourOnly and
 * writeFileAtomically. Each test works in its own temporary folder made by the fixture. It writes
 * raw bytes with put, calls the code under test, then compares the file's bytes or an OptionsState
 * flattened by valuesOf and controlsOf. The table-driven test pairs every input file with the
 * values, control states and error numbers expected, then saves the state and expects one value
 * per CR LF line, so each row checks a read and a write together. Other tests cover values kept
 * from before a read, missing, empty or unopenable files, the colour-only read and saves that fail
 * without touching the old file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "main/ground/AtomicFile.h"
#include "main/ground/OptionsFile.h"

namespace ventoria {
namespace {
namespace fs = std::filesystem;

const std::vector<std::string> kDefaultLines = {"15", "0",          "0", "1", "1", "1", "1", "0",
                                                "1",  "&H8000000F", "1", "0", "0", "1", "0"};
// The same fifteen values as valuesOf prints them after reading kDefaultLines. The colour line
// &H8000000F reads as the signed 32-bit number -2147483633, and a save writes that decimal form
// back.
const std::string kDefaultValues = "15,0,0,1,1,1,1,0,1,-2147483633,1,0,0,1,0";

// Ends every line, the last one included, with CR LF. So {"15","0"} gives "15\r\n0\r\n", and an
// empty list gives an empty string.
std::string crlfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The default file with some lines (numbered from 1) replaced.
std::string defaultWith(const std::map<int, std::string>& changes) {
    std::vector<std::string> lines = kDefaultLines;
    // Line numbers count from 1 and must lie in 1..15, so {{3, "500"}} replaces kDefaultLines[2].
    for (const auto& [number, text] : changes) lines[number - 1] = text;
    return crlfLines(lines);
}

// The first n lines of the default file, with some of them replaced.
std::string firstLines(size_t n, const std::map<int, std::string>& changes = {}) {
    std::vector<std::string> lines = kDefaultLines;
    for (const auto& [number, text] : changes) lines[number - 1] = text;
    // Changes are applied before the cut, so a change to a line past n is dropped with it;
    // firstLines(3) keeps "15","0","0".
    lines.resize(n);
    return crlfLines(lines);
}

// The fifteen option values in file order, the mode options as numbers.
std::string valuesOf(const OptionsState& s) {
    std::ostringstream out;
    // Fifteen significant digits make a double of up to fifteen digits print whole, e.g.
    // -2147483633 rather than the default -2.14748e+09.
    out.precision(15);
    out << s.MinInviaTemp << ',' << s.CheckImp[chk::SoloSenzaTraffico] << ',' << s.PausaVoci;
    for (int box : {chk::VoceCielo, chk::VoceTemperatura, chk::VoceVento, chk::VoceMare, chk::AncheEchoLink,
                    chk::VoceCitta})
        out << ',' << s.CheckImp[box];
    out << ',' << s.ColorePannello << ',' << s.CheckImp[chk::VoceUmidita] << ','
        << s.CheckImp[chk::VoceVelocita] << ',' << s.SoloAlle45 << ',' << s.DirezioneVento << ','
        << s.CheckImp[chk::RiduciIcona];
    return out.str();
}

// OpzMin(0)(1) / OpzDirez(0)(1) / TextMin(0) enabled, as 0 and 1.
std::string controlsOf(const OptionsState& s) {
    // Gives seven characters, e.g. "10/10/1" after reading the default file: OpzMin[0] on,
    // OpzMin[1] off, OpzDirez[0] on, OpzDirez[1] off and TextMin0 enabled.
    auto b = [](bool v) { return v ? '1' : '0'; };
    return {b(s.OpzMin[0]),      b(s.OpzMin[1]), '/', b(s.OpzDirez[0]), b(s.OpzDirez[1]), '/',
            b(s.TextMin0Enabled)};
}

// Turns a valuesOf string into the bytes a save is expected to write. Each comma becomes CR LF and
// a final CR LF is added, so "15,0" gives "15\r\n0\r\n".
std::string csvAsFile(const std::string& csv) {
    std::string text = csv;
    // The search resumes at the inserted CR, which holds no comma, so each pass moves on to the
    // next comma and the loop ends.
    size_t at = 0;
    while ((at = text.find(',', at)) != std::string::npos) text.replace(at, 1, "\r\n");
    return text + "\r\n";
}

class OptionsFileTest : public ::testing::Test {
protected:
    // The folder is named from the process id and a random number, so runs at the same time do not
    // share files; TearDown deletes it with everything in it.
    void SetUp() override {
        std::random_device rd;
        m_dir = fs::temp_directory_path() /
                ("vt_opzioni_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000000u));
        fs::create_directories(m_dir);
        m_file = m_dir / "Opzioni.ini";
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Binary mode writes the bytes as given, so CR LF, LF alone and a missing last line end reach
    // the file unchanged.
    void put(const std::string& bytes) { std::ofstream(m_file, std::ios::binary) << bytes; }
    std::string contents() const {
        std::ifstream in(m_file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Reads the file into a first-start state; returns the numbers of the failures reported.
    std::vector<int32_t> read(OptionsState& state) {
        std::vector<int32_t> failures;
        readOptionsFile(m_file, state, [&](const Error& e) { failures.push_back(e.number()); });
        return failures;
    }
    fs::path m_dir;
    fs::path m_file;
};

// Each row starts from a fresh OptionsState, so values not taken from the file are first-start
// values. The closing save must write exactly the expected values, which shows a replaced line is
// written back replaced.
TEST_F(OptionsFileTest, EachLineIsTestedAndReplacedAsTheLayoutSays) {
    struct Case {
        const char* what;
        std::string file;
        std::string values;    // as valuesOf, and the file a save then writes
        std::string controls;  // as controlsOf
        std::vector<int32_t> failures;
    };
    const std::string d = kDefaultValues;
    const Case cases[] = {
        {"default text", crlfLines(kDefaultLines), d, "10/10/1", {}},
        {"line 1 of 5", defaultWith({{1, "5"}}), d, "10/10/1", {}},
        {"line 1 of 150", defaultWith({{1, "150"}}), d, "10/10/1", {}},
        {"line 1 of -3", defaultWith({{1, "-3"}}), d, "10/10/1", {}},
        {"empty line 1", defaultWith({{1, ""}}), d, "10/10/1", {}},
        {"line 1 of 30", defaultWith({{1, "30"}}), "30" + d.substr(2), "10/10/1", {}},
        {"line 2 of 1", defaultWith({{2, "1"}}), "15,1" + d.substr(4), "10/10/1", {}},
        {"line 2 of 2", defaultWith({{2, "2"}}), d, "10/10/1", {}},
        {"line 2 of 01", defaultWith({{2, "01"}}), d, "10/10/1", {}},
        {"line 3 of 2500", defaultWith({{3, "2500"}}), d, "10/10/1", {}},
        {"line 3 of 500", defaultWith({{3, "500"}}), "15,0,500" + d.substr(6), "10/10/1", {}},
        {"line 3 of blanks", defaultWith({{3, "   "}}), d, "10/10/1", {}},
        {"line 3 of -1", defaultWith({{3, "-1"}}), d, "10/10/1", {}},
        {"line 3 of 2.5", defaultWith({{3, "2.5"}}), "15,0,2" + d.substr(6), "10/10/1", {}},
        {"line 3 of 3.5", defaultWith({{3, "3.5"}}), "15,0,4" + d.substr(6), "10/10/1", {}},
        {"line 3 of &H7D0", defaultWith({{3, "&H7D0"}}), "15,0,2000" + d.substr(6), "10/10/1", {}},
        {"line 3 too big to convert",
         defaultWith({{3, "&H123456789"}}),
         d,
         "10/10/1",
         {err::Overflow, err::Overflow}},
        {"line 4 of one letter", defaultWith({{4, "x"}}), "15,0,0,0" + d.substr(8), "10/10/1", {}},
        {"line 8 of 2", defaultWith({{8, "2"}}), "15,0,0,1,1,1,1,1" + d.substr(16), "10/10/1", {}},
        {"line 8 of 10", defaultWith({{8, "10"}}), "15,0,0,1,1,1,1,1" + d.substr(16), "10/10/1", {}},
        {"empty line 8", defaultWith({{8, ""}}), d, "10/10/1", {}},
        {"line 12 of 5", defaultWith({{12, "5"}}), d, "10/10/1", {}},
        {"line 15 of 1", defaultWith({{15, "1"}}), d.substr(0, d.size() - 1) + "1", "10/10/1", {}},
        {"line 10 of &HC0FFC0",
         defaultWith({{10, "&HC0FFC0"}}),
         "15,0,0,1,1,1,1,0,1,12648384,1,0,0,1,0",
         "10/10/1",
         {}},
        {"line 10 of 12648384",
         defaultWith({{10, "12648384"}}),
         "15,0,0,1,1,1,1,0,1,12648384,1,0,0,1,0",
         "10/10/1",
         {}},
        {"blank line 10", defaultWith({{10, "  "}}), d, "10/10/1", {}},
        {"empty line 10", defaultWith({{10, ""}}), d, "10/10/1", {}},
        {"line 10 of a word",
         defaultWith({{10, "giallo"}}),
         "15,0,0,1,1,1,1,0,1,0,1,0,0,1,0",
         "10/10/1",
         {err::TypeMismatch}},
        {"line 13 of 1", defaultWith({{13, "1"}}), "15,0,0,1,1,1,1,0,1,-2147483633,1,0,1,1,0", "01/10/0", {}},
        {"line 13 of 7", defaultWith({{13, "7"}}), d, "10/10/1", {}},
        {"empty line 13", defaultWith({{13, ""}}), d, "00/10/1", {}},
        {"line 13 of one letter", defaultWith({{13, "a"}}), d, "00/10/1", {}},
        {"line 13 of one blank", defaultWith({{13, " "}}), d, "00/10/1", {}},
        {"line 14 of 0", defaultWith({{14, "0"}}), "15,0,0,1,1,1,1,0,1,-2147483633,1,0,0,0,0", "10/01/1", {}},
        {"line 14 of 7", defaultWith({{14, "7"}}), "15,0,0,1,1,1,1,0,1,-2147483633,1,0,0,0,0", "10/01/1", {}},
        {"empty line 14", defaultWith({{14, ""}}), "15,0,0,1,1,1,1,0,1,-2147483633,1,0,0,0,0", "10/00/1", {}},
        {"line 14 of one letter",
         defaultWith({{14, "a"}}),
         "15,0,0,1,1,1,1,0,1,-2147483633,1,0,0,0,0",
         "10/00/1",
         {}},
        {"line 14 of one blank",
         defaultWith({{14, " "}}),
         "15,0,0,1,1,1,1,0,1,-2147483633,1,0,0,0,0",
         "10/00/1",
         {}},
        {"ends before line 14",
         firstLines(13, {{13, "1"}}),
         "15,0,0,1,1,1,1,0,1,-2147483633,1,0,1,1,0",
         "01/10/0",
         {}},
        {"older layout of nine lines",
         firstLines(9, {{5, "0"}}),
         "15,0,0,1,0,1,1,0,1,-2147483633,1,0,0,1,0",
         "10/10/1",
         {}},
        {"ends before line 8",
         firstLines(7, {{4, "0"}}),
         "15,0,0,0,1,1,1,0,1,-2147483633,1,0,0,1,0",
         "10/10/1",
         {}},
        {"ends before line 4",
         firstLines(3, {{1, "45"}, {3, "250"}}),
         "45,0,250,1,1,1,1,0,1,-2147483633,1,0,0,1,0",
         "10/10/1",
         {}},
        {"one line", "30\r\n", "30" + d.substr(2), "10/10/1", {err::InputPastEnd, err::InputPastEnd}},
        {"one line without line end", "7", d, "10/10/1", {err::InputPastEnd, err::InputPastEnd}},
        {"two lines: line 3 tests line 2",
         "20\r\n1\r\n",
         "20,1,1" + d.substr(6),
         "10/10/1",
         {err::InputPastEnd}},
        {"lines ended by LF alone", "30\n1\n500\n0\n", "30,1,500,0" + d.substr(8), "10/10/1", {}},
        {"last line without line end", firstLines(14) + "1", d.substr(0, d.size() - 1) + "1", "10/10/1", {}},
        {"lines after the fifteenth", crlfLines(kDefaultLines) + "99\r\nxyz\r\n", d, "10/10/1", {}},
    };
    // SCOPED_TRACE adds the row's name to every failure below, so a failing expectation points at
    // its case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.file);
        OptionsState state;
        EXPECT_EQ(read(state), c.failures);
        EXPECT_EQ(valuesOf(state), c.values);
        EXPECT_EQ(controlsOf(state), c.controls);
        // Saving over the same file checks that every value is written in decimal on its own CR LF
        // line, whatever form it had when read.
        writeOptionsFile(m_file, state);
        EXPECT_EQ(contents(), csvAsFile(c.values));
    }
}

TEST_F(OptionsFileTest, LinesThatAreNeither0Nor1KeepTheValuesFromBeforeTheReading) {
    put(defaultWith({{10, "blu"}, {13, "a"}, {14, ""}}));
    OptionsState state;
    state.SoloAlle45 = 1;
    state.OpzMin[1] = true;
    state.TextMin0Enabled = false;
    state.DirezioneVento = 0;
    state.OpzDirez[1] = true;
    state.ColorePannello = 255;
    EXPECT_EQ(read(state), std::vector<int32_t>{err::TypeMismatch});
    // The colour stays 255, SoloAlle45 stays 1 and DirezioneVento stays 0 from before the read,
    // while the other lines come from the file.
    EXPECT_EQ(valuesOf(state), "15,0,0,1,1,1,1,0,1,255,1,0,1,0,0");
    // OpzMin[1], OpzDirez[1] and the disabled TextMin0 also survive, giving 01/01/0.
    EXPECT_EQ(controlsOf(state), "01/01/0");
}

TEST_F(OptionsFileTest, AMissingOrEmptyFileIsReplacedByTheDefaults) {
    EXPECT_TRUE(optionsFileMissing(m_file));
    put("");
    // An empty file counts as missing, and the check deletes it, as the fs::exists test right
    // after shows.
    EXPECT_TRUE(optionsFileMissing(m_file));
    EXPECT_FALSE(fs::exists(m_file));

    OptionsState state;
    // The default file keeps the colour as &H8000000F, and the state receives the same values a
    // read of that text gives.
    writeDefaultOptionsFile(m_file, state);
    EXPECT_EQ(contents(),
              "15\r\n0\r\n0\r\n1\r\n1\r\n1\r\n1\r\n0\r\n1\r\n&H8000000F\r\n1\r\n0\r\n0\r\n1\r\n0\r\n");
    EXPECT_EQ(valuesOf(state), kDefaultValues);
    EXPECT_EQ(controlsOf(state), "10/10/1");
    EXPECT_FALSE(optionsFileMissing(m_file));

    // A save writes the colour in decimal, and that reads back as the same colour.
    writeOptionsFile(m_file, state);
    EXPECT_EQ(contents(), csvAsFile(kDefaultValues));
    OptionsState again;
    EXPECT_TRUE(read(again).empty());
    EXPECT_EQ(again.ColorePannello, kColoreBottoni);
}

TEST_F(OptionsFileTest, AFileThatCannotBeOpenedIsReportedOnce) {
    // A folder at the file's path makes the open fail. The read reports kPathFileAccessError once
    // and reads nothing, so the value set before stays 20.
    fs::create_directory(m_file);
    OptionsState state;
    state.MinInviaTemp = 20;
    EXPECT_EQ(read(state), std::vector<int32_t>{kPathFileAccessError});
    EXPECT_EQ(state.MinInviaTemp, 20);
}

TEST_F(OptionsFileTest, TheSplashReadsOnlyTheColour) {
    // With no file the colour-only read returns kColoreBottoni and creates no file; an empty file
    // gives the same and is deleted.
    EXPECT_EQ(readPanelColourOnly(m_file), kColoreBottoni);
    EXPECT_FALSE(fs::exists(m_file));
    put("");
    EXPECT_EQ(readPanelColourOnly(m_file), kColoreBottoni);
    EXPECT_FALSE(fs::exists(m_file));

    const std::pair<std::string, double> cases[] = {
        {defaultWith({{10, "&HC0FFC0"}}), 12648384},
        {defaultWith({{10, "12648384"}}), 12648384},
        {defaultWith({{10, " "}}), kColoreBottoni},
        {defaultWith({{10, "rosso"}}), 4242},
        // Shorter than ten lines: the failed reads are skipped and the last line read converts.
        {firstLines(9, {{9, "255"}}), 255},
    };
    for (const auto& [file, colour] : cases) {
        put(file);
        EXPECT_EQ(readPanelColourOnly(m_file, 4242), colour) << file;
    }
}

TEST_F(OptionsFileTest, ASaveThatFailsLeavesTheOldFileAsItWas) {
    const std::string old = defaultWith({{1, "30"}});
    put(old);
    OptionsState state;
    state.MinInviaTemp = 45;

    // A folder with the temporary file's name blocks the save before the real file is touched. The
    // save throws kPathFileAccessError and leaves the folder in place.
    fs::create_directory(m_dir / "Opzioni.ini.tmp");  // the temporary file cannot be made
    try {
        writeOptionsFile(m_file, state);
        ADD_FAILURE() << "the save did not fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kPathFileAccessError);
    }
    EXPECT_EQ(contents(), old);
    EXPECT_TRUE(fs::is_directory(m_dir / "Opzioni.ini.tmp"));

    // The default file fails the same way, and the options still take their defaults.
    OptionsState defaults;
    // writeDefaultOptionsFile throws too, yet the state still holds the defaults afterwards, so a
    // failed write does not stop it from filling them.
    EXPECT_THROW(writeDefaultOptionsFile(m_file, defaults), Error);
    EXPECT_EQ(contents(), old);
    EXPECT_EQ(valuesOf(defaults), kDefaultValues);
}

TEST_F(OptionsFileTest, AtomicWriteReplacesStaleTemporariesAndCleansUpAfterAFailedRename) {
    // A leftover temporary file from an earlier write is overwritten, and once the write succeeds
    // it no longer exists.
    std::ofstream(m_dir / "Opzioni.ini.tmp", std::ios::binary) << "half a file";
    writeFileAtomically(m_file, "15\r\n");
    EXPECT_EQ(contents(), "15\r\n");
    EXPECT_FALSE(fs::exists(m_dir / "Opzioni.ini.tmp"));

    // A non-empty folder at the target path makes the write fail. The folder and its content
    // survive and no temporary file is left beside it.
    const fs::path folderInTheWay = m_dir / "cartella";
    fs::create_directories(folderInTheWay / "dentro");
    EXPECT_THROW(writeFileAtomically(folderInTheWay, "x"), Error);
    EXPECT_TRUE(fs::is_directory(folderInTheWay / "dentro"));
    EXPECT_FALSE(fs::exists(m_dir / "cartella.tmp"));

    try {
        // A target whose folder does not exist throws err::PathNotFound, not kPathFileAccessError.
        writeFileAtomically(m_dir / "manca" / "Opzioni.ini", "x");
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::PathNotFound);
    }
}

}  // namespace
}  // namespace ventoria
