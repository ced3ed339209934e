/*
 * Turns the loop's forms and open message boxes into snapshots for the web page, and turns the
 * page's actions back into form events. Form and control changes mark the view pending and post a
 * single publish to the event loop, so a burst of changes costs one walk. publish converts every
 * form's controls to JSON, records each control, box and picture it shows, and hands the result to
 * WebState. act checks a page action against the current forms before dispatching it on the loop.
 * Picture bytes are cached per image object and dropped once no control shows them.
 */
#include "platform/web/WebView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace ventoria {

namespace {
// A value outside the listed cases falls back to "rectangle", so the page always gets a name it
// knows.
const char* shapeName(ShapeStyle s) {
    switch (s) {
        case ShapeStyle::Rectangle: return "rectangle";
        case ShapeStyle::RoundedRectangle: return "rounded";
        case ShapeStyle::Oval: return "oval";
    }
    return "rectangle";
}
const char* iconName(MsgIcon i) {
    switch (i) {
        case MsgIcon::Error: return "error";
        case MsgIcon::Exclamation: return "exclamation";
        case MsgIcon::Question: return "question";
        case MsgIcon::Information: return "information";
        case MsgIcon::None: break;
    }
    return "none";
}
// Twips to pixels at 96 dpi, as the Qt view lays the windows out.
int px(int twips) { return int((twips + (twips >= 0 ? 7 : -7)) / 15); }

// Compares the last four characters case-insensitively, so "A.GIF" counts; a path shorter than
// four characters never does.
bool isGifPath(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".gif";
}
}  // namespace

// Builds a lowercase "#rrggbb" string from the colour's RGB parts; the 8-byte buffer holds the
// seven characters and the terminator.
std::string cssColor(uint32_t ole) {
    Rgb c = oleToRgb(ole);
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

WebView::WebView(EventLoop& loop, WebState& state) : m_loop(loop), m_state(state) {}

// The shared flag goes false first, so a publish already posted by schedule finds the view gone
// and does nothing; then each form stops notifying this view.
WebView::~WebView() {
    *m_alive = false;
    for (Form* f : m_forms) f->removeObserver(this);
}

// A form added twice is ignored; the first add observes it and schedules a publish.
void WebView::addForm(Form& form) {
    if (std::find(m_forms.begin(), m_forms.end(), &form) != m_forms.end()) return;
    m_forms.push_back(&form);
    form.addObserver(this);
    schedule();
}

void WebView::removeForm(Form& form) {
    auto it = std::find(m_forms.begin(), m_forms.end(), &form);
    if (it == m_forms.end()) return;
    form.removeObserver(this);
    m_forms.erase(it);
    publish();  // nothing may point at the form any more
}

void WebView::controlChanged(const Control&) { schedule(); }
void WebView::formChanged(const Form&) { schedule(); }

// While a publish is pending, further changes add nothing; publish clears m_pending. The posted
// task holds its own copy of the alive flag, so it can run after the view is destroyed.
void WebView::schedule() {
    if (m_pending) return;
    m_pending = true;
    std::shared_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (*alive) publish();
    });
}

Form* WebView::findForm(const std::string& name) const {
    for (Form* f : m_forms)
        if (f->name() == name) return f;
    return nullptr;
}

// Returns false for an unknown form, control or event name. True means only that the event was
// dispatched, since the disabled and hidden checks run inside the dispatched call.
bool WebView::act(const WebAction& a) {
    Form* form = findForm(a.form);
    if (!form) return false;
    // The window's own surface fires with the form's name.
    bool onForm = a.control == form->name() && a.index < 0;
    if (!onForm && !form->has(a.control, a.index)) return false;
    FormEvent event;
    if (a.event == "click") event = FormEvent::Click;
    else if (a.event == "dblclick") event = FormEvent::DblClick;
    else if (a.event == "change") event = FormEvent::Change;
    else if (a.event == "mousemove") event = FormEvent::MouseMove;
    else return false;

    // The dispatch label, e.g. "Main.Btn(2) web click", or "Main.Btn web click" when the index is
    // negative.
    std::string where = form->name() + "." + (a.index < 0 ? a.control : a.control + "(" + std::to_string(a.index) + ")") +
                        " web " + a.event;
    m_loop.dispatch(where, [&] {
        // Nothing reaches a disabled or hidden control or a disabled window, as on screen.
        if (!onForm) {
            Control& c = (*form)(a.control, a.index);
            if (!form->enabled() || !form->visible() || !c.enabled() || !c.visible()) return;
            if (event == FormEvent::Change) {
                // Only text boxes take a change, and only when the text differs, so an unchanged
                // text fires nothing.
                if (c.kind() != ControlKind::TextBox || c.text() == a.text) return;
                c.setText(a.text);
            } else if (event == FormEvent::Click && c.kind() == ControlKind::CheckBox) {
                // Toggles the check box: 1 becomes 0, and any other value becomes 1.
                c.setValue(c.value() == 1 ? 0 : 1);
            } else if (event == FormEvent::Click && c.kind() == ControlKind::OptionButton) {
                if (c.value() == 1) return;  // a click on the selected option leaves it selected
                for (const auto& other : form->controls())
                    if (other.get() != &c && other->kind() == ControlKind::OptionButton && other->name() == c.name())
                        other->setValue(0);
                // Option buttons sharing this name form one group; the others were cleared above,
                // so just one stays selected.
                c.setValue(1);
            } else if (event == FormEvent::Click && c.kind() == ControlKind::TabStrip) {
                // The tab must lie within 0..tabCount-1, be enabled and differ from the current
                // one; e.g. with 3 tabs, 3 is refused.
                if (a.value < 0 || a.value >= c.tabCount() || !c.tabEnabled(a.value) || c.value() == a.value) return;
                c.setValue(a.value);
            }
        }
        // Reached for the window itself and for the kinds not handled above, with no value changed
        // beforehand.
        form->fire(event, a.control, a.index);
    });
    return true;
}

// Ids come from a counter and are not reused; the box is published at once so the page shows it.
int WebView::openBox(const MessageBoxRequest& box) {
    int id = m_nextBox++;
    m_boxes.push_back({id, box, std::nullopt});
    publish();
    return id;
}

// The first fitting answer is kept: a YesNo box takes anything but Ok, other boxes only Ok. An
// unknown or already answered box gives false.
bool WebView::answer(int boxId, MsgAnswer answer) {
    for (Box& b : m_boxes) {
        if (b.id != boxId || b.answer) continue;
        bool fits = b.request.buttons == MsgButtons::YesNo ? answer != MsgAnswer::Ok : answer == MsgAnswer::Ok;
        if (!fits) return false;
        b.answer = answer;
        return true;
    }
    return false;
}

// Both an unknown box and one still waiting for its answer give nullopt.
std::optional<MsgAnswer> WebView::answerOf(int boxId) const {
    for (const Box& b : m_boxes)
        if (b.id == boxId) return b.answer;
    return std::nullopt;
}

// Removes every entry with that id and republishes, so the page drops the box.
void WebView::closeBox(int boxId) {
    m_boxes.erase(std::remove_if(m_boxes.begin(), m_boxes.end(), [&](const Box& b) { return b.id == boxId; }),
                  m_boxes.end());
    publish();
}

// Cached by the image object's address. An entry is rebuilt when absent, when its image has
// expired (the address may now belong to another image) or when the control's path changed, and
// each rebuild takes a new id.
std::string WebView::pictureId(const Control& c, WebSnapshot& snapshot) {
    const auto& image = c.picture();
    // No picture, or an empty one, gives an empty id.
    if (!image || image->empty()) return {};
    auto it = m_pictures.find(image.get());
    if (it == m_pictures.end() || it->second.image.expired() || it->second.path != c.picturePath()) {
        PictureEntry e;
        e.image = image;
        e.path = c.picturePath();
        e.id = std::to_string(m_nextPicture++);
        std::string bytes;
        if (isGifPath(e.path)) {
            // The animation as the file has it; the still picture when the file cannot be read.
            std::ifstream in(e.path, std::ios::binary);
            std::ostringstream data;
            if (in && (data << in.rdbuf())) bytes = data.str();
        }
        // A GIF file is served as read only when it starts with "GIF"; otherwise, and for any
        // other path, the image is encoded as PNG.
        if (!bytes.empty() && bytes.compare(0, 3, "GIF") == 0) {
            e.picture.contentType = "image/gif";
        } else {
            bytes = encodePng(*image);
            e.picture.contentType = "image/png";
        }
        e.picture.bytes = std::make_shared<const std::string>(std::move(bytes));
        it = m_pictures.insert_or_assign(image.get(), std::move(e)).first;
    }
    // Listing the picture in this snapshot is how publish later tells which cached pictures are
    // still in use.
    snapshot.pictures[it->second.id] = it->second.picture;
    return it->second.id;
}

nlohmann::json WebView::controlJson(const Control& c, WebSnapshot& snapshot) {
    nlohmann::json j{{"id", c.id()},
                     {"name", c.name()},
                     {"index", c.index()},
                     {"kind", controlKindName(c.kind())},
                     {"x", px(c.left())},
                     {"y", px(c.top())},
                     {"w", px(c.width())},
                     {"h", px(c.height())},
                     {"page", c.page()},
                     {"visible", c.visible()},
                     {"enabled", c.enabled()},
                     {"fore", cssColor(c.foreColor())},
                     {"back", cssColor(c.backColor())},
                     {"transparent", c.transparent()},
                     {"fontSize", c.fontSize()},
                     {"bold", c.bold()},
                     {"align", c.alignment()}};
    if (!c.toolTip().empty()) j["tip"] = c.toolTip();
    if (c.handCursor()) j["hand"] = true;
    switch (c.kind()) {
        case ControlKind::Label:
        case ControlKind::CommandButton: j["caption"] = c.caption(); break;
        case ControlKind::TextBox:
            j["text"] = c.text();
            j["multiLine"] = c.multiLine();
            j["maxLength"] = c.maxLength();
            break;
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
            j["caption"] = c.caption();
            j["value"] = c.value();
            break;
        case ControlKind::ProgressBar:
            j["value"] = c.value();
            j["max"] = c.maxValue();
            break;
        case ControlKind::Picture:
            j["picture"] = pictureId(c, snapshot);
            j["stretch"] = c.stretch();
            break;
        case ControlKind::Shape:
            j["shape"] = shapeName(c.shapeStyle());
            j["border"] = cssColor(c.borderColor());
            j["borderWidth"] = c.borderWidth();
            j["fill"] = cssColor(c.fillColor());
            break;
        case ControlKind::TabStrip: {
            j["value"] = c.value();
            nlohmann::json tabs = nlohmann::json::array();
            for (int i = 0; i < c.tabCount(); ++i)
                tabs.push_back({{"caption", c.tabCaption(i)}, {"enabled", c.tabEnabled(i)}});
            j["tabs"] = tabs;
            break;
        }
    }
    // The key act's checks and the server rely on, e.g. "Main/Btn/2".
    snapshot.controls.insert(c.form().name() + "/" + c.name() + "/" + std::to_string(c.index()));
    return j;
}

void WebView::publish() {
    // Cleared first, so any change from here on schedules a new publish.
    m_pending = false;
    WebSnapshot snapshot;
    nlohmann::json windows = nlohmann::json::array();
    for (Form* f : m_forms) {
        nlohmann::json controls = nlohmann::json::array();
        for (const auto& c : f->controls()) controls.push_back(controlJson(*c, snapshot));
        windows.push_back({{"name", f->name()},
                           {"caption", f->caption()},
                           {"visible", f->visible()},
                           {"enabled", f->enabled()},
                           {"minimized", f->minimized()},
                           {"modal", f->modal()},
                           {"w", px(f->width())},
                           {"h", px(f->height())},
                           {"back", cssColor(f->backColor())},
                           {"focus", f->focus()},
                           {"controls", std::move(controls)}});
        // The window's own surface is listed with index -1, matching act's case for the form
        // itself, e.g. "Main/Main/-1".
        snapshot.controls.insert(f->name() + "/" + f->name() + "/-1");
    }
    nlohmann::json boxes = nlohmann::json::array();
    for (const Box& b : m_boxes) {
        // Answered boxes are left out of the page while they wait for closeBox.
        if (b.answer) continue;
        boxes.push_back({{"id", b.id},
                         {"icon", iconName(b.request.icon)},
                         {"buttons", b.request.buttons == MsgButtons::YesNo ? "YesNo" : "Ok"},
                         {"title", b.request.title.empty() ? std::string(kDefaultTitle) : b.request.title},
                         {"text", b.request.text}});
        snapshot.boxes.insert(b.id);
    }
    // Pictures no control shows any more are forgotten.
    for (auto it = m_pictures.begin(); it != m_pictures.end();)
        it = snapshot.pictures.count(it->second.id) ? std::next(it) : m_pictures.erase(it);
    // The windows JSON travels apart from the snapshot; WebState stores it and builds the
    // version-stamped state answer from it.
    m_state.publish(std::move(snapshot), nlohmann::json{{"windows", std::move(windows)}, {"boxes", std::move(boxes)}});
}

}  // namespace ventoria
