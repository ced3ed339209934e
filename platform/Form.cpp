/*
 * Keeps windows and their controls as plain state and tells observers of each change. Control
 * setters store through assign and, only on a real change, call changed, which has the owning Form
 * notify every observer; Form's own setters use notifyForm. Form owns its controls, finds them by
 * name and array index, and keeps handlers by event and control name for fire to run.
 */
#include "platform/Form.h"

#include <algorithm>
#include <stdexcept>

namespace ventoria {

const char* controlKindName(ControlKind k) {
    switch (k) {
        case ControlKind::Label: return "label";
        case ControlKind::Picture: return "picture";
        case ControlKind::Shape: return "shape";
        case ControlKind::TextBox: return "textbox";
        case ControlKind::CheckBox: return "checkbox";
        case ControlKind::OptionButton: return "option";
        case ControlKind::TabStrip: return "tabstrip";
        case ControlKind::ProgressBar: return "progress";
        case ControlKind::CommandButton: return "button";
    }
    return "?";
}

Rgb oleToRgb(uint32_t ole) {
    // The high bit marks a system colour; its low byte indexes the table, and an index past the
    // table's end gives black.
    if (ole & 0x80000000u) {
        // The system colours of a classic desktop theme, by index.
        static const Rgb kSystem[] = {
            {200, 200, 200}, {0, 0, 128},     {10, 36, 106},   {128, 128, 128}, {240, 240, 240},
            {255, 255, 255}, {0, 0, 0},       {0, 0, 0},       {0, 0, 0},       {255, 255, 255},
            {212, 208, 200}, {212, 208, 200}, {128, 128, 128}, {10, 36, 106},   {255, 255, 255},
            {240, 240, 240}, {160, 160, 160}, {128, 128, 128}, {0, 0, 0},       {212, 208, 200},
            {255, 255, 255}, {64, 64, 64},    {227, 227, 227}, {0, 0, 0},       {255, 255, 225},
        };
        uint32_t n = ole & 0xFFu;
        if (n < sizeof(kSystem) / sizeof(kSystem[0])) return kSystem[n];
        return {0, 0, 0};
    }
    // Otherwise the number is 0x00BBGGRR, the reverse of rgbToOle: 0x00336699 gives r 0x99, g
    // 0x66, b 0x33.
    return {uint8_t(ole & 0xFF), uint8_t((ole >> 8) & 0xFF), uint8_t((ole >> 16) & 0xFF)};
}

Control::Control(Form& form, ControlKind kind, std::string name, int index)
    : m_form(form), m_kind(kind), m_name(std::move(name)), m_index(index) {
    // Text boxes start with a system background colour and shapes start transparent; every other
    // kind keeps the member defaults.
    if (kind == ControlKind::TextBox) m_backColor = 0x80000005u;
    if (kind == ControlKind::Shape) m_transparent = true;
}

std::string Control::id() const {
    // Name "Opt" with index 3 gives "Opt(3)"; index -1 gives "Opt".
    return m_index < 0 ? m_name : m_name + "(" + std::to_string(m_index) + ")";
}

void Control::changed() { m_form.notifyControl(*this); }

template <typename T>
static bool assign(T& field, const T& v) {
    // Stores only a different value and reports whether it did, so setters notify observers just
    // on real changes.
    if (field == v) return false;
    field = v;
    return true;
}

void Control::move(int left, int top, int width, int height) {
    // Each field is assigned even after one differs, and at most one notification goes out for the
    // whole move.
    bool c = assign(m_left, left);
    c |= assign(m_top, top);
    c |= assign(m_width, width);
    c |= assign(m_height, height);
    if (c) changed();
}
void Control::setCaption(const std::string& v) { if (assign(m_caption, v)) changed(); }
void Control::setText(const std::string& v) {
    std::string t = v;
    // Text longer than a positive maximum is cut by bytes: max length 5 turns "abcdefgh" into
    // "abcde"; 0 or less keeps all.
    if (m_maxLength > 0 && int(t.size()) > m_maxLength) t.resize(size_t(m_maxLength));
    if (assign(m_text, t)) changed();
}
void Control::setVisible(bool v) { if (assign(m_visible, v)) changed(); }
void Control::setEnabled(bool v) { if (assign(m_enabled, v)) changed(); }
void Control::setBackColor(uint32_t v) { if (assign(m_backColor, v)) changed(); }
void Control::setForeColor(uint32_t v) { if (assign(m_foreColor, v)) changed(); }
void Control::setFillColor(uint32_t v) { if (assign(m_fillColor, v)) changed(); }
void Control::setBorderColor(uint32_t v) { if (assign(m_borderColor, v)) changed(); }
void Control::setTransparent(bool v) { if (assign(m_transparent, v)) changed(); }
void Control::setFontSize(double v) { if (assign(m_fontSize, v)) changed(); }
void Control::setBold(bool v) { if (assign(m_bold, v)) changed(); }
void Control::setAlignment(int v) { if (assign(m_alignment, v)) changed(); }
void Control::setValue(int v) { if (assign(m_value, v)) changed(); }
void Control::setMaxValue(int v) { if (assign(m_max, v)) changed(); }
void Control::setToolTip(const std::string& v) { if (assign(m_toolTip, v)) changed(); }
void Control::setHandCursor(bool v) { if (assign(m_handCursor, v)) changed(); }
void Control::setShapeStyle(ShapeStyle v) { if (assign(m_shapeStyle, v)) changed(); }
void Control::setBorderWidth(int v) { if (assign(m_borderWidth, v)) changed(); }
void Control::setMultiLine(bool v) { if (assign(m_multiLine, v)) changed(); }
void Control::setMaxLength(int v) { if (assign(m_maxLength, v)) changed(); }
void Control::setStretch(bool v) { if (assign(m_stretch, v)) changed(); }
// Unlike the other setters, a picture always notifies, even when the same image and path are set
// again.
void Control::setPicture(std::shared_ptr<const RgbImage> image, const std::string& path) {
    m_picture = std::move(image);
    m_picturePath = path;
    changed();
}
void Control::setTabCount(int n) {
    // A negative count clears all tabs; new tabs start enabled with no caption.
    m_tabs.resize(size_t(std::max(0, n)));
    changed();
}
// A page outside the tab list throws std::out_of_range from at().
void Control::setTabEnabled(int page, bool v) { if (assign(m_tabs.at(size_t(page)).enabled, v)) changed(); }
void Control::setTabCaption(int page, const std::string& v) {
    if (assign(m_tabs.at(size_t(page)).caption, v)) changed();
}

Form::Form(std::string name, int widthTwips, int heightTwips)
    : m_name(std::move(name)), m_width(widthTwips), m_height(heightTwips) {}

Control& Form::add(ControlKind kind, const std::string& name, int index, int left, int top, int width,
                   int height, int page) {
    auto key = std::make_pair(name, index);
    // A name and index pair may be added once; the same name with other indexes forms a control
    // array.
    if (m_byName.count(key)) throw std::logic_error("control added twice: " + name);
    m_controls.push_back(std::make_unique<Control>(*this, kind, name, index));
    Control& c = *m_controls.back();
    // Geometry goes through move, which notifies the form's current observers unless all four
    // values are 0, before the page is set and before the control can be found by name.
    c.move(left, top, width, height);
    c.setPage(page);
    m_byName[key] = &c;
    return c;
}

Control& Form::operator()(const std::string& name, int index) {
    auto it = m_byName.find({name, index});
    if (it == m_byName.end())
        throw std::out_of_range("no control " + name + "(" + std::to_string(index) + ") on " + m_name);
    return *it->second;
}
const Control& Form::operator()(const std::string& name, int index) const {
    return const_cast<Form&>(*this)(name, index);
}
bool Form::has(const std::string& name, int index) const { return m_byName.count({name, index}) > 0; }

void Form::setCaption(const std::string& v) { if (assign(m_caption, v)) notifyForm(); }
void Form::moveTo(int left, int top) {
    bool c = assign(m_left, left);
    c |= assign(m_top, top);
    if (c) notifyForm();
}
void Form::setVisible(bool v) { if (assign(m_visible, v)) notifyForm(); }
void Form::setEnabled(bool v) { if (assign(m_enabled, v)) notifyForm(); }
void Form::setMinimized(bool v) { if (assign(m_minimized, v)) notifyForm(); }
void Form::setModal(bool v) { if (assign(m_modal, v)) notifyForm(); }
void Form::setBackColor(uint32_t v) { if (assign(m_backColor, v)) notifyForm(); }
void Form::setFocus(const Control& c) {
    // Focus is held as the control's id text, so a change notifies only when another id is set.
    if (assign(m_focus, c.id())) notifyForm();
}

void Form::on(FormEvent event, const std::string& control, Handler handler) {
    // One handler per event and control name, whatever its index; a second call replaces the
    // first.
    m_handlers[{event, control}] = std::move(handler);
}

bool Form::fire(FormEvent event, const std::string& control, int index) {
    if (!m_enabled) return false;
    // A name with no control at that index skips the control checks, so only the form's enabled
    // state gates its handler.
    if (has(control, index)) {
        const Control& c = (*this)(control, index);
        if (!c.enabled() || !c.visible()) return false;
    }
    auto it = m_handlers.find({event, control});
    if (it == m_handlers.end()) return false;
    Handler h = it->second;  // a handler may replace itself
    h(index);
    return true;
}

void Form::addObserver(Observer* o) { m_observers.push_back(o); }
void Form::removeObserver(Observer* o) {
    // Removes every entry of that observer, so one added twice is fully removed.
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), o), m_observers.end());
}
void Form::notifyControl(const Control& c) {
    for (Observer* o : m_observers) o->controlChanged(c);
}
void Form::notifyForm() {
    for (Observer* o : m_observers) o->formChanged(*this);
}

}  // namespace ventoria
