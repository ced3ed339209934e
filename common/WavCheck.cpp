#include "common/WavCheck.h"

#include <sndfile.h>

namespace ventoria {

bool wavVocaleValido(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.string().c_str(), SFM_READ, &info);
    if (sound == nullptr) return false;
    sf_close(sound);
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && info.channels == 1 &&
           info.samplerate == 8000 && info.frames > 0;
}

}  // namespace ventoria
