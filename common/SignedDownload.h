#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ventoria {

// Downloaded executables are signed. Beside such a file its signature file (the file's name
// + ".sig") holds the 64-byte Ed25519 detached signature of the file's bytes; it is checked
// against the installation's public key, 32 bytes written as 64 hexadecimal digits.

inline constexpr const char* kEstensioneFirma = ".sig";
// Files larger than this are not read for checking: they never pass.
inline constexpr std::uintmax_t kMaxFileFirmato = std::uintmax_t(256) * 1024 * 1024;

using ChiavePubblica = std::array<unsigned char, 32>;

// "dir/name" -> "dir/name.sig".
std::filesystem::path fileFirma(const std::filesystem::path& file);

// The key from its hexadecimal text (blanks around it are ignored, either letter case);
// nothing when the text is not exactly 32 bytes of hexadecimal digits.
std::optional<ChiavePubblica> chiavePubblicaDaHex(const std::string& hex);

// True only when the file exists, its signature file holds exactly 64 bytes and that
// signature verifies over the file's bytes with the key. False for an empty or malformed key,
// a missing file or signature file, a signature of another length, a file above
// kMaxFileFirmato, or a signature that does not verify. Never throws.
bool verificaFirma(const std::filesystem::path& file, const std::string& publicKeyHex);

// Keeps a downloaded file when verificaFirma accepts it and returns true. Otherwise deletes
// the file and its signature file (whether present or not) and returns false: the file counts
// as not downloaded. Never throws.
bool accettaSeFirmato(const std::filesystem::path& file, const std::string& publicKeyHex);

}  // namespace ventoria
