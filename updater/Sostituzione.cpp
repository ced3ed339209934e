/*
 * Swaps the executable in the program folder in two renames, so that a working one is present
 * under one of two names throughout. mettiDaParteEseguibile moves Ventoria to Ventoria.old.
 * installaScaricato renames Ventoria.dat to Ventoria and only then deletes Ventoria.old.
 * ripristinaEseguibile renames Ventoria.old back when Ventoria is missing. Failures come out as
 * Error with FileNotFound or PathFileAccess, and only the executable's own name goes through
 * programFile.
 */
#include "updater/Sostituzione.h"
#include "platform/ProgramFile.h"

#include <system_error>

#include "common/Files.h"
#include "platform/Error.h"

namespace ventoria {
namespace fs = std::filesystem;

namespace {

// symlink_status is used, so a dangling link still counts as present, while an error reading the
// status counts as absent.
bool esiste(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

Error erroreFile(const fs::path& file, const std::error_code& ec) {
    if (ec == std::errc::no_such_file_or_directory)
        return Error(err::FileNotFound, "File not found: " + file.string());
    return Error(err::PathFileAccess, "Path/File access error: " + file.string() + ": " + ec.message());
}

}  // namespace

bool ripristinaEseguibile(const fs::path& folder) {
    std::error_code ec;
    if (esiste(folder / programFile(kEseguibile)) || !fs::is_regular_file(folder / kMessoDaParte, ec)) return false;
    fs::rename(folder / kMessoDaParte, folder / programFile(kEseguibile), ec);
    return !ec;
}

void mettiDaParteEseguibile(const fs::path& folder) {
    const fs::path eseguibile = folder / programFile(kEseguibile);
    std::error_code ec;
    if (!fs::is_regular_file(eseguibile, ec)) {
        if (!esiste(eseguibile))
            throw erroreFile(eseguibile, std::make_error_code(std::errc::no_such_file_or_directory));
        throw Error(err::PathFileAccess, "Path/File access error: " + eseguibile.string() + " is not a file");
    }
    fs::rename(eseguibile, folder / kMessoDaParte, ec);
    if (ec)
        throw Error(err::PathFileAccess,
                    "Path/File access error: " + eseguibile.string() + ": " + ec.message());
}

void installaScaricato(const fs::path& folder) {
    const fs::path scaricato = folder / kScaricato;
    std::error_code ec;
    // A Ventoria.dat that is missing or is not a regular file is reported as not found, after
    // Ventoria.old has been put back.
    if (!fs::is_regular_file(scaricato, ec))
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    else
        fs::rename(scaricato, folder / programFile(kEseguibile), ec);
    if (ec) {
        ripristinaEseguibile(folder);
        throw erroreFile(scaricato, ec);
    }
    EliminaFile(folder / kMessoDaParte);
}

}  // namespace ventoria
