/*
 * Shows a Form as a Win32 top-level window with one child window per control, and keeps the two in
 * step. Each control has an Item linking the Control, its HWND and cached drawing state. Labels,
 * pictures and shapes are windows of a class painted here; the other kinds are standard controls
 * subclassed through subclassProc. Observer callbacks from the form call apply() and applyForm(),
 * which push only what differs into the windows. Window messages run the other way, turning user
 * edits, clicks and tab changes into form changes and events handed to the event loop by
 * deliver(). Fonts and brushes are cached per view, and a shared list of views lets a modal form
 * disable the others.
 */
#include "platform/win32/view/Win32FormView.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "platform/win32/view/PngWriter.h"
#include "platform/win32/view/Win32GifAnimation.h"

namespace ventoria {

using namespace win32;
using formview::px;

struct Win32FormView::Item {
    // Each control window's GWLP_USERDATA points at its Item, so the static window procedures find
    // the view and the control from the HWND alone.
    Win32FormView* view = nullptr;
    Control* control = nullptr;
    HWND hwnd = nullptr;
    HFONT font = nullptr;
    // Empty means no tool is registered for this control; applyToolTip compares against it to
    // choose add, update or delete.
    std::string toolTip;  // as given to the tool tip control
    // Text boxes: what their EDIT was made with (a change makes a new one).
    bool multiLine = false;
    int alignment = 0;
    // Pictures: the shown picture as 32-bit BGR rows, and its animation.
    std::shared_ptr<const RgbImage> picture;
    std::string picturePath;
    // width*height*4 bytes in BGRX order, with the fourth byte of each pixel left 0; empty when
    // there is nothing to paint.
    std::vector<uint8_t> bits;
    std::unique_ptr<GifAnimation> animation;
    // frame indexes the animation's frames; timer tells whether kAnimationTimer is set on hwnd.
    int frame = 0;
    bool timer = false;
};

namespace {
constexpr wchar_t kFormClass[] = L"VentoriaForm";
constexpr wchar_t kPaintedClass[] = L"VentoriaControl";
// Name of the window property that holds a standard control's original window procedure.
constexpr wchar_t kProcProperty[] = L"VentoriaProc";
constexpr UINT_PTR kAnimationTimer = 1;

HINSTANCE instance() {
    return GetModuleHandleW(nullptr);
}

std::vector<Win32FormView*>& allViews() {
    // Every live view in the order it was made; the destructor removes its own entry.
    static std::vector<Win32FormView*> views;
    return views;
}

bool painted(ControlKind kind) {
    return kind == ControlKind::Label || kind == ControlKind::Picture || kind == ControlKind::Shape;
}

bool isMouse(UINT msg) {
    return msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK;
}

std::wstring windowText(HWND hwnd) {
    // One extra character leaves room for the terminating null; the string is then cut to the
    // count actually copied.
    std::wstring text(size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
    return text;
}

void setText(HWND hwnd, const std::wstring& text) {
    // Skips the call when the text already matches, so unchanged text causes no repaint.
    if (windowText(hwnd) != text) SetWindowTextW(hwnd, text.c_str());
}

bool endsWithGif(const std::string& path) {
    // Compared without case: "A.GIF" matches; a path shorter than four characters never does.
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return end == ".gif";
}

RECT controlRect(const Control& c) {
    return {px(c.left()), px(c.top()), px(c.left()) + px(c.width()), px(c.top()) + px(c.height())};
}

void registerClasses() {
    // The lambda runs once, on the first call.
    static bool done = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        return true;
    }();
    (void)done;
}
}  // namespace

// ---- window classes ----------------------------------------------------------------------

static void registerWindowClasses(WNDPROC formProc, WNDPROC paintedProc) {
    // The same WNDCLASSEXW is reused for both classes with a new procedure and name; CS_DBLCLKS
    // makes double clicks arrive as WM_LBUTTONDBLCLK.
    static bool done = false;
    if (done) return;
    done = true;
    registerClasses();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = formProc;
    wc.hInstance = instance();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kFormClass;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = paintedProc;
    wc.lpszClassName = kPaintedClass;
    RegisterClassExW(&wc);
}

Win32FormView::Win32FormView(Form& form, EventLoop& loop, Win32FormView* owner)
    : m_form(form), m_loop(loop), m_owner(owner) {
    registerWindowClasses(formProc, paintedProc);
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT r{0, 0, px(form.width()), px(form.height())};
    // Grows the rectangle by the frame and caption, so that the client area, not the whole window,
    // has the form's size.
    AdjustWindowRectEx(&r, style, FALSE, 0);
    // this goes in as the create parameter; formProc sets m_window during WM_NCCREATE, so messages
    // sent while the window is being made already reach this view.
    m_window = CreateWindowExW(0, kFormClass, toWide(form.caption()).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                               r.right - r.left, r.bottom - r.top, owner ? owner->window() : nullptr, nullptr,
                               instance(), this);
    allViews().push_back(this);

    // Tab strips at the bottom, shapes above them, then the rest in the form's order.
    for (Control* c : formview::stackingOrder(form)) createItem(*c);
    // Applied only after every item exists, because apply() looks at the other items (overlaps,
    // the tab strip).
    for (const auto& item : m_items) apply(*item->control);
    form.addObserver(this);
    applyForm();
}

Win32FormView::~Win32FormView() {
    // Removed from the form and the view list first, so no change notice or modality pass reaches
    // this view while its windows go away.
    m_form.removeObserver(this);
    auto& views = allViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    if (m_window) DestroyWindow(m_window);  // the children go with it, their items still alive
    // Fonts and brushes are deleted only after the windows that used them are gone.
    for (auto& [key, f] : m_fonts) DeleteObject(f);
    for (auto& [key, b] : m_brushes) DeleteObject(b);
    // applyModality covers every view from any one of them, so the first remaining view recomputes
    // which windows this form's closing unblocks.
    if (!views.empty()) views.front()->applyModality();
}

HWND Win32FormView::control(const std::string& name, int index) const {
    Item* item = itemOf(name, index);
    return item ? item->hwnd : nullptr;
}

Win32FormView::Item* Win32FormView::itemOf(const Control& c) const {
    auto it = m_byControl.find(&c);
    return it == m_byControl.end() ? nullptr : it->second;
}

Win32FormView::Item* Win32FormView::itemOf(const std::string& name, int index) const {
    // Null when the form has no control of that name and index.
    if (!m_form.has(name, index)) return nullptr;
    return itemOf(m_form(name, index));
}

bool Win32FormView::animated(const std::string& name, int index) const {
    Item* item = itemOf(name, index);
    return item && item->animation;
}

int Win32FormView::currentFrame(const std::string& name, int index) const {
    Item* item = itemOf(name, index);
    return item && item->animation ? item->frame : -1;
}

bool Win32FormView::animating(const std::string& name, int index) const {
    Item* item = itemOf(name, index);
    return item && item->timer;
}

HFONT Win32FormView::font(double points, bool bold) {
    // Size in hundredths of a point plus boldness: 8.25 pt bold is the key (825, true).
    auto key = std::make_pair(int(std::lround(points * 100)), bold);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    return m_fonts[key] = createUiFont(points, bold);
}

HBRUSH Win32FormView::brush(uint32_t ole) {
    // Keyed by COLORREF, so two OLE colours that convert to the same colour share one brush.
    COLORREF colour = toColorRef(ole);
    auto it = m_brushes.find(colour);
    if (it != m_brushes.end()) return it->second;
    return m_brushes[colour] = CreateSolidBrush(colour);
}

// ---- controls ----------------------------------------------------------------------------

Win32FormView::Item* Win32FormView::createItem(Control& c) {
    // The Item lives in a unique_ptr, so its address, which is handed to the window, stays fixed
    // while m_items grows.
    auto item = std::make_unique<Item>();
    item->view = this;
    item->control = &c;
    Item* raw = item.get();
    m_items.push_back(std::move(item));
    m_byControl[&c] = raw;
    // Only the first tab strip becomes m_strip, the one that decides which page's controls show.
    if (c.kind() == ControlKind::TabStrip && !m_strip) m_strip = &c;
    createWindow(*raw);
    // Each new control lies above the ones made before it.
    SetWindowPos(raw->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return raw;
}

void Win32FormView::createWindow(Item& item) {
    const Control& c = *item.control;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ex = 0;
    const wchar_t* cls = kPaintedClass;
    switch (c.kind()) {
        case ControlKind::Label:
        case ControlKind::Picture:
        case ControlKind::Shape:
            break;
        case ControlKind::TextBox:
            cls = L"EDIT";
            ex = WS_EX_CLIENTEDGE;
            style |= WS_TABSTOP;
            // What the EDIT is made with is recorded here so that apply() can tell when a new EDIT
            // is needed.
            item.multiLine = c.multiLine();
            item.alignment = c.alignment();
            // For a single line, alignment 1 is right, 2 is centre, and anything else is left.
            if (item.multiLine)
                style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL;
            else
                style |= ES_AUTOHSCROLL | (c.alignment() == 1 ? ES_RIGHT : c.alignment() == 2 ? ES_CENTER : ES_LEFT);
            break;
        case ControlKind::CheckBox:
            cls = L"BUTTON";
            // Not an automatic style: a click does not change the box itself; the shown state
            // always comes from the control's value through BM_SETCHECK.
            style |= WS_TABSTOP | BS_3STATE;
            break;
        case ControlKind::OptionButton:
            cls = L"BUTTON";
            // Not automatic either: a click goes through userOption, and the mark follows the
            // control's value.
            style |= WS_TABSTOP | BS_RADIOBUTTON;
            break;
        case ControlKind::CommandButton:
            cls = L"BUTTON";
            // Owner-drawn; WM_DRAWITEM on the form calls drawButton.
            style |= WS_TABSTOP | BS_OWNERDRAW;
            break;
        case ControlKind::ProgressBar:
            cls = PROGRESS_CLASSW;
            style |= PBS_SMOOTH;
            break;
        case ControlKind::TabStrip:
            cls = WC_TABCONTROLW;
            // Owner-drawn tabs of one width; WM_DRAWITEM calls drawTab, and applyKind sets the
            // width.
            style |= WS_TABSTOP | TCS_OWNERDRAWFIXED | TCS_FIXEDWIDTH;
            break;
    }
    RECT r = controlRect(c);
    // &item is the create parameter that paintedProc stores during WM_NCCREATE; the standard
    // classes get their user data set below instead.
    HWND hwnd = CreateWindowExW(ex, cls, L"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, m_window,
                                nullptr, instance(), &item);
    item.hwnd = hwnd;
    // Cleared so that apply() sends WM_SETFONT to a newly made window.
    item.font = nullptr;
    if (cls != kPaintedClass) {
        // The standard controls are subclassed for their mouse, focus and painting.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&item));
        // The original procedure is kept in a property so subclassProc can call it and put it back
        // at WM_NCDESTROY.
        LONG_PTR original = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc));
        SetPropW(hwnd, kProcProperty, reinterpret_cast<HANDLE>(original));
    }
}

void Win32FormView::controlChanged(const Control& control) {
    // Nothing is done once the form's window has been destroyed.
    if (!m_window) return;
    if (!itemOf(control)) {
        // Added after the view was made: it goes on top of the others.
        auto owned = std::find_if(m_form.controls().begin(), m_form.controls().end(),
                                  [&](const auto& c) { return c.get() == &control; });
        // A control that is not in the form's own list gets no item and is ignored.
        if (owned == m_form.controls().end()) return;
        createItem(**owned);
    }
    apply(control);
}

void Win32FormView::formChanged(const Form&) {
    applyForm();
}

void Win32FormView::updatePages() {
    for (const auto& item : m_items) {
        const Control& c = *item->control;
        // Controls with a negative page, and the strip itself, keep the visibility apply() gave
        // them.
        if (c.page() < 0 || &c == m_strip) continue;
        bool show = formview::shown(c, m_strip);
        if (bool(GetWindowLongW(item->hwnd, GWL_STYLE) & WS_VISIBLE) != show)
            ShowWindow(item->hwnd, show ? SW_SHOWNA : SW_HIDE);
        // An animation starts or stops as its picture shows or hides.
        updateAnimation(*item);
    }
}

void Win32FormView::apply(const Control& c) {
    Item* item = itemOf(c);
    if (!m_window || !item) return;
    // Alignment matters only for a single-line EDIT, so a multi-line box is never rebuilt for an
    // alignment change.
    if (c.kind() == ControlKind::TextBox &&
        (c.multiLine() != item->multiLine || (!c.multiLine() && c.alignment() != item->alignment))) {
        // An EDIT keeps its kind and alignment: a change makes a new one in the same place.
        HWND old = item->hwnd;
        // The tool registered under the old window is deleted; item.toolTip becomes empty, so the
        // applyToolTip call below adds the tool again under the new window.
        applyToolTip(*item, true);
        // With the user data cleared, the old window's remaining messages no longer reach the item
        // while it is destroyed.
        SetWindowLongPtrW(old, GWLP_USERDATA, 0);
        createWindow(*item);
        // The new window takes the old one's place in the stacking order before the old one goes.
        SetWindowPos(item->hwnd, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        DestroyWindow(old);
    }
    HWND hwnd = item->hwnd;
    RECT r = controlRect(c);
    RECT now{};
    // The window's screen rectangle is mapped to the form's client coordinates so it can be
    // compared with controlRect.
    GetWindowRect(hwnd, &now);
    MapWindowPoints(HWND_DESKTOP, m_window, reinterpret_cast<POINT*>(&now), 2);
    if (!EqualRect(&now, &r)) MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    if (bool(IsWindowEnabled(hwnd)) != c.enabled()) EnableWindow(hwnd, c.enabled());
    HFONT f = font(c.fontSize(), c.bold());
    // WM_SETFONT is sent only when the cached font differs, and item.font is set before applyKind,
    // which measures the tab strip with it.
    if (item->font != f) {
        item->font = f;
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
    }
    applyKind(*item);
    applyToolTip(*item);
    bool show = formview::shown(c, m_strip);
    if (bool(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != show) ShowWindow(hwnd, show ? SW_SHOWNA : SW_HIDE);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Painted controls above this one show it through their transparent parts.
    for (const auto& other : m_items) {
        RECT o = controlRect(*other->control), common{};
        if (other.get() != item && painted(other->control->kind()) && IntersectRect(&common, &o, &r))
            InvalidateRect(other->hwnd, nullptr, FALSE);
    }
    updateAnimation(*item);
    if (&c == m_strip) updatePages();
}

void Win32FormView::applyKind(Item& item) {
    const Control& c = *item.control;
    HWND hwnd = item.hwnd;
    switch (c.kind()) {
        case ControlKind::Label:
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
        case ControlKind::CommandButton:
            setText(hwnd, toWide(formview::withCrLf(c.caption())));
            // A value of 1 is checked, 2 is indeterminate, and any other value is unchecked.
            if (c.kind() == ControlKind::CheckBox)
                SendMessageW(hwnd, BM_SETCHECK,
                             c.value() == 1 ? BST_CHECKED : c.value() == 2 ? BST_INDETERMINATE : BST_UNCHECKED, 0);
            // An option is checked only for a value of 1.
            if (c.kind() == ControlKind::OptionButton)
                SendMessageW(hwnd, BM_SETCHECK, c.value() == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case ControlKind::Picture:
            // The picture is converted again only when the shared image or its path has changed.
            if (c.picture() != item.picture || c.picturePath() != item.picturePath) {
                item.picture = c.picture();
                item.picturePath = c.picturePath();
                item.bits.clear();
                item.animation.reset();
                item.frame = 0;
                // The old timer is stopped; updateAnimation at the end of apply() starts one again
                // if the new picture animates.
                if (item.timer) KillTimer(hwnd, kAnimationTimer);
                item.timer = false;
                const RgbImage* image = item.picture.get();
                // A missing, empty or short image leaves bits empty, and paintControl then draws
                // nothing.
                if (image && !image->empty() &&
                    image->rgb.size() >= size_t(image->width) * size_t(image->height) * 3) {
                    item.bits.resize(size_t(image->width) * size_t(image->height) * 4);
                    for (size_t i = 0, n = size_t(image->width) * size_t(image->height); i < n; ++i) {
                        // RGB becomes BGRX: red (255,0,0) is stored as the bytes 0, 0, 255, 0.
                        item.bits[i * 4] = image->rgb[i * 3 + 2];
                        item.bits[i * 4 + 1] = image->rgb[i * 3 + 1];
                        item.bits[i * 4 + 2] = image->rgb[i * 3];
                    }
                    // Only the file's own image animates; a picture made from it (scaled, composed) stays still.
                    if (endsWithGif(item.picturePath)) {
                        auto gif = GifAnimation::load(item.picturePath);
                        // Only a GIF with more than one frame and exactly the picture's size
                        // animates; otherwise the still bits are shown.
                        if (gif && gif->frameCount() > 1 && gif->width() == image->width &&
                            gif->height() == image->height)
                            item.animation = std::move(gif);
                    }
                }
            }
            break;
        case ControlKind::Shape:
            break;
        case ControlKind::TextBox: {
            // While m_settingText is above zero, onCommand ignores EN_CHANGE, so text set here is
            // not taken for a user edit; a counter allows nested calls.
            ++m_settingText;
            // A maxLength of zero or less means 32767 characters.
            SendMessageW(hwnd, EM_SETLIMITTEXT, c.maxLength() > 0 ? c.maxLength() : 32767, 0);
            std::wstring text = toWide(item.multiLine ? formview::withCrLf(c.text()) : c.text());
            if (windowText(hwnd) != text) {
                SetWindowTextW(hwnd, text.c_str());
                if (item.multiLine) {
                    // Moves the caret to the end and scrolls to it, so the last line of the new
                    // text shows.
                    SendMessageW(hwnd, EM_SETSEL, WPARAM(-1), LPARAM(-1));
                    SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
                }
            }
            --m_settingText;
            break;
        }
        case ControlKind::ProgressBar: {
            // The range is at least 0..1 and the position is clamped into it: a maximum of 0 with
            // a value of 5 gives the range 0..1 and the position 1.
            int top = std::max(1, c.maxValue());
            SendMessageW(hwnd, PBM_SETRANGE32, 0, top);
            SendMessageW(hwnd, PBM_SETPOS, std::clamp(c.value(), 0, top), 0);
            break;
        }
        case ControlKind::TabStrip: {
            // Surplus tabs are deleted from the end; the tabs that remain are updated in place and
            // any missing ones are inserted.
            int count = int(SendMessageW(hwnd, TCM_GETITEMCOUNT, 0, 0));
            while (count > c.tabCount()) SendMessageW(hwnd, TCM_DELETEITEM, --count, 0);
            for (int page = 0; page < c.tabCount(); ++page) {
                std::wstring caption = toWide(formview::withCrLf(c.tabCaption(page)));
                TCITEMW tab{};
                tab.mask = TCIF_TEXT;
                tab.pszText = caption.data();
                SendMessageW(hwnd, page < count ? TCM_SETITEMW : TCM_INSERTITEMW, page, reinterpret_cast<LPARAM>(&tab));
            }
            // The tabs share the strip's width; the row is the font's height and a margin.
            HDC dc = GetDC(hwnd);
            HGDIOBJ was = SelectObject(dc, item.font);
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            SelectObject(dc, was);
            ReleaseDC(hwnd, dc);
            // Example: 204 px wide with 4 tabs gives (204-4)/4 = 50 px a tab; with no tabs the
            // width is used whole.
            int width = px(c.width()) - 4;
            int tabWidth = c.tabCount() > 0 ? std::max(1, width / c.tabCount()) : width;
            SendMessageW(hwnd, TCM_SETITEMSIZE, 0, MAKELPARAM(tabWidth, tm.tmHeight + 10));
            // The selection is set only for a valid page that differs from the current one; an
            // out-of-range value leaves the selection alone.
            if (c.value() >= 0 && c.value() < c.tabCount() && SendMessageW(hwnd, TCM_GETCURSEL, 0, 0) != c.value())
                SendMessageW(hwnd, TCM_SETCURSEL, c.value(), 0);
            break;
        }
    }
}

std::string Win32FormView::toolTip(const std::string& name, int index) const {
    Item* item = itemOf(name, index);
    // Empty when the control is unknown, when no tool tip window exists yet, or when no tool is
    // registered for it.
    if (!item || !m_tooltips) return {};
    wchar_t text[1024] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(item->hwnd);
    tool.lpszText = text;
    if (!SendMessageW(m_tooltips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) return {};
    // Reads at most 1024 wide characters, the size of the buffer above.
    SendMessageW(m_tooltips, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    return fromWide(text);
}

// One tool of the window's tool tip control per control that has a tip; the control's mouse
// messages are relayed to it.
void Win32FormView::applyToolTip(Item& item, bool remove) {
    // With remove the wanted tip is empty, so a registered tool is deleted.
    std::string want = remove ? std::string() : item.control->toolTip();
    if (want == item.toolTip) return;
    // The tool tip window is made only the first time a tip has to change.
    if (!m_tooltips) {
        m_tooltips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr,
                                     instance(), nullptr);
        SendMessageW(m_tooltips, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    std::wstring text = toWide(formview::withCrLf(want));
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // With TTF_IDISHWND, uId is the control's HWND and the tool covers that whole window.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(item.hwnd);
    tool.lpszText = text.data();
    // An empty tip deletes the tool; a tip where there was none adds it; otherwise only the text
    // changes.
    if (want.empty())
        SendMessageW(m_tooltips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    else if (item.toolTip.empty())
        SendMessageW(m_tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    else
        SendMessageW(m_tooltips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    item.toolTip = want;
}

void Win32FormView::relayToTip(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!m_tooltips) return;
    // The relayed MSG carries the message time and the cursor's screen position.
    MSG m{hwnd, msg, wp, lp, DWORD(GetMessageTime()), {}};
    GetCursorPos(&m.pt);
    SendMessageW(m_tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

void Win32FormView::updateAnimation(Item& item) {
    if (!item.animation) return;
    // An animation runs only while the form is visible and its control is shown.
    bool run = m_form.visible() && formview::shown(*item.control, m_strip);
    if (run && !item.timer) {
        // Each timer period is the delay of the frame now shown; paintedProc sets the next one at
        // every tick.
        SetTimer(item.hwnd, kAnimationTimer, UINT(item.animation->frame(item.frame).delayMs), nullptr);
        item.timer = true;
    } else if (!run && item.timer) {
        // A hidden animation does not wake the program; it goes on from the same frame.
        KillTimer(item.hwnd, kAnimationTimer);
        item.timer = false;
    }
}

void Win32FormView::applyForm() {
    if (!m_window) return;
    // m_applyingForm tells the WM_SIZE handler that the window changes below come from the form,
    // not the user.
    m_applyingForm = true;
    setText(m_window, toWide(m_form.caption()));
    DWORD style = DWORD(GetWindowLongW(m_window, GWL_STYLE));
    RECT r{0, 0, px(m_form.width()), px(m_form.height())};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // With left and top both 0, the window keeps the place the system gave it.
    if (m_form.left() == 0 && m_form.top() == 0) flags |= SWP_NOMOVE;
    RECT client{};
    GetClientRect(m_window, &client);
    // A minimised window is not resized; otherwise it moves or resizes only when the client size
    // differs or a position is set.
    if (!IsIconic(m_window) &&
        (client.right != px(m_form.width()) || client.bottom != px(m_form.height()) || !(flags & SWP_NOMOVE)))
        SetWindowPos(m_window, nullptr, px(m_form.left()), px(m_form.top()), r.right - r.left, r.bottom - r.top,
                     flags);
    RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    applyModality();
    if (m_form.focus() != m_shownFocus) {
        m_shownFocus = m_form.focus();
        // m_shownFocus records the focus last applied, so SetFocus runs only when the form's focus
        // has changed since then.
        for (const auto& item : m_items)
            if (item->control->id() == m_shownFocus) SetFocus(item->hwnd);
    }
    // Hidden, minimised, restored or shown, in that order; only the first plain show also brings
    // the window to the foreground.
    if (!m_form.visible()) {
        if (IsWindowVisible(m_window)) ShowWindow(m_window, SW_HIDE);
    } else if (m_form.minimized()) {
        if (!IsWindowVisible(m_window) || !IsIconic(m_window)) ShowWindow(m_window, SW_SHOWMINNOACTIVE);
    } else if (IsIconic(m_window)) {
        ShowWindow(m_window, SW_RESTORE);
    } else if (!IsWindowVisible(m_window)) {
        ShowWindow(m_window, SW_SHOW);
        SetForegroundWindow(m_window);
    }
    // Runs after the visibility changes, so animations follow the form's new state.
    for (const auto& item : m_items) updateAnimation(*item);
    m_applyingForm = false;
}

// A visible modal form disables its owner's window, or every other window when it has none.
void Win32FormView::applyModality() {
    for (Win32FormView* v : allViews()) {
        bool blocked = false;
        // Example: a modal B owned by A disables A and leaves C enabled; an ownerless modal D
        // disables every other view. A form that is not enabled is always disabled.
        for (Win32FormView* m : allViews())
            if (m != v && m->m_form.modal() && m->m_form.visible() && (!m->m_owner || m->m_owner == v))
                blocked = true;
        bool enable = v->m_form.enabled() && !blocked;
        if (v->m_window && bool(IsWindowEnabled(v->m_window)) != enable) EnableWindow(v->m_window, enable);
    }
}

// ---- painting ------------------------------------------------------------------------------

// What lies under a painted control: the form's colour, the bodies of tab strips and the
// painted controls below it.
void Win32FormView::paintBackdrop(HDC dc, const Control& c, int dx, int dy) {
    // own is in the form's coordinates; dx, dy is where the control's top-left lands in dc.
    RECT own = controlRect(c);
    RECT all{dx, dy, dx + own.right - own.left, dy + own.bottom - own.top};
    FillRect(dc, &all, brush(m_form.backColor()));
    for (const auto& item : m_items) {
        const Control& o = *item->control;
        // Only items before c in m_items are drawn, those below it in the stacking order, since
        // each new item went on top.
        if (&o == &c) break;
        RECT r = controlRect(o), common{};
        if (!formview::shown(o, m_strip) || !IntersectRect(&common, &r, &own)) continue;
        int ox = dx + r.left - own.left, oy = dy + r.top - own.top;
        if (o.kind() == ControlKind::TabStrip) {
            RECT body{0, 0, r.right - r.left, r.bottom - r.top};
            // With FALSE, TCM_ADJUSTRECT turns the strip's whole rectangle into its display area,
            // the body inside the tabs and frame.
            SendMessageW(item->hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&body));
            OffsetRect(&body, ox, oy);
            FillRect(dc, &body, brush(o.backColor()));
        } else if (painted(o.kind())) {
            // withBackdrop false draws only that control, so the loop does not recurse again.
            paintControl(dc, o, ox, oy, false);
        }
    }
}

void Win32FormView::paintControl(HDC dc, const Control& c, int dx, int dy, bool withBackdrop) {
    Item* item = itemOf(c);
    if (!item) return;
    // SaveDC and the final RestoreDC undo the clip, font, pen, brush and colours set while
    // drawing.
    int saved = SaveDC(dc);
    RECT own = controlRect(c);
    int w = own.right - own.left, h = own.bottom - own.top;
    IntersectClipRect(dc, dx, dy, dx + w, dy + h);
    if (withBackdrop) paintBackdrop(dc, c, dx, dy);
    RECT box{dx, dy, dx + w, dy + h};
    switch (c.kind()) {
        case ControlKind::Label: {
            // A transparent label leaves the backdrop showing behind its text.
            if (!c.transparent()) FillRect(dc, &box, brush(c.backColor()));
            // The text is grey when the control or its form is disabled.
            bool enabled = c.enabled() && m_form.enabled();
            SetTextColor(dc, enabled ? toColorRef(c.foreColor()) : GetSysColor(COLOR_GRAYTEXT));
            SetBkMode(dc, TRANSPARENT);
            SelectObject(dc, font(c.fontSize(), c.bold()));
            std::wstring text = toWide(formview::withCrLf(c.caption()));
            UINT align = c.alignment() == 1 ? DT_RIGHT : c.alignment() == 2 ? DT_CENTER : DT_LEFT;
            DrawTextW(dc, text.c_str(), int(text.size()), &box, align | DT_TOP | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
            break;
        }
        case ControlKind::Picture: {
            if (item->bits.empty() || !item->picture) break;
            int iw = item->picture->width, ih = item->picture->height;
            // With stretch the picture fills the control; without it, it is drawn at its own size
            // from the top-left and clipped to the control.
            int ow = c.stretch() ? w : iw, oh = c.stretch() ? h : ih;
            BITMAPINFO bmi = topDownBitmapInfo(iw, ih);
            SetStretchBltMode(dc, HALFTONE);
            // The brush origin is set after HALFTONE, as StretchBlt needs in that mode.
            SetBrushOrgEx(dc, 0, 0, nullptr);
            if (item->animation) {
                // The frames have transparent parts: blended over what lies beneath.
                void* bits = nullptr;
                HBITMAP frame = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
                if (!frame) break;
                // The frame is copied whole into a DIB of the picture's size, which applyKind made
                // sure is the GIF's size.
                const auto& pixels = item->animation->frame(item->frame).bgra;
                std::copy(pixels.begin(), pixels.end(), static_cast<uint8_t*>(bits));
                HDC mem = CreateCompatibleDC(dc);
                HGDIOBJ was = SelectObject(mem, frame);
                // AC_SRC_ALPHA blends by each pixel's own alpha, with a constant alpha of 255.
                BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
                AlphaBlend(dc, dx, dy, ow, oh, mem, 0, 0, iw, ih, blend);
                SelectObject(mem, was);
                DeleteDC(mem);
                DeleteObject(frame);
            } else {
                // A still picture is copied opaque, with no blending.
                StretchDIBits(dc, dx, dy, ow, oh, 0, 0, iw, ih, item->bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
            }
            break;
        }
        case ControlKind::Shape: {
            // A negative border width counts as none.
            int bw = std::max(0, c.borderWidth());
            HPEN pen = bw > 0 ? CreatePen(PS_INSIDEFRAME, bw, toColorRef(c.borderColor())) : nullptr;
            HBRUSH fill = c.transparent() ? nullptr : CreateSolidBrush(toColorRef(c.fillColor()));
            SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
            SelectObject(dc, fill ? static_cast<HGDIOBJ>(fill) : GetStockObject(NULL_BRUSH));
            // Without a pen GDI leaves out the right and bottom edge of the fill.
            int r = box.right + (pen ? 0 : 1), b = box.bottom + (pen ? 0 : 1);
            switch (c.shapeStyle()) {
                case ShapeStyle::Rectangle:
                    Rectangle(dc, box.left, box.top, r, b);
                    break;
                case ShapeStyle::RoundedRectangle: {
                    int radius = std::min(w, h) / 6;
                    RoundRect(dc, box.left, box.top, r, b, 2 * radius, 2 * radius);
                    break;
                }
                case ShapeStyle::Oval:
                    Ellipse(dc, box.left, box.top, r, b);
                    break;
            }
            // The DC is restored before the pen and brush are deleted, so neither is still
            // selected when it is deleted.
            RestoreDC(dc, saved);
            saved = 0;
            if (pen) DeleteObject(pen);
            if (fill) DeleteObject(fill);
            break;
        }
        default:
            break;
    }
    if (saved) RestoreDC(dc, saved);
}

void Win32FormView::drawButton(const DRAWITEMSTRUCT& d, const Control& c) {
    // A push-button frame first, then a face 2 px inside it in the back colour; a pressed button
    // draws its text 1 px down and right.
    HDC dc = d.hDC;
    RECT r = d.rcItem;
    bool pressed = d.itemState & ODS_SELECTED;
    bool disabled = d.itemState & ODS_DISABLED;
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    RECT face = r;
    InflateRect(&face, -2, -2);
    FillRect(dc, &face, brush(c.backColor()));
    if (pressed) OffsetRect(&face, 1, 1);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : toColorRef(c.foreColor()));
    HGDIOBJ was = SelectObject(dc, font(c.fontSize(), c.bold()));
    std::wstring text = toWide(formview::withCrLf(c.caption()));
    RECT size = face;
    // DT_CALCRECT only measures the wrapped text, leaving the face untouched: a 40 px face with 16
    // px of text moves the text down (40-16)/2 = 12 px.
    DrawTextW(dc, text.c_str(), int(text.size()), &size, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    RECT place = face;
    place.top += std::max(0L, ((face.bottom - face.top) - (size.bottom - size.top)) / 2);
    DrawTextW(dc, text.c_str(), int(text.size()), &place, DT_CENTER | DT_WORDBREAK);
    SelectObject(dc, was);
    // The focus rectangle is drawn 4 px inside the button's edge.
    if (d.itemState & ODS_FOCUS) {
        RECT focus = r;
        InflateRect(&focus, -4, -4);
        DrawFocusRect(dc, &focus);
    }
}

void Win32FormView::drawTab(const DRAWITEMSTRUCT& d, const Control& c) {
    int page = int(d.itemID);
    // Item ids outside the control's tabs are not drawn.
    if (page < 0 || page >= c.tabCount()) return;
    HDC dc = d.hDC;
    RECT r = d.rcItem;
    SetBkMode(dc, TRANSPARENT);
    bool enabled = c.tabEnabled(page) && c.enabled() && m_form.enabled();
    SetTextColor(dc, enabled ? toColorRef(c.foreColor()) : GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ was = SelectObject(dc, font(c.fontSize(), c.bold()));
    std::wstring text = toWide(c.tabCaption(page));
    // One line, centred both ways, cut with an ellipsis when the tab is too narrow.
    DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(dc, was);
}

// The strip's body in its back colour, inside the frame the tab control draws.
void Win32FormView::paintTabBody(HWND hwnd, HDC dc, const Control& c) {
    RECT body{};
    // The client rectangle narrowed by TCM_ADJUSTRECT to the area inside the tabs and frame.
    GetClientRect(hwnd, &body);
    SendMessageW(hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&body));
    FillRect(dc, &body, brush(c.backColor()));
}

bool Win32FormView::saveScreenshot(const std::string& pngPath) {
    // Only a visible window that is not minimised can be captured.
    if (!m_window || !IsWindowVisible(m_window) || IsIconic(m_window)) return false;
    // RDW_UPDATENOW paints everything at once and GdiFlush finishes the drawing, so the copy below
    // sees the current state.
    RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    GdiFlush();
    RECT rc{};
    GetClientRect(m_window, &rc);
    int w = rc.right, h = rc.bottom;
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO bmi = topDownBitmapInfo(w, h);
    HDC screen = GetDC(m_window);
    void* bits = nullptr;
    // A top-down 32-bit section; its bytes are BGRX and are turned into RGB below.
    HBITMAP shot = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ was = SelectObject(mem, shot);
    // ok is false when the section could not be made or the copy failed, and then no file is
    // written.
    bool ok = shot && BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    GdiFlush();
    RgbImage image;
    if (ok) {
        image.width = w;
        image.height = h;
        image.rgb.resize(size_t(w) * size_t(h) * 3);
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
            image.rgb[i * 3] = p[i * 4 + 2];
            image.rgb[i * 3 + 1] = p[i * 4 + 1];
            image.rgb[i * 3 + 2] = p[i * 4];
        }
    }
    SelectObject(mem, was);
    DeleteDC(mem);
    if (shot) DeleteObject(shot);
    ReleaseDC(m_window, screen);
    return ok && writePng(image, pngPath);
}

// ---- messages ------------------------------------------------------------------------------

LRESULT CALLBACK Win32FormView::formProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE carries the view; its pointer goes into the user data and m_window is set, so
    // the later creation messages reach onFormMessage. Messages before it go to DefWindowProcW.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<Win32FormView*>(cs->lpCreateParams)->m_window = hwnd;
    }
    auto* view = reinterpret_cast<Win32FormView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // WM_NCDESTROY is the last message: the pointer is cleared and m_window set to null, so the
    // destructor does not destroy the window again.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (view) view->m_window = nullptr;
        view = nullptr;
    }
    return view ? view->onFormMessage(msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Win32FormView::onFormMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND: {
            RECT rc{};
            GetClientRect(m_window, &rc);
            // The form paints its own background in its back colour; returning 1 tells Windows it
            // is erased.
            FillRect(reinterpret_cast<HDC>(wp), &rc, brush(m_form.backColor()));
            return 1;
        }
        case WM_CLOSE:
            // The form decides whether its window shows; a close is only a request.
            closeRequested();
            return 0;
        // Only a change away from the form's minimized state is stored, never one caused by
        // applyForm or while the window is hidden.
        case WM_SIZE:
            // The user minimised or restored the window.
            if (!m_applyingForm && IsWindowVisible(m_window) && (wp == SIZE_MINIMIZED || wp == SIZE_RESTORED) &&
                (wp == SIZE_MINIMIZED) != m_form.minimized())
                m_form.setMinimized(wp == SIZE_MINIMIZED);
            return 0;
        case WM_COMMAND:
            return onCommand(wp, lp);
        case WM_NOTIFY:
            return onNotify(lp);
        case WM_DRAWITEM:
            return onDrawItem(lp);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return onControlColor(msg, wp, lp);
        default:
            break;
    }
    if (isMouse(msg)) {
        // Only the window's own surface (and what shapes let through) reaches it.
        onMouse(m_window, m_window, msg, lp, m_form.name(), -1, true);
        return 0;
    }
    return DefWindowProcW(m_window, msg, wp, lp);
}

namespace {
Win32FormView::Item* itemOfWindow(HWND hwnd) {
    // Every control window of any view holds its Item in the user data, so callers also check
    // item->view.
    return hwnd ? reinterpret_cast<Win32FormView::Item*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}
}  // namespace

LRESULT Win32FormView::onCommand(WPARAM wp, LPARAM lp) {
    Item* item = itemOfWindow(reinterpret_cast<HWND>(lp));
    // Notices from windows that are not this view's controls are ignored.
    if (!item || item->view != this) return 0;
    Control& c = *item->control;
    UINT code = HIWORD(wp);
    switch (c.kind()) {
        case ControlKind::TextBox:
            // An EN_CHANGE while applyKind sets the text is not a user edit.
            if (code == EN_CHANGE && m_settingText == 0) userEdited(c, item->hwnd);
            break;
        case ControlKind::CheckBox:
            if (code == BN_CLICKED) userChecked(c);
            break;
        // Their second click of a double click comes as BN_DOUBLECLICKED.
        case ControlKind::OptionButton:
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED) userOption(c);
            break;
        case ControlKind::CommandButton:
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED) deliver(FormEvent::Click, c.name(), c.index());
            break;
        default:
            break;
    }
    return 0;
}

LRESULT Win32FormView::onNotify(LPARAM lp) {
    auto* header = reinterpret_cast<NMHDR*>(lp);
    Item* item = itemOfWindow(header->hwndFrom);
    if (!item || item->view != this) return 0;
    // TCN_SELCHANGE comes after the user has picked a tab; the picked tab is read back and handed
    // to userTab.
    if (item->control->kind() == ControlKind::TabStrip && header->code == TCN_SELCHANGE)
        userTab(*item->control, int(SendMessageW(item->hwnd, TCM_GETCURSEL, 0, 0)));
    return 0;
}

LRESULT Win32FormView::onDrawItem(LPARAM lp) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    Item* item = itemOfWindow(d->hwndItem);
    // FALSE tells Windows the item was not drawn here.
    if (!item || item->view != this) return FALSE;
    if (d->CtlType == ODT_BUTTON)
        drawButton(*d, *item->control);
    else if (d->CtlType == ODT_TAB)
        drawTab(*d, *item->control);
    return TRUE;
}

LRESULT Win32FormView::onControlColor(UINT msg, WPARAM wp, LPARAM lp) {
    Item* item = itemOfWindow(reinterpret_cast<HWND>(lp));
    // Colours of windows that are not this view's controls are left to DefWindowProcW.
    if (!item || item->view != this) return DefWindowProcW(m_window, msg, wp, lp);
    const Control& c = *item->control;
    HDC dc = reinterpret_cast<HDC>(wp);
    switch (c.kind()) {
        case ControlKind::TextBox:
            SetTextColor(dc, toColorRef(c.foreColor()));
            SetBkColor(dc, toColorRef(c.backColor()));
            return reinterpret_cast<LRESULT>(brush(c.backColor()));
        case ControlKind::CheckBox:
        case ControlKind::OptionButton: {
            SetTextColor(dc, toColorRef(c.foreColor()));
            SetBkMode(dc, TRANSPARENT);
            // A transparent box shows the colour it lies on: a tab strip's body or the form.
            uint32_t back = c.backColor();
            // A transparent box takes the colour of the last tab strip below it that wholly
            // contains it, else the form's: a box at (10,10)-(50,30) over a strip at
            // (0,0)-(200,100) takes the strip's colour; a box half over the strip keeps the form's
            // colour.
            if (c.transparent()) {
                back = m_form.backColor();
                RECT own = controlRect(c);
                for (const auto& other : m_items) {
                    const Control& o = *other->control;
                    if (&o == &c) break;
                    RECT r = controlRect(o), common{};
                    if (o.kind() == ControlKind::TabStrip && formview::shown(o, m_strip) &&
                        IntersectRect(&common, &r, &own) && EqualRect(&common, &own))
                        back = o.backColor();
                }
            }
            SetBkColor(dc, toColorRef(back));
            // The returned brush paints the control's background.
            return reinterpret_cast<LRESULT>(brush(back));
        }
        default:
            return DefWindowProcW(m_window, msg, wp, lp);
    }
}

LRESULT CALLBACK Win32FormView::paintedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The create parameter is the Item that createWindow passed in.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    Item* item = itemOfWindow(hwnd);
    // Messages before the Item is known, and WM_NCDESTROY, go to DefWindowProcW; at WM_NCDESTROY
    // the user data is cleared first.
    if (!item || msg == WM_NCDESTROY) {
        if (msg == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    Win32FormView* view = item->view;
    const Control& c = *item->control;
    switch (msg) {
        case WM_NCHITTEST:
            // A drawn shape lets the mouse through to what lies beneath.
            if (c.kind() == ControlKind::Shape) return HTTRANSPARENT;
            break;
        case WM_ERASEBKGND:
            // All drawing happens in WM_PAINT over an off-screen bitmap, so the erase is skipped
            // to avoid flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT rc{};
            GetClientRect(hwnd, &rc);
            // Drawn off screen first: the backdrop and the control make one picture.
            HDC mem = CreateCompatibleDC(dc);
            // At least 1x1, so a control of zero size still gets a bitmap that can be made.
            HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1L, rc.right), std::max(1L, rc.bottom));
            HGDIOBJ was = SelectObject(mem, bitmap);
            view->paintControl(mem, c, 0, 0, true);
            BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
            SelectObject(mem, was);
            DeleteObject(bitmap);
            DeleteDC(mem);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            // WM_PRINTCLIENT draws straight into the DC it is given, with the backdrop.
            view->paintControl(reinterpret_cast<HDC>(wp), c, 0, 0, true);
            return 0;
        case WM_TIMER:
            if (wp == kAnimationTimer && item->animation) {
                // Frames wrap around: with 3 frames the order is 0, 1, 2, 0.
                item->frame = (item->frame + 1) % item->animation->frameCount();
                SetTimer(hwnd, kAnimationTimer, UINT(item->animation->frame(item->frame).delayMs), nullptr);
                InvalidateRect(hwnd, nullptr, FALSE);
                return 0;
            }
            break;
        case WM_SETCURSOR:
            // The hand shows only over the client area.
            if (c.handCursor() && LOWORD(lp) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
                return TRUE;
            }
            break;
        default:
            break;
    }
    if (isMouse(msg)) {
        view->relayToTip(hwnd, msg, wp, lp);
        // Capture on a press keeps the release coming here even outside the control; onMouse then
        // finds the point outside the client area.
        if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) SetCapture(hwnd);
        if (msg == WM_LBUTTONUP && GetCapture() == hwnd) ReleaseCapture();
        view->onMouse(hwnd, hwnd, msg, lp, c.name(), c.index(), formview::clicksFromMouse(c.kind()));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Win32FormView::subclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The original procedure is fetched from the property at every message.
    auto original = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kProcProperty));
    Item* item = itemOfWindow(hwnd);
    // The original procedure is put back and the property and user data removed before
    // WM_NCDESTROY is passed on.
    if (msg == WM_NCDESTROY) {
        RemovePropW(hwnd, kProcProperty);
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return CallWindowProcW(original, hwnd, msg, wp, lp);
    }
    if (!item) return CallWindowProcW(original, hwnd, msg, wp, lp);
    Win32FormView* view = item->view;
    Control& c = *item->control;
    switch (msg) {
        case WM_SETFOCUS:
            // The user moved the keyboard focus: the form follows.
            view->m_shownFocus = c.id();
            // m_shownFocus is set first, so the applyForm that follows the form's focus change
            // does not call SetFocus again.
            view->m_form.setFocus(c);
            break;
        case WM_SETCURSOR:
            if (c.handCursor() && LOWORD(lp) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
                return TRUE;
            }
            break;
        case WM_PAINT:
            if (c.kind() == ControlKind::TabStrip) {
                // The tab control paints itself first; its body is then filled over through a DC
                // of its own.
                LRESULT r = CallWindowProcW(original, hwnd, msg, wp, lp);
                HDC dc = GetDC(hwnd);
                view->paintTabBody(hwnd, dc, c);
                ReleaseDC(hwnd, dc);
                return r;
            }
            break;
        case WM_PRINTCLIENT:
            if (c.kind() == ControlKind::TabStrip) {
                LRESULT r = CallWindowProcW(original, hwnd, msg, wp, lp);
                view->paintTabBody(hwnd, reinterpret_cast<HDC>(wp), c);
                return r;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (c.kind() == ControlKind::TabStrip) {
                // A disabled tab cannot be chosen.
                TCHITTESTINFO hit{{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, 0};
                int page = int(SendMessageW(hwnd, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
                // Returning without calling the original procedure keeps a disabled tab from being
                // selected, and the form hears of no press on it.
                if (page >= 0 && page < c.tabCount() && !c.tabEnabled(page)) return 0;
            }
            break;
        default:
            break;
    }
    if (!isMouse(msg)) return CallWindowProcW(original, hwnd, msg, wp, lp);
    view->relayToTip(hwnd, msg, wp, lp);
    // The control does its own work with the mouse first; the form hears of it after.
    std::string name = c.name();
    // The name above, the index and the clicks flag are copied now because the control may no
    // longer exist after the original procedure has run.
    int index = c.index();
    bool clicks = formview::clicksFromMouse(c.kind());
    if (msg == WM_LBUTTONDOWN) {
        // A press is recorded before the control handles it, and no onMouse follows it.
        view->m_clicks.press(hwnd);
        return CallWindowProcW(original, hwnd, msg, wp, lp);
    }
    LRESULT r = CallWindowProcW(original, hwnd, msg, wp, lp);
    // The control's own work may have ended the view (a click that closed the form).
    if (IsWindow(hwnd) && itemOfWindow(hwnd) == item) view->onMouse(hwnd, hwnd, msg, lp, name, index, clicks);
    return r;
}

// A click is a press and a release of the left button on the same control; a double click
// replaces the second click. Returns whether it was a mouse event.
bool Win32FormView::onMouse(const void* source, HWND hwnd, UINT msg, LPARAM lp, const std::string& name, int index,
                            bool clicks) {
    switch (msg) {
        case WM_MOUSEMOVE: {
            // Windows repeats a move without moving (after a click, a cursor change): one each.
            static HWND lastWindow = nullptr;
            static LPARAM lastPoint = -1;
            if (hwnd == lastWindow && lp == lastPoint) return true;
            lastWindow = hwnd;
            lastPoint = lp;
            deliver(FormEvent::MouseMove, name, index);
            return true;
        }
        case WM_LBUTTONDOWN:
            m_clicks.press(source);
            return true;
        case WM_LBUTTONDBLCLK:
            // m_clicks decides, from the same source and the clicks flag, whether a DblClick is
            // delivered.
            if (m_clicks.doubleClick(source, clicks)) deliver(FormEvent::DblClick, name, index);
            return true;
        case WM_LBUTTONUP: {
            RECT rc{};
            GetClientRect(hwnd, &rc);
            POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            // A release counts only inside the client area; m_clicks decides from that whether it
            // is a Click.
            if (m_clicks.release(source, PtInRect(&rc, at), clicks)) deliver(FormEvent::Click, name, index);
            return true;
        }
        default:
            return false;
    }
}

// ---- to the form -----------------------------------------------------------------------------

// The handler may destroy this view: nothing of it is touched after dispatch.
void Win32FormView::deliver(FormEvent event, const std::string& name, int index) {
    // The name is copied and the form and loop taken as references of their own, so the dispatched
    // lambda captures nothing of this view.
    std::string control = name;
    std::string where = formview::eventPlace(m_form, event, control, index);
    Form& form = m_form;
    EventLoop& loop = m_loop;
    loop.dispatch(where, [&form, &control, event, index] { form.fire(event, control, index); });
}

void Win32FormView::closeRequested() {
    // The handler is copied so it lives on if the view is destroyed during dispatch; with no
    // handler the event loop quits with 0.
    std::function<void()> handler = m_closeHandler;
    if (!handler) {
        m_loop.quit(0, "window " + m_form.name() + " closed");
        return;
    }
    EventLoop& loop = m_loop;
    loop.dispatch(m_form.name() + " close", handler);
}

void Win32FormView::userEdited(Control& c, HWND edit) {
    std::string text = fromWide(windowText(edit));
    // A multi-line box's text goes through formview::withCrLf before it is stored.
    if (c.kind() == ControlKind::TextBox && c.multiLine()) text = formview::withCrLf(text);
    // A Change event is delivered only when storeEdit reports a change.
    if (formview::storeEdit(c, text)) deliver(FormEvent::Change, c.name(), c.index());
}

void Win32FormView::userChecked(Control& c) {
    if (formview::storeCheck(c)) deliver(FormEvent::Click, c.name(), c.index());
}

void Win32FormView::userOption(Control& c) {
    if (formview::storeOption(c))
        deliver(FormEvent::Click, c.name(), c.index());
    else
        apply(c);  // a click on the selected option leaves it selected
}

void Win32FormView::userTab(Control& c, int page) {
    // When storeTab refuses the page, apply() sets the strip's shown selection back to the
    // control's value.
    if (formview::storeTab(c, page))
        deliver(FormEvent::Click, c.name(), c.index());
    else
        apply(c);
}

}  // namespace ventoria
