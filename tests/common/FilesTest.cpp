/*
 * Checks the file helpers in a fresh temporary folder per test: fileLength and fileIsPresent on
 * missing, empty and filled files, and EliminaFile on files, missing paths and folders. Only a
 * file with content is present; fileIsPresent deletes an empty one, and a folder is neither
 * present nor removed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "common/Files.h"

namespace ventoria {
namespace {
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        m_dir = fs::temp_directory_path() /
                ("vt_files_" + std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000000u));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Writes in binary mode, so an empty string gives an empty file.
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return m_dir / name;
    }
    fs::path m_dir;
};

TEST_F(FilesTest, AFileIsPresentOnlyWithContentAndAnEmptyOneIsDeleted) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        bool present;
        bool existsAfter;
        std::uintmax_t length;
    };
    const Case cases[] = {
        {"missing.wav", std::nullopt, false, false, 0},
        {"empty.wav", std::string(), false, false, 0},
        {"full.wav", std::string("RIFF"), true, true, 4},
    };
    // The order matters: fileLength sees the empty file first, then fileIsPresent deletes it, so
    // exists is false afterwards.
    for (const Case& c : cases) {
        if (c.bytes) write(c.name, *c.bytes);
        EXPECT_EQ(fileLength(m_dir / c.name), c.length) << c.name;
        EXPECT_EQ(fileIsPresent(m_dir / c.name), c.present) << c.name;
        EXPECT_EQ(fs::exists(m_dir / c.name), c.existsAfter) << c.name;
    }
}

TEST_F(FilesTest, AFolderIsNotAPresentFileAndStays) {
    fs::create_directory(m_dir / "img");
    EXPECT_FALSE(fileIsPresent(m_dir / "img"));
    EliminaFile(m_dir / "img");
    EXPECT_TRUE(fs::is_directory(m_dir / "img"));
}

TEST_F(FilesTest, EliminaFileDeletesWhetherOrNotTheFileExists) {
    fs::path existing = write("filemeteo.txt", "page");
    EliminaFile(existing);
    EXPECT_FALSE(fs::exists(existing));
    // A missing file and a path in a missing folder are both accepted without an exception.
    EXPECT_NO_THROW(EliminaFile(m_dir / "filemare.txt"));
    EXPECT_FALSE(fs::exists(m_dir / "filemare.txt"));
    EXPECT_NO_THROW(EliminaFile(m_dir / "no-such-folder" / "x.txt"));
    EXPECT_TRUE(fs::is_empty(m_dir));
}

}  // namespace
}  // namespace ventoria
