// The check of a downloaded voice clip: an 8 kHz mono WAV file with sound, or refused. The
// clip is a file, so each input is written to the scratch folder first. The file is read by
// libsndfile, which this build does not instrument: the fuzzer sees little of its paths and
// the sanitizers see only its allocations, but a crash, a hang or a runaway allocation shows.
//
// Input: the clip's bytes.
#include <cstdint>
#include <string_view>
#include <system_error>

#include "common/WavCheck.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fs = std::filesystem;
using namespace ventoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path file = fuzz::scratchFolder() / "clip.wav";
    fuzz::writeFile(file, fuzz::bytes(data, size));
    // Never throws: an exception here ends the run as a crash.
    const bool valido = wavVocaleValido(file);
    // Only a RIFF (or big-endian RIFX) WAVE file is accepted.
    if (valido) {
        const std::string_view clip = fuzz::bytes(data, size);
        FUZZ_CHECK(clip.substr(0, 4) == "RIFF" || clip.substr(0, 4) == "RIFX");
        FUZZ_CHECK(clip.substr(8, 4) == "WAVE");
    }
    std::error_code ec;
    fs::remove(file, ec);
    return 0;
}
