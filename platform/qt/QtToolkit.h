#pragma once
#include <memory>

#include "platform/WindowToolkit.h"
#include "platform/posix/PosixProcesses.h"
#include "platform/posix/SystemClock.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtMessageBoxes.h"

namespace ventoria {

// The windowed programs on Qt: Qt's event loop, widgets and message boxes, the system clock and
// POSIX processes. Needs the QApplication made first.
class QtToolkit : public ToolkitServices<QtEventLoop, SystemClock, QtMessageBoxes, PosixProcesses> {
public:
    std::unique_ptr<ShownForm> show(Form& form, ShownForm* owner = nullptr) override;
    std::optional<std::pair<int, int>> screenPixels() override;
    bool answerOpenBox(const std::string& answer) override;
};

}  // namespace ventoria
