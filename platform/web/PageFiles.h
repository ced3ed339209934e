#pragma once
#include <cstddef>
#include <string>

namespace ventoria {

// The page's own files (platform/web/page/), built into the program.
struct PageFile {
    const char* name;         // "index.html", "app.js", ...
    const char* contentType;
    const unsigned char* data;
    size_t size;
};
// The file of that name, or null.
const PageFile* findPageFile(const std::string& name);

}  // namespace ventoria
