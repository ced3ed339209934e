/*
 * Serves lines from a page file through a fixed 64 KiB buffer. fill refills the buffer only once
 * every byte of the previous read has been used, and both eof and readLine rely on it. close
 * resets the positions, so later calls see an empty buffer and a closed file. readLine finds each
 * CR with memchr and appends whole buffer tails when none is found, so one line may span several
 * refills.
 */
#include "main/forecast/PageLineReader.h"

#include <cstring>
#include <system_error>

#include "main/forecast/PageText.h"
#include "platform/Error.h"

namespace ventoria {
namespace fs = std::filesystem;

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

PageLineReader::PageLineReader(const fs::path& file) : m_buffer(kBufferSize) {
    std::error_code ec;
    // The existence check comes first so that a missing file raises the not-found number and not
    // the access error; a directory is refused before any open is tried.
    if (!fs::exists(file, ec)) throw Error(err::FileNotFound, "File not found");
    if (fs::is_directory(file, ec)) throw Error(kPathFileAccess, "Path/File access error");
    m_file.open(file, std::ios::binary);
    if (!m_file.is_open()) throw Error(kPathFileAccess, "Path/File access error");
}

PageLineReader::~PageLineReader() {
    close();
}

void PageLineReader::close() {
    if (m_file.is_open()) m_file.close();
    m_pos = m_end = 0;
}

bool PageLineReader::fill() {
    if (m_pos < m_end) return true;
    if (!m_file.is_open()) return false;
    m_pos = 0;
    m_file.read(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    m_end = static_cast<size_t>(m_file.gcount());
    // A short read at the end of the file sets failbit but not badbit, so only a hard read error
    // that returned no bytes throws; bytes already read are served first.
    if (m_end == 0 && m_file.bad()) throw Error(err::DeviceIo, "Device I/O error");
    return m_end > 0;
}

bool PageLineReader::eof() {
    return !fill();
}

std::string PageLineReader::readLine() {
    if (!fill()) throw Error(err::InputPastEnd, "Input past end of file");
    std::string line;
    while (fill()) {
        const char* start = m_buffer.data() + m_pos;
        const void* cr = std::memchr(start, '\r', m_end - m_pos);
        if (!cr) {
            line.append(start, m_end - m_pos);
            m_pos = m_end;
            continue;
        }
        size_t n = static_cast<const char*>(cr) - start;
        line.append(start, n);
        m_pos += n + 1;
        // The LF of a CR LF may sit at the start of the next buffer, so fill may refill here; a
        // lone CR at the very end of the file just ends the line.
        if (fill() && m_buffer[m_pos] == '\n') ++m_pos;
        return line;
    }
    return line;
}

}  // namespace ventoria
