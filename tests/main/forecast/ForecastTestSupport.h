/*
 * Test helpers for the forecast tests. A fixture gives each test its own empty folder with
 * byte-exact file writing and reading. Two functions split a page into lines whatever its line
 * ends, and join lines with a chosen end.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace ventoria::testing {

// A fresh program folder under the system's temporary folder, removed at the end of the test.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The folder name comes from two random_device draws, so tests running side by side do not
        // share a folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("vt_forecast_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the bytes as given, line ends included; an existing file is
        // overwritten.
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return m_dir / name;
    }
    std::string read(const std::string& name) const { return readFile(m_dir / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(m_dir / name); }

    // Reads the whole file in binary mode; a missing file reads as empty.
    static std::string readFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Reads a file from the forecast folder of the test data directory named by
    // VENTORIA_TEST_DATA.
    static std::string fixture(const std::string& name) {
        return readFile(std::filesystem::path(VENTORIA_TEST_DATA) / "forecast" / name);
    }

    std::filesystem::path m_dir;
};

// The lines of a page in any line-end convention (CR LF, LF or CR).
inline std::vector<std::string> pageLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        // A CR directly followed by LF counts as one line end, and any other CR or LF ends a line
        // on its own. So "a\r\n\nb" gives "a", "" and "b".
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    // Text after the last line end is kept as a line, but no empty line is added after a final
    // line end.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

inline std::string joinLines(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    // The end follows every line, the last one included.
    for (const std::string& l : lines) out += l + end;
    return out;
}

}  // namespace ventoria::testing
