// Dead air on SvxLink: bulletins of tone clips through Ventoria's backend and a real svxlink on
// loopback, measured on the transmitter's captured audio. Prints one line per bulletin and the
// summary (the first clip's loss; median and worst silence between clips beyond the pause; keyed
// minus spoken time). TX_DELAY is the transmitter's (500 ms in the shipped svxlink.conf); with
// "stazione" an EchoLink station is connected during the bulletins.
//   svxlink-dead-air [BULLETINS [PAUSE_MS [TX_DELAY_MS [stazione]]]]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "EchoLinkPeer.h"
#include "backend/ToneBulletin.h"

using namespace ventoria::svxtest;
using ventoria::EchoLinkSession;

int main(int argc, char** argv) {
    const int bulletins = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    const int pauseMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 300;
    const int txDelayMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 500;
    const bool stazione = argc > 4 && std::strcmp(argv[4], "stazione") == 0;
    if (!SvxLinkNode::installed()) {
        std::cerr << "svxlink-dead-air: " << SvxLinkNode::kProgram << " is not installed\n";
        return 2;
    }
    try {
        BackendOptions options;
        options.node.txDelayMs = txDelayMs;
        VentoriaNode node(options);
        node.svx().start();
        auto session = node.connector().createSession();
        EchoLinkPeer peer;
        if (stazione) {
            peer.connect(node.svx().echoLinkAddress());
            if (!peer.waitForAnswer(std::chrono::seconds(10))) throw std::runtime_error("no EchoLink answer");
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        const auto folder = node.svx().folder() / "clip";
        const auto clips = writeToneClips(
            folder, {{500, 900}, {700, 400}, {900, 1200}, {1100, 300}, {1300, 700}, {800, 500}, {600, 800}});
        std::vector<double> gaps, overheads, losses;
        std::printf(
            "bulletin  clips  first clip lost (ms)  gaps beyond pause (ms)            keyed-spoken (ms)  "
            "keyed-spoken-pauses (ms)\n");
        for (int b = 1; b <= bulletins; ++b) {
            BulletinMeasure m = sendToneBulletin(node, *session, clips, pauseMs);
            if (m.clipsHeard != clips.size()) {
                std::cerr << "bulletin " << b << ": " << m.clipsHeard << " stretches of sound for "
                          << clips.size() << " clips\n";
                return 1;
            }
            std::printf("%8d  %5zu  %20.1f  ", b, m.clipsHeard, m.firstClipLossMs);
            losses.push_back(m.firstClipLossMs);
            for (double g : m.gapsBeyondPauseMs) std::printf("%5.1f ", g);
            std::printf("  %8.0f  %8.0f\n", m.keyedMs - m.spokenMs, m.keyedMs - m.spokenMs - m.pausesMs);
            gaps.insert(gaps.end(), m.gapsBeyondPauseMs.begin(), m.gapsBeyondPauseMs.end());
            overheads.push_back(m.keyedMs - m.spokenMs - m.pausesMs);
        }
        std::sort(gaps.begin(), gaps.end());
        std::sort(overheads.begin(), overheads.end());
        std::sort(losses.begin(), losses.end());
        std::printf("\n%d bulletins, %zu gaps, pause %d ms, TX_DELAY %d ms, %s\n", bulletins, gaps.size(),
                    pauseMs, txDelayMs, stazione ? "a station connected" : "no station");
        std::printf("first clip lost: median %.1f ms, worst %.1f ms\n", losses[losses.size() / 2],
                    losses.back());
        std::printf("silence beyond the pause: median %.1f ms, worst %.1f ms, best %.1f ms\n",
                    gaps[gaps.size() / 2], gaps.back(), gaps.front());
        std::printf("keyed time beyond clips and pauses: median %.0f ms, worst %.0f ms\n",
                    overheads[overheads.size() / 2], overheads.back());
    } catch (const std::exception& e) {
        std::cerr << "svxlink-dead-air: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
