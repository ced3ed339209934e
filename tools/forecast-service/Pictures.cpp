/*
 * Draws the service's raster images and returns them as encoded file bytes: sky, sea and wind
 * icons for the pages and for the Open-Meteo source, plus regional maps. drawSky is shared by the
 * icons and the maps. It draws on a 64-unit square through a Pen that places and scales it, so the
 * same symbol serves as a 64-pixel icon or as a 96-pixel map symbol. buildMap derives every random
 * choice from a hash of the requested name, so one name always gives the same picture. The order
 * of its next() calls fixes that picture.
 */
#include "tools/forecast-service/Pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/forecast-service/Canvas.h"
#include "tools/forecast-service/ForecastPages.h"
#include "tools/forecast-service/Vocabulary.h"

namespace ventoria::forecastservice {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Fully transparent; used as the background of icons that keep transparency.
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kSun{255, 200, 40};
constexpr Rgba kCloudLight{235, 238, 242};
constexpr Rgba kCloudGrey{170, 176, 186};
constexpr Rgba kCloudDark{105, 112, 124};
constexpr Rgba kRain{50, 110, 220};
constexpr Rgba kSnow{255, 255, 255};
constexpr Rgba kSnowEdge{120, 150, 190};

using Points = std::vector<std::pair<double, double>>;

// Sky symbols are drawn on a 64-unit square placed at (x0, y0) with a scale.
struct Pen {
    Canvas& canvas;
    double x0, y0, s;
    // Converts symbol units to canvas pixels: with x0 = 452 and s = 1.5, the symbol's centre u =
    // 32 lands at 500.
    double x(double u) const { return x0 + u * s; }
    double y(double v) const { return y0 + v * s; }
};

void sun(const Pen& p, double cx, double cy, double r) {
    // Eight triangular rays, 45° apart. Each has its tip at r + 9 from the centre and a
    // 6-unit-wide base at r + 2, with the base corners offset along the perpendicular (-sin, cos).
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        const double ca = std::cos(a), sa = std::sin(a);
        p.canvas.fillPolygon({{p.x(cx + ca * (r + 9)), p.y(cy + sa * (r + 9))},
                              {p.x(cx + ca * (r + 2) - sa * 3), p.y(cy + sa * (r + 2) + ca * 3)},
                              {p.x(cx + ca * (r + 2) + sa * 3), p.y(cy + sa * (r + 2) - ca * 3)}},
                             kSun);
    }
    // The disc is drawn after the rays so it covers their inner ends. The radius is multiplied by
    // s because fillCircle takes canvas pixels.
    p.canvas.fillCircle(p.x(cx), p.y(cy), r * p.s, kSun);
}

void cloud(const Pen& p, double cx, double cy, double w, Rgba c) {
    // Three overlapping circles, sized relative to the width, form the puffs; the rectangle fills
    // the flat base between the outer ones.
    p.canvas.fillCircle(p.x(cx - w * 0.22), p.y(cy), w * 0.22 * p.s, c);
    p.canvas.fillCircle(p.x(cx + 0.05 * w), p.y(cy - w * 0.12), w * 0.28 * p.s, c);
    p.canvas.fillCircle(p.x(cx + w * 0.28), p.y(cy + w * 0.02), w * 0.2 * p.s, c);
    p.canvas.fillRect(p.x(cx - w * 0.22), p.y(cy), w * 0.5 * p.s, w * 0.22 * p.s, c);
}

void drops(const Pen& p, int n) {
    for (int i = 0; i < n; ++i) {
        // Drops are spread evenly over 16..46, so n = 4 puts them at 16, 26, 36 and 46. max(1, n -
        // 1) keeps n = 1 from dividing by zero and puts that single drop at 16.
        const double u = 16 + i * (30.0 / std::max(1, n - 1));
        p.canvas.fillPolygon(
            {{p.x(u + 4), p.y(46)}, {p.x(u + 6), p.y(47)}, {p.x(u + 1), p.y(60)}, {p.x(u - 1), p.y(59)}},
            kRain);
    }
}

void flakes(const Pen& p, int n) {
    for (int i = 0; i < n; ++i) {
        const double u = 14 + i * (36.0 / std::max(1, n - 1));
        // Flakes alternate between two heights. Each is a darker disc with a smaller white one on
        // top, which leaves a visible rim.
        const double v = (i % 2) ? 56 : 50;
        p.canvas.fillCircle(p.x(u), p.y(v), 4.2 * p.s, kSnowEdge);
        p.canvas.fillCircle(p.x(u), p.y(v), 3 * p.s, kSnow);
    }
}

void drawSky(Canvas& canvas, int cielo, double x0, double y0, double scale) {
    const Pen p{canvas, x0, y0, scale};
    // Every value not named in a case falls to the default snow drawing, the snow skies included.
    switch (cielo) {
        case Sereno:
            sun(p, 32, 32, 15);
            break;
        case PocoNuvoloso:
            sun(p, 28, 26, 14);
            cloud(p, 40, 46, 30, kCloudLight);
            break;
        case ParzNuvoloso:
            sun(p, 24, 22, 12);
            cloud(p, 36, 40, 44, kCloudLight);
            break;
        case Nuvoloso:
            cloud(p, 24, 26, 30, kCloudGrey);
            cloud(p, 34, 40, 46, kCloudLight);
            break;
        case Coperto:
            cloud(p, 30, 34, 56, kCloudDark);
            break;
        case Nebbia:
            for (int i = 0; i < 5; ++i)
                canvas.fillRect(p.x(8 + (i % 2) * 6), p.y(14 + i * 9), 42 * scale, 5 * scale, kCloudGrey);
            break;
        case PioggiaDebole:
        case Pioggia:
        case Temporale:
            // Light rain gets a grey cloud and two drops; rain and thunderstorm get a dark cloud
            // and four drops. The storm adds a bolt in the sun's colour.
            cloud(p, 30, 28, 52, cielo == PioggiaDebole ? kCloudGrey : kCloudDark);
            drops(p, cielo == PioggiaDebole ? 2 : 4);
            if (cielo == Temporale) {
                canvas.fillPolygon({{p.x(34), p.y(36)},
                                    {p.x(24), p.y(52)},
                                    {p.x(31), p.y(52)},
                                    {p.x(27), p.y(63)},
                                    {p.x(41), p.y(46)},
                                    {p.x(34), p.y(46)},
                                    {p.x(40), p.y(36)}},
                                   kSun);
            }
            break;
        default:  // snow
            cloud(p, 30, 26, 52, kCloudGrey);
            // Light snow gets two flakes; any other value reaching here gets five.
            flakes(p, cielo == NeveDebole ? 2 : 5);
            break;
    }
}

Canvas seaIcon(int mare) {
    // The pages' six states, then the four rougher ones only Ventoria's own icons show.
    static constexpr std::array<Rgba, 10> kWater = {{{150, 205, 240},
                                                     {120, 185, 235},
                                                     {85, 160, 225},
                                                     {55, 130, 205},
                                                     {35, 100, 180},
                                                     {20, 70, 150},
                                                     {20, 58, 128},
                                                     {18, 48, 108},
                                                     {16, 38, 88},
                                                     {14, 28, 68}}};
    Canvas c(40, 40, kClear);
    // The wave amplitude grows by 1.6 per state up to state 5 and by 1.2 per state after that:
    // state 2 gives 3.2, and state 7 gives 8 + 2.4 = 10.4.
    const double amplitude = std::min(mare, 5) * 1.6 + std::max(0, mare - 5) * 1.2;
    Points water;
    // A sine wave with a period of 20 pixels around y = 24. The two bottom corners added next
    // close the polygon, so the water fills down to the edge.
    for (int x = 0; x <= 40; x += 2) water.push_back({x, 24 - amplitude * std::sin(x * kPi / 10)});
    water.push_back({40, 40});
    water.push_back({0, 40});
    // kWater is indexed without a check, so mare must be 0 to 9.
    c.fillPolygon(water, kWater[mare]);
    if (mare >= 3) {  // white crests
        // Crests sit at x = 5 and x = 25, where the sine peaks, just under the wave top.
        for (int x = 5; x < 40; x += 20) c.fillCircle(x, 24.5 - amplitude, 2.5, Rgba{250, 250, 255});
    }
    return c;
}

Canvas windIcon(int direzione) {
    Canvas c(40, 40, Rgba{228, 235, 243});
    c.fillCircle(20, 20, 18, Rgba{205, 218, 232});
    // The arrow points where the wind blows to: opposite the direction it comes from.
    const double a = (direzione * 22.5 + 180.0) * kPi / 180.0;
    const Points shape = {{0, -16}, {9, -2}, {3, -2}, {3, 15}, {-3, 15}, {-3, -2}, {-9, -2}};
    Points arrow;
    // Each point is rotated about (20, 20). Direction index 0 (from the north) gives a = 180°, so
    // the tip (0, -16) maps to (20, 36) and the arrow points down, to the south.
    for (const auto& [u, v] : shape)
        arrow.push_back({20 + u * std::cos(a) - v * std::sin(a), 20 + u * std::sin(a) + v * std::cos(a)});
    c.fillPolygon(arrow, Rgba{30, 60, 120});
    return c;
}

struct Region {
    const char* code;
    const char* name;
};
// Region codes and the names shown in map titles. They are looked up case-sensitively, and a code
// not listed is shown as written.
constexpr std::array<Region, 20> kRegions = {{
    {"ABR", "ABRUZZO"},
    {"BAS", "BASILICATA"},
    {"CAL", "CALABRIA"},
    {"CAM", "CAMPANIA"},
    {"EMR", "EMILIA ROMAGNA"},
    {"FVG", "FRIULI VENEZIA GIULIA"},
    {"LAZ", "LAZIO"},
    {"LIG", "LIGURIA"},
    {"LOM", "LOMBARDIA"},
    {"MAR", "MARCHE"},
    {"MOL", "MOLISE"},
    {"PIE", "PIEMONTE"},
    {"PUG", "PUGLIA"},
    {"SAR", "SARDEGNA"},
    {"SIC", "SICILIA"},
    {"TOS", "TOSCANA"},
    {"TAA", "TRENTINO ALTO ADIGE"},
    {"UMB", "UMBRIA"},
    {"VDA", "VALLE D'AOSTA"},
    {"VEN", "VENETO"},
}};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A multiply-xor hash of the bytes. It seeds buildMap's random sequence, so each name maps to one
// picture.
uint64_t nameHash(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char ch : text) h = (h ^ ch) * 0x100000001b3ull;
    return h;
}

}  // namespace

std::map<std::string, std::string> buildIcons() {
    std::map<std::string, std::string> icons;
    // One icon per sky, sea state and wind direction, keyed by the names iconaCielo, iconaMare and
    // iconaVento give them.
    for (int i = 0; i < static_cast<int>(kCielo.size()); ++i) {
        Canvas c(64, 64, kClear);
        drawSky(c, i, 0, 0, 1.0);
        // true keeps transparency for sky icons; wind icons are encoded opaque (false), and sea
        // icons go through the GIF encoder.
        icons[iconaCielo(i)] = encodePng(c, true);
    }
    for (int i = 0; i < static_cast<int>(kMare.size()); ++i) icons[iconaMare(i)] = encodeGif(seaIcon(i));
    for (int i = 0; i < static_cast<int>(kDirezioniVento.size()); ++i)
        icons[iconaVento(i)] = encodePng(windIcon(i), false);
    return icons;
}

std::map<std::string, std::string> buildOpenMeteoIcons() {
    // The Open-Meteo source's sky texts in its order, as skies of the generator's scale.
    static constexpr std::array<int, 10> kCieli = {Sereno,        PocoNuvoloso, ParzNuvoloso, Coperto,    Nebbia,
                                                   PioggiaDebole, Pioggia,      NeveDebole,   Neve,       Temporale};
    std::map<std::string, std::string> icons;
    // Index i of the source's table maps to a generator sky through kCieli, which skips Nuvoloso:
    // om_cielo_3 draws Coperto.
    for (size_t i = 0; i < kCieli.size(); ++i) {
        Canvas c(64, 64, kClear);
        drawSky(c, kCieli[i], 0, 0, 1.0);
        icons["om_cielo_" + std::to_string(i) + ".png"] = encodePng(c, true);
    }
    // Uses all ten water colours, the four rougher states included.
    for (int i = 0; i < 10; ++i) icons["om_mare_" + std::to_string(i) + ".png"] = encodePng(seaIcon(i), true);
    for (int i = 0; i < static_cast<int>(kDirezioniVento.size()); ++i)
        icons["om_vento_" + std::string(kDirezioniVento[size_t(i)]) + ".png"] = encodePng(windIcon(i), false);
    return icons;
}

std::optional<std::string> buildMap(std::string_view name) {
    // DAY "." CODE ".png": one or two digits, two to five letters.
    const size_t dot = name.find('.');
    // The dot must be at position 1 or 2, which allows one or two day digits.
    if (dot == std::string_view::npos || dot == 0 || dot > 2) return std::nullopt;
    const std::string_view dayText = name.substr(0, dot);
    std::string_view rest = name.substr(dot + 1);
    // At least six characters must follow the dot: two code letters plus ".png".
    if (rest.size() < 6 || rest.substr(rest.size() - 4) != ".png") return std::nullopt;
    const std::string_view code = rest.substr(0, rest.size() - 4);
    if (code.size() < 2 || code.size() > 5) return std::nullopt;
    for (char ch : dayText)
        if (!isDigit(ch)) return std::nullopt;
    // Letters only, so a name with a further dot, such as "0.A.B.png", is refused here.
    for (char ch : code)
        if (!isLetter(ch)) return std::nullopt;

    std::string title(code);
    for (const Region& r : kRegions) {
        // The comparison is case-sensitive: code "emr" keeps "emr" as its title.
        if (code == r.code) title = r.name;
    }
    // stoi cannot fail here because the text is at most two checked digits. "0" gives OGGI, "1"
    // gives DOMANI and "07" gives GIORNO 7.
    const int dayNumber = std::stoi(std::string(dayText));
    const std::string dayLabel = dayNumber == 0   ? "OGGI"
                                 : dayNumber == 1 ? "DOMANI"
                                                  : "GIORNO " + std::to_string(dayNumber);

    Canvas c(kMapWidth, kMapHeight, Rgba{120, 170, 220});
    uint64_t h = nameHash(name);
    auto next = [&h] {
        // One mixing step per call. The top 53 bits, scaled by 2^-53, give a double in [0, 1).
        h = (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull + 0x9e3779b97f4a7c15ull;
        return static_cast<double>(h >> 11) * 0x1.0p-53;
    };
    // The land: a closed outline around the centre with a radius that wanders smoothly.
    constexpr int kCorners = 36;
    std::array<double, kCorners> radius{};
    // Each corner's radius factor lies between 0.78 and 1.0 of the ellipse.
    for (double& r : radius) r = 0.78 + 0.22 * next();
    Points border, land;
    for (int i = 0; i < kCorners; ++i) {
        const double r =
            (radius[(i + kCorners - 1) % kCorners] + 2 * radius[i] + radius[(i + 1) % kCorners]) / 4;
        const double a = 2 * kPi * i / kCorners;
        // An ellipse with half-axes 390 and 300 about (500, 450). The border is 2% larger and is
        // drawn first, so a dark rim shows around the land.
        border.push_back({500 + std::cos(a) * 390 * r * 1.02, 450 + std::sin(a) * 300 * r * 1.02});
        land.push_back({500 + std::cos(a) * 390 * r, 450 + std::sin(a) * 300 * r});
    }
    c.fillPolygon(border, Rgba{90, 110, 80});
    c.fillPolygon(land, Rgba{178, 205, 145});
    // Weather symbols spread over the land.
    for (int i = 0; i < 6; ++i) {
        // Six symbols, one per 60° sector, each shifted by up to half a sector. Subtracting 48 (32
        // units x 1.5) centres each 96-pixel symbol on its point.
        const double a = 2 * kPi * (i + next() * 0.5) / 6;
        const double x = 500 + std::cos(a) * 230 - 48, y = 450 + std::sin(a) * 170 - 48;
        drawSky(c, static_cast<int>(next() * kCielo.size()) % static_cast<int>(kCielo.size()), x, y, 1.5);
    }
    // The centre symbol lands on (500, 450) after the same 48-pixel offset and is one of the first
    // five sky values.
    drawSky(c, static_cast<int>(next() * 5), 452, 402, 1.5);
    // Title bar with the region's name and the day.
    c.fillRect(0, 0, kMapWidth, 96, Rgba{250, 250, 250});
    c.fillRect(0, 96, kMapWidth, 4, Rgba{40, 60, 90});
    c.drawText(30, 22, title, 6, Rgba{20, 40, 80});
    // The day label is right-aligned 30 pixels from the edge, using its measured width.
    c.drawText(kMapWidth - 30 - Canvas::textWidth(dayLabel, 5), 28, dayLabel, 5, Rgba{180, 40, 40});
    c.drawText(30, kMapHeight - 40, "VENTORIA - SERVIZIO METEO LOCALE", 3, Rgba{250, 250, 250});
    return encodePng(c, false);
}

}  // namespace ventoria::forecastservice
