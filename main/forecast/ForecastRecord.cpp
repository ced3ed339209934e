/*
 * Turns the wind cell's compass letters into Italian direction words and a wind text. It also maps
 * a wind text back to the traditional wind name through the initials of its direction words.
 * offsetOfChar and charAt let NomeVento step over whole UTF-8 characters, since the text holds
 * accented letters.
 */
#include "main/forecast/ForecastRecord.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ventoria {

namespace {

// The keys are the initials of the direction words, with O for Ovest, so "Nord Ovest" gives "NO".
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kNomiVento{{
    {"N", "Tramontana"},
    {"NNE", "Bora"},
    {"NE", "Grecale"},
    {"ENE", "Schiavo"},
    {"E", "Levante"},
    {"ESE", "Solano"},
    {"SE", "Scirocco"},
    {"SSE", "Africo"},
    {"S", "Ostro"},
    {"SSO", "Cauro"},
    {"SO", "Libeccio"},
    {"OSO", "Etesia"},
    {"O", "Ponente"},
    {"ONO", "Traversone"},
    {"NO", "Maestrale"},
    {"NNO", "Zefiro"},
}};

// Byte offset of the character at 1-based position `pos` of UTF-8 text (its size when past it).
size_t offsetOfChar(std::string_view s, size_t pos) {
    // Continuation bytes (10xxxxxx) are not counted. For "aé b", position 3 is the blank at byte
    // 3, because é takes bytes 1 and 2.
    size_t chars = 1;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars == pos) return i;
        ++chars;
    }
    return s.size();
}

// The UTF-8 character starting at byte i.
std::string_view charAt(std::string_view s, size_t i) {
    size_t end = i + 1;
    while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
    return s.substr(i, end - i);
}

}  // namespace

std::string paroleDirezione(std::string_view lettere) {
    std::string parole;
    for (char c : lettere) {
        switch (c) {
            case 'N':
                parole += "Nord ";
                break;
            case 'S':
                parole += "Sud ";
                break;
            case 'W':
                parole += "Ovest ";
                break;
            case 'E':
                parole += "Est ";
                break;
            default:
                break;
        }
    }
    // Letters holding no N, S, W or E, such as VAR, are returned as they are.
    return parole.empty() ? std::string(lettere) : parole;
}

std::string testoVento(std::string_view intensita, std::string_view velocita, std::string_view lettere,
                       int16_t DirezioneVento) {
    // Without letters there is no wind text at all, even when intensity and speed are known.
    if (lettere.empty()) return {};
    std::string testo(intensita);
    testo += ", velocità ";
    testo += velocita;
    testo += DirezioneVento == 1 ? " Km/h, direzione " : " Km/h, provenienza ";
    testo += paroleDirezione(lettere);
    return testo;
}

std::string NomeVento(std::string_view vento, int16_t DirezioneVento) {
    const std::string_view chiave = DirezioneVento == 1 ? "direzione" : "provenienza";
    // The words start one blank after the key; without the key, at the same character
    // position counted from the start of the text.
    size_t k = vento.find(chiave);
    // min keeps the start inside the text when the key is at its very end.
    size_t start = k == std::string_view::npos ? offsetOfChar(vento, chiave.size() + 1)
                                               : std::min(vento.size(), k + chiave.size() + 1);
    std::string_view parole = vento.substr(start);
    while (!parole.empty() && parole.back() == ' ') parole.remove_suffix(1);
    // Text that is empty or only blanks after the key has no initials and gives no name.
    if (parole.empty()) return {};
    std::string codice(charAt(parole, 0));
    // Each character after a blank adds its initial: "Nord Ovest" gives "NO", which maps to
    // "Maestrale".
    for (size_t i = 0; i + 1 < parole.size(); ++i) {
        if (parole[i] == ' ') codice += charAt(parole, i + 1);
    }
    for (const auto& [c, nome] : kNomiVento) {
        if (c == codice) return std::string(nome);
    }
    return {};
}

}  // namespace ventoria
