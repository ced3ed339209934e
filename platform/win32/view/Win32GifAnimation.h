#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ventoria::win32 {

// The frames of an animated GIF file as they show one after the other: each frame laid on
// the file's logical screen over what the previous frames left (their disposal applied),
// as premultiplied 32-bit BGRA rows top to bottom, with its delay. Decoded once by WIC.
class GifAnimation {
public:
    struct Frame {
        std::vector<uint8_t> bgra;  // width * height * 4, premultiplied alpha
        int delayMs = 100;
    };
    // Nothing for a file WIC cannot read as a GIF.
    static std::unique_ptr<GifAnimation> load(const std::string& utf8Path);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int frameCount() const { return int(m_frames.size()); }
    const Frame& frame(int i) const { return m_frames.at(size_t(i)); }

private:
    int m_width = 0, m_height = 0;
    std::vector<Frame> m_frames;
};

}  // namespace ventoria::win32
