/*
 * Keeps the program's error log, "errori.log" in the program folder: each error becomes a text
 * record with date, time, code and routine label, appended to the file. Records that cannot be
 * written wait in memory and are written again, ahead of the next record, by the next append, and
 * a last time by the destructor. Beside the log sit the developer trace console, the check for
 * whether tracing is asked for, and helpers that build the message boxes of particular routines.
 */
#include "main/ground/ErrorLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "common/NumberText.h"
#include "platform/Utf8Path.h"

namespace ventoria {
namespace {

// Only the last two decimal digits are kept: 7 gives "07", 123 gives "23".
std::string twoDigits(int n) {
    return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10);
}

std::string timeText(const LocalDateTime& t) {
    return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

// The year is padded to four digits: 5 March 987 gives "05/03/0987".
std::string shortDate(const LocalDateTime& t) {
    std::string year = std::to_string(t.year);
    while (year.size() < 4) year.insert(0, "0");
    return twoDigits(t.day) + "/" + twoDigits(t.month) + "/" + year;
}

}  // namespace

ErrorLog::ErrorLog(std::filesystem::path programFolder, const Clock& clock, Timeline* timeline)
    : m_file(std::move(programFolder) / "errori.log"), m_clock(clock), m_timeline(timeline) {}

// Builds the bytes without touching the file: "dd/mm/yyyy hh:mm:ss - Errore interno codice", the
// formatted code and the label, CRLF, the optional second line, then a line of 80 dashes.
std::string ErrorLog::record(const LocalDateTime& when, int32_t code, const std::string& routineLabel,
                             const std::optional<std::string>& line2) {
    std::string text = shortDate(when) + " " + timeText(when) + " - Errore interno codice" +
                       formatErrorCode(code) + routineLabel + "\r\n";
    if (line2) text += *line2 + "\r\n";
    text += std::string(80, '-') + "\r\n";
    return text;
}

// One last attempt for the waiting records; a destructor cannot throw, so a failure is only told
// on standard error.
ErrorLog::~ErrorLog() {
    if (m_waiting.empty()) return;
    std::string bytes;
    for (const std::string& r : m_waiting) bytes += r;
    const std::error_code failure = write(bytes);
    if (failure)
        std::cerr << "Ventoria: impossibile scrivere in " << utf8Name(m_file) << " (" << failure.message()
                  << "): " << m_waiting.size() << " errori non registrati" << std::endl;
}

std::error_code ErrorLog::write(const std::string& bytes) {
    std::error_code failure;
    std::error_code unknownLength;
    // The length before appending, so that a partial write can be cut back; when it cannot be
    // read, unknownLength is set and no truncation is tried.
    const std::uintmax_t lengthBefore = std::filesystem::exists(m_file, unknownLength)
                                            ? std::filesystem::file_size(m_file, unknownLength)
                                            : 0;
    if (std::FILE* f = openFile(m_file, "ab")) {
        const bool written =
            std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
        if (!written) failure = std::error_code(errno, std::generic_category());
        if (std::fclose(f) != 0 && written) failure = std::error_code(errno, std::generic_category());
        if (written && !failure) return {};
        // A record cut short (a full disk takes what fits) is taken back: the log keeps whole
        // records only, and the next record does not start inside this one.
        std::error_code ec;
        if (!unknownLength && std::filesystem::file_size(m_file, ec) > lengthBefore && !ec)
            std::filesystem::resize_file(m_file, lengthBefore, ec);
    } else {
        failure = std::error_code(errno, std::generic_category());
        // Windows says only "access denied" when a folder has the log's name: the reason is told.
        std::error_code ec;
        if (std::filesystem::is_directory(m_file, ec)) failure = std::make_error_code(std::errc::is_a_directory);
    }
    // A failure errno did not name still counts as one.
    return failure ? failure : std::make_error_code(std::errc::io_error);
}

// The waiting records and the new one go out in a single write, so the file keeps their order; on
// success the queue empties.
void ErrorLog::append(int32_t code, const std::string& routineLabel, std::optional<std::string> line2) {
    const std::string bytes = record(m_clock.now(), code, routineLabel, line2);
    if (m_timeline) {
        m_timeline->record("error-log", {{"code", code},
                                         {"label", routineLabel},
                                         {"line2", line2 ? nlohmann::json(*line2) : nlohmann::json()}});
    }
    std::string all;
    for (const std::string& r : m_waiting) all += r;
    all += bytes;
    const std::error_code failure = write(all);
    if (!failure) {
        m_waiting.clear();
        m_waitingBytes = 0;
        return;
    }
    // Kept for the next write; the oldest make room when too many wait.
    size_t lost = 0;
    m_waiting.push_back(bytes);
    m_waitingBytes += bytes.size();
    // The oldest records are dropped while the waiting bytes exceed kMaxWaitingBytes, but the
    // newest record always stays, even when it alone exceeds the limit.
    while (m_waitingBytes > kMaxWaitingBytes && m_waiting.size() > 1) {
        m_waitingBytes -= m_waiting.front().size();
        m_waiting.pop_front();
        ++lost;
    }
    std::cerr << "Ventoria: impossibile scrivere in " << m_file.string() << " (" << failure.message()
              << "), errore non ancora registrato, ritentato alla prossima scrittura (" << m_waiting.size()
              << " in attesa"
              << (lost ? ", " + std::to_string(lost) + " più vecchi persi" : std::string()) << "): codice"
              << formatErrorCode(code) << routineLabel << std::endl;
}

TraceConsole::TraceConsole(const Clock& clock, Sink sink) : m_clock(clock), m_sink(std::move(sink)) {}

// Nothing happens unless Traccia is 1; RigaTraccia keeps the last line, which goes to the sink
// when one is set or else is added to the kept text with CRLF.
void TraceConsole::trace(const std::string& stepText) {
    if (Traccia != 1) return;
    RigaTraccia = " ore " + timeText(m_clock.now()) + stepText;
    if (m_sink) {
        m_sink(RigaTraccia);
    } else {
        m_text += RigaTraccia + "\r\n";
    }
}

bool developerTraceBuild() {
#if defined(VENTORIA_TRACE) && VENTORIA_TRACE
    return true;
#else
    return false;
#endif
}

// Tracing is on in a trace build, or when VENTORIA_TRACCIA is exactly "1".
bool developerTraceRequested() {
    const char* value = std::getenv("VENTORIA_TRACCIA");
    return developerTraceBuild() || (value != nullptr && std::string(value) == "1");
}

MessageBoxRequest boxTimerElabora(int32_t code, const std::string& stepDescription) {
    // The step description is wrapped as "( step ) " before it follows the routine name.
    return fatalInternalErrorBox(code, "TIMER_ELABORA", "( " + stepDescription + " ) ", 2);
}

MessageBoxRequest boxImageImpostazioni(int32_t code, int16_t index) {
    // The index is formatted by strNumber after "Index =".
    return fatalInternalErrorBox(code, "ImageImpostazioni_Click", "Index =" + strNumber(int32_t{index}));
}

MessageBoxRequest boxTimerPic(int32_t code, int16_t ddd) {
    return warningInternalErrorBox(code, "TimerPic ", "DDD=" + std::to_string(ddd));
}

MessageBoxRequest boxTimerAggSoft(int32_t code) {
    return warningInternalErrorBox(code, "TimerAggSoft");
}

}  // namespace ventoria
