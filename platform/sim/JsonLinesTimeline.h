#pragma once
#include <ostream>

#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Timeline.h"

namespace ventoria {

// Writes each event as one JSON object on its own line:
// {"t": loop ms, "clock": "dd/mm/yyyy hh:mm:ss", "kind": ..., details...}.
class JsonLinesTimeline : public Timeline {
public:
    JsonLinesTimeline(std::ostream& out, const EventLoop& loop, const Clock& clock)
        : m_out(out), m_loop(loop), m_clock(clock) {}
    void record(const std::string& kind, const nlohmann::json& details) override;
    size_t count() const { return m_count; }

private:
    std::ostream& m_out;
    const EventLoop& m_loop;
    const Clock& m_clock;
    size_t m_count = 0;
};

std::string formatClock(const LocalDateTime& t);  // "dd/mm/yyyy hh:mm:ss"

}  // namespace ventoria
