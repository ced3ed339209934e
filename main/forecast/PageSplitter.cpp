#include "main/forecast/PageSplitter.h"

#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/Files.h"
#include "main/forecast/PageText.h"
#include "platform/Error.h"

namespace ventoria {
namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 64 * 1024;

// The splitting rules as a byte stream: characters go straight to the output, a line end
// is written where the pending text of the rules would be written out as a line.
class Splitter {
public:
    explicit Splitter(std::ofstream& out) : m_out(out) { m_buffer.reserve(kChunk + 2); }

    void feed(const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            char c = data[i];
            if (m_afterCr) {
                m_afterCr = false;
                if (c == '\n') continue;  // the LF of a CR LF line end
            }
            if (c == '\r') {
                endPageLine();
                m_afterCr = true;
            } else {
                m_inLine = true;
                if (c == '\n') {
                    writeLineEnd();
                } else {
                    put(c);
                }
                m_lastWasLf = c == '\n';
            }
        }
    }

    void finish() {
        if (m_inLine) endPageLine();
        flush();
    }

private:
    // After each line of the page: written out unless the last character seen was LF.
    void endPageLine() {
        if (!m_lastWasLf) writeLineEnd();
        m_inLine = false;
    }
    void writeLineEnd() {
        put('\r');
        put('\n');
    }
    void put(char c) {
        m_buffer.push_back(c);
        if (m_buffer.size() >= kChunk) flush();
    }
    void flush() {
        m_out.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        if (!m_out) throw Error(kPathFileAccess, "Path/File access error");
        m_buffer.clear();
    }

    std::ofstream& m_out;
    std::string m_buffer;
    bool m_afterCr = false;
    bool m_inLine = false;
    bool m_lastWasLf = false;
};

}  // namespace

void separaRighe(const fs::path& pagina, const fs::path& cartella) {
    std::error_code ec;
    if (!fs::exists(pagina, ec)) throw Error(err::FileNotFound, "File not found");
    std::ifstream in(pagina, std::ios::binary);
    if (!in.is_open() || fs::is_directory(pagina, ec)) throw Error(kPathFileAccess, "Path/File access error");
    const fs::path righe = cartella / kFileRighe;
    {
        std::ofstream out(righe, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) throw Error(kPathFileAccess, "Path/File access error");
        Splitter splitter(out);
        std::vector<char> chunk(kChunk);
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            std::streamsize got = in.gcount();
            if (got <= 0) break;
            splitter.feed(chunk.data(), static_cast<size_t>(got));
        }
        if (in.bad()) throw Error(err::DeviceIo, "Device I/O error");
        splitter.finish();
        out.close();
        if (!out) throw Error(kPathFileAccess, "Path/File access error");
    }
    in.close();
    EliminaFile(pagina);
    fs::rename(righe, pagina, ec);
    if (ec) throw Error(kPathFileAccess, "Path/File access error");
}

}  // namespace ventoria
