// ventoria-sign: Ed25519 keys and detached signatures for the files the program downloads
// and later runs.
//   ventoria-sign keygen DIR              writes DIR/chiave.pub and DIR/chiave.sec (mode 600)
//   ventoria-sign sign SECRETFILE FILE    writes FILE.sig (64 bytes)
//   ventoria-sign verify PUBFILE FILE     checks FILE against FILE.sig, as the program does
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/SignedDownload.h"

namespace fs = std::filesystem;

namespace {

// Exit code 2 marks a wrong command line, as opposed to 1 for failed work.
int usage() {
    std::cerr << "uso: ventoria-sign keygen CARTELLA\n"
                 "     ventoria-sign sign CHIAVE_SEGRETA FILE\n"
                 "     ventoria-sign verify CHIAVE_PUBBLICA FILE\n";
    return 2;
}

// Reads the whole file as bytes. Returns nothing if the file cannot be opened.
std::optional<std::string> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string toHex(const unsigned char* bytes, size_t n) {
    // One extra byte holds the NUL that sodium_bin2hex writes, and pop_back removes it. For
    // example, a 32-byte public key gives 64 hex characters.
    std::string hex(2 * n + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, n);
    hex.pop_back();
    return hex;
}

// Writes a file that must not exist yet; with secret, only its owner may read it.
bool writeNew(const fs::path& p, const std::string& text, bool secret) {
    std::error_code ec;
    // Refuses to overwrite, so keygen never replaces an existing key file.
    if (fs::exists(p, ec)) {
        std::cerr << "ventoria-sign: " << p << " esiste già: non viene sovrascritto\n";
        return false;
    }
    {
        // The file is created empty and restricted first, and filled only afterwards, so the
        // secret is never written into a file with the default permissions.
        std::ofstream create(p, std::ios::binary);
        if (!create) return false;
    }
    if (secret) {
        // replace leaves exactly owner read and write, which is mode 600.
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
        if (ec) return false;
    }
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

int keygen(const fs::path& dir) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // From here on the secret key exists only as hex text, and the raw bytes are wiped at once.
    std::string secret = toHex(sk, sizeof sk) + "\n";
    sodium_memzero(sk, sizeof sk);
    // && stops after a failed secret file, so no public key is written without its secret.
    bool ok = writeNew(dir / "chiave.sec", secret, true) &&
              writeNew(dir / "chiave.pub", toHex(pk, sizeof pk) + "\n", false);
    // The hex copy is wiped whether or not the writes succeeded.
    sodium_memzero(secret.data(), secret.size());
    if (!ok) {
        std::cerr << "ventoria-sign: impossibile scrivere le chiavi in " << dir << "\n";
        return 1;
    }
    // The public key is printed again from pk, which is not wiped.
    std::cout << "chiave pubblica (ChiavePubblica di installazione.ini): " << toHex(pk, sizeof pk) << "\n";
    return 0;
}

int sign(const fs::path& secretFile, const fs::path& file) {
    std::optional<std::string> hex = readAll(secretFile);
    std::optional<std::string> content = readAll(file);
    if (!hex || !content) {
        std::cerr << "ventoria-sign: impossibile leggere " << (!hex ? secretFile : file) << "\n";
        return 1;
    }
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    size_t n = 0;
    // Spaces, tabs and line ends are skipped, so keygen's trailing newline is accepted. The
    // decoded length must be exactly that of a secret key.
    if (sodium_hex2bin(sk, sizeof sk, hex->data(), hex->size(), " \t\r\n", &n, nullptr) != 0 ||
        n != sizeof sk) {
        std::cerr << "ventoria-sign: " << secretFile << " non contiene una chiave segreta valida\n";
        return 1;
    }
    // The hex text is wiped as soon as it is decoded, and the key bytes right after signing.
    sodium_memzero(hex->data(), hex->size());
    unsigned char sig[crypto_sign_BYTES];
    // The signature covers the whole file content and is stored apart from the file.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(content->data()),
                         content->size(), sk);
    sodium_memzero(sk, sizeof sk);
    fs::path out = ventoria::fileFirma(file);
    // trunc replaces any older signature of the same file.
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(sig), sizeof sig);
    if (!o.flush()) {
        std::cerr << "ventoria-sign: impossibile scrivere " << out << "\n";
        return 1;
    }
    std::cout << out.string() << "\n";
    return 0;
}

int verify(const fs::path& publicFile, const fs::path& file) {
    std::optional<std::string> key = readAll(publicFile);
    if (!key) {
        std::cerr << "ventoria-sign: impossibile leggere " << publicFile << "\n";
        return 1;
    }
    // The key text is passed as read, trailing newline included, to the same check the program
    // runs on its downloads.
    if (!ventoria::verificaFirma(file, *key)) {
        std::cerr << "ventoria-sign: firma NON valida per " << file << "\n";
        return 1;
    }
    std::cout << "firma valida: " << file.string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // sodium_init must succeed before any other libsodium call, including the key and signature
    // functions used here.
    if (sodium_init() < 0) {
        std::cerr << "ventoria-sign: libsodium non disponibile\n";
        return 1;
    }
    std::vector<std::string> a(argv + 1, argv + argc);
    // Each command needs its exact argument count. Anything else prints the usage and returns 2.
    if (a.size() == 2 && a[0] == "keygen") return keygen(a[1]);
    if (a.size() == 3 && a[0] == "sign") return sign(a[1], a[2]);
    if (a.size() == 3 && a[0] == "verify") return verify(a[1], a[2]);
    return usage();
}
