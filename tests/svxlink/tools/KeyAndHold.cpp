// A Ventoria that keys the node and then dies: it opens a session on the node, keys the
// transmitter, says "in onda" on standard output and sends the clip over and over until it is
// killed. The crash tests kill it with SIGKILL while it holds the transmitter.
//   svxlink-key-and-hold SVXLINK_CONF PID_FILE CLIP
#include <iostream>

#include "platform/sim/VirtualEventLoop.h"
#include "platform/svxlink/SvxLinkNode.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "uso: svxlink-key-and-hold SVXLINK_CONF FILE_PID FILE_VOCALE\n";
        return 2;
    }
    try {
        ventoria::VirtualEventLoop loop;
        ventoria::SvxLinkNode::Settings settings;
        settings.configFile = argv[1];
        settings.pidFile = argv[2];
        ventoria::SvxLinkNode node(loop, settings);
        auto session = node.createSession();
        session->setPTTControl(true);
        std::cout << "in onda" << std::endl;
        for (;;) session->playAudioFile(argv[3], true);
    } catch (const std::exception& e) {
        std::cerr << "svxlink-key-and-hold: " << e.what() << "\n";
        return 1;
    }
}
