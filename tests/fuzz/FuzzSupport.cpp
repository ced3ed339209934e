/*
 * Gives the fuzz targets a folder for the files their readers take, a way to write a file there,
 * and the failure report behind FUZZ_CHECK. The folder is made on the first call to scratchFolder
 * and lives in a function-local static, so it is removed at normal exit only when this process
 * chose its path. Any failure here or in a check aborts, which the fuzzer reports as a crash.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace ventoria::fuzz {
namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path folder;
    bool own = false;

    Scratch() {
        // A non-empty VENTORIA_FUZZ_SCRATCH is used as given and, not being owned, is left in
        // place at exit.
        if (const char* given = std::getenv("VENTORIA_FUZZ_SCRATCH"); given && *given) {
            folder = given;
        } else {
            std::error_code ec;
            // /dev/shm when it is a directory, else the system temporary folder; the error_code
            // forms do not throw.
            const fs::path base =
                fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
            // The process id keeps parallel fuzz processes in separate folders.
            folder = base / ("ventoria-fuzz-" + std::to_string(getpid()));
            own = true;
        }
        std::error_code ec;
        fs::create_directories(folder, ec);
        // The directory itself is checked because create_directories also returns false when the
        // folder already exists.
        if (!fs::is_directory(folder, ec)) {
            std::fprintf(stderr, "fuzz: cannot create the scratch folder %s\n", folder.c_str());
            std::abort();
        }
    }
    ~Scratch() {
        std::error_code ec;
        if (own) fs::remove_all(folder, ec);
    }
};

}  // namespace

const fs::path& scratchFolder() {
    // Built on first use; an abort skips its destructor, so after a failed check the folder and
    // its files stay on disk.
    static Scratch scratch;
    return scratch.folder;
}

void writeFile(const fs::path& file, std::string_view content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing before testing the stream means a failed final flush is caught too.
    out.close();
    if (!out) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", file.c_str());
        std::abort();
    }
}

void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "fuzz: check failed at %s:%d: %s\n", file, line, condition);
    // Flushed by hand, since std::abort need not flush open streams.
    std::fflush(stderr);
    std::abort();
}

}  // namespace ventoria::fuzz
