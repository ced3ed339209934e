// The line handling of a downloaded page: the splitting step rewrites it with CR LF line ends,
// and the page reader reads lines ending at CR LF or a lone CR. Both stream through 64 KiB
// buffers, so line ends across a buffer boundary matter.
//
// Input: a page.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "main/forecast/PageLineReader.h"
#include "main/forecast/PageSplitter.h"
#include "platform/Error.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fs = std::filesystem;
using namespace ventoria;

namespace {

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    PageLineReader reader(file);
    while (!reader.eof()) lines.push_back(reader.readLine());
    bool ended = false;
    try {
        reader.readLine();
    } catch (const Error& e) {
        ended = e.number() == err::InputPastEnd;
    }
    FUZZ_CHECK(ended);
    return lines;
}

// The lines as the reader's contract gives them: a line ends at CR LF or at a lone CR, a lone
// LF belongs to the line, and the last line needs no line end.
std::vector<std::string> expectedLines(std::string_view page) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] != '\r') {
            line.push_back(page[i]);
            continue;
        }
        lines.push_back(line);
        line.clear();
        if (i + 1 < page.size() && page[i + 1] == '\n') ++i;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string withoutLineEnds(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page = fuzz::bytes(data, size);
    const fs::path& folder = fuzz::scratchFolder();
    const fs::path file = folder / "pagina.txt";

    fuzz::writeFile(file, page);
    FUZZ_CHECK(readLines(file) == expectedLines(page));

    separaRighe(file, folder);
    FUZZ_CHECK(!fs::exists(folder / kFileRighe));
    const std::string split = readAll(file);
    // Only CR LF line ends, every byte of text kept in its order, nothing added.
    for (size_t i = 0; i < split.size(); ++i) {
        if (split[i] == '\r') FUZZ_CHECK(i + 1 < split.size() && split[i + 1] == '\n');
        if (split[i] == '\n') FUZZ_CHECK(i > 0 && split[i - 1] == '\r');
    }
    FUZZ_CHECK(withoutLineEnds(split) == withoutLineEnds(page));
    FUZZ_CHECK(split.empty() || (split.size() >= 2 && split.compare(split.size() - 2, 2, "\r\n") == 0));
    // The reader gives back exactly the lines that were written.
    std::string joined;
    for (const std::string& line : readLines(file)) joined += line + "\r\n";
    FUZZ_CHECK(joined == split);

    std::error_code ec;
    fs::remove(file, ec);
    return 0;
}
