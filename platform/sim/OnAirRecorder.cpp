/*
 * Writes one keyed period as an 8 kHz mono 16-bit WAV through libsndfile. The constructor opens
 * the output. clip() pads with zeros up to the clip's loop time and then copies its frames.
 * finish() pads to the key-down time and closes the file. m_position holds frames since startMs,
 * and each call turns its loop time into that same frame offset before comparing.
 */
#include "platform/sim/OnAirRecorder.h"

#include <algorithm>
#include <array>

#include "platform/Error.h"

namespace ventoria {

namespace {
constexpr int64_t kChunk = 4096;
}

OnAirRecorder::OnAirRecorder(const std::filesystem::path& file, int64_t startMs, int64_t maxGapMs)
    : m_path(file), m_startMs(startMs), m_maxGapFrames(maxGapMs * kRate / 1000) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    m_out = sf_open(file.string().c_str(), SFM_WRITE, &info);
    if (!m_out)
        throw Error(err::PathNotFound,
                    "cannot create the on-air recording " + file.string() + ": " + sf_strerror(nullptr));
}

OnAirRecorder::~OnAirRecorder() {
    if (m_out) sf_close(m_out);
}

void OnAirRecorder::silenceUntil(int64_t atMs) {
    if (!m_out) return;
    // Loop time becomes a frame offset from the key-up, e.g. atMs 2500 with startMs 1000 gives
    // 1500 * 8000 / 1000 = 12000 frames; a time at or before m_position writes nothing.
    const int64_t target = (atMs - m_startMs) * kRate / 1000;
    if (target <= m_position) return;
    static const std::array<short, kChunk> zeros{};
    // A gap longer than the cap writes only the cap's zeros, yet m_position still jumps to target,
    // so later clips are placed by period time and the file runs shorter.
    int64_t left = std::min(target - m_position, m_maxGapFrames);
    while (left > 0) {
        const sf_count_t n = sf_writef_short(m_out, zeros.data(), std::min(left, kChunk));
        if (n <= 0) break;
        left -= n;
    }
    m_position = target;
}

void OnAirRecorder::clip(int64_t atMs, SNDFILE* source, int64_t frames) {
    if (!m_out) return;
    silenceUntil(atMs);
    std::array<short, kChunk> buf;
    while (frames > 0) {
        const sf_count_t got = sf_readf_short(source, buf.data(), std::min(frames, kChunk));
        if (got <= 0) break;
        sf_writef_short(m_out, buf.data(), got);
        m_position += got;
        frames -= got;
    }
}

void OnAirRecorder::finish(int64_t atMs) {
    if (!m_out) return;
    silenceUntil(atMs);
    sf_close(m_out);
    m_out = nullptr;
}

}  // namespace ventoria
