#pragma once
// A bulletin of tone clips sent through Ventoria's SvxLink backend, measured on what the
// node's transmitter sent: the silence between clips beyond the pause, keyed and spoken time.
#include <string>
#include <vector>

#include "VentoriaBackendSupport.h"

namespace ventoria::svxtest {

struct ToneClip {
    std::string file;  // 8 kHz voice clip
    double frequency;
    int ms;
};

struct BulletinMeasure {
    size_t clipsHeard = 0;                  // stretches of sound on the transmitter
    std::vector<double> gapsBeyondPauseMs;  // one per pause
    double keyedMs = 0;                     // PTT 'T' to 'R'
    double spokenMs = 0;                    // the clips' own length
    double pausesMs = 0;
    double firstClipLossMs = 0;  // the first clip's shortfall beyond the other clips' (needs two)
};

// Writes clips of the given frequencies and lengths into folder.
std::vector<ToneClip> writeToneClips(const std::filesystem::path& folder,
                                     const std::vector<std::pair<double, int>>& tones);
// Keys, plays the clips with pauseMs between them as the player does, releases, and measures.
BulletinMeasure sendToneBulletin(VentoriaNode& node, EchoLinkSession& session,
                                 const std::vector<ToneClip>& clips, int pauseMs);

}  // namespace ventoria::svxtest
