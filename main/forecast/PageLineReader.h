#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ventoria {

// Reads a page file line by line as the program's line input does: a line ends at CR LF or
// at a lone CR; a lone LF is part of the line. The last line needs no line end. Reads
// through a fixed buffer; only the current line is held in memory.
class PageLineReader {
public:
    // Opens the file for reading. Throws Error(53) when it does not exist, Error(75) when
    // it cannot be opened.
    explicit PageLineReader(const std::filesystem::path& file);
    ~PageLineReader();
    PageLineReader(const PageLineReader&) = delete;
    PageLineReader& operator=(const PageLineReader&) = delete;

    // True when no byte is left to read.
    bool eof();
    // The next line without its line end. Throws Error(62) when the file has ended.
    std::string readLine();
    // Closes the file; later calls see the end of the file.
    void close();

private:
    bool fill();

    std::ifstream m_file;
    std::vector<char> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
};

}  // namespace ventoria
