/*
 * Resolves a relative clip name below a folder without regard to letter case. parts splits the
 * name on either slash, findNoCase walks the pieces one directory at a time, and voiceFilePresent
 * uses the resolved path to test for a non-empty regular file, removing an empty one.
 */
#include "common/VoiceFiles.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace ventoria {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Empty pieces are dropped, so "\vento\\p.wav" gives {"vento", "p.wav"} and a leading separator
// never makes the path absolute.
std::vector<std::string> parts(const std::string& relative) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : relative) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace

fs::path findNoCase(const fs::path& folder, const std::string& relative) {
    std::vector<std::string> names = parts(relative);
    fs::path composed = folder;
    // Built first because it is the answer whenever a piece cannot be found.
    for (const std::string& n : names) composed /= n;
    for (const std::string& n : names)
        if (n == "." || n == ".." || n.find('\0') != std::string::npos) return folder / "(nome non valido)";
    fs::path current = folder;
    std::error_code ec;
    for (const std::string& n : names) {
        fs::path exact = current / n;
        if (fs::exists(exact, ec)) {
            current = exact;
            continue;
        }
        std::string want = lower(n);
        bool found = false;
        // Comparison is byte by byte after std::tolower; the first match in directory order wins,
        // and a directory error counts as no match.
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            if (lower(it->path().filename().string()) == want) {
                current = it->path();
                found = true;
                break;
            }
        }
        // The composed path is returned, not the part resolved so far.
        if (!found) return composed;
    }
    return current;
}

bool voiceFilePresent(const fs::path& folder, const std::string& relative) {
    fs::path p = findNoCase(folder, relative);
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return false;
    auto size = fs::file_size(p, ec);
    if (ec) return false;
    if (size == 0) {
        fs::remove(p, ec);
        return false;
    }
    return true;
}

}  // namespace ventoria
