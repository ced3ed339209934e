/*
 * Test helpers that write and read sound files through libsndfile, so tests can build clips of a
 * chosen rate, channel count and content and inspect what code produced.
 */
#pragma once
#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ventoria::testing {

// Writes a sound file with libsndfile; sample(i) gives frame i of every channel.
inline void writeSound(
    const std::filesystem::path& file, int format, int rate, int channels, int frames,
    const std::function<short(int)>& sample = [](int) { return short(0); }) {
    // The zero-initialised SF_INFO carries rate, channels and format into sf_open for writing.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
    // sf_strerror(nullptr) gives the error of the last failed sf_open.
    if (!f) throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    std::vector<short> data(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) data[size_t(i * channels + c)] = sample(i);
    sf_writef_short(f, data.data(), frames);
    sf_close(f);
}

// Reads a mono sound file as 16-bit samples.
inline std::vector<short> readSound(const std::filesystem::path& file, SF_INFO* infoOut = nullptr) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.string().c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error("cannot read " + file.string() + ": " + sf_strerror(nullptr));
    // Sized frames × channels from the header that sf_open filled in; a file with several channels
    // comes back interleaved.
    std::vector<short> data(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(f, data.data(), info.frames);
    sf_close(f);
    // The header is copied out only when the caller asks for it, after the file is closed.
    if (infoOut) *infoOut = info;
    return data;
}

}  // namespace ventoria::testing
