#pragma once
#include <memory>

#include "platform/WindowToolkit.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32Processes.h"
#include "platform/win32/view/Win32MessageBoxes.h"

namespace ventoria {

// The windowed programs on Windows: the Win32 message loop, the forms as Win32 windows,
// MessageBoxW, the system clock and processes in a Job object.
class Win32Toolkit : public WindowToolkit {
public:
    EventLoop& loop() override { return m_loop; }
    Clock& clock() override { return m_clock; }
    MessageBoxes& boxes() override { return m_boxes; }
    Processes& processes() override { return m_processes; }
    std::unique_ptr<ShownForm> show(Form& form, ShownForm* owner = nullptr) override;
    std::optional<std::pair<int, int>> screenPixels() override;
    bool answerOpenBox(const std::string& answer) override;

private:
    Win32EventLoop m_loop;
    Win32Clock m_clock;
    Win32MessageBoxes m_boxes;
    Win32Processes m_processes;
};

}  // namespace ventoria
