/*
 * Renders the Italian HTML forecast and sea pages for a city as a table of three-hourly rows
 * across two days. pageRows picks the row times from the local clock. buildPage walks those rows,
 * inserts a day-heading row whenever the date changes and asks the generator for each row's
 * weather. rowLines turns that weather into one line per table cell using the vocabulary tables.
 * The icon helpers build the image paths those cells reference.
 */
#include "tools/forecast-service/ForecastPages.h"

#include <array>
#include <cstdio>

#include "tools/forecast-service/Vocabulary.h"

namespace ventoria::forecastservice {
namespace {

using namespace std::chrono;

constexpr std::array<const char*, 7> kGiorni = {"Domenica", "Lunedì",  "Martedì", "Mercoledì",
                                                "Giovedì",  "Venerdì", "Sabato"};
constexpr std::array<const char*, 12> kMesi = {"gennaio",   "febbraio", "marzo",    "aprile",
                                               "maggio",    "giugno",   "luglio",   "agosto",
                                               "settembre", "ottobre",  "novembre", "dicembre"};

// weekday::c_encoding counts from 0 for Sunday, matching kGiorni, which starts with Domenica.
// Months are 1-based, hence the - 1. The heading reads as weekday, day number, month name and
// year.
std::string dayHeading(year_month_day date) {
    const weekday wd{sys_days{date}};
    return std::string(kGiorni[wd.c_encoding()]) + " " + std::to_string(static_cast<unsigned>(date.day())) +
           " " + kMesi[static_cast<unsigned>(date.month()) - 1] + " " +
           std::to_string(static_cast<int>(date.year()));
}

// Formats with one decimal using printf rounding; for example, 12.34 becomes "12.3".
std::string fixed1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Zero-pads to two digits; for example, 4 becomes "04".
std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string imgCell(const std::string& src, std::string_view alt, int size) {
    return "<td class=\"icona\"><img src=\"" + src + "\" alt=\"" + std::string(alt) + "\" width=\"" +
           std::to_string(size) + "\" height=\"" + std::to_string(size) + "\"></td>";
}

// The intensity line appears only on the forecast page; the sea page shows a direction icon in its
// own cell instead.
std::string windCell(const RowWeather& w, bool withIntensity) {
    std::string cell =
        "<td>" + std::string(kDirezioniVento[w.direzione]) + " " + std::to_string(w.velocita) + "&nbsp;km/h";
    if (withIntensity) cell += "<br>" + intensitaPagina(w.intensita);
    return cell + "</td>";
}

// The lines of one row, the marker line first.
std::vector<std::string> rowLines(PageKind kind, const RowWeather& w, int hour) {
    // The marker comments bracket each hour row. The cells must follow the header order in
    // pageHead: 8 for forecasts and 6 for the sea, matching the colspan in buildPage.
    std::vector<std::string> lines = {"<!-- hour:begin -->", "<tr class=\"ora\">",
                                      "<td>" + twoDigits(hour) + ":00</td>"};
    if (kind == PageKind::Previsioni) {
        const Visibilita& v = kVisibilita[w.visibilita];
        lines.push_back(imgCell(iconaCielo(w.cielo), kCielo[w.cielo], 64));
        lines.push_back("<td>" + cieloPagina(w.cielo) + "</td>");
        lines.push_back("<td class=\"temp\">" + fixed1(w.temperatura) + "&nbsp;&deg;C</td>");
        lines.push_back(windCell(w, true));
        lines.push_back("<td class=\"raffica\">" + std::to_string(w.raffica) + "&nbsp;km/h</td>");
        lines.push_back("<td>" + std::string(v.distanza) + "<br>" + std::string(v.giudizio) + "</td>");
        lines.push_back("<td class=\"umidita\">" + std::to_string(w.umidita) + "&nbsp;%</td>");
    } else {
        lines.push_back(imgCell(iconaMare(w.mare), kMare[w.mare], 40));
        lines.push_back("<td>" + std::string(kMare[w.mare]) + "</td>");
        lines.push_back("<td class=\"onde\">" + fixed1(w.onde) + "&nbsp;m</td>");
        lines.push_back(imgCell(iconaVento(w.direzione), kDirezioniVento[w.direzione], 40));
        lines.push_back(windCell(w, false));
    }
    lines.push_back("</tr>");
    lines.push_back("<!-- hour:end -->");
    return lines;
}

std::string pageHead(PageKind kind, std::string_view citta) {
    const bool mare = kind == PageKind::Mare;
    std::string head =
        "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>" +
        std::string(mare ? "Mare e vento" : "Previsioni a 3 ore") + " - località " + std::string(citta) +
        "</title>\n<link rel=\"stylesheet\" href=\"box.css\">\n</head>\n<body>\n"
        "<div class=\"box-previsioni\" data-citta=\"" +
        std::string(citta) +
        "\">\n"
        "<table class=\"previsioni\">\n<thead>\n";
    head += mare ? "<tr><th>Ora</th><th></th><th>Mare</th><th>Onde</th><th></th><th>Vento</th></tr>\n"
                 : "<tr><th>Ora</th><th></th><th>Cielo</th><th>Temp.</th><th>Vento</th><th>Raffiche</th>"
                   "<th>Visibilità</th><th>Umidità</th></tr>\n";
    return head + "</thead>\n<tbody>\n";
}

}  // namespace

// Icon files are numbered from 1 while the codes start at 0: cielo 0 gives "ico/1.png", and mare 2
// gives "ico/mare_3.gif".
std::string iconaCielo(int cielo) {
    return "ico/" + std::to_string(cielo + 1) + ".png";
}
std::string iconaMare(int mare) {
    return "ico/mare_" + std::to_string(mare + 1) + ".gif";
}
std::string iconaVento(int direzione) {
    return "ico/vento_" + std::string(kDirezioniVento.at(direzione)) + ".png";
}

std::vector<PageRow> pageRows(const LocalTime& now) {
    // Row hours lie on a 3-hour grid that starts at 01 in standard time or 02 under
    // daylight-saving time.
    const int first = now.oraLegale ? 2 : 1;
    sys_days day{now.date};
    // Moves to the first grid hour at or after the current hour. In standard time at 05, the hour
    // goes 1, 4, 7, so the first row is 07:00. Under daylight-saving time, 23 is itself on the
    // grid and is kept.
    int hour = first;
    while (hour < now.hour) hour += 3;
    // In standard time at 23, the loop reaches 25, which is past the day, so the rows start at 01
    // the next day.
    if (hour > 23) {
        day += days{1};
        hour = first;
    }
    std::vector<PageRow> rows;
    // Each step adds three hours and wraps past 23 to the first grid hour of the next day; in
    // standard time, 22 is followed by 01.
    for (int i = 0; i < kRowsPerPage; ++i) {
        rows.push_back({year_month_day{day}, hour});
        hour += 3;
        if (hour > 23) {
            day += days{1};
            hour = first;
        }
    }
    return rows;
}

std::string buildPage(PageKind kind, const WeatherGenerator& generator, std::string_view citta,
                      const LocalTime& now, bool truncated) {
    std::string page = pageHead(kind, citta);
    // The column count is used for the day-heading colspan and matches the header cells written by
    // pageHead.
    const int columns = kind == PageKind::Previsioni ? 8 : 6;
    // A default-constructed date has month 0 and never equals a row date, so the first row always
    // gets a heading. Later headings appear only when the date changes.
    year_month_day shownDay{};
    for (const PageRow& row : pageRows(now)) {
        if (row.date != shownDay) {
            page += "<tr class=\"giorno\"><td colspan=\"" + std::to_string(columns) + "\">" +
                    dayHeading(row.date) + "</td></tr>\n";
            shownDay = row.date;
        }
        const std::vector<std::string> lines =
            rowLines(kind, generator.row(citta, row.date, row.hour), row.hour);
        if (truncated) {
            // Whole lines up to the temperature (or the sea state), then half of the next line.
            const size_t whole = kind == PageKind::Previsioni ? 6 : 4;
            // On forecast pages, the whole lines run through the temperature cell and half the
            // wind cell follows. On sea pages, they end at the sea icon and half the sea-state
            // cell follows. The page is returned without closing the table.
            for (size_t i = 0; i < whole; ++i) page += lines[i] + "\n";
            page += lines[whole].substr(0, lines[whole].size() / 2);
            return page;
        }
        for (const std::string& line : lines) page += line + "\n";
    }
    // Only complete pages reach the closing tags and the source line.
    page +=
        "</tbody>\n</table>\n<p class=\"fonte\">Servizio meteo locale "
        "Ventoria</p>\n</div>\n</body>\n</html>\n";
    return page;
}

}  // namespace ventoria::forecastservice
