#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ventoria {

// One clip a bulletin will play: its path and whether it was found at all.
struct VoceBollettino {
    std::string file;
    bool presente = true;
};

struct EsitoControllo {
    bool ok = true;
    int32_t codice = 0;     // 53 missing clip, 0x80040F16 unreadable clip, 6 too long
    std::string messaggio;  // Italian, with the figures: for errori.log and the message line
    int64_t durataMs = 0;   // the bulletin's length: clips and pauses
};

// Checks a bulletin before the transmitter is keyed: every clip present and readable as an
// 8 kHz voice clip, and clips plus pauses within the transmitter's timeout (0: no limit).
EsitoControllo controllaBollettino(const std::vector<VoceBollettino>& voci, int pause, int pausaMs,
                                   int64_t timeoutMs);

}  // namespace ventoria
