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
class WebMessageBoxes : public MessageBoxes {
public:
    using Reporter = std::function<void(const std::string& line)>;
    WebMessageBoxes(EventLoop& loop, WebView& view, Reporter reporter = {});
    MsgAnswer show(const MessageBoxRequest& box) override;

private:
    EventLoop& m_loop;
    WebView& m_view;
    Reporter m_reporter;
};

}  // namespace ventoria
