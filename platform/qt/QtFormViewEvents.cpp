#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/qt/QtFormView.h"

namespace ventoria {

using formview::clicksFromMouse;
using formview::keepsMouse;

namespace {
bool leftButton(QEvent* event) {
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}
}  // namespace

bool QtFormView::onEvent(QObject* watched, QEvent* event) {
    if (watched == m_window.data()) return onWindowEvent(event);
    auto it = m_sources.find(watched);
    if (it == m_sources.end()) return false;
    Control& c = *it->second;
    if (event->type() == QEvent::FocusIn) {
        // The user moved the keyboard focus: the form follows.
        m_shownFocus = c.id();
        m_form.setFocus(c);
        return false;
    }
    bool keep = keepsMouse(c.kind());
    return onMouse(watched, event, c.name(), c.index(), clicksFromMouse(c.kind())) && keep;
}

bool QtFormView::onWindowEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::Close:
            // The form decides whether its window shows; a close is only a request.
            event->ignore();
            closeRequested();
            return true;
        case QEvent::WindowStateChange:
            // The user minimised or restored the window.
            if (!m_applyingForm && m_window->isVisible() && m_window->isMinimized() != m_form.minimized())
                m_form.setMinimized(m_window->isMinimized());
            return false;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            // Only the window's own surface: events passed on by a control are not the form's.
            QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (m_window->childAt(at)) return false;
            return onMouse(m_window, event, m_form.name(), -1, true);
        }
        default:
            return false;
    }
}

// A click is a press and a release of the left button on the same control; a double click
// replaces the second click, as in the program's windows. Returns whether it was a mouse event.
bool QtFormView::onMouse(QObject* source, QEvent* event, const std::string& name, int index, bool clicks) {
    switch (event->type()) {
        case QEvent::MouseMove:
            deliver(FormEvent::MouseMove, name, index);
            return true;
        case QEvent::MouseButtonPress:
            if (leftButton(event)) m_clicks.press(source);
            return true;
        case QEvent::MouseButtonDblClick:
            if (!leftButton(event)) return true;
            if (m_clicks.doubleClick(source, clicks)) deliver(FormEvent::DblClick, name, index);
            return true;
        case QEvent::MouseButtonRelease: {
            if (!leftButton(event)) return true;
            QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (m_clicks.release(source, static_cast<QWidget*>(source)->rect().contains(at), clicks))
                deliver(FormEvent::Click, name, index);
            return true;
        }
        default:
            return false;
    }
}

// The handler may destroy this view: nothing of it is touched after dispatch.
void QtFormView::deliver(FormEvent event, const std::string& name, int index) {
    std::string control = name;
    std::string where = formview::eventPlace(m_form, event, control, index);
    std::shared_ptr<int> depth = m_dispatchDepth;
    Form& form = m_form;
    EventLoop& loop = m_loop;
    ++*depth;
    loop.dispatch(where, [&form, &control, event, index] { form.fire(event, control, index); });
    --*depth;
}

void QtFormView::closeRequested() {
    std::function<void()> handler = m_closeHandler;
    if (!handler) {
        m_loop.quit(0, "window " + m_form.name() + " closed");
        return;
    }
    std::shared_ptr<int> depth = m_dispatchDepth;
    EventLoop& loop = m_loop;
    ++*depth;
    loop.dispatch(m_form.name() + " close", handler);
    --*depth;
}

void QtFormView::userEdited(Control& c, const std::string& text) {
    if (formview::storeEdit(c, text)) deliver(FormEvent::Change, c.name(), c.index());
}

void QtFormView::userChecked(Control& c) {
    if (formview::storeCheck(c)) deliver(FormEvent::Click, c.name(), c.index());
}

void QtFormView::userOption(Control& c) {
    if (formview::storeOption(c))
        deliver(FormEvent::Click, c.name(), c.index());
    else
        apply(c);  // a click on the selected option leaves it selected
}

void QtFormView::userPressed(Control& c) {
    deliver(FormEvent::Click, c.name(), c.index());
}

void QtFormView::userTab(Control& c, int page) {
    if (formview::storeTab(c, page)) deliver(FormEvent::Click, c.name(), c.index());
}

}  // namespace ventoria
