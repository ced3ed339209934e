#pragma once
#include <sndfile.h>

#include <cstdint>
#include <filesystem>

namespace ventoria {

// Streams one keyed period of the simulated node to an 8 kHz mono 16-bit WAV file:
// silence while nothing plays, the played clips at their times. Memory stays bounded
// however long the period lasts; a single gap of silence is written for at most
// maxGapMs (the file then runs shorter than the period).
class OnAirRecorder {
public:
    static constexpr int kRate = 8000;
    static constexpr int64_t kDefaultMaxGapMs = 10 * 60 * 1000;

    // Opens the file; startMs is the loop time of the key-up. Throws Error(err::PathNotFound)
    // when the file cannot be created.
    OnAirRecorder(const std::filesystem::path& file, int64_t startMs, int64_t maxGapMs = kDefaultMaxGapMs);
    ~OnAirRecorder();
    OnAirRecorder(const OnAirRecorder&) = delete;
    OnAirRecorder& operator=(const OnAirRecorder&) = delete;

    // Copies up to frames frames of an open 8 kHz mono clip, starting at loop time atMs.
    void clip(int64_t atMs, SNDFILE* source, int64_t frames);
    // Fills the silence up to loop time atMs and closes the file.
    void finish(int64_t atMs);
    const std::filesystem::path& file() const { return m_path; }

private:
    void silenceUntil(int64_t atMs);

    std::filesystem::path m_path;
    SNDFILE* m_out = nullptr;
    int64_t m_startMs;
    int64_t m_maxGapFrames;
    int64_t m_position = 0;  // frames of the period covered so far, gaps counted in full
};

}  // namespace ventoria
