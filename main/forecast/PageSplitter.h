#pragma once
#include <filesystem>

namespace ventoria {

// Name of the scratch file of the splitting step, in the program folder.
inline constexpr const char* kFileRighe = "infom.rig";

// Rewrites a downloaded page so that every CR LF, lone CR and lone LF ends a line, each
// written with CR LF: the page is copied line by line into infom.rig in the program folder,
// the page is deleted and infom.rig takes its name. A lone LF ends a line only when the
// page's line (up to CR or CR LF) goes on after it, so an empty page line right after a
// line that ended in LF leaves no empty line. Streams with bounded memory.
// Throws Error(53) when the page does not exist, Error(75) when a file cannot be opened,
// written or renamed; the page is left as it was when the scratch file cannot be written.
void separaRighe(const std::filesystem::path& pagina, const std::filesystem::path& cartella);

}  // namespace ventoria
