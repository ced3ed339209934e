/*
 * Decides whether a downloaded file may be kept by checking a detached Ed25519 signature with
 * libsodium. accettaSeFirmato asks verificaFirma and, on any refusal, deletes the file and its
 * signature file. verificaFirma initialises libsodium once, parses the hex key, reads the
 * signature file and then the file under size caps, and passes both buffers to
 * crypto_sign_verify_detached.
 */
#include "common/SignedDownload.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

#include "common/Files.h"

namespace ventoria {
namespace fs = std::filesystem;

namespace {

// sodium_init runs once for the whole process, even with concurrent callers, and its outcome is
// cached, so a failed initialisation is not retried.
bool sodiumPronto() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// The whole file when it is a regular file of at most maxBytes; nothing otherwise.
std::optional<std::vector<unsigned char>> leggiFile(const fs::path& file, std::uintmax_t maxBytes) {
    std::error_code ec;
    // The size is checked before reading so an oversized file is never loaded.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is checked again because the file can change between file_size and the read.
    if (in.bad() || bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

}  // namespace

fs::path fileFirma(const fs::path& file) {
    // += appends to the whole name, so "a.exe" gives "a.exe.sig" and the extension is kept.
    fs::path sig = file;
    sig += kEstensioneFirma;
    return sig;
}

std::optional<ChiavePubblica> chiavePubblicaDaHex(const std::string& hex) {
    size_t b = hex.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::nullopt;
    size_t e = hex.find_last_not_of(" \t\r\n");
    std::string digits = hex.substr(b, e - b + 1);
    if (digits.size() != 2 * crypto_sign_PUBLICKEYBYTES) return std::nullopt;
    static_assert(std::tuple_size_v<ChiavePubblica> == crypto_sign_PUBLICKEYBYTES);
    ChiavePubblica key{};
    size_t written = 0;
    const char* end = nullptr;
    // With no ignore set, any separator or non-hex character stops the parse; written and end must
    // show that all 64 digits became all 32 bytes.
    if (sodium_hex2bin(key.data(), key.size(), digits.data(), digits.size(), nullptr, &written, &end) != 0 ||
        written != key.size() || end != digits.data() + digits.size())
        return std::nullopt;
    return key;
}

bool verificaFirma(const fs::path& file, const std::string& publicKeyHex) {
    try {
        if (!sodiumPronto()) return false;
        std::optional<ChiavePubblica> key = chiavePubblicaDaHex(publicKeyHex);
        if (!key) return false;
        // Read one byte more than a signature holds, to tell a longer file.
        auto sig = leggiFile(fileFirma(file), crypto_sign_BYTES + 1);
        if (!sig || sig->size() != crypto_sign_BYTES) return false;
        auto content = leggiFile(file, kMaxFileFirmato);
        if (!content) return false;
        return crypto_sign_verify_detached(sig->data(), content->data(), content->size(), key->data()) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool accettaSeFirmato(const fs::path& file, const std::string& publicKeyHex) {
    if (verificaFirma(file, publicKeyHex)) return true;
    EliminaFile(file);
    EliminaFile(fileFirma(file));
    return false;
}

}  // namespace ventoria
