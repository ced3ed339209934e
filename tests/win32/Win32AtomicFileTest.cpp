/*
 * Checks that writeFileAtomically and readWholeFile work through accented UTF-8 paths, replace the
 * target wholly or leave it as it was, leave no ".tmp" file behind, and report failures with the
 * expected error numbers. A last test checks how win32::errorCodeOf maps Windows error numbers
 * onto portable std::error_code values. Each fixture test starts from one file holding "vecchio"
 * two levels below m_dir's path.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace std::string_literals;

#include "main/ground/AtomicFile.h"
#include "platform/Error.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/Win32Files.h"
#include "tests/win32/Win32TestSupport.h"

namespace ventoria {
namespace {
namespace fs = std::filesystem;
using wintest::readBytes;

class Win32AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the folder and the file name carry é, ì, à, ò, ù as UTF-8 bytes, and pathFromUtf8
        // turns them into a wide path, so a write that narrowed the name through the ANSI code
        // page would create a second, differently named file.
        m_file = m_dir.path() / win32::pathFromUtf8("perch\xC3\xA9_cos\xC3\xAC") /
                 win32::pathFromUtf8("opzioni citt\xC3\xA0 \xC3\xB2\xC3\xB9.ini");
        fs::create_directories(m_file.parent_path());
        // The old bytes let the tests check that a failed write leaves the target untouched.
        std::ofstream(m_file, std::ios::binary) << "vecchio";
    }
    // The temporary name the tests look for is the target's full name with ".tmp" added, e.g.
    // "opzioni città òù.ini.tmp"; the tests only check that no such file is left.
    fs::path temporary() const {
        fs::path t = m_file;
        t += ".tmp";
        return t;
    }
    wintest::TempFolder m_dir;
    fs::path m_file;
};

TEST_F(Win32AtomicFileTest, ReplacesAnExistingFileUnderItsUnicodeName) {
    // The s suffix keeps the embedded NUL and the 0xFF byte, which a plain literal would cut at
    // the \0; the CRLF checks that no newline translation happens on either side.
    const std::string bytes = "Citt\xC3\xA0=Forl\xC3\xAC\r\n\0binario\xFF"s;
    writeFileAtomically(m_file, bytes);
    EXPECT_EQ(readBytes(m_file), bytes);
    EXPECT_EQ(readWholeFile(m_file), bytes);
    EXPECT_FALSE(fs::exists(temporary()));
    // Only that file: no sibling under a name read in the ANSI code page.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_file.parent_path()), fs::directory_iterator()), 1);

    // A stale temporary file from an earlier attempt is replaced.
    std::ofstream(temporary(), std::ios::binary) << "avanzo";
    writeFileAtomically(m_file, "nuovo");
    EXPECT_EQ(readWholeFile(m_file), "nuovo");
    EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(Win32AtomicFileTest, ATargetHeldOpenStaysAsItWas) {
    // Another program reads the file and lets others read it, but not replace it.
    HANDLE held = CreateFileW(m_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        writeFileAtomically(m_file, "nuovo");
        ADD_FAILURE() << "replaced a file held open";
    } catch (const Error& e) {
        // A sharing violation is expected to come back as PermissionDenied, matching the
        // errorCodeOf table below.
        EXPECT_EQ(e.number(), err::PermissionDenied) << e.what();
    }
    CloseHandle(held);
    EXPECT_EQ(readBytes(m_file), "vecchio");
    // Even a failed replace must remove its temporary file.
    EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(Win32AtomicFileTest, FailuresCarryTheirNumbers) {
    struct Case {
        fs::path file;
        int32_t number;
    };
    // A folder named like an .ini file makes the target path exist without being a file.
    fs::create_directories(m_dir.path() / "cartella.ini");
    // A missing parent folder is expected to give PathNotFound, and a folder as target
    // kPathFileAccessError.
    const Case cases[] = {
        {m_dir.path() / win32::pathFromUtf8("mancante_\xC3\xA8") / "x.ini", err::PathNotFound},
        {m_dir.path() / "cartella.ini", kPathFileAccessError},
    };
    for (const Case& c : cases) {
        try {
            writeFileAtomically(c.file, "x");
            ADD_FAILURE() << "no error for " << win32::pathToUtf8(c.file);
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), c.number) << e.what();
        }
    }
    try {
        readWholeFile(m_dir.path() / win32::pathFromUtf8("n\xC3\xA9ssuno.ini"));
        ADD_FAILURE() << "read a missing file";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
}

TEST(Win32FilesTest, WindowsErrorsHaveTheirPortableMeaning) {
    struct Case {
        DWORD error;
        std::error_code code;
    };
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, std::make_error_code(std::errc::permission_denied)},
        {ERROR_SHARING_VIOLATION, std::make_error_code(std::errc::permission_denied)},
        {ERROR_DISK_FULL, std::make_error_code(std::errc::no_space_on_device)},
        {ERROR_PATH_NOT_FOUND, std::make_error_code(std::errc::no_such_file_or_directory)},
        {ERROR_FILE_EXISTS, std::make_error_code(std::errc::file_exists)},
        {ERROR_WRITE_FAULT, std::make_error_code(std::errc::io_error)},
        {ERROR_INVALID_FUNCTION, std::error_code(ERROR_INVALID_FUNCTION, std::system_category())},
    };
    // ERROR_INVALID_FUNCTION has no portable counterpart here, so it stays in system_category with
    // its own number.
    for (const Case& c : cases) EXPECT_EQ(win32::errorCodeOf(c.error), c.code) << c.error;
}

}  // namespace
}  // namespace ventoria
