// Times loading pictures the way the forecast panel and the map page do: a 1000 x 800 PNG map and a
// 64 x 64 icon with transparency, composed over the panel colour, at natural size and scaled.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "main/maps/ImageLoader.h"

namespace {

namespace fs = std::filesystem;
// The background colour given to loadPicture, over which the transparent pixels are composed.
constexpr uint32_t kPanelColour = 0xC0FFC0;

// A map-like picture: smooth colour fields, coast-like bands, some noise, a transparent frame.
std::vector<uint8_t> syntheticPicture(int w, int h, bool transparentOutside) {
    // A fixed seed writes the same pictures on every run, so timings stay comparable.
    std::mt19937 gen(42);
    // Four bytes (RGBA) per pixel. The size_t products avoid int overflow in the index.
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const double field = std::sin(x * 0.013) * std::cos(y * 0.017);
            // A pixel is land where the smooth field exceeds a wavy threshold, which gives
            // coast-like bands.
            const bool land = field > 0.1 * std::sin(x * 0.05 + y * 0.03);
            const uint8_t jitter = uint8_t(gen() % 8);
            p[0] = uint8_t(land ? 120 + 60 * field + jitter : 40 + jitter);
            p[1] = uint8_t(land ? 160 + 40 * field : 90 + jitter);
            p[2] = uint8_t(land ? 60 + jitter : 200 + 30 * field);
            // dx and dy are normalised to -1..1 from the centre, so r is 1 at the edge midpoints.
            // Alpha is 255 inside r 0.85 and falls linearly to 0 at 0.95: r = 0.9 gives 255 * 0.05
            // / 0.1, stored as 127. The corners (r > 1) are fully transparent.
            const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            const double r = std::sqrt(dx * dx + dy * dy);
            p[3] = !transparentOutside ? 255
                   : r < 0.85          ? 255
                   : r < 0.95          ? uint8_t(255 * (0.95 - r) / 0.1)
                                       : 0;
        }
    }
    return px;
}

fs::path folder() {
    // The static is built once per process: the first benchmark writes both PNGs, and later ones
    // reuse them. The fixed folder is overwritten on each run.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "ventoria-bench-images";
        fs::create_directories(d);
        const auto map = syntheticPicture(1000, 800, true);
        // The stride is 1000 * 4 bytes per row, matching the RGBA buffer.
        stbi_write_png((d / "map.png").string().c_str(), 1000, 800, 4, map.data(), 1000 * 4);
        const auto icon = syntheticPicture(64, 64, true);
        stbi_write_png((d / "icon.png").string().c_str(), 64, 64, 4, icon.data(), 64 * 4);
        return d;
    }();
    return dir;
}

void load(benchmark::State& state, const char* name, std::optional<ventoria::PictureSize> size,
          bool keepRatio) {
    const fs::path file = folder() / name;
    // The file size is reported alongside the timing, outside the measured loop.
    state.counters["file_bytes"] = double(fs::file_size(file));
    for (auto _ : state) {
        ventoria::RgbImage img = ventoria::loadPicture(file, kPanelColour, size, keepRatio);
        // DoNotOptimize keeps the decoded pixels in use, so the load is not optimised away.
        benchmark::DoNotOptimize(img.rgb.data());
    }
}

void BM_MapNatural(benchmark::State& s) {
    // nullopt asks for the picture at its natural size, with no scaling.
    load(s, "map.png", std::nullopt, false);
}
void BM_MapTo500x400(benchmark::State& s) {
    load(s, "map.png", ventoria::PictureSize{500, 400}, false);
}
void BM_MapFitted640x640(benchmark::State& s) {
    load(s, "map.png", ventoria::PictureSize{640, 640}, true);
}
void BM_IconNatural(benchmark::State& s) {
    load(s, "icon.png", std::nullopt, false);
}
void BM_IconTo32x32(benchmark::State& s) {
    load(s, "icon.png", ventoria::PictureSize{32, 32}, false);
}
void BM_IconTo128x128(benchmark::State& s) {
    load(s, "icon.png", ventoria::PictureSize{128, 128}, false);
}

// Maps are reported in milliseconds; the small icon benchmarks are reported in microseconds.
BENCHMARK(BM_MapNatural)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapTo500x400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFitted640x640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconNatural)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconTo32x32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconTo128x128)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
