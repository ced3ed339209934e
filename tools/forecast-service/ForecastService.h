#pragma once
#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tools/forecast-service/ServiceClock.h"
#include "tools/forecast-service/ServiceOptions.h"
#include "tools/forecast-service/WeatherGenerator.h"

namespace ventoria::forecastservice {

// The routes of the local forecast service, the same on HTTP and HTTPS:
//   GET /box/previsioni.php?citta=DIGITS&type=tri1|sea1   forecast page, sea page (400 otherwise)
//   GET /box/ico/NAME                                      icons the pages refer to
//   GET /cartine3/D.CODE.png                               regional maps
//   GET /files/NAME, /aggvocali/NAME, /download/NAME      files of --files DIR/<folder>/NAME
//   GET /v1/forecast?latitude=L&longitude=L[&forecast_days=1..16]  Open-Meteo forecast (JSON)
//   GET /v1/marine?latitude=L&longitude=L[&forecast_days=1..16]    Open-Meteo sea (JSON)
//   GET /v1/search?name=NAME                               Open-Meteo place look-up (JSON)
//   GET /control[?mode=M][&slow-ms=N]                      switches the answer mode; answers
//                                                          "mode=M slow-ms=N waiting=W" (W answers held back)
// The mode applies to every route but /control. Handlers run on the servers' worker threads.
class ForecastService {
public:
    explicit ForecastService(const ServiceOptions& options);
    void addRoutes(httplib::Server& server);
    // Wakes the answers that wait in slow mode: they end with 503. Call before stopping the servers.
    void shutdown();

private:
    // Waits while the mode is slow (until the delay passes, the mode changes or the service
    // shuts down) and returns the mode to answer in: nothing when shutting down.
    std::optional<Mode> awaitTurn();
    void answer(httplib::Response& res, const std::string& content, const char* type);
    void page(const httplib::Request& req, httplib::Response& res);
    void icon(const httplib::Request& req, httplib::Response& res);
    void map(const httplib::Request& req, httplib::Response& res);
    void file(const httplib::Request& req, httplib::Response& res);
    void control(const httplib::Request& req, httplib::Response& res);
    void openMeteo(const httplib::Request& req, httplib::Response& res, bool marine);
    void search(const httplib::Request& req, httplib::Response& res);

    WeatherGenerator m_generator;
    ServiceClock m_clock;
    std::filesystem::path m_filesDir;
    const std::map<std::string, std::string> m_icons;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    Mode m_mode;
    int m_slowMs;
    bool m_stopping = false;
    int m_waiting = 0;                          // answers held back by the slow mode
    std::map<std::string, std::string> m_maps;  // drawn maps, a bounded cache
};

// Whether a requested file name is one plain name: [A-Za-z0-9._-], neither "." nor any "..".
bool isPlainFileName(const std::string& name);

}  // namespace ventoria::forecastservice
