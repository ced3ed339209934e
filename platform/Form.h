#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace ventoria {

// Windows and their controls as plain state. The logic reads and writes it; a view
// (the Qt one, or none in tests and simulation) renders it and sends events back.
// Geometry is in twips (1/1440 inch, 15 to a pixel at 96 dpi), as the program lays it out.
// Colours are OLE colour numbers: 0x00BBGGRR, or 0x80000000 + a system colour index.

// CommandButton: a push button with its caption; a click on it is its Click.
enum class ControlKind { Label, Picture, Shape, TextBox, CheckBox, OptionButton, TabStrip, ProgressBar, CommandButton };
// The kind's name in the views' JSON ("label", "picture", ...).
const char* controlKindName(ControlKind k);
enum class ShapeStyle { Rectangle, RoundedRectangle, Oval };
enum class FormEvent { Click, DblClick, Change, MouseMove };

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
// Resolves an OLE colour, system colours included (button face, window text, ...).
Rgb oleToRgb(uint32_t ole);
inline constexpr uint32_t rgbToOle(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
inline constexpr uint32_t kButtonFace = 0x8000000Fu;

class Form;

class Control {
public:
    Control(Form& form, ControlKind kind, std::string name, int index);

    ControlKind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }
    int index() const { return m_index; }  // -1 when not part of an array
    std::string id() const;                // "Name" or "Name(3)"
    Form& form() const { return m_form; }

    int left() const { return m_left; }
    int top() const { return m_top; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void move(int left, int top, int width, int height);
    void setLeft(int v) { move(v, m_top, m_width, m_height); }
    void setTop(int v) { move(m_left, v, m_width, m_height); }
    void setHeight(int v) { move(m_left, m_top, m_width, v); }
    // Page of the form's tab strip that holds the control, -1 when on the form itself.
    int page() const { return m_page; }
    void setPage(int page) { m_page = page; }

    const std::string& caption() const { return m_caption; }
    void setCaption(const std::string& v);
    const std::string& text() const { return m_text; }  // text boxes
    void setText(const std::string& v);
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool v);
    uint32_t backColor() const { return m_backColor; }
    void setBackColor(uint32_t v);
    uint32_t foreColor() const { return m_foreColor; }
    void setForeColor(uint32_t v);
    uint32_t fillColor() const { return m_fillColor; }
    void setFillColor(uint32_t v);
    uint32_t borderColor() const { return m_borderColor; }
    void setBorderColor(uint32_t v);
    bool transparent() const { return m_transparent; }  // back style 0
    void setTransparent(bool v);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double v);
    bool bold() const { return m_bold; }
    void setBold(bool v);
    int alignment() const { return m_alignment; }  // 0 left, 1 right, 2 centre
    void setAlignment(int v);
    // Check boxes: 0/1; option buttons: 0/1 selected; progress bars: position; tab strips: selected page.
    int value() const { return m_value; }
    void setValue(int v);
    int maxValue() const { return m_max; }
    void setMaxValue(int v);
    const std::string& toolTip() const { return m_toolTip; }
    void setToolTip(const std::string& v);
    bool handCursor() const { return m_handCursor; }
    void setHandCursor(bool v);
    ShapeStyle shapeStyle() const { return m_shapeStyle; }
    void setShapeStyle(ShapeStyle v);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int v);
    bool multiLine() const { return m_multiLine; }
    void setMultiLine(bool v);
    int maxLength() const { return m_maxLength; }  // text boxes, 0: no limit
    void setMaxLength(int v);
    // Pictures: what is shown, and the file it came from (for animated pictures).
    const std::shared_ptr<const RgbImage>& picture() const { return m_picture; }
    const std::string& picturePath() const { return m_picturePath; }
    void setPicture(std::shared_ptr<const RgbImage> image, const std::string& path = {});
    bool stretch() const { return m_stretch; }
    void setStretch(bool v);

    // Tab strips.
    int tabCount() const { return int(m_tabs.size()); }
    void setTabCount(int n);
    bool tabEnabled(int page) const { return m_tabs.at(page).enabled; }
    void setTabEnabled(int page, bool v);
    const std::string& tabCaption(int page) const { return m_tabs.at(page).caption; }
    void setTabCaption(int page, const std::string& v);

private:
    void changed();
    struct Tab {
        bool enabled = true;
        std::string caption;
    };
    Form& m_form;
    ControlKind m_kind;
    std::string m_name;
    int m_index;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    int m_page = -1;
    std::string m_caption, m_text, m_toolTip, m_picturePath;
    bool m_visible = true, m_enabled = true, m_transparent = false, m_bold = false;
    bool m_handCursor = false, m_multiLine = false, m_stretch = false;
    uint32_t m_backColor = kButtonFace, m_foreColor = 0x80000012u, m_fillColor = 0;
    uint32_t m_borderColor = 0;
    double m_fontSize = 8.25;
    int m_alignment = 0, m_value = 0, m_max = 100, m_borderWidth = 1, m_maxLength = 0;
    ShapeStyle m_shapeStyle = ShapeStyle::Rectangle;
    std::shared_ptr<const RgbImage> m_picture;
    std::vector<Tab> m_tabs;
};

class Form {
public:
    // Receives every change, for a view to render it.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void controlChanged(const Control& control) = 0;
        virtual void formChanged(const Form& form) = 0;
    };
    using Handler = std::function<void(int index)>;

    Form(std::string name, int widthTwips, int heightTwips);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& name() const { return m_name; }
    Control& add(ControlKind kind, const std::string& name, int index, int left, int top, int width,
                 int height, int page = -1);
    // The control of that name and index; throws std::out_of_range when there is none.
    Control& operator()(const std::string& name, int index = -1);
    const Control& operator()(const std::string& name, int index = -1) const;
    bool has(const std::string& name, int index = -1) const;
    const std::vector<std::unique_ptr<Control>>& controls() const { return m_controls; }

    const std::string& caption() const { return m_caption; }
    void setCaption(const std::string& v);
    int width() const { return m_width; }
    int height() const { return m_height; }
    int left() const { return m_left; }
    int top() const { return m_top; }
    void moveTo(int left, int top);
    bool visible() const { return m_visible; }
    void setVisible(bool v);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool v);
    bool minimized() const { return m_minimized; }
    void setMinimized(bool v);
    bool modal() const { return m_modal; }
    void setModal(bool v);
    uint32_t backColor() const { return m_backColor; }
    void setBackColor(uint32_t v);
    // The control that has the keyboard focus ("" when none): "Name" or "Name(i)".
    const std::string& focus() const { return m_focus; }
    void setFocus(const Control& c);

    // Event handlers, by control name; index is the control's array index (-1 if none).
    void on(FormEvent event, const std::string& control, Handler handler);
    // Delivers an event as a window would: nothing happens on a disabled or hidden
    // control or a disabled form. Returns whether a handler ran.
    bool fire(FormEvent event, const std::string& control, int index = -1);

    void addObserver(Observer* o);
    void removeObserver(Observer* o);
    void notifyControl(const Control& c);

private:
    void notifyForm();
    std::string m_name;
    int m_width, m_height, m_left = 0, m_top = 0;
    std::string m_caption;
    bool m_visible = false, m_enabled = true, m_minimized = false, m_modal = false;
    uint32_t m_backColor = kButtonFace;
    std::string m_focus;
    std::vector<std::unique_ptr<Control>> m_controls;
    std::map<std::pair<std::string, int>, Control*> m_byName;
    std::map<std::pair<FormEvent, std::string>, Handler> m_handlers;
    std::vector<Observer*> m_observers;
};

}  // namespace ventoria
