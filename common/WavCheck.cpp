/*
 * Opens the file with libsndfile only to read its header fields, closes it, then accepts it only
 * as one-channel 8000 Hz WAV with frames.
 */
#include "common/WavCheck.h"

#ifdef _WIN32
// sf_wchar_open: a file of any name.
#include <windows.h>
// Must precede sndfile.h so sf_wchar_open is declared for the wide path that c_str gives on
// Windows.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <sndfile.h>

namespace ventoria {

bool wavVocaleValido(const std::filesystem::path& file) {
    SF_INFO info{};
#ifdef _WIN32
    SNDFILE* sound = sf_wchar_open(file.c_str(), SFM_READ, &info);
#else
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
#endif
    if (sound == nullptr) return false;
    sf_close(sound);
    // The type mask ignores the sample encoding, so any WAV subtype passes.
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && info.channels == 1 &&
           info.samplerate == 8000 && info.frames > 0;
}

}  // namespace ventoria
