/*
 * Formats the wall clock as text and writes each timeline record as one flushed JSON line.
 */
#include "platform/sim/JsonLinesTimeline.h"

#include <cstdio>

namespace ventoria {

// Each field is zero-padded, the year to four digits; the 19 characters fit the 32-byte buffer.
std::string formatClock(const LocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    return buf;
}

void JsonLinesTimeline::record(const std::string& kind, const nlohmann::json& details) {
    nlohmann::json line{{"t", m_loop.nowMs()}, {"clock", formatClock(m_clock.now())}, {"kind", kind}};
    if (details.is_object()) {
        // Detail keys named t, clock or kind are skipped, so details never overwrite the record's
        // own fields.
        for (auto it = details.begin(); it != details.end(); ++it)
            if (!line.contains(it.key())) line[it.key()] = it.value();
    } else if (!details.is_null()) {
        line["details"] = details;
    }
    // Invalid UTF-8 is replaced instead of throwing; flushing each line lets a reader follow the
    // output as it grows.
    m_out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    m_out.flush();
    ++m_count;
}

}  // namespace ventoria
