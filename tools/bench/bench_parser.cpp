// Parse time of the forecast page parser against page size: the splitting of both pages and
// the reading of the row, as one cycle runs them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "main/forecast/ForecastParser.h"

namespace fs = std::filesystem;
using namespace ventoria;

namespace {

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
        p.assign(size > fine.size() ? size - fine.size() : 0, 'x');
        p += "\n";
    } else {
        const char* ore[] = {"00", "06", "12", "18"};
        for (size_t i = 0; p.size() + fine.size() < size; ++i) p += riga(ore[i % 4]);
    }
    return p + fine;
}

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
        state.PauseTiming();
        cartella.write(kPaginaMeteo, meteo);
        cartella.write(kPaginaMare, mare);
        ForecastRecord record;
        ForecastDisplay display;
        std::string DescrFase;
        state.ResumeTiming();
        ForecastParser parser(cartella.path(), record, display, DescrFase);
        parser.separaPaginaMeteo();
        parser.separaPaginaMare();
        parser.leggiPrevisione(10, 1, 1);
        if (record.TempAttuale != "12") state.SkipWithError("the row was not found");
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * size));
    state.SetComplexityN(state.range(0));
}

void BM_ParseRows(benchmark::State& state) {
    parse(state, false);
}
void BM_ParseOneLongLine(benchmark::State& state) {
    parse(state, true);
}

}  // namespace

BENCHMARK(BM_ParseRows)
    ->RangeMultiplier(10)
    ->Range(10 << 10, 10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ParseOneLongLine)
    ->RangeMultiplier(10)
    ->Range(10 << 10, 10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
