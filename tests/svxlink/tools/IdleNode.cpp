// A real svxlink node set up for Ventoria (docs/svxlink.md), left idle on loopback for the memory
// benchmark of scripts/bench-headless: writes svxlink's process id to PID_FILE once the node is up
// and runs until SIGTERM or SIGINT, then stops the node.
//   svxlink-idle-node PID_FILE
#include <csignal>
#include <fstream>
#include <iostream>
#include <thread>

#include "backend/VentoriaBackendSupport.h"

using namespace ventoria::svxtest;

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uso: svxlink-idle-node FILE_PID\n";
        return 2;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    try {
        VentoriaNode node;
        node.svx().start();
        {
            std::ofstream pid(std::string(argv[1]) + ".tmp");
            pid << node.svx().pid() << "\n";
        }
        std::filesystem::rename(std::string(argv[1]) + ".tmp", argv[1]);
        while (!g_stop && node.svx().running()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        node.svx().stop();
    } catch (const std::exception& e) {
        std::cerr << "svxlink-idle-node: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
