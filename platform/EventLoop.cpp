/*
 * Runs a timer's tick and an event handler at its boundary: tickNow marks the timer as in a tick
 * while its handler runs, and dispatch turns anything a handler throws into a quit or a report.
 */
#include "platform/EventLoop.h"

#include <exception>
#include <iostream>

#include "platform/Error.h"

namespace ventoria {

void Timer::tickNow() {
    if (!m_tick) return;
    // Local copies keep the flag and the handler alive even if the tick destroys the timer or
    // replaces its handler.
    std::shared_ptr<bool> alive = m_alive;
    std::function<void()> tick = m_tick;
    bool outer = m_inTick;
    m_inTick = true;
    try {
        tick();
    } catch (...) {
        if (*alive) m_inTick = outer;
        throw;
    }
    if (*alive) m_inTick = outer;
}

void EventLoop::dispatch(const std::string& where, const std::function<void()>& handler) {
    auto report = [&](const std::string& what) {
        if (m_reporter)
            m_reporter(where, what);
        else
            std::cerr << "Ventoria: unhandled failure in " << where << ": " << what << std::endl;
    };
    try {
        handler();
    } catch (const ProgramEnd& end) {
        if (!quitting()) quit(end.exitCode, end.reason);
    } catch (const Error& e) {
        report("error " + std::to_string(e.number()) + ": " + e.description());
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("unknown failure");
    }
}

}  // namespace ventoria
