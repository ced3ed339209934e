#pragma once
#include <filesystem>
#include <vector>

#include "platform/Clock.h"
#include "platform/EchoLinkSession.h"
#include "platform/EventLoop.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "platform/Timeline.h"

namespace ventoria {

// What the program needs of the world, injected: real implementations in the delivered
// program, virtual ones in simulation and tests.
struct Services {
    Clock& clock;
    EventLoop& loop;
    MessageBoxes& boxes;
    Processes& processes;
    EchoLinkConnector& echolink;
    Timeline& timeline;
    std::filesystem::path programFolder;  // the folder of the running executable
    // The folders the program may run from (the installation folder, the development
    // location); the installation check compares the program folder with them exactly.
    std::vector<std::filesystem::path> installationFolders;
    // The program runs without windows (its page is the web view): the updater, a windowed
    // program, is never handed over to; a newer version is only told.
    bool senzaFinestre = false;
    int screenWidthTwips = 1024 * 15;     // the screen, for centring windows
    int screenHeightTwips = 768 * 15;
};

}  // namespace ventoria
