#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/forecast-service/ServiceClock.h"

namespace ventoria::forecastservice {

// How the service answers: normally, with empty bodies, with pages cut inside a row and other
// content cut in half, or normally after a delay.
enum class Mode { Normal, Empty, Truncated, Slow };
std::optional<Mode> parseMode(std::string_view text);
std::string_view modeName(Mode mode);

inline constexpr uint64_t kDefaultSeed = 1;
inline constexpr int kDefaultSlowMs = 5000;
inline constexpr int kMaxSlowMs = 600000;

struct ServiceOptions {
    int httpPort = 0;  // 0: any free port
    std::optional<int> httpsPort;
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
    std::filesystem::path portFile;  // empty: no port file
    std::filesystem::path filesDir;  // empty: no files are served
    uint64_t seed = kDefaultSeed;
    Mode mode = Mode::Normal;
    int slowMs = kDefaultSlowMs;
    std::optional<LocalTime> now;   // fixed time instead of the system clock
    std::optional<bool> oraLegale;  // forced daylight-saving state
};

// Reads the command line (without the program name).
// Throws std::invalid_argument naming the problem.
ServiceOptions parseOptions(const std::vector<std::string>& args);

// Parses a whole decimal number within [low, high]; nothing otherwise.
std::optional<int64_t> parseNumber(std::string_view text, int64_t low, int64_t high);

extern const char* const kUsage;

}  // namespace ventoria::forecastservice
