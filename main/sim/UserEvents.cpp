/*
 * Plays one scenario user event on a control of a named form. An unknown form or control records
 * an error and returns false. Otherwise, a live control's state changes first, then the form's
 * handler fires, and a "user" timeline event records whether it ran.
 */
#include "main/sim/UserEvents.h"

#include "main/frame/FrmTemp.h"
#include "platform/Timeline.h"

namespace ventoria {

bool applyUserEvent(FrmTemp& app, const Scenario::Event& e, Timeline& timeline) {
    Form* form = app.findForm(e.form);
    if (!form || !form->has(e.control, e.index)) {
        timeline.record("scenario", {{"error", "no control " + e.control + " on " + e.form}});
        return false;
    }
    bool handled = false;
    Control& c = (*form)(e.control, e.index);
    // A control is live only when its form is enabled and the control is both enabled and visible.
    bool live = form->enabled() && c.enabled() && c.visible();
    if (e.type == "edit") {
        // On a control that is not live, nothing changes, no Change fires, and handled stays
        // false.
        if (live) {
            c.setText(e.text);
            handled = form->fire(FormEvent::Change, e.control, e.index);
        }
    } else if (e.type == "click") {
        // A check box toggles: value 1 becomes 0, and any other value becomes 1.
        if (live && c.kind() == ControlKind::CheckBox) c.setValue(c.value() ? 0 : 1);
        if (live && c.kind() == ControlKind::OptionButton) {
            // Option buttons sharing this name form a group: every other one is cleared before
            // this one is set to 1.
            for (const auto& other : form->controls())
                if (other->name() == c.name() && other.get() != &c) other->setValue(0);
            c.setValue(1);
        }
        // Click, DblClick and MouseMove fire even on a control that is not live; only the state
        // change is held back.
        handled = form->fire(FormEvent::Click, e.control, e.index);
    } else if (e.type == "dblclick") {
        handled = form->fire(FormEvent::DblClick, e.control, e.index);
    } else if (e.type == "mousemove") {
        handled = form->fire(FormEvent::MouseMove, e.control, e.index);
    }
    timeline.record("user", {{"event", e.type}, {"form", e.form}, {"control", e.control}, {"index", e.index},
                             {"handled", handled}});
    return handled;
}

}  // namespace ventoria
