#include "platform/sim/NodeControlFile.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <iostream>

#include "platform/sim/NodeCommands.h"

namespace ventoria {

namespace fs = std::filesystem;

namespace {
constexpr size_t kTailBytes = 64;
// The coarsest modification time of the file systems the program meets (FAT keeps two
// seconds; mingw's std::filesystem gives whole seconds): a file whose time is not this much
// older than the look at it may change again without its time showing it.
constexpr auto kCoarsestFileTime = std::chrono::seconds(2);
}

NodeControlFile::NodeControlFile(EventLoop& loop, SimulatedNode& node, fs::path file, bool fromStart,
                                 Reporter reporter)
    : m_node(node), m_file(std::move(file)), m_reporter(std::move(reporter)) {
    if (!fromStart) {
        std::error_code ec;
        const auto size = fs::file_size(m_file, ec);
        if (!ec && size > 0) {
            // Start behind the last complete line; a partial last line is still to come.
            std::ifstream in(m_file, std::ios::binary);
            const int64_t from = std::max<int64_t>(0, int64_t(size) - kMaxReadBytes);
            in.seekg(from);
            std::string buf(size_t(int64_t(size) - from), '\0');
            in.read(buf.data(), std::streamsize(buf.size()));
            buf.resize(size_t(in.gcount()));
            const size_t nl = buf.rfind('\n');
            if (nl != std::string::npos) {
                m_offset = from + int64_t(nl) + 1;
                const size_t keep = std::min(nl + 1, kTailBytes);
                m_tail = buf.substr(nl + 1 - keep, keep);
            } else if (from > 0) {
                // Inside a line longer than a read: skip it to its end.
                m_offset = int64_t(size);
                m_tail = buf.substr(buf.size() - std::min(buf.size(), kTailBytes));
                m_skipping = true;
            }
        }
    }
    m_timer = loop.createTimer("NodeControlFile", kPollMs);
    m_timer->onTick([this] { poll(); });
    m_timer->setEnabled(true);
}

NodeControlFile::~NodeControlFile() = default;

void NodeControlFile::report(const std::string& message) const {
    if (m_reporter)
        m_reporter(message);
    else
        std::cerr << "Ventoria: node control file " << m_file.string() << ": " << message << std::endl;
}

void NodeControlFile::restart() {
    m_seenSize = -1;
    m_seenSettled = false;
    m_offset = 0;
    m_tail.clear();
    m_skipping = false;
}

void NodeControlFile::seen(int64_t size, fs::file_time_type time, fs::file_time_type lookedAt) {
    m_seenSize = size;
    m_seenTime = time;
    m_seenSettled = lookedAt - time >= kCoarsestFileTime;
}

void NodeControlFile::poll() {
    const fs::file_time_type lookedAt = fs::file_time_type::clock::now();
    std::error_code ec;
    const auto fileSize = fs::file_size(m_file, ec);
    if (ec) {
        // Missing (or unreadable): a file that appears later is read from its start.
        restart();
        return;
    }
    const int64_t size = int64_t(fileSize);
    const fs::file_time_type time = fs::last_write_time(m_file, ec);
    if (ec) {
        restart();
        return;
    }
    // Unchanged since the last read: nothing was appended and the file was not replaced (a
    // replacement changes the time). Only a time already settled when it was seen tells that;
    // until then a change within the time's resolution keeps it, and the bytes before the
    // offset are compared instead.
    if (size == m_seenSize && time == m_seenTime && m_seenSettled) return;
    std::ifstream in(m_file, std::ios::binary);
    if (!in) return;
    if (size < m_offset) restart();
    // The bytes just before the offset must still be there; otherwise the file was replaced.
    if (!m_tail.empty()) {
        std::string seen(m_tail.size(), '\0');
        in.seekg(m_offset - int64_t(m_tail.size()));
        in.read(seen.data(), std::streamsize(seen.size()));
        if (in.gcount() != std::streamsize(seen.size()) || seen != m_tail) restart();
        in.clear();
    }
    if (size == m_offset) {
        seen(size, time, lookedAt);
        return;
    }

    std::string buf(size_t(std::min(size - m_offset, kMaxReadBytes)), '\0');
    in.seekg(m_offset);
    in.read(buf.data(), std::streamsize(buf.size()));
    buf.resize(size_t(in.gcount()));
    // Read to its end: until the file changes there is nothing more to look at.
    if (m_offset + int64_t(buf.size()) == size) seen(size, time, lookedAt);

    size_t used = 0;
    for (size_t nl; (nl = buf.find('\n', used)) != std::string::npos; used = nl + 1) {
        std::string line = buf.substr(used, nl - used);
        if (m_skipping) {
            m_skipping = false;
            continue;
        }
        try {
            applyNodeCommand(m_node, line);
        } catch (const std::exception& e) {
            report(e.what());
        }
    }
    if (used == 0 && int64_t(buf.size()) == kMaxReadBytes) {
        // No line end in a whole read: drop this over-long line up to its end.
        if (!m_skipping) report("line longer than " + std::to_string(kMaxReadBytes) + " bytes skipped");
        m_skipping = true;
        used = buf.size();
    }
    m_offset += int64_t(used);
    const size_t keep = std::min(used, kTailBytes);
    if (used >= kTailBytes || m_tail.empty()) {
        m_tail = buf.substr(used - keep, keep);
    } else {
        m_tail = (m_tail + buf.substr(0, used));
        if (m_tail.size() > kTailBytes) m_tail.erase(0, m_tail.size() - kTailBytes);
    }
}

}  // namespace ventoria
