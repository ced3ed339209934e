/*
 * Shows message boxes on the web page and waits for the page's answer by running the event loop
 * modally. show() logs the box on one line and opens it through the WebView. For OK-only boxes it
 * can also arm a timer whose tick sets a flag that ends the wait as well. The box is closed on
 * every way out, including when runModal throws.
 */
#include "platform/web/WebMessageBoxes.h"

#include <iostream>

namespace ventoria {

namespace {
// One line for the log: the program's "\r\n" and "\r" line ends become " / ".
std::string oneLine(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // A "\r\n" pair counts as one line end, so "a\r\nb" becomes "a / b" and not "a /  /
            // b".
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

void WebMessageBoxes::report(const std::string& line) {
    if (m_reporter)
        m_reporter(line);
    else
        std::cerr << line << std::endl;
}

MsgAnswer WebMessageBoxes::show(const MessageBoxRequest& box) {
    report("Ventoria: finestra di messaggio [" +
           (box.title.empty() ? std::string(kDefaultTitle) : box.title) + "]: " + oneLine(box.text));
    int id = m_view.openBox(box);
    bool expired = false;
    std::unique_ptr<Timer> limit;
    if (m_okLimitMs > 0 && box.buttons == MsgButtons::Ok) {
        limit = m_loop.createTimer("LimiteMessaggio", m_okLimitMs);
        // expired and limit are captured by reference and live until show() returns; the timer
        // disables itself, so it ticks at most once.
        limit->onTick([&] {
            expired = true;
            limit->setEnabled(false);
        });
        limit->setEnabled(true);
    }
    try {
        m_loop.runModal([&] { return m_view.answerOf(id).has_value() || expired; });
    } catch (...) {
        m_view.closeBox(id);
        throw;
    }
    MsgAnswer answer = MsgAnswer::Ok;
    // When the page had answered by the time the wait ended, its answer wins even if the limit
    // also passed; otherwise the answer stays Ok.
    if (expired && !m_view.answerOf(id).has_value())
        report("Ventoria: nessuna risposta dalla pagina in " + std::to_string(m_okLimitMs / 1000) +
               " s: la finestra di messaggio si chiude da sé (OK)");
    else
        answer = *m_view.answerOf(id);
    m_view.closeBox(id);
    return answer;
}

}  // namespace ventoria
