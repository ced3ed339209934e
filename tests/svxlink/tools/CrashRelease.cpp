// How soon the node's transmitter drops after Ventoria is killed while it keys it: a Ventoria
// (svxlink-key-and-hold) keys a real svxlink on loopback and is killed with SIGKILL; the time
// from the kill to the PTT line's 'R' is measured, with no station and with an EchoLink station
// connected (the EchoLink module active). TX_DELAY is the shipped 500 ms.
//   svxlink-crash-release KEY_AND_HOLD [ROUNDS]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <thread>

#include "EchoLinkPeer.h"
#include "backend/VentoriaBackendSupport.h"

// Declared so that posix_spawn can pass this process's environment on to the key-and-hold child.
extern char** environ;

using namespace ventoria::svxtest;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "uso: svxlink-crash-release KEY_AND_HOLD [ROUNDS]\n";
        return 2;
    }
    // ROUNDS defaults to 5. atoi gives 0 for "0" or for text that is not a number, and max raises
    // that to 1, so at least one round runs.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!SvxLinkNode::installed()) {
        std::cerr << "svxlink-crash-release: " << SvxLinkNode::kProgram << " is not installed\n";
        return 2;
    }
    try {
        // The first pass has no station and the second has an EchoLink station. Each pass builds a
        // new node, so nothing carries over between them.
        for (bool stazione : {false, true}) {
            BackendOptions o;
            o.node.txDelayMs = 500;
            // The release wait below is 400 s, which is longer than this 300 s transmit timeout.
            o.node.txTimeoutSeconds = 300;
            VentoriaNode node(o);
            node.svx().start();
            EchoLinkPeer peer;
            if (stazione) {
                peer.connect(node.svx().echoLinkAddress());
                if (!peer.waitForAnswer(10s)) throw std::runtime_error("no EchoLink answer");
                std::this_thread::sleep_for(2s);
                // PTT must be off before the rounds begin, so the first new PTT change counted
                // below is the keying by key-and-hold.
                node.svx().waitForPtt(false, 10s);
            }
            const auto clip = node.svx().folder() / "voce.wav";
            writeClip(clip, tone(700, 2000, 8000));
            std::vector<double> ms;
            for (int r = 0; r < rounds; ++r) {
                // The size of the PTT log is taken before the spawn. With 2 entries,
                // waitForPttChanges waits for a third, which is the keying.
                const size_t before = node.svx().pttLog().size();
                const auto s = node.settings();
                std::string args[] = {argv[1], s.configFile.string(), s.pidFile.string(), clip.string()};
                // The argument vector matches key-and-hold's usage (SVXLINK_CONF PID_FILE CLIP)
                // and ends with nullptr. It points into args, which must stay alive until the
                // spawn.
                char* av[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
                pid_t pid = -1;
                // posix_spawn does not search PATH, so KEY_AND_HOLD must be a path to the program.
                if (::posix_spawn(&pid, av[0], nullptr, nullptr, av, environ) != 0)
                    throw std::runtime_error("cannot start key-and-hold");
                if (!node.svx().waitForPttChanges(before + 1, 20s)) throw std::runtime_error("not keyed");
                // Holding for 1 s leaves the child with the transmitter keyed and the clip playing
                // at the moment of the kill.
                std::this_thread::sleep_for(1s);
                const auto killed = std::chrono::steady_clock::now();
                ::kill(pid, SIGKILL);
                int status = 0;
                ::waitpid(pid, &status, 0);
                if (!node.svx().waitForPtt(false, 400s)) throw std::runtime_error("never released");
                // The last log entry is the release. For a release 620 ms after the kill
                // timestamp, 620 is recorded.
                ms.push_back(std::chrono::duration<double, std::milli>(node.svx().pttLog().back().at - killed)
                                 .count());
                std::printf("%s, round %d: PTT released %.0f ms after kill -9\n",
                            stazione ? "station connected" : "no station", r + 1, ms.back());
                std::this_thread::sleep_for(1s);
            }
            // After sorting, the median is ms[size / 2]: with 5 rounds that is index 2, and with
            // an even count it is the upper middle value. The worst time is the last element.
            std::sort(ms.begin(), ms.end());
            std::printf("%s: median %.0f ms, worst %.0f ms over %d rounds\n\n",
                        stazione ? "station connected" : "no station", ms[ms.size() / 2], ms.back(), rounds);
        }
    } catch (const std::exception& e) {
        std::cerr << "svxlink-crash-release: " << e.what() << "\n";
        // A failure returns 1, while usage and installation problems return 2.
        return 1;
    }
    return 0;
}
