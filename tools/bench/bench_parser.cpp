// Parse time of the forecast page parser against page size: the splitting of both pages and
// the reading of the row, as one cycle runs them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "main/forecast/ForecastParser.h"
#include "main/forecast/OpenMeteoLettura.h"
#include "main/forecast/OraRoma.h"

namespace fs = std::filesystem;
using namespace ventoria;

namespace {

// One hour row between its begin marker, with fixed values. Each iteration's check expects its
// 11.7 temperature to read as "12".
std::string riga(const char* ora) {
    return std::string("<!-- hour:begin -->\n<tr class=\"riga\">\n<td>") + ora +
           "</td>\n<td><img src=\"ico/4.png\" alt=\"\" /></td>\n<td>nuvoloso</td>\n"
           "<td class=\"temp\">11.7&nbsp;&deg;C</td>\n<td>NW 15&nbsp;km/h<br>moderato</td>\n"
           "<td class=\"pioggia\">0&nbsp;mm</td>\n<td>10Km<br>buona</td>\n"
           "<td class=\"umid\">70&nbsp;%</td>\n</tr>\n";
}

// A page of `size` bytes whose only row for 10:xx (standard time) is the last one: every
// line is split and searched. With `unaRiga` the filler is a single line without line ends.
std::string pagina(size_t size, bool unaRiga) {
    std::string p;
    p.reserve(size + 1024);
    const std::string fine = riga("10");
    if (unaRiga) {
        // The filler is size minus the final row, clamped at zero when size is smaller than the
        // row.
        p.assign(size > fine.size() ? size - fine.size() : 0, 'x');
        p += "\n";
    } else {
        const char* ore[] = {"00", "06", "12", "18"};
        // The hours 00, 06, 12 and 18 never match 10, so the search must pass every row. The loop
        // stops once adding the final row would reach size, so the page ends at least size bytes
        // long, and less than one row longer.
        for (size_t i = 0; p.size() + fine.size() < size; ++i) p += riga(ore[i % 4]);
    }
    return p + fine;
}

// A randomly named temporary folder for the two pages, removed with the object.
class Cartella {
public:
    Cartella() {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("ventoria-bench-" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~Cartella() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }
    void write(const char* name, const std::string& bytes) const {
        std::ofstream(m_path / name, std::ios::binary) << bytes;
    }

private:
    fs::path m_path;
};

void parse(benchmark::State& state, bool unaRiga) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string meteo = pagina(size, unaRiga);
    const std::string mare = pagina(size, unaRiga);
    Cartella cartella;
    for (auto _ : state) {
        // Writing the pages and making fresh output objects are excluded from the timing. The
        // pages are written again on every iteration.
        state.PauseTiming();
        cartella.write(kPaginaMeteo, meteo);
        cartella.write(kPaginaMare, mare);
        ForecastRecord record;
        ForecastDisplay display;
        std::string DescrFase;
        state.ResumeTiming();
        // The timed part is building the parser, splitting both pages and reading the row.
        ForecastParser parser(cartella.path(), record, display, DescrFase);
        parser.separaPaginaMeteo();
        parser.separaPaginaMare();
        // The first argument, 10, is the hour of the only row that can match: the last one.
        parser.leggiPrevisione(10, 1, 1);
        if (record.TempAttuale != "12") state.SkipWithError("the row was not found");
        benchmark::DoNotOptimize(record);
    }
    // The throughput counts both pages, 2 * size bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * size));
    // The page size is the N for the linear complexity fit declared in the registration.
    state.SetComplexityN(state.range(0));
}

void BM_ParseRows(benchmark::State& state) {
    parse(state, false);
}
void BM_ParseOneLongLine(benchmark::State& state) {
    parse(state, true);
}

// A 16-day hourly Open-Meteo answer (384 hours, every variable of the record), as the service
// writes it, read for its last hour: the JSON parse, the search of the hour by its instant and
// the tables.
void BM_LetturaOpenMeteo16Giorni(benchmark::State& state) {
    // Eight JSON arrays of 384 entries each, built as text.
    std::string tempi, temperature, umidita, codici, velocita, direzioni, visibilita, onde;
    for (int i = 0; i < 384; ++i) {
        char t[32];
        // i / 24 gives the day from 1 and i % 24 gives the hour, so entry 383 is hour 23 of day
        // 16, the last.
        std::snprintf(t, sizeof t, "\"2026-12-%02dT%02d:00\"", 1 + i / 24, i % 24);
        // A comma goes before every element except the first.
        const char* sep = i ? "," : "";
        tempi += sep + std::string(t);
        temperature += sep + std::to_string(5 + i % 17) + ".4";
        umidita += sep + std::to_string(40 + i % 60);
        codici += sep + std::string(i % 3 ? "61" : "2");
        velocita += sep + std::to_string(3 + i % 40) + ".7";
        direzioni += sep + std::to_string((i * 37) % 360);
        visibilita += sep + std::to_string(2000 + (i * 113) % 30000) + ".0";
        onde += sep + std::string(i % 2 ? "0.42" : "1.10");
    }
    const std::string unita = "\"hourly_units\":{\"time\":\"iso8601\",\"temperature_2m\":\"°C\",\"relative_humidity_2m\":"
                              "\"%\",\"weather_code\":\"wmo code\",\"wind_speed_10m\":\"km/h\",\"wind_direction_10m\":\"°\","
                              "\"visibility\":\"m\",\"wave_height\":\"m\"}";
    const std::string previsione =
        "{\"latitude\":38.1,\"longitude\":15.65,\"utc_offset_seconds\":3600,\"timezone\":\"Europe/Rome\"," + unita +
        ",\"hourly\":{\"time\":[" + tempi + "],\"temperature_2m\":[" + temperature + "],\"relative_humidity_2m\":[" +
        umidita + "],\"weather_code\":[" + codici + "],\"wind_speed_10m\":[" + velocita +
        "],\"wind_direction_10m\":[" + direzioni + "],\"visibility\":[" + visibilita + "]}}";
    const std::string mare = "{\"utc_offset_seconds\":3600," + unita + ",\"hourly\":{\"time\":[" + tempi +
                             "],\"wave_height\":[" + onde + "]}}";
    // 22:10 on 16 December: the coming hour is the answer's last.
    const int64_t adesso = secondiCivili(2026, 12, 16, 21, 10);
    for (auto _ : state) {
        ForecastRecord record;
        ForecastDisplay display;
        const EsitoOpenMeteo esito = leggiOpenMeteo(previsione, mare, istanteOraVentura(adesso), 1, record, display);
        // Any state other than Ok means the hour was not found, and the run is marked as failed.
        if (esito.stato != EsitoOpenMeteo::Stato::Ok) state.SkipWithError("the hour was not found");
        benchmark::DoNotOptimize(record);
    }
    // The throughput counts both answers' bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(previsione.size() + mare.size()));
}

}  // namespace

BENCHMARK(BM_LetturaOpenMeteo16Giorni)->Unit(benchmark::kMillisecond);
// Page sizes run from 10 KiB (10 << 10) up to 10 MiB (10 << 20), growing by a factor of 10, and
// the timings are fitted to O(N).
BENCHMARK(BM_ParseRows)
    ->RangeMultiplier(10)
    ->Range(10 << 10, 10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// The same range is used for the single long line, so the two filler shapes can be compared size
// for size.
BENCHMARK(BM_ParseOneLongLine)
    ->RangeMultiplier(10)
    ->Range(10 << 10, 10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
