#pragma once
#include <filesystem>

namespace ventoria {

// The node plays voice clips only as 8 kHz mono WAV files. True when the file is a WAV
// (RIFF/WAVE) file with one channel at 8000 Hz and at least one frame of sound; false for
// anything else, a missing or unreadable file included. Never throws.
bool wavVocaleValido(const std::filesystem::path& file);

}  // namespace ventoria
