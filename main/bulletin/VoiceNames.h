#pragma once
#include <optional>
#include <string>

namespace ventoria::voce {

// The voice clip of each bulletin item, below the program folder ("/" separated; found
// without regard to letter case). Nothing when the text gives no name.

// "prev/prev_HH.wav" for the forecast hour: the current hour plus one, 01 to 24.
std::string oraPrevisione(int currentHour);
// "cielo/c_" + the sky text without blanks + ".WAV"; nothing for "(non rilevabile)".
std::optional<std::string> cielo(const std::string& skyText);
// "temp/T" + the temperature text + ".WAV".
std::string temperatura(const std::string& tempText);
// "umidita/U_" + the last two characters of "00" + the humidity + ".WAV" (100 gives U_00);
// nothing when the humidity is not a number of one to three digits other than 0, so that an
// unread humidity is never spoken as the clip of 100.
std::optional<std::string> umidita(const std::string& humidity);
// "vento/v_" + the wind text up to its first comma + ".WAV"; nothing without a comma.
std::optional<std::string> intensitaVento(const std::string& windText);
// "vento/vv" + the km/h number after "velocità " up to the blank before "Km" + ".WAV";
// nothing without "Km" after "velocità".
std::optional<std::string> velocitaVento(const std::string& windText);
// "vento/d" or "vento/p" (direzioneVento 1 or 0) + the initials of the compass words after
// "direzione " or "provenienza " + ".WAV"; nothing without those words.
std::optional<std::string> direzioneVento(const std::string& windText, int direzioneVento);
// "mare/m_" + the sea text without blanks (less its first eight characters when it
// contains "(Genova)") + ".WAV"; nothing for "(non rilevabile)", the sea of an inland town.
std::optional<std::string> mare(const std::string& seaText);

}  // namespace ventoria::voce
