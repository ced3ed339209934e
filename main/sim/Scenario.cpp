/*
 * Turns a parsed JSON object into a Scenario, with every key optional. Relative paths resolve
 * against the scenario file's folder, and times go through parseScenarioTime. Any JSON library
 * error, such as a wrong type or a missing key, is rethrown as std::invalid_argument prefixed
 * "scenario: ". load opens and parses the file, then passes the tree and the file's folder to
 * fromJson.
 */
#include "main/sim/Scenario.h"

#include "platform/Utf8Path.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace ventoria {

namespace {

std::invalid_argument bad(const std::string& what) { return std::invalid_argument("scenario: " + what); }

std::filesystem::path resolve(const std::filesystem::path& base, const std::string& p) {
    // The scenario's names are UTF-8 (JSON), on every system.
    std::filesystem::path path = pathFromUtf8(p);
    // An absolute path is kept as it is; "wav/a.wav" with base /s becomes /s/wav/a.wav.
    return path.is_absolute() ? path : base / path;
}

}  // namespace

int64_t parseScenarioTime(const nlohmann::json& v) {
    // A number counts as seconds, rounded to the nearest millisecond: 90.5 gives 90500. Negative
    // values, NaN (caught by the !(s >= 0) form) and values above 1e9 are refused.
    if (v.is_number()) {
        double s = v.get<double>();
        if (!(s >= 0) || s > 1e9) throw bad("time out of range");
        return int64_t(std::llround(s * 1000));
    }
    if (!v.is_string()) throw bad("a time must be seconds or \"HH:MM:SS\"");
    std::string t = v.get<std::string>();
    int a = 0, b = 0, c = 0;
    char extra = 0;
    // The trailing %c catches leftovers: "1:02:03" gives 3723000 ms, while "1:02:03x" reads four
    // items and fails here. Hours have no upper bound; minutes and seconds stay below 60.
    if (std::sscanf(t.c_str(), "%d:%d:%d%c", &a, &b, &c, &extra) == 3 && a >= 0 && b >= 0 && b < 60 && c >= 0 &&
        c < 60)
        return (int64_t(a) * 3600 + b * 60 + c) * 1000;
    // The two-part form is minutes and seconds: "2:30" gives 150000 ms. A three-part string never
    // matches here, because its second ':' fills extra and makes the count 3.
    if (std::sscanf(t.c_str(), "%d:%d%c", &a, &b, &extra) == 2 && a >= 0 && b >= 0 && b < 60)
        return (int64_t(a) * 60 + b) * 1000;
    throw bad("cannot read the time \"" + t + "\"");
}

Scenario Scenario::fromJson(const nlohmann::json& j, const std::filesystem::path& baseDir) {
    if (!j.is_object()) throw bad("the file must hold one JSON object");
    Scenario s;
    s.baseDir = baseDir;
    try {
        if (j.contains("start")) {
            std::string start = j.at("start").get<std::string>();
            char extra = 0;
            // Needs exactly six numbers and nothing after them: "2026-03-15 08:30:00" fills the
            // six date fields. On failure s is discarded by the throw.
            int n = std::sscanf(start.c_str(), "%d-%d-%d %d:%d:%d%c", &s.year, &s.month, &s.day, &s.hour, &s.minute,
                                &s.second, &extra);
            if (n != 6 || s.month < 1 || s.month > 12 || s.day < 1 || s.day > 31 || s.hour > 23 || s.minute > 59 ||
                s.second > 59)
                throw bad("\"start\" must read \"YYYY-MM-DD hh:mm:ss\"");
        }
        if (j.contains("timezone")) s.timezone = j.at("timezone").get<std::string>();
        if (j.contains("programFolder"))
            s.programFolder = resolve(baseDir, j.at("programFolder").get<std::string>());
        if (j.contains("copyFrom"))
            for (const auto& p : j.at("copyFrom")) s.copyFrom.push_back(resolve(baseDir, p.get<std::string>()));
        if (j.contains("files"))
            for (auto it = j.at("files").begin(); it != j.at("files").end(); ++it)
                s.files[it.key()] = it.value().get<std::string>();
        if (j.contains("installation"))
            for (auto it = j.at("installation").begin(); it != j.at("installation").end(); ++it)
                s.installation[it.key()] = it.value().get<std::string>();
        if (j.contains("node"))
            for (const auto& c : j.at("node")) s.node.push_back(c.get<std::string>());
        if (j.contains("downloads")) {
            for (const auto& d : j.at("downloads")) {
                Download dl;
                dl.url = d.at("url").get<std::string>();
                // A null or absent fixture leaves fixture empty, and durationMs keeps its 500 ms
                // default unless "duration" is given.
                if (d.contains("fixture") && !d.at("fixture").is_null())
                    dl.fixture = resolve(baseDir, d.at("fixture").get<std::string>());
                if (d.contains("duration")) dl.durationMs = parseScenarioTime(d.at("duration"));
                s.downloads.push_back(dl);
            }
        }
        if (j.contains("answers"))
            for (const auto& a : j.at("answers")) s.answers.push_back(a.get<std::string>());
        if (j.contains("defaultYesNo")) s.defaultYesNo = j.at("defaultYesNo").get<std::string>();
        if (j.contains("events")) {
            for (const auto& e : j.at("events")) {
                Event ev;
                ev.atMs = parseScenarioTime(e.at("at"));
                // The first key found in this order decides the kind, so an event with both "node"
                // and "click" is a node event.
                if (e.contains("node")) {
                    ev.type = "node";
                    ev.text = e.at("node").get<std::string>();
                } else if (e.contains("screenshot")) {
                    ev.type = "screenshot";
                    ev.text = utf8Name(resolve(baseDir, e.at("screenshot").get<std::string>()));
                    ev.form = e.value("form", std::string("FrmTemp"));
                } else if (e.contains("quit")) {
                    ev.type = "quit";
                } else if (e.contains("answer")) {
                    ev.type = "answer";
                    ev.text = e.at("answer").get<std::string>();
                    // Only these three exact words are accepted.
                    if (ev.text != "Yes" && ev.text != "No" && ev.text != "Ok")
                        throw bad("an answer is \"Yes\", \"No\" or \"Ok\"");
                } else if (e.contains("clock")) {
                    ev.type = "clock";
                    // "clock" is seconds rounded to milliseconds, so 1.5 gives 1500. It is read
                    // directly as a double, not through parseScenarioTime.
                    ev.clockJumpMs = int64_t(std::llround(e.at("clock").get<double>() * 1000));
                } else {
                    static const char* kinds[] = {"click", "dblclick", "edit", "mousemove"};
                    // Each kind present is read in turn, so when several are present the last one
                    // in the list sets type and control.
                    for (const char* k : kinds)
                        if (e.contains(k)) {
                            ev.type = k;
                            ev.control = e.at(k).get<std::string>();
                        }
                    // An event with none of the known keys stops the whole load.
                    if (ev.type.empty()) throw bad("an event needs one of node, click, dblclick, edit, mousemove, clock, screenshot, answer, quit");
                    if (e.contains("index")) ev.index = e.at("index").get<int>();
                    if (e.contains("text")) ev.text = e.at("text").get<std::string>();
                    ev.form = e.value("form", std::string("FrmTemp"));
                }
                s.events.push_back(ev);
            }
        }
        if (j.contains("duration")) s.durationMs = parseScenarioTime(j.at("duration"));
        if (j.contains("recordings")) s.recordings = resolve(baseDir, j.at("recordings").get<std::string>());
    } catch (const nlohmann::json::exception& e) {
        throw bad(e.what());
    }
    // The whole object is kept so later subsystems can read sections this function does not
    // interpret.
    s.extra = j;
    return s;
}

Scenario Scenario::load(const std::filesystem::path& file) {
    std::ifstream in(file);
    // Both an unopenable file and invalid JSON throw invalid_argument naming the file.
    if (!in) throw bad("cannot open " + file.string());
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw bad(file.string() + ": " + e.what());
    }
    // Relative paths in the scenario resolve from the scenario file's own folder.
    return fromJson(j, file.parent_path());
}

}  // namespace ventoria
