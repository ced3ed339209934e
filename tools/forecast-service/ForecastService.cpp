/*
 * Serves HTTP routes for forecast pages, icons, map pictures, files, Open-Meteo-style JSON answers
 * and a control endpoint that switches how all of them answer. Each handler first validates its
 * request and prepares or looks up its content, then calls awaitTurn. In slow mode, awaitTurn
 * holds the request until a deadline, a mode change or shutdown, then reports the mode to apply:
 * normal, an empty body or the first half of the body. Mode, delay, waiter count, stopping flag
 * and the map cache are shared under m_mutex, and m_wake wakes waiting requests when control or
 * shutdown changes them.
 */
#include "tools/forecast-service/ForecastService.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tools/forecast-service/ForecastPages.h"
#include "tools/forecast-service/OpenMeteoAnswers.h"
#include "tools/forecast-service/Pictures.h"

namespace ventoria::forecastservice {
namespace {

// These are the upper bounds for the citta length in page() and for the number of map pictures
// kept in m_maps.
constexpr size_t kMaxCittaDigits = 20;
constexpr size_t kMaxCachedMaps = 64;

// Chooses the content type by case-sensitive suffix: "a.png" is image/png, while "a.PNG" falls
// through to application/octet-stream.
const char* typeOf(const std::string& name) {
    auto ends = [&name](std::string_view tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (ends(".png")) return "image/png";
    if (ends(".gif")) return "image/gif";
    if (ends(".wav")) return "audio/wav";
    if (ends(".ver") || ends(".txt")) return "text/plain";
    return "application/octet-stream";
}

// Error answers are plain text with a trailing newline; handlers return its void result directly.
void refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(why + "\n", "text/plain");
}

}  // namespace

// Accepts a single path component made only of letters, digits, '.', '_' and '-', with no ".."
// anywhere. Both "a..b" and "x/y" are rejected, so a name cannot climb out of or reach below the
// folder it is joined to.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The icon set is built once here and read without locking afterwards. Mode and slow delay start
// from the options and may later change through control.
ForecastService::ForecastService(const ServiceOptions& options)
    : m_generator(options.seed),
      m_clock(options.now, options.oraLegale),
      m_filesDir(options.filesDir),
      m_icons(buildIcons()),
      m_mode(options.mode),
      m_slowMs(options.slowMs) {}

void ForecastService::addRoutes(httplib::Server& server) {
    using httplib::Request;
    using httplib::Response;
    // The capture groups of these patterns fill req.matches in the handlers; for example,
    // "/box/ico/1.png" gives matches[1] = "ico/1.png".
    server.Get(R"(/box/previsioni\.php)", [this](const Request& q, Response& r) { page(q, r); });
    server.Get(R"(/box/(ico/[^/]+))", [this](const Request& q, Response& r) { icon(q, r); });
    server.Get(R"(/cartine3/(.+))", [this](const Request& q, Response& r) { map(q, r); });
    // Group 1 is one of three folder names and group 2 is the rest of the path, which may contain
    // slashes until file() checks it.
    server.Get(R"(/(files|aggvocali|download)/(.*))", [this](const Request& q, Response& r) { file(q, r); });
    server.Get("/control", [this](const Request& q, Response& r) { control(q, r); });
    server.Get("/v1/forecast", [this](const Request& q, Response& r) { openMeteo(q, r, false); });
    server.Get("/v1/marine", [this](const Request& q, Response& r) { openMeteo(q, r, true); });
    server.Get("/v1/search", [this](const Request& q, Response& r) { search(q, r); });
}

void ForecastService::shutdown() {
    {
        // The flag is set under the mutex, so no waiter can test its predicate between the store
        // and the notify and miss the wake-up. From then on, every awaitTurn returns nullopt.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

std::optional<Mode> ForecastService::awaitTurn() {
    std::unique_lock lock(m_mutex);
    if (m_mode == Mode::Slow) {
        // The deadline is fixed on entry, so a later slow-ms change affects only requests that
        // arrive afterwards. The wait ends at the deadline, on shutdown, or when the mode leaves
        // Slow.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_slowMs);
        // m_waiting counts the requests held here and is reported by control.
        ++m_waiting;
        m_wake.wait_until(lock, deadline, [this] { return m_stopping || m_mode != Mode::Slow; });
        --m_waiting;
    }
    if (m_stopping) return std::nullopt;
    // A request that waited out its delay is served as Normal. If the mode changed while it
    // waited, the new mode applies.
    return m_mode == Mode::Slow ? Mode::Normal : m_mode;
}

void ForecastService::answer(httplib::Response& res, const std::string& content, const char* type) {
    res.status = 200;
    res.set_content(content, type);
}

void ForecastService::page(const httplib::Request& req, httplib::Response& res) {
    const std::string citta = req.get_param_value("citta");
    const std::string type = req.get_param_value("type");
    // citta must be 1 to 20 ASCII digits, so only digits reach the page markup and the generator.
    bool digits = !citta.empty() && citta.size() <= kMaxCittaDigits;
    for (char c : citta) digits = digits && c >= '0' && c <= '9';
    if (!digits) return refuse(res, 400, "citta must be a number");
    if (type != "tri1" && type != "sea1") return refuse(res, 400, "type must be tri1 or sea1");

    // Validation comes before awaitTurn, so bad requests are refused at once, even in slow mode.
    const std::optional<Mode> mode = awaitTurn();
    if (!mode) return refuse(res, 503, "shutting down");
    const char* html = "text/html; charset=UTF-8";
    if (*mode == Mode::Empty) return answer(res, "", html);
    const PageKind kind = type == "tri1" ? PageKind::Previsioni : PageKind::Mare;
    // The page uses the clock's local time after the wait, not the time the request arrived.
    answer(res, buildPage(kind, m_generator, citta, m_clock.now(), *mode == Mode::Truncated), html);
}

void ForecastService::icon(const httplib::Request& req, httplib::Response& res) {
    // The key is the captured path including the "ico/" prefix, the same form that iconaCielo,
    // iconaMare and iconaVento produce.
    auto it = m_icons.find(req.matches[1].str());
    if (it == m_icons.end()) return refuse(res, 404, "no such icon");
    const std::optional<Mode> mode = awaitTurn();
    if (!mode) return refuse(res, 503, "shutting down");
    const std::string& bytes = it->second;
    if (*mode == Mode::Empty) return answer(res, "", typeOf(it->first));
    // A truncated answer is the first half of the bytes, rounded down: a 101-byte icon is cut to
    // 50 bytes.
    answer(res, *mode == Mode::Truncated ? bytes.substr(0, bytes.size() / 2) : bytes, typeOf(it->first));
}

void ForecastService::map(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1].str();
    std::optional<std::string> bytes;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_maps.find(name);
        if (it != m_maps.end()) bytes = it->second;
    }
    if (!bytes) {
        bytes = buildMap(name);
        // Unknown names are not cached, so each such request calls buildMap again.
        if (!bytes) return refuse(res, 404, "no such map");
        std::lock_guard lock(m_mutex);
        // Once 64 maps are stored, the cache stops growing, and further names are rebuilt on every
        // request.
        if (m_maps.size() < kMaxCachedMaps) m_maps.emplace(name, *bytes);
    }
    const std::optional<Mode> mode = awaitTurn();
    if (!mode) return refuse(res, 503, "shutting down");
    if (*mode == Mode::Empty) return answer(res, "", "image/png");
    answer(res, *mode == Mode::Truncated ? bytes->substr(0, bytes->size() / 2) : *bytes, "image/png");
}

void ForecastService::file(const httplib::Request& req, httplib::Response& res) {
    const std::string folder = req.matches[1].str();
    const std::string name = req.matches[2].str();
    if (!isPlainFileName(name)) return refuse(res, 400, "not a plain file name");
    std::error_code ec;
    // folder comes from the route's three-way alternation and name has passed isPlainFileName, so
    // the path is always a single entry directly under one of three subfolders of m_filesDir.
    const std::filesystem::path path = m_filesDir / folder / name;
    // An empty m_filesDir disables file serving. A missing or non-regular path, or a status error
    // reported through ec, gives 404.
    if (m_filesDir.empty() || !std::filesystem::is_regular_file(path, ec))
        return refuse(res, 404, "no such file");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end sets eof, so only a stream failure without eof counts as an unreadable
    // file.
    if (!in.good() && !in.eof()) return refuse(res, 500, "the file cannot be read");

    const std::optional<Mode> mode = awaitTurn();
    if (!mode) return refuse(res, 503, "shutting down");
    if (*mode == Mode::Empty) return answer(res, "", typeOf(name));
    answer(res, *mode == Mode::Truncated ? bytes.substr(0, bytes.size() / 2) : bytes, typeOf(name));
}

void ForecastService::openMeteo(const httplib::Request& req, httplib::Response& res, bool marine) {
    const char* json = "application/json; charset=utf-8";
    // Like the public API: comma-separated lists of as many latitudes as longitudes.
    const std::optional<std::vector<double>> latitudes = parseCoordinates(req.get_param_value("latitude"), 90);
    const std::optional<std::vector<double>> longitudes = parseCoordinates(req.get_param_value("longitude"), 180);
    // Parameter errors use the JSON error shape of the public API, while the shutdown refusal
    // below answers in plain text.
    if (!latitudes || !longitudes) {
        res.status = 400;
        return res.set_content(R"({"error":true,"reason":"latitude and longitude must be numbers in range"})", json);
    }
    if (latitudes->size() != longitudes->size()) {
        res.status = 400;
        return res.set_content(R"({"error":true,"reason":"Parameter 'latitude' and 'longitude' must have the same number of elements"})",
                               json);
    }
    // forecast_days defaults to 7 when absent; when present, it must parse within 1 to 16 or the
    // request is refused.
    int days = 7;
    if (req.has_param("forecast_days")) {
        const std::optional<int64_t> n = parseNumber(req.get_param_value("forecast_days"), 1, 16);
        if (!n) {
            res.status = 400;
            return res.set_content(R"({"error":true,"reason":"forecast_days must be 1 to 16"})", json);
        }
        days = int(*n);
    }
    const std::optional<Mode> mode = awaitTurn();
    if (!mode) return refuse(res, 503, "shutting down");
    if (*mode == Mode::Empty) return answer(res, "", json);
    std::string body;
    // Answers are joined with commas in request order, and each one reads m_clock.now() itself.
    for (size_t i = 0; i < latitudes->size(); ++i) {
        const double la = (*latitudes)[i], lo = (*longitudes)[i];
        body += (i == 0 ? "" : ",") + (marine ? openMeteoMarine(m_generator, la, lo, m_clock.now(), days)
                                              : openMeteoForecast(m_generator, la, lo, m_clock.now(), days));
    }
    // Several places: an array of their answers in the order asked; one: the plain answer.
    if (latitudes->size() > 1) body = "[" + body + "]";
    // Truncation cuts the assembled text, so a multi-place answer loses its closing bracket and
    // its later places first.
    answer(res, *mode == Mode::Truncated ? body.substr(0, body.size() / 2) : body, json);
}

void ForecastService::search(const httplib::Request& req, httplib::Response& res) {
    std::string name = req.get_param_value("name");
    std::replace(name.begin(), name.end(), '+', ' ');  // a form-encoded blank
    // The length limit is checked after the replacement, which does not change the length.
    if (name.size() > 200) return refuse(res, 400, "name too long");
    const std::optional<Mode> mode = awaitTurn();
    if (!mode) return refuse(res, 503, "shutting down");
    const char* json = "application/json; charset=utf-8";
    if (*mode == Mode::Empty) return answer(res, "", json);
    const std::string body = openMeteoSearch(name);
    answer(res, *mode == Mode::Truncated ? body.substr(0, body.size() / 2) : body, json);
}

void ForecastService::control(const httplib::Request& req, httplib::Response& res) {
    std::optional<Mode> mode;
    std::optional<int64_t> slowMs;
    // Both parameters are validated before anything is stored, so an invalid slow-ms also leaves
    // the mode unchanged. A request with neither parameter only reports the state.
    if (req.has_param("mode")) {
        mode = parseMode(req.get_param_value("mode"));
        if (!mode) return refuse(res, 400, "mode must be normal, empty, truncated or slow");
    }
    if (req.has_param("slow-ms")) {
        slowMs = parseNumber(req.get_param_value("slow-ms"), 0, kMaxSlowMs);
        if (!slowMs)
            return refuse(res, 400, "slow-ms must be a number from 0 to " + std::to_string(kMaxSlowMs));
    }
    std::string state;
    {
        std::lock_guard lock(m_mutex);
        if (mode) m_mode = *mode;
        if (slowMs) m_slowMs = static_cast<int>(*slowMs);
        // The state is read under the same lock as the update, so it shows the values just applied
        // and the current number of waiting requests.
        state = "mode=" + std::string(modeName(m_mode)) + " slow-ms=" + std::to_string(m_slowMs) +
                " waiting=" + std::to_string(m_waiting) + "\n";
    }
    // This wakes slow waiters so a mode change takes effect at once. A slow-ms change alone does
    // not shorten their deadlines, since the wait predicate looks only at the mode and the
    // stopping flag.
    m_wake.notify_all();
    answer(res, state, "text/plain");
}

}  // namespace ventoria::forecastservice
