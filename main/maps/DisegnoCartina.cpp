/*
 * Draws a regional forecast map with Cairo on a fixed-size RGB24 surface and returns it both as
 * packed RGB bytes and as PNG data, with a record of where each place was put. ProiezioneCartina
 * turns degrees into pixels from the chosen region's extent. disegnaCartina paints in layers so
 * that later ones cover earlier ones: sea, neighbouring regions, the region, each place's icon and
 * temperature, then dots and names, then the title and bottom bands. Icon and name boxes are
 * placed greedily by sistema against one shared list of occupied boxes, so where a place's labels
 * go depends on the places before it in luoghi.
 */
#include "main/maps/DisegnoCartina.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/Error.h"

namespace ventoria {

namespace {

// Enlarges each side by 8%, so the fitted extent is 1.16 times the region's own width and height.
constexpr double kMargine = 0.08;  // of the region's extent, on every side
constexpr double kGrado = 3.14159265358979323846 / 180.0;

struct Colore {
    double r, g, b;
};
constexpr Colore kMare{0.66, 0.80, 0.91};
constexpr Colore kTerraVicina{0.93, 0.92, 0.87};
constexpr Colore kConfineVicino{0.72, 0.72, 0.68};
constexpr Colore kTerra{0.98, 0.95, 0.86};
constexpr Colore kConfine{0.27, 0.23, 0.20};
constexpr Colore kPunto{0.15, 0.15, 0.15};
constexpr Colore kNodo{0.80, 0.10, 0.10};
constexpr Colore kTesto{0.10, 0.10, 0.12};
constexpr Colore kAvviso{0.70, 0.10, 0.10};

struct Estensione {
    // Starts inverted so that the first point sets both the minimum and the maximum; when it stays
    // inverted, no point was seen.
    double latMin = 90, latMax = -90, lonMin = 180, lonMax = -180;
};

Estensione estensione(const RegioneConfini& r) {
    Estensione e;
    for (const auto& a : r.anelli)
        for (const PuntoGeo& p : a) {
            e.latMin = std::min(e.latMin, p.lat);
            e.latMax = std::max(e.latMax, p.lat);
            e.lonMin = std::min(e.lonMin, p.lon);
            e.lonMax = std::max(e.lonMax, p.lon);
        }
    if (e.latMin > e.latMax) e = {40, 42, 11, 13};  // a region without rings: somewhere
    return e;
}

using Superficie = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Contesto = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void colore(cairo_t* cr, Colore c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// a[0] is read without a check, so every ring must have at least one point; each ring becomes its
// own subpath, and with the even-odd rule set by the caller an inner ring cuts a hole.
void tracciaRegione(cairo_t* cr, const RegioneConfini& r, const ProiezioneCartina& pr) {
    for (const auto& a : r.anelli) {
        cairo_move_to(cr, pr.x(a[0]), pr.y(a[0]));
        for (size_t i = 1; i < a.size(); ++i) cairo_line_to(cr, pr.x(a[i]), pr.y(a[i]));
        cairo_close_path(cr);
    }
}

// Text with a light halo, so that it reads over land, sea and borders alike.
void testo(cairo_t* cr, double x, double y, const std::string& t, double size, bool grassetto, Colore c) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           grassetto ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, t.c_str());
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    // The halo is a stroke one fifth of the font size wide; stroke_preserve keeps the glyph path
    // so the fill in the text colour lands on top of it.
    cairo_set_line_width(cr, size / 5.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    colore(cr, c);
    cairo_fill(cr);
}

// Measures by x_advance at the same face and size as testo uses, so box widths match the drawn
// text.
double larghezzaTesto(cairo_t* cr, const std::string& t, double size, bool grassetto) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           grassetto ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, t.c_str(), &e);
    return e.x_advance;
}

struct Riquadro {
    double x0, y0, x1, y1;
    double sovrapposto(const Riquadro& o) const {
        // Area of the intersection; boxes that only touch or lie apart give 0.
        const double w = std::min(x1, o.x1) - std::max(x0, o.x0), h = std::min(y1, o.y1) - std::max(y0, o.y0);
        return w > 0 && h > 0 ? w * h : 0;
    }
};

// The first of the candidate boxes that overlaps nothing placed yet and stays on the map; when
// every one does, the one that overlaps least. The chosen box counts as placed.
size_t sistema(const std::vector<Riquadro>& candidati, std::vector<Riquadro>& occupati) {
    size_t migliore = 0;
    double minimo = 1e18;
    for (size_t i = 0; i < candidati.size(); ++i) {
        const Riquadro& c = candidati[i];
        double o = 0;
        for (const Riquadro& r : occupati) o += c.sovrapposto(r);
        // Sticking out left or right adds a penalty far above ordinary overlaps (a 100×40 box
        // lying fully on another adds 4000), so a box inside the map wins over one outside
        // whenever there is one.
        if (c.x0 < 0 || c.x1 > kLarghezzaCartina) o += 1e6;
        if (o < minimo) {
            minimo = o;
            migliore = i;
        }
        // The candidates are in order of preference, so the first box with no overlap at all is
        // taken without looking further.
        if (o == 0) break;
    }
    occupati.push_back(candidati[migliore]);
    return migliore;
}

// Cairo's PNG writer calls this once per chunk; each chunk is appended to the std::string passed
// as closure.
cairo_status_t aggiungiPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Example: latitudes 44 to 45 and longitudes 9 to 12.8 give m_lat0 44.5 and m_coseno about 0.713;
// width 3.8×0.713×1.16 ≈ 3.14 and height 1.16, with a map area 672 high, give m_scala =
// min(1000/3.14, 672/1.16) ≈ 318 pixels a degree.
ProiezioneCartina::ProiezioneCartina(const RegioneConfini& regione) {
    const Estensione e = estensione(regione);
    m_lat0 = (e.latMin + e.latMax) / 2;
    m_lon0 = (e.lonMin + e.lonMax) / 2;
    m_coseno = std::cos(m_lat0 * kGrado);
    // The 0.05 floor keeps the scale finite for a region whose points all lie on one line or one
    // spot.
    const double largo = std::max(0.05, (e.lonMax - e.lonMin) * m_coseno) * (1 + 2 * kMargine);
    const double alto = std::max(0.05, e.latMax - e.latMin) * (1 + 2 * kMargine);
    const double areaAlta = kAltezzaCartina - kBandaTitolo - kBandaNote;
    m_scala = std::min(kLarghezzaCartina / largo, areaAlta / alto);
    m_cx = kLarghezzaCartina / 2.0;
    m_cy = kBandaTitolo + areaAlta / 2.0;
}

double ProiezioneCartina::x(const PuntoGeo& p) const {
    return m_cx + (p.lon - m_lon0) * m_coseno * m_scala;
}

double ProiezioneCartina::y(const PuntoGeo& p) const {
    // Subtracts because latitude grows northward while pixel y grows downward.
    return m_cy - (p.lat - m_lat0) * m_scala;
}

CartinaDisegnata disegnaCartina(const std::vector<RegioneConfini>& regioni, const RegioneConfini& regione,
                                const std::vector<LuogoCartina>& luoghi, const TestiCartina& testi,
                                const std::filesystem::path& cartellaIcone) {
    // An RGB24 surface keeps each pixel in 32 bits with the top byte unused; the copy to packed
    // RGB below relies on this.
    Superficie superficie(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kLarghezzaCartina, kAltezzaCartina),
                          &cairo_surface_destroy);
    if (cairo_surface_status(superficie.get()) != CAIRO_STATUS_SUCCESS)
        throw Error(err::PictureLoad, "Error drawing the regional map");
    Contesto contesto(cairo_create(superficie.get()), &cairo_destroy);
    cairo_t* cr = contesto.get();
    const ProiezioneCartina pr(regione);
    CartinaDisegnata out;

    colore(cr, kMare);
    cairo_paint(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const RegioneConfini& r : regioni) {
        // Compares addresses: regione is skipped only when it is an element of regioni itself;
        // otherwise it is drawn faint here and then again on top.
        if (&r == &regione) continue;
        tracciaRegione(cr, r, pr);
        colore(cr, kTerraVicina);
        cairo_fill_preserve(cr);
        colore(cr, kConfineVicino);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
    }
    tracciaRegione(cr, regione, pr);
    colore(cr, kTerra);
    cairo_fill_preserve(cr);
    colore(cr, kConfine);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);

    // Where each place's icon with its temperature, and its name, go: above the dot and below
    // it where there is room, else beside it, so that close places keep apart; the dots and
    // the two bands are taken first.
    std::vector<Riquadro> occupati = {
        {0, 0, double(kLarghezzaCartina), double(ProiezioneCartina::kBandaTitolo)},
        {0, double(kAltezzaCartina - ProiezioneCartina::kBandaNote), double(kLarghezzaCartina), double(kAltezzaCartina)}};
    // Each dot reserves a 12×12 box, so no icon or name is placed over any place's dot.
    for (const LuogoCartina& l : luoghi)
        occupati.push_back({pr.x(l.posizione) - 6, pr.y(l.posizione) - 6, pr.x(l.posizione) + 6, pr.y(l.posizione) + 6});
    std::vector<std::pair<double, double>> posizioniNomi;
    std::map<size_t, Superficie> icone;
    for (const LuogoCartina& l : luoghi) {
        SegnoCartina s;
        s.nome = l.nome;
        s.x = pr.x(l.posizione);
        s.y = pr.y(l.posizione);
        s.temperatura = l.previsione ? l.previsione->temperatura + "°" : "n.d.";
        // The icon block is the icon, a 4-pixel gap and the temperature in 20-point bold; a text
        // 30 pixels wide gives a block 74 wide.
        const double lt = kLatoIcona + 4 + larghezzaTesto(cr, s.temperatura, 20, true);
        const double li = kLatoIcona;
        // Candidate top-left corners of the icon (the temperature follows on its right).
        const std::vector<std::pair<double, double>> angoli = {
            {s.x - li / 2, s.y - li - 6}, {s.x + 8, s.y - li / 2}, {s.x - 8 - lt, s.y - li / 2},
            {s.x - li / 2, s.y + 26}, {s.x + 8, s.y - li - 4}, {s.x - 8 - lt, s.y - li - 4}};
        std::vector<Riquadro> blocchi;
        for (const auto& [ax, ay] : angoli) blocchi.push_back({ax, ay, ax + lt, ay + li});
        // sistema also adds the chosen box to occupati, so the name boxes below and later places
        // avoid it.
        const size_t scelta = sistema(blocchi, occupati);
        s.iconaX = angoli[scelta].first;
        s.iconaY = angoli[scelta].second;
        const double ln = larghezzaTesto(cr, l.nome, 14, l.nodo);
        const std::vector<std::pair<double, double>> basi = {
            {s.x - ln / 2, s.y + 22}, {s.x - ln / 2, s.y - 12}, {s.x + 10, s.y + 5}, {s.x - 10 - ln, s.y + 5}};
        std::vector<Riquadro> etichette;
        // A name box reaches from 12 pixels above the baseline to 3 below it.
        for (const auto& [bx, by] : basi) etichette.push_back({bx, by - 12, bx + ln, by + 3});
        posizioniNomi.push_back(basi[sistema(etichette, occupati)]);
        if (l.previsione && l.previsione->cielo) {
            const size_t i = *l.previsione->cielo;
            // Icons are cached by sky code; an icon that failed to load is cached too, so the file
            // is not read again for later places.
            auto it = icone.find(i);
            if (it == icone.end()) {
                const std::string file = (cartellaIcone / ("om_cielo_" + std::to_string(i) + ".png")).string();
                it = icone.emplace(i, Superficie(cairo_image_surface_create_from_png(file.c_str()),
                                                  &cairo_surface_destroy))
                         .first;
            }
            cairo_surface_t* icona = it->second.get();
            // On a surface in error these sizes come back as 0, and the test below leaves the icon
            // out.
            const int w = cairo_image_surface_get_width(icona), h = cairo_image_surface_get_height(icona);
            if (cairo_surface_status(icona) == CAIRO_STATUS_SUCCESS && w > 0 && h > 0) {
                cairo_save(cr);
                cairo_translate(cr, s.iconaX, s.iconaY);
                // Stretches the icon to a kLatoIcona square whatever its own proportions.
                cairo_scale(cr, double(kLatoIcona) / w, double(kLatoIcona) / h);
                cairo_set_source_surface(cr, icona, 0, 0);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                cairo_paint(cr);
                cairo_restore(cr);
                // Set only once the icon was drawn, so an unreadable icon leaves the record empty.
                s.icona = "om_cielo_" + std::to_string(i) + ".png";
            }
        }
        // The baseline sits 8 pixels below the icon's middle, roughly centring the 20-point text
        // beside it; a missing forecast shows "n.d." in the notice colour.
        testo(cr, s.iconaX + kLatoIcona + 4, s.iconaY + kLatoIcona / 2.0 + 8, s.temperatura, 20, true,
              l.previsione ? kTesto : kAvviso);
        out.segni.push_back(std::move(s));
    }
    // A second pass, so that every dot and name lies over all the icons and temperatures of the
    // first pass.
    for (size_t i = 0; i < luoghi.size(); ++i) {
        const LuogoCartina& l = luoghi[i];
        const SegnoCartina& s = out.segni[i];
        if (l.nodo) {
            cairo_new_path(cr);
            // A red ring of radius 9 around the node's 4.5-pixel dot.
            cairo_arc(cr, s.x, s.y, 9, 0, 2 * 3.14159265358979323846);
            colore(cr, kNodo);
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
        }
        cairo_new_path(cr);
        cairo_arc(cr, s.x, s.y, 4.5, 0, 2 * 3.14159265358979323846);
        colore(cr, l.nodo ? kNodo : kPunto);
        cairo_fill(cr);
        testo(cr, posizioniNomi[i].first, posizioniNomi[i].second, l.nome, 14, l.nodo, l.nodo ? kNodo : kTesto);
    }

    // Title band and bottom band.
    cairo_rectangle(cr, 0, 0, kLarghezzaCartina, ProiezioneCartina::kBandaTitolo);
    // The bands are nearly opaque white drawn over the map, hiding land that reaches into them.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    cairo_fill(cr);
    testo(cr, 24, 42, testi.titolo, 28, true, kTesto);
    const double basso = kAltezzaCartina - ProiezioneCartina::kBandaNote;
    cairo_rectangle(cr, 0, basso, kLarghezzaCartina, ProiezioneCartina::kBandaNote);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    cairo_fill(cr);
    // At most two notices, with baselines 22 and 40 pixels below the top of the bottom band.
    for (size_t i = 0; i < testi.avvisi.size() && i < 2; ++i)
        testo(cr, 24, basso + 22 + 18 * double(i), testi.avvisi[i], 14, true, kAvviso);
    testo(cr, 24, kAltezzaCartina - 8, testi.credito, 12, false, Colore{0.35, 0.35, 0.38});

    // Flushing makes all drawing visible in the surface's memory before it is read directly.
    cairo_surface_flush(superficie.get());
    // The context's error is sticky, so one check here covers every drawing call above.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) throw Error(err::PictureLoad, "Error drawing the regional map");
    const unsigned char* dati = cairo_image_surface_get_data(superficie.get());
    const int passo = cairo_image_surface_get_stride(superficie.get());
    out.immagine.width = kLarghezzaCartina;
    out.immagine.height = kAltezzaCartina;
    out.immagine.rgb.resize(size_t(kLarghezzaCartina) * kAltezzaCartina * 3);
    for (int y = 0; y < kAltezzaCartina; ++y) {
        // The stride can exceed the width times 4, so rows are addressed by it; reading each pixel
        // as a native uint32 holding 0x00RRGGBB makes the shifts independent of byte order.
        const auto* riga = reinterpret_cast<const uint32_t*>(dati + size_t(y) * size_t(passo));
        uint8_t* o = out.immagine.rgb.data() + size_t(y) * kLarghezzaCartina * 3;
        for (int x = 0; x < kLarghezzaCartina; ++x) {
            o[3 * x] = uint8_t(riga[x] >> 16);
            o[3 * x + 1] = uint8_t(riga[x] >> 8);
            o[3 * x + 2] = uint8_t(riga[x]);
        }
    }
    // The PNG is written from the same surface, so it shows exactly the pixels of the RGB copy.
    if (cairo_surface_write_to_png_stream(superficie.get(), aggiungiPng, &out.png) != CAIRO_STATUS_SUCCESS)
        throw Error(err::PictureLoad, "Error writing the regional map");
    return out;
}

}  // namespace ventoria
