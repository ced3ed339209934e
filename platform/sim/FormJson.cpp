/*
 * Turns a form into one JSON object: the form's name, caption and state, and a "controls" object
 * holding, under each control's id, its kind, visibility, enabled state and the fields its kind
 * carries.
 */
#include "platform/sim/FormJson.h"

namespace ventoria {

nlohmann::json formToJson(const Form& form) {
    nlohmann::json controls = nlohmann::json::object();
    for (const auto& c : form.controls()) {
        // Every control gets these three fields; the switch adds only what its kind shows.
        nlohmann::json j{{"kind", controlKindName(c->kind())}, {"visible", c->visible()}, {"enabled", c->enabled()}};
        switch (c->kind()) {
            case ControlKind::Label:
            case ControlKind::CommandButton: j["caption"] = c->caption(); break;
            case ControlKind::TextBox: j["text"] = c->text(); break;
            case ControlKind::CheckBox:
            case ControlKind::OptionButton:
                j["caption"] = c->caption();
                j["value"] = c->value();
                break;
            case ControlKind::TabStrip: {
                j["selected"] = c->value();
                nlohmann::json tabs = nlohmann::json::array();
                // One boolean per tab in tab order, so tabsEnabled[i] tells whether tab i is
                // enabled.
                for (int i = 0; i < c->tabCount(); ++i) tabs.push_back(c->tabEnabled(i));
                j["tabsEnabled"] = tabs;
                break;
            }
            case ControlKind::ProgressBar: j["value"] = c->value(); break;
            case ControlKind::Picture:
                j["picture"] = c->picturePath();
                // The size is written as [width, height] only when a picture is loaded; a path
                // alone leaves it out.
                if (c->picture()) j["pictureSize"] = {c->picture()->width, c->picture()->height};
                break;
            case ControlKind::Shape:
                j["fillColor"] = c->fillColor();
                j["backColor"] = c->backColor();
                break;
        }
        // Labels report their back colour too; kept outside the switch so the Label case stays
        // shared with CommandButton.
        if (c->kind() == ControlKind::Label) j["backColor"] = c->backColor();
        // An empty tool tip is left out, so a missing key means none.
        if (!c->toolTip().empty()) j["toolTip"] = c->toolTip();
        // Two controls with the same id would leave only the later one's entry.
        controls[c->id()] = std::move(j);
    }
    return {{"form", form.name()},
            {"caption", form.caption()},
            {"visible", form.visible()},
            {"enabled", form.enabled()},
            {"minimized", form.minimized()},
            {"controls", std::move(controls)}};
}

}  // namespace ventoria
