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
class QtToolkit : public WindowToolkit {
public:
    EventLoop& loop() override { return m_loop; }
    Clock& clock() override { return m_clock; }
    MessageBoxes& boxes() override { return m_boxes; }
    Processes& processes() override { return m_processes; }
    std::unique_ptr<ShownForm> show(Form& form, ShownForm* owner = nullptr) override;
    std::optional<std::pair<int, int>> screenPixels() override;
    bool answerOpenBox(const std::string& answer) override;

private:
    QtEventLoop m_loop;
    SystemClock m_clock;
    QtMessageBoxes m_boxes;
    PosixProcesses m_processes;
};

}  // namespace ventoria
