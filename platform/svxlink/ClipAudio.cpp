/*
 * Reads 8000 Hz mono WAV clips through libsndfile, reports how long they are, and converts their
 * samples to another rate with libsoxr. openClip makes the format checks that both readClip and
 * clipDurationMs rely on, so a file that one of them rejects the other rejects too. resampleClip
 * takes what readClip returns and hands back a new vector at the target rate.
 */
#include "platform/svxlink/ClipAudio.h"

#include <sndfile.h>
#include <soxr.h>

#include <filesystem>
#include <memory>

#include "platform/Error.h"

namespace ventoria {

namespace {

using SndFile = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

SndFile openClip(const std::string& path, SF_INFO& info) {
    std::error_code ec;
    // The existence and size test runs before sf_open, so a missing or empty file raises
    // FileNotFound instead of AudioFormat. The error_code keeps both filesystem calls from
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0)
        throw Error(err::FileNotFound, "File vocale non trovato: " + path);
    SndFile file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
    if (!file) throw Error(err::AudioFormat, "Il file " + path + " non è un file audio leggibile");
    // PCM_U8 is accepted because sf_readf_short converts 8-bit samples to 16-bit when it reads
    // them.
    const int sub = info.format & SF_FORMAT_SUBMASK;
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV || info.samplerate != kClipRate ||
        info.channels != 1 || (sub != SF_FORMAT_PCM_U8 && sub != SF_FORMAT_PCM_16))
        throw Error(err::AudioFormat, "Il file " + path + " (" + std::to_string(info.samplerate) + " Hz, " +
                                          std::to_string(info.channels) +
                                          " canali) non è un WAV PCM mono a 8000 Hz, 8 o 16 bit");
    return file;
}

}  // namespace

std::vector<int16_t> readClip(const std::string& path) {
    SF_INFO info{};
    SndFile file = openClip(path, info);
    // With one channel, frames and samples are the same count.
    std::vector<int16_t> samples(size_t(info.frames));
    const sf_count_t got = sf_readf_short(file.get(), samples.data(), info.frames);
    if (got < 0) throw Error(err::AudioFormat, "Il file " + path + " non si legge fino in fondo");
    // A short read leaves fewer samples than the header announced, so the vector shrinks to what
    // was actually read.
    samples.resize(size_t(got));
    return samples;
}

int64_t clipDurationMs(const std::string& path) {
    SF_INFO info{};
    SndFile file = openClip(path, info);
    // Rounds to the nearest millisecond. For example, 12004 frames give (12004000 + 4000) / 8000 =
    // 1501 ms.
    return (int64_t(info.frames) * 1000 + kClipRate / 2) / kClipRate;
}

std::vector<int16_t> resampleClip(const std::vector<int16_t>& in, int outRate) {
    // An unchanged rate or an empty input is returned as a copy, and libsoxr is not called.
    if (outRate == kClipRate || in.empty()) return in;
    const double ratio = double(outRate) / kClipRate;
    // The output gets the scaled length plus 16 spare samples for rounding. For 8000 samples to
    // 16000 Hz that is 16016 slots, and `done` says how many were filled.
    std::vector<int16_t> out(size_t(double(in.size()) * ratio + 16));
    size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t e = soxr_oneshot(kClipRate, outRate, 1, in.data(), in.size(), nullptr, out.data(),
                                  out.size(), &done, &io, &quality, nullptr);
    if (e) throw Error(err::AudioFormat, std::string("Conversione del file vocale non riuscita: ") + e);
    out.resize(done);
    return out;
}

}  // namespace ventoria
