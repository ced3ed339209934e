#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "platform/sim/SimulatedNode.h"

namespace ventoria {

// Lets an operator drive the simulated node while the program runs: every 250 ms it looks at
// the control file's size and time (a stat, nothing more while they stay the same and the time
// is older than the file system's time resolution) and reads
// the lines appended to it and applies each complete one as a node command
// (see NodeCommands.h). A file that shrinks or is replaced is read again from its start;
// a missing file is waited for. Bad lines go to the reporter (standard error by default)
// and reading goes on. At most kMaxReadBytes are read per poll.
class NodeControlFile {
public:
    static constexpr int kPollMs = 250;
    static constexpr int64_t kMaxReadBytes = 64 * 1024;
    using Reporter = std::function<void(const std::string& message)>;

    // fromStart: apply what the file holds already; otherwise only lines appended later.
    NodeControlFile(EventLoop& loop, SimulatedNode& node, std::filesystem::path file, bool fromStart = false,
                    Reporter reporter = {});
    ~NodeControlFile();

    // Reads and applies what is new now (the timer does this every kPollMs).
    void poll();
    const std::filesystem::path& file() const { return m_file; }
    int64_t offset() const { return m_offset; }

private:
    void report(const std::string& message) const;
    void restart();
    void seen(int64_t size, std::filesystem::file_time_type time, std::filesystem::file_time_type lookedAt);

    SimulatedNode& m_node;
    std::filesystem::path m_file;
    Reporter m_reporter;
    std::unique_ptr<Timer> m_timer;
    int64_t m_offset = 0;
    std::string m_tail;       // the last bytes before m_offset, to notice a replaced file
    bool m_skipping = false;  // inside an over-long line: drop bytes up to its end
    // Size and modification time at the last read: while both stay, the file is not opened,
    // once the time was settled (older than the coarsest time resolution) when it was seen.
    int64_t m_seenSize = -1;
    std::filesystem::file_time_type m_seenTime{};
    bool m_seenSettled = false;
};

}  // namespace ventoria
