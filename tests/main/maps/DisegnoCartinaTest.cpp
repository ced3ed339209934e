// The picture of the regional map Ventoria draws for the Open-Meteo source.
#include <gtest/gtest.h>

#include <cmath>

#include "../Harness.h"
#include "main/forecast/OpenMeteoLettura.h"
#include "main/maps/ConfiniRegioni.h"
#include "main/maps/DisegnoCartina.h"
#include "main/maps/PictureDecoders.h"
#include "tests/main/maps/ImageFiles.h"
#include "tests/main/maps/RegioniQuadrate.h"

using namespace ventoria;
namespace fs = std::filesystem;

namespace {

using mapstest::kDueRegioni;
using mapstest::leggiTesto;

struct Rgb3 {
    int r, g, b;
    bool operator==(const Rgb3&) const = default;
};
Rgb3 px(const RgbImage& im, int x, int y) {
    const size_t at = (size_t(y) * size_t(im.width) + size_t(x)) * 3;
    return {im.rgb[at], im.rgb[at + 1], im.rgb[at + 2]};
}

// The drawing's colours, as Cairo rounds them into 8 bits.
constexpr Rgb3 kTerra{250, 243, 220};
constexpr Rgb3 kPunto{38, 38, 38};
constexpr Rgb3 kNodo{204, 25, 25};

// An opaque 16 x 16 icon of one colour.
void icona(const fs::path& file, testimg::Rgba c) {
    testimg::writePng(file, 16, 16, std::vector<testimg::Rgba>(256, c));
}

// The centre of the pixels of exactly that colour within `raggio` of (x, y); nothing when none.
std::optional<std::pair<double, double>> centro(const RgbImage& im, double x, double y, int raggio, Rgb3 c) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int j = int(y) - raggio; j <= int(y) + raggio; ++j)
        for (int i = int(x) - raggio; i <= int(x) + raggio; ++i)
            if (i >= 0 && j >= 0 && i < im.width && j < im.height && px(im, i, j) == c) {
                sx += i + 0.5;
                sy += j + 0.5;
                ++n;
            }
    if (n == 0) return std::nullopt;
    return std::make_pair(sx / n, sy / n);
}

class CartinaDisegno : public ::testing::Test {
protected:
    void SetUp() override {
        cartella = test::freshFolder("cartina");
        icona(cartella / "om_cielo_0.png", {255, 0, 0, 255});
        icona(cartella / "om_cielo_3.png", {0, 200, 0, 255});
        regioni = leggiTesto(kDueRegioni);
        ASSERT_EQ(regioni.size(), 2u);
        luoghi = {
            {"Alfa", {41.0, 11.0}, OraLuogo{"12", 0}, false},
            {"Beta", {40.5, 10.5}, OraLuogo{"-3", 3}, false},
            {"Gamma", {41.7, 11.6}, std::nullopt, false},
            {"Casa", {40.3, 11.8}, OraLuogo{"7", std::nullopt}, true},
        };
    }
    void TearDown() override { fs::remove_all(cartella); }
    CartinaDisegnata disegna() {
        return disegnaCartina(regioni, regioni[0], luoghi, {"Meteo Quadrata - previsione per le ore 11:00", {"Previsione non ricevuta per: Gamma."}, "Dati: prova"},
                              cartella);
    }

    fs::path cartella;
    std::vector<RegioneConfini> regioni;
    std::vector<LuogoCartina> luoghi;
};

}  // namespace

// The places stand where their coordinates put them on the drawn outline: the square region's
// land, found in the picture, spans 10..12 E and 40..42 N, and each dot is within 3 pixels of
// the point that proportion gives. Each place's icon is the answer's sky and its text the
// answer's temperature.
TEST_F(CartinaDisegno, PlacesStandWhereTheirCoordinatesSayWithTheirIconAndTemperature) {
    const CartinaDisegnata c = disegna();
    const RgbImage& im = c.immagine;
    ASSERT_EQ(im.width, 1000);
    ASSERT_EQ(im.height, 800);

    // The land of the region: the extent of its exact fill colour (inside the outline's stroke).
    int x0 = im.width, x1 = -1, y0 = im.height, y1 = -1;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (px(im, x, y) == kTerra) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    // The stroke covers about 1.5 pixels inside the outline on each side.
    const double left = x0 - 1.5, right = x1 + 2.5, top = y0 - 1.5, bottom = y1 + 2.5;
    EXPECT_NEAR((right - left) / (bottom - top), std::cos(41 * 3.14159265358979 / 180), 0.02)
        << "east and north are scaled alike at the region's latitude";
    auto atteso = [&](const PuntoGeo& p) {
        return std::make_pair(left + (p.lon - 10) / 2 * (right - left), top + (42 - p.lat) / 2 * (bottom - top));
    };

    ASSERT_EQ(c.segni.size(), luoghi.size());
    for (size_t i = 0; i < luoghi.size(); ++i) {
        const auto [ex, ey] = atteso(luoghi[i].posizione);
        const auto dot = centro(im, ex, ey, 6, luoghi[i].nodo ? kNodo : kPunto);
        ASSERT_TRUE(dot) << luoghi[i].nome;
        EXPECT_NEAR(dot->first, ex, 3.0) << luoghi[i].nome;
        EXPECT_NEAR(dot->second, ey, 3.0) << luoghi[i].nome;
    }
    // The node's town is circled in red.
    {
        const auto [ex, ey] = atteso(luoghi[3].posizione);
        EXPECT_EQ(px(im, int(ex) + 9, int(ey)), kNodo);
    }

    // The icon above each place: the answer's sky (red for code 0, green for 3), none without one.
    auto coloreIcona = [&](size_t i) {
        const auto [ex, ey] = atteso(luoghi[i].posizione);
        return px(im, int(ex), int(ey - 6 - kLatoIcona / 2));
    };
    EXPECT_EQ(coloreIcona(0), (Rgb3{255, 0, 0}));
    EXPECT_EQ(coloreIcona(1), (Rgb3{0, 200, 0}));
    EXPECT_EQ(coloreIcona(2), kTerra);
    EXPECT_EQ(coloreIcona(3), kTerra);
    EXPECT_EQ(c.segni[0].icona, "om_cielo_0.png");
    EXPECT_EQ(c.segni[1].icona, "om_cielo_3.png");
    EXPECT_EQ(c.segni[0].temperatura, "12°");
    EXPECT_EQ(c.segni[1].temperatura, "-3°");
    EXPECT_EQ(c.segni[2].temperatura, "n.d.");

    // The temperature is drawn beside its place: another temperature for Alfa changes the
    // picture there and nowhere else.
    luoghi[0].previsione->temperatura = "5";
    const CartinaDisegnata altra = disegna();
    const auto [ax, ay] = atteso(luoghi[0].posizione);
    int diversiVicino = 0, diversiAltrove = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (!(px(im, x, y) == px(altra.immagine, x, y))) {
                const bool vicino = x > ax + kLatoIcona / 2 && x < ax + kLatoIcona / 2 + 70 && y > ay - 45 && y < ay;
                (vicino ? diversiVicino : diversiAltrove)++;
            }
    EXPECT_GT(diversiVicino, 20);
    EXPECT_EQ(diversiAltrove, 0);

    // The PNG is the same picture.
    const auto png = decodePng(std::vector<uint8_t>(c.png.begin(), c.png.end()));
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 1000);
    for (int y = 0; y < 800; y += 37)
        for (int x = 0; x < 1000; x += 41) {
            const size_t at = (size_t(y) * 1000 + size_t(x)) * 4;
            ASSERT_EQ((Rgb3{png->rgba[at], png->rgba[at + 1], png->rgba[at + 2]}), px(im, x, y)) << x << "," << y;
        }
}

TEST_F(CartinaDisegno, TheNeighbourIsFaintAndTheSeaSurroundsThem) {
    const CartinaDisegnata c = disegna();
    const RgbImage& im = c.immagine;
    const ProiezioneCartina pr(regioni[0]);
    // Inside the neighbour, near the shared border: its faint land; west of the region: sea.
    EXPECT_EQ(px(im, int(pr.x({41.2, 12.1})), int(pr.y({41.2, 12.1}))), (Rgb3{238, 235, 222}));
    EXPECT_EQ(px(im, int(pr.x({41.2, 9.9})), int(pr.y({41.2, 9.9}))), (Rgb3{168, 204, 232}));
}
