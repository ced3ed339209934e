/*
 * Checks separaRighe, which rewrites a page file in the folder so that every line ends in CR LF,
 * and PageLineReader, which reads such a file line by line. The split helper writes the page,
 * splits it, checks that no infom.rig remains and returns the new contents, so every case compares
 * whole files.
 */
#include <random>

#include "main/forecast/PageLineReader.h"
#include "main/forecast/PageSplitter.h"
#include "platform/Error.h"
#include "tests/main/forecast/ForecastTestSupport.h"

namespace ventoria {
namespace {

using testing::ProgramFolderTest;

class PageSplitterTest : public ProgramFolderTest {
protected:
    std::string split(const std::string& bytes) {
        auto page = write("filemeteo.txt", bytes);
        separaRighe(page, m_dir);
        EXPECT_FALSE(exists("infom.rig"));
        return read("filemeteo.txt");
    }
};

TEST_F(PageSplitterTest, EveryLineEndBecomesCrLf) {
    struct Case {
        const char* what;
        std::string page;
        std::string expected;
    };
    // A lone CR or a lone LF each ends a line, and a last line without an end gets one, except on
    // an empty page. An LF directly followed by CR LF counts as a single line end, so the empty
    // line it seems to hold is dropped.
    const Case cases[] = {
        {"CR LF unchanged", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"lone LF", "a\nb\n", "a\r\nb\r\n"},
        {"lone CR", "a\rb\r", "a\r\nb\r\n"},
        {"no line end at the end", "a\nb", "a\r\nb\r\n"},
        {"single line", "abc", "abc\r\n"},
        {"empty page", "", ""},
        {"empty lines with CR LF", "a\r\n\r\nb", "a\r\n\r\nb\r\n"},
        {"empty lines with CR", "a\r\r\nb", "a\r\n\r\nb\r\n"},
        {"leading empty line", "\r\nb\r\n", "\r\nb\r\n"},
        {"two LF inside one line", "a\n\nb", "a\r\n\r\nb\r\n"},
        {"LF followed by CR LF is one line end", "a\n\r\nb", "a\r\nb\r\n"},
        {"empty line after a line ending in LF is dropped", "a\n\r\n\r\nb", "a\r\nb\r\n"},
        {"a lone LF", "\n", "\r\n"},
        {"mixed", "x\r\ny\nz\rw", "x\r\ny\r\nz\r\nw\r\n"},
        {"binary bytes kept", std::string("\0\x1a\xff\n", 4), std::string("\0\x1a\xff\r\n", 5)},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.page), c.expected) << c.what;
}

// The first line puts its CR as the last byte of the first 64 KiB and its LF just after, and the
// pair must still count as one end. The 2 MiB line has no end at all and must come back whole with
// CR LF added.
TEST_F(PageSplitterTest, CrLfAcrossTheReadBufferAndOneHugeLine) {
    std::string longLine(64 * 1024 - 1, 'x');
    EXPECT_EQ(split(longLine + "\r\ny"), longLine + "\r\ny\r\n");
    std::string huge(2 * 1024 * 1024, 'y');
    EXPECT_EQ(split(huge), huge + "\r\n");
}

// A missing page throws Error with FileNotFound and leaves neither infom.rig nor a page file
// behind.
TEST_F(PageSplitterTest, AMissingPageIsError53AndNothingIsWritten) {
    try {
        separaRighe(m_dir / "filemare.txt", m_dir);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
    EXPECT_FALSE(exists("infom.rig"));
    EXPECT_FALSE(exists("filemare.txt"));
}

// The fixed seed gives the same megabyte on every run. Afterwards no CR may stand without an LF
// after it, no LF without a CR before it, and the other bytes must keep their order.
TEST_F(PageSplitterTest, RandomBytesLeaveOnlyCrLfLineEndsAndKeepEveryOtherByte) {
    std::mt19937 rng(20240331);
    std::string page(1024 * 1024, '\0');
    for (char& c : page) c = static_cast<char>(rng() & 0xFF);
    std::string out = split(page);
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r') {
            ASSERT_TRUE(i + 1 < out.size() && out[i + 1] == '\n') << "lone CR at " << i;
        }
        if (out[i] == '\n') {
            ASSERT_TRUE(i > 0 && out[i - 1] == '\r') << "lone LF at " << i;
        }
    }
    auto text = [](const std::string& s) {
        std::string t;
        for (char c : s) {
            if (c != '\r' && c != '\n') t.push_back(c);
        }
        return t;
    };
    EXPECT_EQ(text(out), text(page));
}

// Unlike separaRighe, the reader ends lines only at CR LF or a lone CR, so "c\nd" stays one line.
// The lone CR after "d\r\n" gives the empty fourth line, and reading past the last line throws
// InputPastEnd.
TEST_F(PageSplitterTest, TheLineReaderEndsLinesAtCrLfAndLoneCrOnlyAndReportsTheEnd) {
    auto file = write("righe.txt", "a\r\nb\rc\nd\r\n\re");
    PageLineReader reader(file);
    std::vector<std::string> lines;
    while (!reader.eof()) lines.push_back(reader.readLine());
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c\nd", "", "e"}));
    try {
        reader.readLine();
        FAIL() << "read past the end";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::InputPastEnd);
    }
    try {
        PageLineReader missing(m_dir / "nessuno.txt");
        FAIL() << "opened a missing file";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
}

}  // namespace
}  // namespace ventoria
