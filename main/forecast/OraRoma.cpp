/*
 * Converts between UTC instants (seconds since the epoch) and Rome wall time, with summer time
 * from 01:00 UTC of the last Sunday of March to 01:00 UTC of the last Sunday of October. oraRoma
 * and istanteOraVentura go from instant to wall time. istanteDaTestoRoma and istanteDaTestoIso go
 * from text to instant, the former resolving the skipped and repeated hours through candidati.
 */
#include "main/forecast/OraRoma.h"

#include <chrono>

namespace ventoria {

namespace {

using namespace std::chrono;

constexpr int64_t kOra = 3600;
constexpr int64_t kGiorno = 86400;

// Division rounded toward minus infinity, so instants before the epoch land on the right day:
// floorDiv(-1, 86400) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// 01:00 UTC of the last Sunday of the month.
int64_t cambioOra(int year, unsigned month) {
    const sys_days domenica{
        year_month_weekday_last{std::chrono::year{year}, std::chrono::month{month}, weekday_last{Sunday}}};
    return int64_t(domenica.time_since_epoch().count()) * kGiorno + kOra;
}

bool cifre(std::string_view t, size_t da, size_t n, int& valore) {
    if (da + n > t.size()) return false;
    valore = 0;
    for (size_t i = da; i < da + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        valore = valore * 10 + (t[i] - '0');
    }
    return true;
}

struct Civile {
    int year, month, day, hour, minute;
};

// "YYYY-MM-DDTHH:MM" and what follows it; nothing when the date or the time is not valid.
std::optional<Civile> leggiCivile(std::string_view t) {
    Civile c{};
    // Only the first 16 characters are read here; callers decide which longer forms they accept.
    if (t.size() < 16 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':') return std::nullopt;
    if (!cifre(t, 0, 4, c.year) || !cifre(t, 5, 2, c.month) || !cifre(t, 8, 2, c.day) ||
        !cifre(t, 11, 2, c.hour) || !cifre(t, 14, 2, c.minute))
        return std::nullopt;
    const year_month_day ymd{std::chrono::year{c.year}, std::chrono::month{unsigned(c.month)},
                             std::chrono::day{unsigned(c.day)}};
    // year_month_day::ok rejects impossible dates such as a 31st of April.
    if (!ymd.ok() || c.hour > 23 || c.minute > 59) return std::nullopt;
    return c;
}

}  // namespace

int64_t secondiCivili(int year, int month, int day, int hour, int minute, int second) {
    const sys_days d{year_month_day{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                                    std::chrono::day{unsigned(day)}}};
    return int64_t(d.time_since_epoch().count()) * kGiorno + hour * kOra + minute * 60 + second;
}

static int annoUtc(int64_t istante) {
    const year_month_day ymd{sys_days{days{floorDiv(istante, kGiorno)}}};
    return int(ymd.year());
}

bool oraLegaleRoma(int64_t istante) {
    // The year is taken in UTC, matching the UTC change instants.
    const int year = annoUtc(istante);
    return istante >= cambioOra(year, 3) && istante < cambioOra(year, 10);
}

LocalDateTime oraRoma(int64_t istante) {
    const bool legale = oraLegaleRoma(istante);
    const int64_t locale = istante + (legale ? 2 : 1) * kOra;
    const int64_t giorni = floorDiv(locale, kGiorno);
    const int64_t resto = locale - giorni * kGiorno;
    const sys_days d{days{giorni}};
    const year_month_day ymd{d};
    LocalDateTime t;
    t.year = int(ymd.year());
    t.month = int(unsigned(ymd.month()));
    t.day = int(unsigned(ymd.day()));
    t.hour = int(resto / kOra);
    t.minute = int(resto / 60 % 60);
    t.second = int(resto % 60);
    t.weekday = int(weekday{d}.c_encoding());
    t.daylightSaving = legale;
    return t;
}

namespace {

// The instants at which Italy shows a wall time given as civil seconds: none, one or two,
// in order.
int candidati(int64_t civile, int64_t out[2]) {
    int n = 0;
    // Tries the summer offset, then the standard one; an instant counts only if Rome's rule gives
    // that same offset there. The spring skipped hour yields none, and the autumn repeated hour
    // yields two, summer first.
    for (int64_t offset : {2 * kOra, kOra}) {
        const int64_t istante = civile - offset;
        if ((oraLegaleRoma(istante) ? 2 * kOra : kOra) == offset) out[n++] = istante;
    }
    return n;
}

}  // namespace

int64_t istanteOraVentura(int64_t adesso) {
    const LocalDateTime ora = oraRoma(adesso);
    // The next whole hour on the wall clock, turned back into an instant; the first candidate
    // after adesso wins.
    const int64_t prossima = secondiCivili(ora.year, ora.month, ora.day, ora.hour, 0) + kOra;
    int64_t c[2];
    const int n = candidati(prossima, c);
    for (int i = 0; i < n; ++i)
        if (c[i] > adesso) return c[i];
    // The hour the clocks skip: the instant of the jump, which standard time names.
    return prossima - kOra;
}

std::optional<int64_t> istanteDaTestoRoma(std::string_view testo) {
    const std::optional<Civile> c = leggiCivile(testo);
    if (!c) return std::nullopt;
    const int64_t civile = secondiCivili(c->year, c->month, c->day, c->hour, c->minute);
    int64_t cand[2];
    const int n = candidati(civile, cand);
    // Without an offset the earliest reading is taken, and a skipped wall time falls back to
    // standard time.
    if (testo.size() == 16) return n > 0 ? cand[0] : civile - kOra;
    int oh = 0, om = 0;
    if (testo.size() != 22 || (testo[16] != '+' && testo[16] != '-') || testo[19] != ':' ||
        !cifre(testo, 17, 2, oh) || !cifre(testo, 20, 2, om))
        return std::nullopt;
    // With an offset only the matching candidate is accepted, so "…T02:30+02:00" in the repeated
    // hour picks the summer instant.
    const int64_t offset = (testo[16] == '-' ? -1 : 1) * (oh * kOra + om * 60);
    for (int i = 0; i < n; ++i)
        if (civile - cand[i] == offset) return cand[i];
    return std::nullopt;
}

std::optional<int64_t> istanteDaTestoIso(std::string_view testo, int64_t offsetSecondi) {
    const std::optional<Civile> c = leggiCivile(testo);
    if (!c) return std::nullopt;
    int secondi = 0;
    // Seconds are optional, so only the 16- and 19-character forms are accepted. The given offset
    // is subtracted as it is, with no Rome rules.
    const bool conSecondi =
        testo.size() == 19 && testo[16] == ':' && cifre(testo, 17, 2, secondi) && secondi <= 59;
    if (!conSecondi && testo.size() != 16) return std::nullopt;
    return secondiCivili(c->year, c->month, c->day, c->hour, c->minute, secondi) - offsetSecondi;
}

}  // namespace ventoria
