/*
 * Checks wavVocaleValido on clips written with chosen format, rate, channels and length, and on
 * files that are not WAV clips at all. The cases show that 8 kHz mono WAV with samples passes in
 * both 16-bit PCM and μ-law. A 16 kHz rate, two channels, zero frames or an AIFF container fails,
 * and so do HTML text, an empty file, a missing file and a clip cut after its header. Everything
 * lives in a folder named after the process id and a random number, removed at the end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <unistd.h>

#include "../platform/WavFiles.h"
#include "common/WavCheck.h"

using namespace ventoria;
namespace fs = std::filesystem;

TEST(WavCheck, AcceptsOnly8kHzMonoWavWithSound) {
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() / ("vt_wav_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
    fs::create_directories(dir);
    struct Case {
        const char* name;
        int format, rate, channels, frames;
        bool valid;
    } cases[] = {
        {"ok.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 800, true},
        {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, 800, true},
        {"16k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 800, false},
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2, 800, false},
        {"silent.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0, false},
        {"aiff.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1, 800, false},
    };
    for (const Case& c : cases) {
        ventoria::testing::writeSound(dir / c.name, c.format, c.rate, c.channels, c.frames);
        // The name is streamed with the failure, so a failing row names its case.
        EXPECT_EQ(wavVocaleValido(dir / c.name), c.valid) << c.name;
    }
    // Text with a .wav name, as a server error page saved as a download would be.
    std::ofstream(dir / "page.wav") << "<html>404 Not Found</html>";
    EXPECT_FALSE(wavVocaleValido(dir / "page.wav"));
    std::ofstream(dir / "empty.wav");
    EXPECT_FALSE(wavVocaleValido(dir / "empty.wav"));
    // Nothing was written under this name.
    EXPECT_FALSE(wavVocaleValido(dir / "missing.wav"));
    // A clip cut off after its header still names its format but holds no sound.
    std::string whole;
    {
        std::ifstream in(dir / "ok.wav", std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    // 44 bytes is the size of a plain PCM WAV header, so the copy keeps the header and drops the
    // 800 frames.
    std::ofstream(dir / "cut.wav", std::ios::binary) << whole.substr(0, 44);
    EXPECT_FALSE(wavVocaleValido(dir / "cut.wav"));
    fs::remove_all(dir);
}
