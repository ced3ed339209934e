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
class Win32Toolkit : public ToolkitServices<Win32EventLoop, Win32Clock, Win32MessageBoxes, Win32Processes> {
public:
    std::unique_ptr<ShownForm> show(Form& form, ShownForm* owner = nullptr) override;
    std::optional<std::pair<int, int>> screenPixels() override;
    bool answerOpenBox(const std::string& answer) override;
};

}  // namespace ventoria
