#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace ventoria {

// Where the program reports what it does, for the simulation's timeline and for tests:
// timer steps worth seeing, processes, message boxes, transmissions, log records, the end.
class Timeline {
public:
    virtual ~Timeline() = default;
    virtual void record(const std::string& kind, const nlohmann::json& details) = 0;
};

// Discards everything: the delivered program in real time.
class NullTimeline : public Timeline {
public:
    void record(const std::string&, const nlohmann::json&) override {}
};

}  // namespace ventoria
