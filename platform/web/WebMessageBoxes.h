#pragma once
#include <functional>
#include <string>

#include "platform/EventLoop.h"
#include "platform/MessageBoxes.h"
#include "platform/web/WebView.h"

namespace ventoria {

// Message boxes answered on the web page: show() writes the box's text to the reporter
// (standard error by default), puts the box on the page and runs the event loop until the
// page answers it. Timers and other page actions go on meanwhile, as under a modal dialog.
// When the program ends meanwhile, show() throws ProgramEnd.
//
// A box with the OK button alone can be given a limit: a service that nobody watches must not
// wait for ever on a box whose only answer is OK (the node program not running at start-up,
// an ending after a fault). When the limit passes the box is answered OK, as if clicked, and
// the reporter says so. Yes/No questions always wait for the page.
class WebMessageBoxes : public MessageBoxes {
public:
    using Reporter = std::function<void(const std::string& line)>;
    WebMessageBoxes(EventLoop& loop, WebView& view, Reporter reporter = {});
    MsgAnswer show(const MessageBoxRequest& box) override;
    // 0 (the default): OK boxes wait for the page like every other box.
    void setOkLimitMs(int ms) { m_okLimitMs = ms; }

private:
    void report(const std::string& line);

    EventLoop& m_loop;
    WebView& m_view;
    Reporter m_reporter;
    int m_okLimitMs = 0;
};

}  // namespace ventoria
