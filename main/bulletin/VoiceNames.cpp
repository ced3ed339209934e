/*
 * Turns the texts of a forecast into relative file names of voice clips, with one function for
 * each bulletin item. Each function takes a displayed text and cuts out the part that names the
 * clip, using fixed words, offsets or characters. When that part is missing it returns nothing, so
 * the item can be skipped. Two local helpers remove blanks and drop leading UTF-8 characters.
 */
#include "main/bulletin/VoiceNames.h"

#include <cstdio>

#include "main/forecast/ForecastRecord.h"

namespace ventoria::voce {

namespace {

std::string senzaSpazi(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out.push_back(c);
    return out;
}

// Drops n characters (UTF-8) from the front.
std::string dropChars(const std::string& s, size_t n) {
    // Each step skips one lead byte and then every following continuation byte (10xxxxxx), so n
    // counts characters, not bytes; the loop stops early at the end of the string.
    size_t i = 0;
    while (i < s.size() && n > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --n;
    }
    return s.substr(i);
}

}  // namespace

std::string oraPrevisione(int currentHour) {
    char buf[32];
    // Hour 23 gives prev_24 and hour 0 gives prev_01.
    std::snprintf(buf, sizeof buf, "prev/prev_%02d.wav", (currentHour % 24) + 1);
    return buf;
}

std::optional<std::string> cielo(const std::string& skyText) {
    if (skyText == kNonRilevabile) return std::nullopt;
    std::string s = senzaSpazi(skyText);
    if (s.empty()) return std::nullopt;
    return "cielo/c_" + s + ".WAV";
}

std::string temperatura(const std::string& tempText) { return "temp/T" + tempText + ".WAV"; }

std::optional<std::string> umidita(const std::string& humidity) {
    if (humidity.empty() || humidity.size() > 3 || humidity.find_first_not_of("0123456789") != std::string::npos ||
        humidity.find_first_not_of('0') == std::string::npos)
        return std::nullopt;
    std::string s = "00" + humidity;
    // Examples: "5" becomes "005" and then "05"; "45" becomes "0045" and then "45"; "100" becomes
    // "00100" and then "00".
    return "umidita/U_" + s.substr(s.size() - 2) + ".WAV";
}

std::optional<std::string> intensitaVento(const std::string& windText) {
    size_t comma = windText.find(',');
    // A comma at position 0 would give an empty name, so it is refused too.
    if (comma == std::string::npos || comma == 0) return std::nullopt;
    return "vento/v_" + windText.substr(0, comma) + ".WAV";
}

std::optional<std::string> velocitaVento(const std::string& windText) {
    const std::string word = "velocità";
    size_t v = windText.find(word);
    if (v == std::string::npos) return std::nullopt;
    // "velocità" takes 9 bytes in UTF-8, so begin is the first byte after the word and its blank.
    size_t begin = v + word.size() + 1;
    size_t km = windText.find("Km", v);
    // Requiring "Km" at least two bytes past begin leaves at least one character before the blank.
    // Example: "velocità 12 Km/h" gives "vento/vv12.WAV".
    if (km == std::string::npos || km < begin + 2) return std::nullopt;
    std::string k = windText.substr(begin, km - 1 - begin);
    if (k.empty()) return std::nullopt;
    return "vento/vv" + k + ".WAV";
}

std::optional<std::string> direzioneVento(const std::string& windText, int direzione) {
    size_t start = std::string::npos;
    // The offsets skip the word and one blank (9+1 and 11+1); "direzione" is looked for first.
    if (size_t p = windText.find("direzione"); p != std::string::npos)
        start = p + 10;
    else if (size_t q = windText.find("provenienza"); q != std::string::npos)
        start = q + 12;
    if (start == std::string::npos || start >= windText.size()) return std::nullopt;
    std::string words = windText.substr(start);
    while (!words.empty() && words.back() == ' ') words.pop_back();
    if (words.empty()) return std::nullopt;
    std::string initials(1, words[0]);
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i - 1] == ' ' && words[i] != ' ') initials.push_back(words[i]);
    return std::string(direzione == 1 ? "vento/d" : "vento/p") + initials + ".WAV";
}

std::optional<std::string> mare(const std::string& seaText) {
    if (seaText == kNonRilevabile) return std::nullopt;
    std::string m = senzaSpazi(seaText);
    // Eight characters are dropped from the front whenever "(Genova)" occurs anywhere in the text
    // once its blanks are removed.
    if (m.find("(Genova)") != std::string::npos) m = dropChars(m, 8);
    if (m.empty()) return std::nullopt;
    return "mare/m_" + m + ".WAV";
}

}  // namespace ventoria::voce
