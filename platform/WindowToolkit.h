#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Form.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"

namespace ventoria {

// A form shown in a window by the toolkit (a Qt widget, a Win32 window).
class ShownForm {
public:
    virtual ~ShownForm() = default;
    // Writes a PNG picture of the window; false when it could not.
    virtual bool saveScreenshot(const std::string& pngPath) = 0;
    // What a request to close the window does (without one the program ends).
    virtual void setCloseHandler(std::function<void()> handler) = 0;
};

// A toolkit's own view of a form (QtFormView, Win32FormView) as a ShownForm.
template <class View>
class ShownView : public ShownForm {
public:
    template <class... Args>
    explicit ShownView(Args&&... args) : view(std::forward<Args>(args)...) {}
    bool saveScreenshot(const std::string& pngPath) override { return view.saveScreenshot(pngPath); }
    void setCloseHandler(std::function<void()> handler) override { view.setCloseHandler(std::move(handler)); }
    View view;
};

// What a windowed program takes from the toolkit it runs on: the real-time event loop, clock,
// message boxes and processes, the windows of its forms, the screen, and the open message box
// that a timed event answers. The windowed programs' start-up is written once against it.
class WindowToolkit {
public:
    virtual ~WindowToolkit() = default;
    virtual EventLoop& loop() = 0;
    virtual Clock& clock() = 0;
    virtual MessageBoxes& boxes() = 0;
    virtual Processes& processes() = 0;
    // Shows form in a window of its own, owned by owner's window when given.
    virtual std::unique_ptr<ShownForm> show(Form& form, ShownForm* owner = nullptr) = 0;
    // The primary screen's size in pixels, when the toolkit knows it.
    virtual std::optional<std::pair<int, int>> screenPixels() = 0;
    // Clicks the button "Yes", "No" or "OK" of the message box on screen; false when none is open.
    virtual bool answerOpenBox(const std::string& answer) = 0;
};

// The toolkit's four services as members of their own types; a toolkit adds its windows.
template <class LoopType, class ClockType, class BoxesType, class ProcessesType>
class ToolkitServices : public WindowToolkit {
public:
    EventLoop& loop() override { return m_loop; }
    Clock& clock() override { return m_clock; }
    MessageBoxes& boxes() override { return m_boxes; }
    Processes& processes() override { return m_processes; }

protected:
    LoopType m_loop;
    ClockType m_clock;
    BoxesType m_boxes;
    ProcessesType m_processes;
};

// Runs fn once, ms milliseconds from now, inside loop.dispatch(); the timers live in timers.
template <class Timers>
void runOnceAfter(EventLoop& loop, Timers& timers, const std::string& name, int ms, std::function<void()> fn) {
    auto timer = loop.createTimer(name, ms > 0 ? ms : 1);
    Timer* t = timer.get();
    t->onTick([&loop, t, name, fn = std::move(fn)] {
        t->setEnabled(false);
        loop.dispatch(name, fn);
    });
    t->setEnabled(true);
    timers.push_back(std::move(timer));
}

// --quit-after SECONDS / --screenshot FILE of the windowed programs: after the time (3 s when only
// a picture is asked for) the picture of shown is saved and the program ends with status 0.
template <class Timers>
void endAfter(EventLoop& loop, Timers& timers, double quitAfterSeconds, const std::string& screenshot,
              ShownForm& shown, std::ostream& err, const std::string& program) {
    if (quitAfterSeconds < 0 && screenshot.empty()) return;
    const int ms = int((quitAfterSeconds >= 0 ? quitAfterSeconds : 3.0) * 1000);
    runOnceAfter(loop, timers, "quit-after", ms, [&loop, &shown, &err, screenshot, program] {
        if (!screenshot.empty() && !shown.saveScreenshot(screenshot))
            err << program << ": cannot save " << screenshot << std::endl;
        loop.quit(0, "demo time over");
    });
}

}  // namespace ventoria
