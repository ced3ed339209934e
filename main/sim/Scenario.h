#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ventoria {

// A simulation scenario, read from a JSON file (format in docs/simulation.md).
struct Scenario {
    struct Download {
        std::string url;
        std::optional<std::filesystem::path> fixture;  // nothing: the address serves nothing
        int64_t durationMs = 500;
    };
    struct Event {
        int64_t atMs = 0;
        std::string type;  // "node", "click", "dblclick", "edit", "clock", "mousemove", "screenshot", "quit"
        std::string control;
        int index = -1;
        std::string text;   // node command, edited text
        std::string form;   // the form the control is on, default FrmTemp
        int64_t clockJumpMs = 0;
    };

    std::filesystem::path baseDir;       // folder of the scenario file: relative paths start here
    int year = 2026, month = 1, day = 1, hour = 12, minute = 0, second = 0;
    std::string timezone = "Europe/Rome";
    std::optional<std::filesystem::path> programFolder;  // nothing: a new temporary folder
    std::vector<std::filesystem::path> copyFrom;          // folders copied into the program folder
    std::map<std::string, std::string> files;             // files written into the program folder
    std::map<std::string, std::string> installation;      // installation values
    std::vector<std::string> node;                        // node set-up commands
    std::vector<Download> downloads;
    std::vector<std::string> answers;                     // message box answers in order
    std::string defaultYesNo = "No";
    std::vector<Event> events;
    int64_t durationMs = 60000;
    std::optional<std::filesystem::path> recordings;      // on-air WAVs and transmission log
    nlohmann::json extra;                                 // sections read by later subsystems

    // Throws std::invalid_argument with a clear message for a malformed scenario.
    static Scenario fromJson(const nlohmann::json& j, const std::filesystem::path& baseDir);
    static Scenario load(const std::filesystem::path& file);
};

// "90", 90.5 (seconds) or "HH:MM:SS" / "MM:SS" -> milliseconds.
int64_t parseScenarioTime(const nlohmann::json& v);

}  // namespace ventoria
