#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ventoria {

// A voice clip as EchoLink takes it: an 8000 Hz mono WAV, 8- or 16-bit PCM.
inline constexpr int kClipRate = 8000;

// The clip's samples. Throws Error(53) when the file is missing or empty, and
// Error(err::AudioFormat) for any other file (another format, rate or channel count).
std::vector<int16_t> readClip(const std::string& path);
// The clip's length in milliseconds after the same checks as readClip, without reading it.
int64_t clipDurationMs(const std::string& path);

// Converts 8000 Hz mono samples to outRate with libsoxr (high quality).
std::vector<int16_t> resampleClip(const std::vector<int16_t>& in, int outRate);

}  // namespace ventoria
