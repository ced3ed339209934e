#pragma once
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "platform/Form.h"
#include "platform/FormViewActions.h"

class QEvent;
class QObject;
class QWidget;

namespace ventoria {

// Renders any Form as a Qt window and sends the user's actions back to it.
// The window has the form's size and each control is a child widget at its place, all in
// twips / 15 pixels and in form coordinates (controls on tab pages too). Tab strips lie
// at the bottom, shapes above them, then the other controls in the order of the form.
// A control whose page() >= 0 belongs to the form's first tab strip: it shows only while
// the strip is visible and its value() is that page. Every change of the form or of a
// control updates the window at once.
// User actions reach the form through form.fire(), each inside loop.dispatch(): clicks,
// double clicks and mouse moves; edits (the text is stored first, then Change); check box,
// option button and tab clicks (the value is stored first, then Click). Mouse events of
// the window outside any control fire with the form's name as the control name. The
// form's focus() and the keyboard focus follow each other.
class QtFormView : public Form::Observer {
public:
    // owner: the view of the owning window; a modal form is then window-modal over it.
    // The form, the loop and the owner must outlive the view.
    QtFormView(Form& form, EventLoop& loop, QtFormView* owner = nullptr);
    // Detaches from the form and removes the window.
    ~QtFormView() override;
    QtFormView(const QtFormView&) = delete;
    QtFormView& operator=(const QtFormView&) = delete;

    QWidget* window() const;
    // The widget that shows a control; nullptr when there is none.
    QWidget* widget(const std::string& name, int index = -1) const;
    // Writes a picture of the window as a PNG file; false when it could not.
    bool saveScreenshot(const std::string& pngPath);
    // What a request to close the window (title bar, window manager) does. Without a
    // handler it ends the program with quit(0). The window itself stays as the form says.
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    void controlChanged(const Control& control) override;
    void formChanged(const Form& form) override;

private:
    class Relay;
    QWidget* createWidget(Control& c);
    QWidget* createTextBox(Control& c);
    void watch(QObject* source, Control& c);
    void apply(const Control& c);
    void applyKind(const Control& c, QWidget* w);
    void applyForm();
    bool shown(const Control& c) const;
    void updatePages();
    bool onEvent(QObject* watched, QEvent* event);
    bool onWindowEvent(QEvent* event);
    bool onMouse(QObject* source, QEvent* event, const std::string& name, int index, bool clicks);
    void deliver(FormEvent event, const std::string& name, int index);
    void userEdited(Control& c, const std::string& text);
    void userChecked(Control& c);
    void userOption(Control& c);
    void userTab(Control& c, int page);
    void userPressed(Control& c);
    void closeRequested();

    Form& m_form;
    EventLoop& m_loop;
    QPointer<QWidget> m_window;
    QPointer<Relay> m_relay;  // a child of the window: event filter and signal receiver
    std::shared_ptr<int> m_dispatchDepth = std::make_shared<int>(0);
    std::map<const Control*, QWidget*> m_widgets;
    std::map<QObject*, Control*> m_sources;
    Control* m_strip = nullptr;
    std::function<void()> m_closeHandler;
    formview::ClickTracker m_clicks;
    bool m_applyingForm = false;
    std::string m_shownFocus;  // the form's focus as last given to a widget
};

}  // namespace ventoria
