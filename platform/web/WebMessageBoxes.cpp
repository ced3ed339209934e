#include "platform/web/WebMessageBoxes.h"

#include <iostream>

namespace ventoria {

namespace {
// One line for the log: the program's "\r\n" and "\r" line ends become " / ".
std::string oneLine(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += " / ";
        } else {
            out += text[i];
        }
    }
    return out;
}
}  // namespace

WebMessageBoxes::WebMessageBoxes(EventLoop& loop, WebView& view, Reporter reporter)
    : m_loop(loop), m_view(view), m_reporter(std::move(reporter)) {}

MsgAnswer WebMessageBoxes::show(const MessageBoxRequest& box) {
    std::string line = "Ventoria: finestra di messaggio [" + (box.title.empty() ? std::string(kDefaultTitle) : box.title) +
                       "]: " + oneLine(box.text);
    if (m_reporter)
        m_reporter(line);
    else
        std::cerr << line << std::endl;
    int id = m_view.openBox(box);
    try {
        m_loop.runModal([&] { return m_view.answerOf(id).has_value(); });
    } catch (...) {
        m_view.closeBox(id);
        throw;
    }
    MsgAnswer answer = *m_view.answerOf(id);
    m_view.closeBox(id);
    return answer;
}

}  // namespace ventoria
