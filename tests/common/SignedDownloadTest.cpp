/*
 * Checks the signed-download helpers against signatures made by test key pairs with libsodium:
 * where the signature file lies, which combinations of file, signature and key verify, what
 * accepting leaves on disk, and how a hex public key is read. SetUp gives each test a fresh folder
 * under the system temporary folder and TearDown removes it. The table cases run one after another
 * in that one folder, so each case deletes both files before writing its own.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "common/SignedDownload.h"
#include "../TestKeys.h"

namespace ventoria {
namespace {
namespace fs = std::filesystem;
using test::KeyPair;

void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

class SignedDownloadTest : public ::testing::Test {
protected:
    // sodium_init returns 0 on the first call, 1 when libsodium is already set up and -1 on
    // failure, so any value from 0 up passes.
    static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
    void SetUp() override {
        std::random_device rd;
        // A random number in the name makes it unlikely that two runs share a folder.
        m_folder = fs::temp_directory_path() / ("vt_sig_" + std::to_string(rd()));
        fs::create_directories(m_folder);
        m_file = m_folder / "aggiorna_brezzolo";
    }
    void TearDown() override { fs::remove_all(m_folder); }
    fs::path m_folder, m_file;
    // The literal is split because "\x7fELF" would read as one hex escape that swallows the E and
    // F; the whole content is 1 + 16 + 3000 = 3017 bytes.
    const std::string m_bytes = std::string(
                                    "\x7f"
                                    "ELF the updater\n") +
                                std::string(3000, '\x90');
};

TEST_F(SignedDownloadTest, TheSignatureFileSitsBesideTheFile) {
    // The suffix is appended to the full name, not put in place of an extension: "a.dat" gives
    // "a.dat.sig".
    EXPECT_EQ(fileFirma("/opt/ventoria/aggiorna_brezzolo"), fs::path("/opt/ventoria/aggiorna_brezzolo.sig"));
    EXPECT_EQ(fileFirma("a.dat"), fs::path("a.dat.sig"));
}

TEST_F(SignedDownloadTest, OnlyAGoodSignatureWithTheConfiguredKeyPasses) {
    KeyPair key, other;
    struct Case {
        const char* name;
        std::function<void()> prepare;  // writes the file and its signature
        std::string keyHex;
        bool passes;
    };
    // One raw 64-byte signature serves every case that does not make its own.
    const std::string sig = key.sign(m_bytes);
    std::string upper = key.publicHex();
    // The cast to unsigned char keeps std::toupper defined for every byte value.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto normal = [&] {
        write(m_file, m_bytes);
        write(fileFirma(m_file), sig);
    };
    const std::vector<Case> cases = {
        {"good", normal, key.publicHex(), true},
        {"good, key in capitals with blanks around", normal, "  " + upper + "\r\n", true},
        {"an empty file signed as such",
         [&] {
             write(m_file, "");
             write(fileFirma(m_file), key.sign(""));
         },
         key.publicHex(), true},
        {"tampered file",
         [&] {
             std::string changed = m_bytes;
             // Flipping the lowest bit of byte 100, well inside the 3017 bytes, is enough to fail.
             changed[100] ^= 1;
             write(m_file, changed);
             write(fileFirma(m_file), sig);
         },
         key.publicHex(), false},
        {"tampered signature",
         [&] {
             std::string bad = sig;
             bad[10] ^= 0x40;
             write(m_file, m_bytes);
             write(fileFirma(m_file), bad);
         },
         key.publicHex(), false},
        {"missing signature", [&] { write(m_file, m_bytes); }, key.publicHex(), false},
        {"missing file", [&] { write(fileFirma(m_file), sig); }, key.publicHex(), false},
        {"signature one byte short",
         [&] {
             write(m_file, m_bytes);
             // 63 raw bytes, one short of crypto_sign_BYTES.
             write(fileFirma(m_file), sig.substr(0, 63));
         },
         key.publicHex(), false},
        {"signature with a byte more",
         [&] {
             write(m_file, m_bytes);
             // 65 bytes: a trailing newline fails here, though blanks around the key text pass.
             write(fileFirma(m_file), sig + "\n");
         },
         key.publicHex(), false},
        {"signature in hexadecimal",
         [&] {
             // 2 × 64 + 1 = 129 bytes hold the 128 hex digits and the terminator; the signature
             // file must hold raw bytes, so this text fails.
             char hex[2 * crypto_sign_BYTES + 1];
             sodium_bin2hex(hex, sizeof hex, reinterpret_cast<const unsigned char*>(sig.data()), sig.size());
             write(m_file, m_bytes);
             write(fileFirma(m_file), hex);
         },
         key.publicHex(), false},
        {"wrong key", normal, other.publicHex(), false},
        {"no key", normal, "", false},
        {"key too short", normal, key.publicHex().substr(0, 62), false},
        {"key not hexadecimal", normal, "zz" + key.publicHex().substr(2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, so a "missing" case really finds nothing; a missing
        // file is not an error for fs::remove.
        fs::remove(m_file);
        fs::remove(fileFirma(m_file));
        c.prepare();
        // accettaSeFirmato then runs on the same files, so the passing cases also require
        // verificaFirma to leave both files in place.
        EXPECT_EQ(verificaFirma(m_file, c.keyHex), c.passes);
        // accettaSeFirmato keeps both files on success and leaves neither on failure.
        EXPECT_EQ(accettaSeFirmato(m_file, c.keyHex), c.passes);
        EXPECT_EQ(fs::exists(m_file), c.passes);
        EXPECT_EQ(fs::exists(fileFirma(m_file)), c.passes);
    }
}

TEST_F(SignedDownloadTest, AFolderInPlaceOfTheFileNeverPassesAndStays) {
    KeyPair key;
    // A directory in place of the file, beside a signature made over empty content.
    fs::create_directories(m_file);
    write(fileFirma(m_file), key.sign(""));
    EXPECT_FALSE(accettaSeFirmato(m_file, key.publicHex()));
    EXPECT_TRUE(fs::is_directory(m_file));
    EXPECT_FALSE(fs::exists(fileFirma(m_file)));
}

TEST_F(SignedDownloadTest, KeysAreReadFromTheirHexadecimalText) {
    KeyPair key;
    auto parsed = chiavePubblicaDaHex(key.publicHex());
    ASSERT_TRUE(parsed);
    // The parsed value must hold the same bytes as the key pair's public key.
    EXPECT_TRUE(std::equal(parsed->begin(), parsed->end(), key.pk));
    EXPECT_FALSE(chiavePubblicaDaHex(""));
    // 66 hex digits are one byte too many.
    EXPECT_FALSE(chiavePubblicaDaHex(key.publicHex() + "00"));
    // A blank inside the text fails, though verificaFirma accepted blanks around the key.
    EXPECT_FALSE(chiavePubblicaDaHex(key.publicHex().substr(0, 32) + " " + key.publicHex().substr(32)));
}

}  // namespace
}  // namespace ventoria
