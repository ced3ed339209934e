/*
 * Pulls the forecast for the coming hour out of two downloaded pages saved as text files in the
 * program folder. The two separa steps split each page's lines. leggiPrevisione then scans the
 * forecast page for an hour marker whose hour cell passes rigaAccettata and hands the open reader
 * to TrovaDati. TrovaDati reads the following cells one line at a time in a fixed order, then
 * calls leggiMare to scan the sea page the same way. Every step writes the caller's record, panel
 * texts and DescrFase directly, and each page file is deleted once its scan ends.
 */
#include "main/forecast/ForecastParser.h"

#include <array>
#include <cctype>

#include "common/Files.h"
#include "main/forecast/PageLineReader.h"
#include "main/forecast/PageSplitter.h"
#include "main/forecast/PageText.h"

namespace ventoria {
namespace fs = std::filesystem;
using namespace pagetext;

namespace {

// Each row of both pages starts with this line. The line after next holds the row's hour cell, and
// the row's cells follow one per line.
constexpr std::string_view kMarker = "<!-- hour:begin -->";
constexpr std::string_view kImg = "<img src=";
constexpr std::string_view kTempMarker = "td class=\"temp\">";

// An hour cell HH paired with the range of coming hours P it stands for. When da is greater than
// a, the range wraps past midnight.
struct Finestra {
    std::string_view HH;
    int da;  // P from..to; a window that wraps past midnight lists 24 and then 1..a
    int a;
};

// Rows of the forecast page only, whatever the time of year.
constexpr std::array<Finestra, 4> kSoloMeteo{{{"03", 1, 5}, {"09", 6, 11}, {"15", 12, 17}, {"21", 18, 24}}};
// Rows of both pages in standard time (OraSolare 1) and in daylight-saving time (0).
constexpr std::array<Finestra, 8> kOraSolare{{{"01", 23, 2},
                                              {"04", 2, 5},
                                              {"07", 5, 8},
                                              {"10", 8, 11},
                                              {"13", 11, 14},
                                              {"16", 13, 17},
                                              {"19", 16, 20},
                                              {"22", 19, 24}}};
constexpr std::array<Finestra, 8> kOraLegale{{{"02", 22, 3},
                                              {"05", 1, 6},
                                              {"08", 4, 9},
                                              {"11", 7, 12},
                                              {"14", 10, 15},
                                              {"17", 13, 18},
                                              {"20", 16, 21},
                                              {"23", 19, 24}}};

// Returns true on the first entry with hour HH whose window holds P. Example: HH "16" and P 15 in
// kOraSolare gives 13 <= 15 <= 17, so the row is accepted.
template <size_t N>
bool accetta(const std::array<Finestra, N>& tabella, std::string_view HH, int P) {
    for (const Finestra& f : tabella) {
        if (f.HH != HH) continue;
        // For {"01", 23, 2}, P 24 passes through P >= da and P 1 through P <= a, while P 12 fails
        // both tests.
        bool dentro = f.da <= f.a ? (P >= f.da && P <= f.a) : (P >= f.da || P <= f.a);
        if (dentro) return true;
    }
    return false;
}

// The icon source after "<img src=" at position p: up to the next double quote.
std::string sorgenteIcona(std::string_view riga, size_t p) {
    // kImg is nine characters and the tenth is the opening quote, so s is the first character of
    // the source. The length runs from there to the next double quote.
    const int64_t s = static_cast<int64_t>(p) + 10;
    return mid(riga, s, static_cast<int64_t>(instr(riga, "\"", static_cast<size_t>(s))) - s);
}

// The text from position s up to the first `fine` at or after it.
std::string finoA(std::string_view riga, size_t s, std::string_view fine) {
    return mid(riga, static_cast<int64_t>(s),
               static_cast<int64_t>(instr(riga, fine, s)) - static_cast<int64_t>(s));
}

// True for text that, after leading blanks, is a minus sign followed only by zeros. "-0" and "
// -00" qualify; a lone "-" and "-05" do not.
bool isNegativeZero(std::string_view t) {
    size_t i = t.find_first_not_of(' ');
    if (i == std::string_view::npos || t[i] != '-' || i + 1 == t.size()) return false;
    return t.find_first_not_of('0', i + 1) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> oraCella(std::string_view cella) {
    size_t p = instr(cella, "<td>");
    // A 0 from either search counts as absent, so a cell without both tags gives no hour and its
    // row is skipped.
    if (p == 0 || instr(cella, "</td>") == 0) return std::nullopt;
    return mid(cella, static_cast<int64_t>(p) + 4, 2);
}

bool rigaAccettata(std::string_view HH, int P, int16_t OraSolare, Pagina pagina) {
    // No table lists "24" as an hour cell, so a midnight row never matches.
    if (HH == "00") HH = "24";
    // On the forecast page the rows of kSoloMeteo are tried first, then the season's table. The
    // sea page uses the season's table only. Any OraSolare other than 1 selects the
    // daylight-saving table.
    if (pagina == Pagina::Meteo && accetta(kSoloMeteo, HH, P)) return true;
    return OraSolare == 1 ? accetta(kOraSolare, HH, P) : accetta(kOraLegale, HH, P);
}

// Works on a copy, so a reading without "." reaches the negative-zero test unchanged.
std::string arrotondaTemperatura(std::string_view lettura) {
    std::string t(lettura);
    size_t punto = instr(lettura, ".");
    if (punto != 0) {
        std::string intera = left(lettura, static_cast<int64_t>(punto) - 1);
        unsigned char ultima = static_cast<unsigned char>(lettura.back());
        // Only the reading's last character is taken as the decimal digit. A non-digit counts as 0
        // and so keeps the whole part.
        int d = std::isdigit(ultima) ? ultima - '0' : 0;
        // For "12.5", d is 5 and the result is "12". For "12.7", d is 7 and v 12 becomes 13. For
        // "-3.7", the result is -4.
        if (d <= 5) {
            t = intera;
        } else {
            // The magnitude is rounded up, the sign kept.
            size_t primo = intera.find_first_not_of(" \t\n");
            // The sign comes from the text, not from v, so the whole part "-0" of "-0.7" still
            // moves to -1.
            bool negativa = primo != std::string::npos && intera[primo] == '-';
            double v = val(intera);
            t = numberText(negativa ? v - 1 : v + 1);
        }
    }
    // Cutting "-0.3" to its whole part leaves "-0", which is shown as "0".
    if (isNegativeZero(t)) t = "0";
    return t;
}

// Keeps references to the caller's record, display and DescrFase, so these must outlive the
// parser. The page paths are fixed here from the folder.
ForecastParser::ForecastParser(const fs::path& cartella, ForecastRecord& record, ForecastDisplay& display,
                               std::string& DescrFase)
    : m_cartella(cartella),
      m_file1(cartella / kPaginaMeteo),
      m_file2(cartella / kPaginaMare),
      m_record(record),
      m_display(display),
      m_DescrFase(DescrFase) {}

void ForecastParser::separaPaginaMeteo() {
    // DescrFase is set before the work, so an Error thrown inside separaRighe leaves this step's
    // name for the error message.
    m_DescrFase = "DD=1 - Apertura file " + m_file1.string() + " e separazione delle righe";
    separaRighe(m_file1, m_cartella);
}

void ForecastParser::separaPaginaMare() {
    m_DescrFase = "DD=2 - Apertura file " + m_file2.string() + " e separazione delle righe";
    separaRighe(m_file2, m_cartella);
}

// P is ora + 1: at ora 23, P is 24, the end of the last window in each table.
void ForecastParser::leggiPrevisione(int ora, int16_t OraSolare, int16_t DirezioneVento) {
    PageLineReader pagina(m_file1);
    // Cleared first, so a page with no accepted row leaves it empty, which elaboraPagine reads as
    // no forecast.
    m_record.TempAttuale.clear();
    while (!pagina.eof()) {
        m_DescrFase = "Lettura file " + m_file1.string() + " e lettura condimeteo";
        std::string riga = pagina.readLine();
        // After a marker the reader has used the marker, the next line and the hour cell, whether
        // or not the row is then taken.
        if (instr(riga, kMarker) == 0) continue;
        pagina.readLine();
        std::optional<std::string> HH = oraCella(pagina.readLine());
        // Only the first accepted row is read, even when later rows would accept the same hour.
        if (HH && rigaAccettata(*HH, ora + 1, OraSolare, Pagina::Meteo)) {
            TrovaDati(pagina, ora, OraSolare, DirezioneVento);
            break;
        }
    }
    pagina.close();
    // The forecast page is deleted even when no row matched.
    EliminaFile(m_file1);
}

// Reads the accepted row's cells in this order: sky icon, sky text, temperature, wind, a skipped
// line, visibility and humidity. The later cells and the sea page are read only when the sky cell
// holds both tags.
void ForecastParser::TrovaDati(PageLineReader& pagina, int ora, int16_t OraSolare, int16_t DirezioneVento) {
    m_DescrFase = "Gosub TrovaDati - Rilevamento Cielo";
    // Cleared first, so nothing from an earlier cycle survives a row with missing cells.
    m_record.CieloAttuale.clear();
    m_record.VentoAttuale.clear();
    m_record.MareAttuale.clear();
    m_record.IconaCielo.clear();
    m_record.IconaMare.clear();
    m_record.IconaVento.clear();
    std::string cielo, lettura, intensita, lettere, velocita;
    std::string mare = kNonRilevabile;

    std::string riga = pagina.readLine();
    if (size_t p = instr(riga, kImg)) m_record.IconaCielo = toUtf8(sorgenteIcona(riga, p));

    riga = pagina.readLine();
    size_t p = instr(riga, "<td>");
    if (p != 0 && instr(riga, "</td>") != 0) {
        cielo = finoA(riga, p + 4, "</td>");

        riga = pagina.readLine();
        // Without the temperature marker, wind, visibility and humidity are not read, but the sea
        // page still is.
        if (size_t t = instr(riga, kTempMarker)) {
            lettura = arrotondaTemperatura(finoA(riga, t + kTempMarker.size(), "&nbsp;"));

            riga = pagina.readLine();
            // For a wind cell "<td>NO 12&nbsp;...<br>debole</td>", s starts at "NO". lettere is
            // then "NO", velocita is "12" and intensita is "Debole".
            std::string s = mid(riga, static_cast<int64_t>(instr(riga, "<td>")) + 4);
            int64_t q = static_cast<int64_t>(instr(s, " "));
            lettere = left(s, q - 1);
            std::string dopo = mid(s, q + 1);
            velocita = left(dopo, static_cast<int64_t>(instr(dopo, "&nbsp;")) - 1);
            intensita = upperFirst(toUtf8(finoA(riga, instr(riga, "<br>") + 4, "</td>")));

            pagina.readLine();
            riga = pagina.readLine();
            s = mid(riga, static_cast<int64_t>(instr(riga, "<td>")) + 4);
            int64_t br = static_cast<int64_t>(instr(s, "<br>"));
            // The parts before and after "<br>" are joined with ": " and cut at the closing tag. A
            // leading ">" is read as "fino a".
            std::string vis = left(s, br - 1) + ": " + mid(s, br + 4);
            vis = left(vis, static_cast<int64_t>(instr(vis, "</td")) - 1);
            if (!vis.empty() && vis[0] == '>') vis = "fino a " + vis.substr(1);
            m_display.LabelMeteo[4] = "Visibilità " + toUtf8(vis);

            riga = pagina.readLine();
            std::string umidita = finoA(riga, instr(riga, ">") + 1, "&nbsp");
            // A humidity above 100 is shown and stored as 99.
            if (val(umidita) > 100) umidita = "99";
            m_record.UmiditaAttuale = toUtf8(umidita);
            m_display.LabelMeteo[5] = "Umidità relativa: " + m_record.UmiditaAttuale + "%";
        }
        // The sea row is looked up for the same coming hour P.
        mare = leggiMare(ora + 1, OraSolare);
    }

    // A temperature cell that only closes a div holds no number. Clearing it keeps TempAttuale
    // empty and makes the panel show "--".
    if (lettura.rfind("</div", 0) == 0) lettura.clear();
    if (instr(cielo, "</div>") != 0) cielo.clear();
    // A sky text that still holds an inner tag keeps only what follows that tag.
    if (size_t v = instr(cielo, "\">")) cielo = mid(cielo, static_cast<int64_t>(v) + 3);
    cielo = upperFirst(toUtf8(cielo));
    m_record.TempAttuale = toUtf8(lettura);
    cielo = rtrim(cielo);
    m_record.MareAttuale = mare;
    CittaOra(m_display, ora);
    m_display.LabelMeteo[1] = m_record.TempAttuale.empty() ? "--" : m_record.TempAttuale + "°";
    if (cielo.empty()) cielo = kNonRilevabile;
    if (cielo == "Parz nuvoloso") cielo = "Parzialmente nuvoloso";
    m_record.CieloAttuale = cielo;
    // testoVento gives empty text when no compass letters were read, and that case is shown as
    // "(non rilevabile)".
    m_record.VentoAttuale = testoVento(intensita, toUtf8(velocita), toUtf8(lettere), DirezioneVento);
    if (m_record.VentoAttuale.empty()) m_record.VentoAttuale = kNonRilevabile;
}

// Finds the sea page's first row accepted for P, the same way the forecast page is scanned. It
// reads the sea icon and sea state, skips a line, and reads the wind icon, writing the icons
// straight into the record. Returns "(non rilevabile)" when no row is accepted or the state cell
// lacks its tags.
std::string ForecastParser::leggiMare(int P, int16_t OraSolare) {
    PageLineReader pagina(m_file2);
    std::string mare = kNonRilevabile;
    while (!pagina.eof()) {
        m_DescrFase = "Lettura file " + m_file2.string() + " e lettura mare";
        std::string riga = pagina.readLine();
        if (instr(riga, kMarker) == 0) continue;
        pagina.readLine();
        std::optional<std::string> HH = oraCella(pagina.readLine());
        if (!HH || !rigaAccettata(*HH, P, OraSolare, Pagina::Mare)) continue;
        riga = pagina.readLine();
        if (size_t p = instr(riga, kImg)) m_record.IconaMare = toUtf8(sorgenteIcona(riga, p));
        riga = pagina.readLine();
        size_t p = instr(riga, "<td>");
        if (p != 0 && instr(riga, "</td>") != 0) mare = upperFirst(toUtf8(finoA(riga, p + 4, "</td>")));
        pagina.readLine();
        riga = pagina.readLine();
        if (size_t i = instr(riga, kImg)) m_record.IconaVento = toUtf8(sorgenteIcona(riga, i));
        break;
    }
    pagina.close();
    // The sea page is deleted once the scan ends, whatever its outcome.
    EliminaFile(m_file2);
    return mare;
}

}  // namespace ventoria
