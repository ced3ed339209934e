#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "common/InternalErrorBox.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/Timeline.h"

namespace ventoria {

// Routine labels of the three writers of errori.log, with their blanks.
inline constexpr const char* kEtichettaFormLoad = " nella Sub Form_Load ";
inline constexpr const char* kEtichettaTimerLibero = " nella Sub TimerLibero_Timer ";
inline constexpr const char* kEtichettaTimerOrario = " nella Sub TimerOrario";
// The page parser's record of a malformed page (line 2: the step under way).
inline constexpr const char* kEtichettaTimerElabora = " nella Sub TimerElabora_Timer ";
// The EchoLink alarm's record, when the node program says why it stopped (line 2: why).
inline constexpr const char* kEtichettaAllarme = " nella Sub AllarmeEchoLink";
// The player's record of a bulletin refused before keying (line 2: why, with the figures).
inline constexpr const char* kEtichettaRipFileVocale = " nella Sub RipFileVocale";

// errori.log in the program folder: one record per handled failure, only ever appended.
class ErrorLog {
public:
    ErrorLog(std::filesystem::path programFolder, const Clock& clock, Timeline* timeline = nullptr);
    // Writes the records still waiting (see append), when there are any.
    ~ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    // Appends one record: "dd/mm/yyyy hh:mm:ss - Errore interno codice" + code + label, then
    // line2 when given (the start-up gives an empty one, the traffic wait none), then 80 "-";
    // every line ends with CR LF. The file is opened and closed for the record. When it cannot
    // be written (no descriptor left, a full disk, a read-only folder) the failure and its reason
    // are told on standard error in one line, the part that was written is taken back, and the
    // record waits in memory: it is written, in its place before the newer ones, with the next
    // record that can be written, or when the log ends. At most kMaxWaitingBytes wait; the
    // oldest make room and their loss is told on standard error. Returns normally, so that the
    // handler goes on. Never throws.
    void append(int32_t code, const std::string& routineLabel, std::optional<std::string> line2);

    // The record's bytes for a given time.
    static std::string record(const LocalDateTime& when, int32_t code, const std::string& routineLabel,
                              const std::optional<std::string>& line2);

    const std::filesystem::path& file() const { return m_file; }
    // Records that could not be written yet.
    size_t waiting() const { return m_waiting.size(); }

    static constexpr size_t kMaxWaitingBytes = 64 * 1024;

private:
    // Appends bytes whole or not at all; the reason of a failure otherwise.
    std::error_code write(const std::string& bytes);

    std::filesystem::path m_file;
    const Clock& m_clock;
    Timeline* m_timeline;
    std::deque<std::string> m_waiting;
    size_t m_waitingBytes = 0;
};

// The trace console: with Traccia at 1 each traced step becomes the line
// " ore hh:mm:ss" + step text, kept in RigaTraccia and appended to the console.
// With Traccia at any other value nothing is composed and the console is not touched.
class TraceConsole {
public:
    // Receives each line (without line end) to append to the console control.
    using Sink = std::function<void(const std::string& line)>;

    explicit TraceConsole(const Clock& clock, Sink sink = {});
    void setSink(Sink sink) { m_sink = std::move(sink); }

    void trace(const std::string& stepText);

    // The console text kept here when there is no sink: lines ended by CR LF.
    const std::string& text() const { return m_text; }
    void clear() { m_text.clear(); }

    int16_t Traccia = 0;
    std::string RigaTraccia;

private:
    const Clock& m_clock;
    Sink m_sink;
    std::string m_text;
};

// True when this is a developer build with the trace switched on (CMake option VENTORIA_TRACE).
bool developerTraceBuild();
// True when the start-up may switch tracing on: a developer build, or the environment variable
// VENTORIA_TRACCIA set to "1".
bool developerTraceRequested();

// The boxes of the routines that show one.
// Page parser: fatal, the step under way, closed by two carriage returns.
MessageBoxRequest boxTimerElabora(int32_t code, const std::string& stepDescription);
// Settings save and test send: fatal, the index of the button clicked.
MessageBoxRequest boxImageImpostazioni(int32_t code, int16_t index);
// Icon and map cycle: warning with its step counter.
MessageBoxRequest boxTimerPic(int32_t code, int16_t ddd);
// Update check: warning without detail.
MessageBoxRequest boxTimerAggSoft(int32_t code);

}  // namespace ventoria
