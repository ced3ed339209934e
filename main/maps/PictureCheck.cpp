#include "main/maps/PictureCheck.h"

#include <array>
#include <cstddef>

namespace ventoria {

namespace {

// The walk of a JPEG file's marker segments.
class JpegWalk {
public:
    explicit JpegWalk(const std::vector<uint8_t>& b) : m_b(b) {}

    bool safe() {
        const size_t n = m_b.size();
        size_t i = 2;  // after the start-of-image marker
        while (i < n) {
            if (m_b[i] != 0xFF) {
                ++i;
                continue;
            }
            while (i < n && m_b[i] == 0xFF) ++i;
            if (i >= n) break;
            const unsigned marker = m_b[i++];
            if (marker == 0xD9) break;  // end of image
            // Markers without a length: stuffing, TEM, restarts, start of image.
            if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
            const size_t length = at(i) << 8 | at(i + 1);
            if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) m_progressive = marker == 0xC2;
            if (marker == 0xC4) {
                const Step step = tables(i);
                if (step != Step::GoOn) return step == Step::DecoderStops;
            }
            if (marker == 0xDA && !scanTablesDefined(i)) return false;
            i += length;
            if (marker == 0xDA) {
                // Scan data: stuffed 0xFF 0x00, fill bytes and restart markers belong to it.
                while (i + 1 < n && !(m_b[i] == 0xFF && m_b[i + 1] != 0x00 && m_b[i + 1] != 0xFF &&
                                      (m_b[i + 1] < 0xD0 || m_b[i + 1] > 0xD7)))
                    ++i;
            }
        }
        return true;
    }

private:
    enum class Step { GoOn, DecoderStops, Refuse };

    unsigned at(size_t i) const { return i < m_b.size() ? m_b[i] : 0u; }

    // The table definitions of the segment whose length is at position i.
    Step tables(size_t i) {
        size_t p = i + 2;
        int64_t left = int64_t(at(i) << 8 | at(i + 1)) - 2;
        while (left > 0) {
            const unsigned q = at(p++);
            const unsigned kind = q >> 4, slot = q & 15;
            if (kind > 1 || slot > 3) return Step::DecoderStops;
            size_t codes = 0;
            for (int k = 0; k < 16; ++k) codes += at(p++);
            if (codes > 256) return Step::Refuse;
            (kind == 0 ? m_dc : m_ac)[slot] = true;
            p += codes;
            left -= 17 + int64_t(codes);
        }
        return left == 0 ? Step::GoOn : Step::DecoderStops;
    }

    // The tables that the scan whose header length is at position i decodes with are defined.
    // A baseline scan uses both of each component; a progressive one the DC table in a first DC
    // scan, none in a DC refinement, the AC table in an AC scan.
    bool scanTablesDefined(size_t i) const {
        const unsigned components = at(i + 2);
        if (components < 1 || components > 4) return true;  // the decoder stops here
        const unsigned start = at(i + 3 + 2 * components);
        const unsigned high = at(i + 5 + 2 * components) >> 4;
        for (unsigned c = 0; c < components; ++c) {
            const unsigned q = at(i + 4 + 2 * c);
            const unsigned dc = q >> 4, ac = q & 15;
            if (dc > 3 || ac > 3) return true;  // the decoder stops here
            const bool needsDc = !m_progressive || (start == 0 && high == 0);
            const bool needsAc = !m_progressive || start != 0;
            if ((needsDc && !m_dc[dc]) || (needsAc && !m_ac[ac])) return false;
        }
        return true;
    }

    const std::vector<uint8_t>& m_b;
    bool m_progressive = false;
    std::array<bool, 4> m_dc{};
    std::array<bool, 4> m_ac{};
};

}  // namespace

bool jpegSafeForDecoder(const std::vector<uint8_t>& bytes) {
    return JpegWalk(bytes).safe();
}

bool pngChunksWithinFile(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    size_t i = 8;  // after the signature
    while (n - i >= 8) {
        const size_t length =
            size_t(bytes[i]) << 24 | size_t(bytes[i + 1]) << 16 | size_t(bytes[i + 2]) << 8 | bytes[i + 3];
        if (bytes[i + 4] == 'I' && bytes[i + 5] == 'E' && bytes[i + 6] == 'N' && bytes[i + 7] == 'D') break;
        if (length > n - i - 8) return false;
        i += 8 + length + 4;  // header, data, checksum
        if (i > n) break;
    }
    return true;
}

}  // namespace ventoria
