#pragma once
#include <filesystem>

#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "platform/Timeline.h"

namespace ventoria {

// What the updater needs of the world, injected: real implementations in aggiorna_brezzolo,
// virtual ones in tests.
struct UpdaterServices {
    Clock& clock;
    EventLoop& loop;
    MessageBoxes& boxes;
    Processes& processes;
    Timeline& timeline;
    std::filesystem::path programFolder;  // the updater's own folder, which is Ventoria's
    int screenWidthTwips = 1024 * 15;     // the screen, for centring the window
    int screenHeightTwips = 768 * 15;
};

}  // namespace ventoria
