#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "main/forecast/ForecastDisplay.h"
#include "main/forecast/ForecastRecord.h"

namespace ventoria {

class PageLineReader;

// The two downloaded pages in the program folder.
inline constexpr const char* kPaginaMeteo = "filemeteo.txt";
inline constexpr const char* kPaginaMare = "filemare.txt";

enum class Pagina { Meteo, Mare };

// The hour HH of a row's hour cell: the two characters after "<td>", when the cell holds
// both "<td>" and "</td>".
std::optional<std::string> oraCella(std::string_view cella);

// True when a row whose hour cell reads HH is a row for the coming hour P (current hour + 1,
// 1..24) on that page, with OraSolare 1 (standard time) or 0 (daylight-saving time). "00"
// counts as 24 and is never accepted.
bool rigaAccettata(std::string_view HH, int P, int16_t OraSolare, Pagina pagina);

// The page's temperature reading as a whole number: .0 to .5 keep the whole part, .6 to .9
// add one degree away from zero (12.7 -> 13, -3.7 -> -4), and "-0" becomes "0". A reading
// without "." is kept. Works on page bytes; throws Error(6) on overflow.
std::string arrotondaTemperatura(std::string_view lettura);

// The page parser's steps on the two pages of the program folder. Each call is one step of
// the parser's step machine; it writes the caller's record, panel texts and DescrFase as it
// goes, so that after an Error they hold what the failing step had done and named.
// Errors: 53 when a page is missing; 62 when a page ends inside a row; 5 when a marker that
// a cell needs is missing (no "&nbsp;" after the temperature, no blank or "&nbsp;" in the
// wind cell, no "<br>" or "</td" in the visibility cell, no "&nbsp" in the humidity cell, no
// closing quote after an icon source); 6 for a number out of range; 75 for a file that
// cannot be opened, written or renamed.
class ForecastParser {
public:
    ForecastParser(const std::filesystem::path& cartella, ForecastRecord& record, ForecastDisplay& display,
                   std::string& DescrFase);

    const std::filesystem::path& LocalFilename1() const { return m_file1; }
    const std::filesystem::path& LocalFilename2() const { return m_file2; }

    // Step 1: splits the lines of the forecast page (see separaRighe).
    void separaPaginaMeteo();
    // Step 2: splits the lines of the sea page.
    void separaPaginaMare();
    // Step 3: finds the first row of the forecast page for the current hour (0..23) and
    // reads it and the sea page's row into the record, and shows temperature, visibility and
    // humidity. Deletes the forecast page after reading it, the sea page after reading it.
    // TempAttuale stays empty when no row is accepted or the row holds no temperature.
    void leggiPrevisione(int ora, int16_t OraSolare, int16_t DirezioneVento);

private:
    void TrovaDati(PageLineReader& pagina, int ora, int16_t OraSolare, int16_t DirezioneVento);
    std::string leggiMare(int P, int16_t OraSolare);

    std::filesystem::path m_cartella;
    std::filesystem::path m_file1;
    std::filesystem::path m_file2;
    ForecastRecord& m_record;
    ForecastDisplay& m_display;
    std::string& m_DescrFase;
};

}  // namespace ventoria
