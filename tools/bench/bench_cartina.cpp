// The time Ventoria takes to draw the Open-Meteo regional map (map step 8): the shipped region
// file, a region with its capitals and the node's town, the shipped sky icons.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "main/maps/ConfiniRegioni.h"
#include "main/maps/DisegnoCartina.h"

using namespace ventoria;

namespace {

const std::filesystem::path kRisorse = VENTORIA_RESOURCES;

// The region file is read and parsed on each call. disegna calls it once before timing, while
// BM_LetturaConfini times it on its own.
std::vector<RegioneConfini> confini() {
    std::ifstream in(kRisorse / kFileConfini);
    return leggiConfini(in);
}

// The region's capitals spread over its extent, each with a forecast, and the town.
std::vector<LuogoCartina> luoghi(const RegioneConfini& r) {
    // The extremes start inverted, so the first point sets all four bounds.
    double latMin = 90, latMax = -90, lonMin = 180, lonMax = -180;
    for (const auto& a : r.anelli)
        for (const PuntoGeo& p : a) {
            latMin = std::min(latMin, p.lat);
            latMax = std::max(latMax, p.lat);
            lonMin = std::min(lonMin, p.lon);
            lonMax = std::max(lonMax, p.lon);
        }
    std::vector<LuogoCartina> out;
    for (size_t i = 0; i < r.capoluoghi.size(); ++i) {
        // t = (i + 0.5) / n spreads the places evenly, centred in their slots: with n = 4, t is
        // 0.125, 0.375, 0.625 and 0.875. Latitude rises while longitude falls, so the places lie
        // on a diagonal across the extent.
        const double t = (double(i) + 0.5) / double(r.capoluoghi.size());
        // The last field is true only for the first place.
        out.push_back({r.capoluoghi[i], {latMin + t * (latMax - latMin), lonMin + (1 - t) * (lonMax - lonMin)},
                       OraLuogo{std::to_string(5 + int(i)), i % 10}, i == 0});
    }
    return out;
}

void disegna(benchmark::State& state, const char* nomeRegione) {
    const auto regioni = confini();
    const RegioneConfini* r = trovaRegione(regioni, nomeRegione);
    // trovaRegione gives nullptr for an unknown name; the benchmark then reports an error instead
    // of running.
    if (r == nullptr) {
        state.SkipWithError("no region");
        return;
    }
    const auto l = luoghi(*r);
    const TestiCartina testi{std::string("Meteo ") + nomeRegione + " - previsione per le ore 11:00",
                             {"Previsione non ricevuta per: nessuno."},
                             "Dati meteo: Open-Meteo.com (CC BY 4.0) - Confini: @svg-maps/italy da MapSVG (CC BY 4.0)"};
    size_t png = 0;
    for (auto _ : state) {
        CartinaDisegnata c = disegnaCartina(regioni, *r, l, testi, kRisorse / "img");
        // Only the last iteration's PNG size is kept, for the counter after the loop.
        png = c.png.size();
        benchmark::DoNotOptimize(c.immagine.rgb.data());
    }
    state.counters["png_bytes"] = double(png);
    // The number of places drawn is reported next to the PNG size.
    state.counters["places"] = double(l.size());
}

void BM_LetturaConfini(benchmark::State& state) {
    for (auto _ : state) {
        auto r = confini();
        benchmark::DoNotOptimize(r.data());
    }
}

}  // namespace

BENCHMARK_CAPTURE(disegna, EmiliaRomagna, "Emilia-Romagna")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(disegna, Lombardia, "Lombardia")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(disegna, Sicilia, "Sicilia")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetturaConfini)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
