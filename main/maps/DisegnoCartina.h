#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main/forecast/OpenMeteoLettura.h"
#include "main/maps/ConfiniRegioni.h"
#include "platform/Image.h"

namespace ventoria {

// The regional map Ventoria draws itself where the forecast source has none: the size of the
// maps of the forecast pages.
inline constexpr int kLarghezzaCartina = 1000;
inline constexpr int kAltezzaCartina = 800;

// A place on the map: a provincial capital or the node's own town.
struct LuogoCartina {
    std::string nome;
    PuntoGeo posizione;
    std::optional<OraLuogo> previsione;  // nothing: the answer gave no forecast for it
    bool nodo = false;                   // the node's own town, marked
};

struct TestiCartina {
    std::string titolo;               // "Meteo Emilia-Romagna - ore 11"
    std::vector<std::string> avvisi;  // what is missing, one line each (at most two shown)
    std::string credito;              // the data's sources and licences
};

// Where the map puts a point: a local equirectangular projection centred on the region (east
// and north scaled alike at its middle latitude), the region's extent with a margin fitted
// into the map area between the title band and the bottom band.
class ProiezioneCartina {
public:
    explicit ProiezioneCartina(const RegioneConfini& regione);
    // Pixel coordinates (x right, y down) of a point.
    double x(const PuntoGeo& p) const;
    double y(const PuntoGeo& p) const;

    static constexpr int kBandaTitolo = 64;  // pixels above the map area
    static constexpr int kBandaNote = 64;    // pixels below it

private:
    double m_lat0 = 0, m_lon0 = 0, m_coseno = 1, m_scala = 1, m_cx = 0, m_cy = 0;
};

// What the drawing put where, for the caller's record and for tests.
struct SegnoCartina {
    std::string nome;
    double x = 0, y = 0;          // the place's dot
    std::string icona;            // file name of the sky icon drawn, empty when none
    double iconaX = 0, iconaY = 0;  // the icon's top-left corner; it is kLatoIcona pixels square
    std::string temperatura;      // the text drawn beside it ("12°", "n.d." when missing)
};
inline constexpr int kLatoIcona = 40;

struct CartinaDisegnata {
    RgbImage immagine;
    std::string png;  // the same picture as a PNG file
    std::vector<SegnoCartina> segni;
};

// Draws the map anti-aliased with Cairo: the sea, the other regions faint, the region's outline,
// each place with its sky icon (img/om_cielo_N.png from `cartellaIcone`; an icon that cannot be
// read is left out), its temperature and its name, the node's town circled in red, the title
// above and the notices and the credit below. Throws Error(999) when Cairo fails.
CartinaDisegnata disegnaCartina(const std::vector<RegioneConfini>& regioni, const RegioneConfini& regione,
                                const std::vector<LuogoCartina>& luoghi, const TestiCartina& testi,
                                const std::filesystem::path& cartellaIcone);

}  // namespace ventoria
