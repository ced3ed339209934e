#pragma once
#include <filesystem>

namespace ventoria {

// The files of the program folder that an update replaces. The folder never stays without a
// working "Ventoria": the old executable is moved aside, not deleted, until the new one has
// taken its name.
inline constexpr const char* kEseguibile = "Ventoria";        // the main program
inline constexpr const char* kScaricato = "Ventoria.dat";     // the new executable as downloaded
inline constexpr const char* kMessoDaParte = "Ventoria.old";  // the old executable during the swap

// After an interrupted run: when "Ventoria" is missing and "Ventoria.old" is a file, puts it
// back under its name. Returns whether it did. Never throws.
bool ripristinaEseguibile(const std::filesystem::path& folder);

// Moves "Ventoria" aside to "Ventoria.old", replacing an older copy there.
// Throws Error(53) when "Ventoria" is not there and Error(75) when it cannot be moved (the
// executable is locked, or "Ventoria.old" is a folder).
void mettiDaParteEseguibile(const std::filesystem::path& folder);

// Gives "Ventoria.dat" the name "Ventoria", then deletes "Ventoria.old". When the rename
// fails, "Ventoria.old" is put back as "Ventoria" and Error(53) (no "Ventoria.dat") or
// Error(75) (any other failure) is thrown.
void installaScaricato(const std::filesystem::path& folder);

}  // namespace ventoria
