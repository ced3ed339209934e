#pragma once
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Form.h"

// What every window view of a Form (Qt, Win32) does the same way, whatever draws it: the
// pixel geometry, the stacking of the controls, which controls of the tab pages show, which
// controls click by the mouse, how a press and a release make a click, and what a user's
// edit, check, option or tab click stores in the form before its event is fired.
namespace ventoria::formview {

// Twips to pixels at 96 dpi (15 twips a pixel), rounded.
inline int px(int twips) {
    return int(std::lround(twips / 15.0));
}

inline const char* eventName(FormEvent event) {
    switch (event) {
        case FormEvent::Click:
            return "Click";
        case FormEvent::DblClick:
            return "DblClick";
        case FormEvent::Change:
            return "Change";
        case FormEvent::MouseMove:
            return "MouseMove";
    }
    return "event";
}

// Where an event is dispatched, for the loop's reports: "Form.Control(3) Click".
inline std::string eventPlace(const Form& form, FormEvent event, const std::string& name, int index) {
    return form.name() + "." + (index < 0 ? name : name + "(" + std::to_string(index) + ")") + " " +
           eventName(event);
}

// Controls whose mouse clicks are their Click and DblClick. Check boxes, option buttons,
// command buttons and tab strips click through their own signals; shapes let the mouse through.
inline bool clicksFromMouse(ControlKind kind) {
    return kind == ControlKind::Label || kind == ControlKind::Picture || kind == ControlKind::ProgressBar ||
           kind == ControlKind::TextBox;
}

// Controls that keep their mouse events from reaching the window behind them.
inline bool keepsMouse(ControlKind kind) {
    return kind == ControlKind::Label || kind == ControlKind::Picture || kind == ControlKind::ProgressBar;
}

// Stacking layer: tab strips at the bottom, shapes above them, then the other controls.
inline int layer(ControlKind kind) {
    return kind == ControlKind::TabStrip ? 0 : kind == ControlKind::Shape ? 1 : 2;
}

// The form's controls from the bottom of the window to the top: by layer, then in the
// order of the form.
inline std::vector<Control*> stackingOrder(const Form& form) {
    std::vector<Control*> order;
    for (const auto& c : form.controls()) order.push_back(c.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const Control* a, const Control* b) { return layer(a->kind()) < layer(b->kind()); });
    return order;
}

// Whether a control shows. One whose page() >= 0 belongs to the form's first tab strip
// (strip, nullptr when there is none): it shows only while the strip is visible and its
// value() is that page.
inline bool shown(const Control& c, const Control* strip) {
    if (!c.visible()) return false;
    if (c.page() < 0 || !strip || &c == strip) return true;
    return strip->visible() && strip->value() == c.page();
}

// Line ends as the program keeps them: every "\r\n", lone "\r" or lone "\n" becomes "\r\n".
inline std::string withCrLf(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (s[i] == '\n') {
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

// What the user's actions store in the form before the event is fired. Each returns the
// event to fire, or false when there is none.

// An edit of a text box: the text is stored, then Change (none when the text is the same).
inline bool storeEdit(Control& c, const std::string& text) {
    if (c.text() == text) return false;
    c.setText(text);
    return true;
}

// A click on a check box toggles it (a grey box becomes checked), then Click.
inline bool storeCheck(Control& c) {
    c.setValue(c.value() == 1 ? 0 : 1);
    return true;
}

// A click on an option button selects it and clears the other options of its array, then
// Click. A click on the selected option changes nothing and fires nothing (the view shows
// it selected again).
inline bool storeOption(Control& c) {
    if (c.value() == 1) return false;
    for (const auto& other : c.form().controls())
        if (other.get() != &c && other->kind() == ControlKind::OptionButton && other->name() == c.name())
            other->setValue(0);
    c.setValue(1);
    return true;
}

// A click on another tab of a strip: the page is stored, then Click.
inline bool storeTab(Control& c, int page) {
    if (page < 0 || c.value() == page) return false;
    c.setValue(page);
    return true;
}

// Turns the left button's presses and releases on a window and its controls into clicks
// and double clicks. A click is a press and a release on the same source with the release
// inside it; a double click replaces the second click (the release after it is no click).
// Source is whatever identifies a control in the toolkit.
class ClickTracker {
public:
    void press(const void* source) {
        m_pressed = source;
        m_afterDouble = nullptr;
    }
    // The toolkit's double click in place of the second press. True: fire DblClick.
    bool doubleClick(const void* source, bool clicks) {
        m_pressed = source;
        m_afterDouble = source;
        return clicks;
    }
    // True: fire Click.
    bool release(const void* source, bool inside, bool clicks) {
        bool click = clicks && m_pressed == source && m_afterDouble != source && inside;
        m_pressed = nullptr;
        m_afterDouble = nullptr;
        return click;
    }

private:
    const void* m_pressed = nullptr;
    const void* m_afterDouble = nullptr;
};

}  // namespace ventoria::formview
