// The Win32 view of a form: its windows, their updates from the model, the user's actions
// back to the form, screenshots, picture animation and message boxes. Runs with a display
// (under wine: Xvfb).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/VirtualEventLoop.h"
#include "platform/win32/view/PngWriter.h"
#include "platform/win32/view/Win32FormView.h"
#include "platform/win32/view/Win32MessageBoxes.h"

#include <commctrl.h>
#include <wincodec.h>

namespace ventoria {
namespace {

using win32::fromWide;
using win32::toWide;

// Handles the window messages that are waiting.
void pump() {
    // PeekMessageW returns at once on an empty queue, so pump never blocks; tests call it so that
    // posted messages reach the view before they check anything.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

std::string text(HWND hwnd) {
    // One more character makes room for the terminator that GetWindowTextW writes; resizing to the
    // count it returns drops the terminator again.
    std::wstring t(size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    t.resize(size_t(GetWindowTextW(hwnd, t.data(), int(t.size()))));
    return fromWide(t);
}

std::string className(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    std::string s = fromWide(name);
    // Lowercasing makes the class names comparable however the system spells them, e.g. "Button"
    // as "button".
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

RECT placeIn(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    // MapWindowPoints treats the RECT as two POINTs and turns screen coordinates into the parent's
    // client coordinates.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool shows(HWND hwnd) {
    // Reads the window's own WS_VISIBLE flag; IsWindowVisible would also need every ancestor to be
    // visible.
    return GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE;
}

// A picture of one colour.
std::shared_ptr<const RgbImage> plainPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    auto image = std::make_shared<RgbImage>();
    image->width = w;
    image->height = h;
    // Three bytes per pixel, row after row, with no padding.
    for (int i = 0; i < w * h; ++i) image->rgb.insert(image->rgb.end(), {r, g, b});
    return image;
}

// A file of the test data, as wine reaches the build machine's folders (drive Z:).
std::string dataFile(const std::string& relative) {
    std::string base = VENTORIA_TEST_DATA;
    if (!base.empty() && base[0] == '/') base = "Z:" + base;
    return base + "/" + relative;
}

// A 400 x 300 pixel window with one control of each kind and a two-page tab strip holding
// one label on each page.
class Win32FormViewTest : public ::testing::Test {
protected:
    // Sizes and places are in twips, and the expected pixels are these numbers divided by 15 and
    // truncated: the 6000 × 4500 form gives a 400 × 300 client area, and ShapeErr at 3000,150
    // sized 1500 × 750 gives {200,10,300,60}.
    Win32FormViewTest() : form("FrmProva", 6000, 4500) {
        form.setCaption("Prova città");
        form.setBackColor(rgbToOle(200, 220, 240));
        // The third argument is the control's index, with -1 for none, as in the "(-1)" of the
        // recorded events; the optional last one, used for LabelPagina, is the tab page it sits
        // on.
        Control& shape = form.add(ControlKind::Shape, "ShapeErr", -1, 3000, 150, 1500, 750);
        shape.setFillColor(rgbToOle(255, 0, 0));
        shape.setTransparent(false);
        shape.setBorderWidth(0);
        Control& label = form.add(ControlKind::Label, "LabelPrincipale", 0, 150, 150, 2700, 300);
        label.setCaption("Previsione");
        label.setBackColor(rgbToOle(0, 128, 255));
        form.add(ControlKind::Picture, "ImageMeteo", 2, 150, 600, 600, 450).setPicture(plainPicture(8, 6, 0, 200, 0));
        form.add(ControlKind::ProgressBar, "Barra", -1, 4500, 600, 1200, 300).setValue(40);
        form.add(ControlKind::CheckBox, "CheckImp", 0, 150, 1200, 2250, 300).setCaption("Cielo");
        form.add(ControlKind::TextBox, "TextMin", -1, 3000, 1200, 1500, 300).setText("12");
        form.add(ControlKind::CommandButton, "CmdOk", -1, 4500, 1200, 1200, 375).setCaption("OK");
        form.add(ControlKind::OptionButton, "OptVento", 0, 150, 1500, 1200, 300).setCaption("Nord");
        Control& south = form.add(ControlKind::OptionButton, "OptVento", 1, 1500, 1500, 1200, 300);
        south.setCaption("Sud");
        south.setEnabled(false);
        Control& tabs = form.add(ControlKind::TabStrip, "SSTab1", -1, 0, 1800, 6000, 2700);
        tabs.setTabCount(3);
        tabs.setTabCaption(0, "Uno");
        tabs.setTabCaption(1, "Due");
        tabs.setTabCaption(2, "Tre");
        // The third tab stays disabled so that the "disabled tab" case can expect no event.
        tabs.setTabEnabled(2, false);
        form.add(ControlKind::Label, "LabelPagina", 0, 300, 2700, 2000, 300, 0).setCaption("pagina 0");
        form.add(ControlKind::Label, "LabelPagina", 1, 300, 2700, 2000, 300, 1).setCaption("pagina 1");
        // Failures inside handlers are collected here, so tests can assert that none escaped.
        loop.setUnhandledReporter([this](const std::string& where, const std::string& what) {
            unhandled.push_back(where + ": " + what);
        });
        // The view is created before the form is shown, and pump lets the creation messages be
        // handled before any test begins.
        view = std::make_unique<Win32FormView>(form, loop);
        form.setVisible(true);
        pump();
    }

    HWND w(const std::string& name, int index = -1) { return view->control(name, index); }
    // Records the events of a control as "Click(0)", with what the model held then.
    void record(FormEvent event, const std::string& control, const std::string& label,
                std::function<std::string()> state = {}) {
        // label and state are captured by value because the handler outlives this call.
        form.on(event, control, [this, label, state](int index) {
            events.push_back(label + "(" + std::to_string(index) + ")" + (state ? " " + state() : ""));
        });
    }
    void click(HWND hwnd, int x, int y) {
        // SendMessageW reaches the window procedure at once, without the queue; a button-down then
        // a button-up makes a click.
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void doubleClick(HWND hwnd, int x, int y) {
        // Windows delivers down, up, double-click, up for a double click, so the view first sees a
        // single click.
        click(hwnd, x, y);
        SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void clickTab(int page) {
        RECT r{};
        // TCM_GETITEMRECT gives the tab's rectangle in the strip's client coordinates; clicking
        // its centre selects the tab as the user would.
        SendMessageW(w("SSTab1"), TCM_GETITEMRECT, page, reinterpret_cast<LPARAM>(&r));
        click(w("SSTab1"), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // Members are destroyed in reverse order, so view goes before loop and form, which it refers
    // to.
    Form form;
    VirtualEventLoop loop;
    std::unique_ptr<Win32FormView> view;
    std::vector<std::string> events;
    std::vector<std::string> unhandled;
};

TEST_F(Win32FormViewTest, EveryControlIsAChildWindowAtItsPlace) {
    RECT client{};
    GetClientRect(view->window(), &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    EXPECT_EQ(text(view->window()), "Prova città");
    EXPECT_TRUE(IsWindowVisible(view->window()));

    struct Case {
        const char* name;
        int index;
        const char* cls;
        RECT place;
        const char* caption;
        bool visible, enabled;
    };
    // LabelPagina's 2000 twips give 133.3 pixels, truncated to 133, hence right 153. Labels,
    // shapes and pictures are expected as the view's own "ventoriacontrol" class, the rest as
    // native controls.
    const Case cases[] = {
        {"ShapeErr", -1, "ventoriacontrol", {200, 10, 300, 60}, "", true, true},
        {"LabelPrincipale", 0, "ventoriacontrol", {10, 10, 190, 30}, "Previsione", true, true},
        {"ImageMeteo", 2, "ventoriacontrol", {10, 40, 50, 70}, "", true, true},
        {"Barra", -1, "msctls_progress32", {300, 40, 380, 60}, "", true, true},
        {"CheckImp", 0, "button", {10, 80, 160, 100}, "Cielo", true, true},
        {"TextMin", -1, "edit", {200, 80, 300, 100}, "12", true, true},
        {"CmdOk", -1, "button", {300, 80, 380, 105}, "OK", true, true},
        {"OptVento", 0, "button", {10, 100, 90, 120}, "Nord", true, true},
        {"OptVento", 1, "button", {100, 100, 180, 120}, "Sud", true, false},
        {"SSTab1", -1, "systabcontrol32", {0, 120, 400, 300}, "", true, true},
        {"LabelPagina", 0, "ventoriacontrol", {20, 180, 153, 200}, "pagina 0", true, true},
        {"LabelPagina", 1, "ventoriacontrol", {20, 180, 153, 200}, "pagina 1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(c.index) + ")");
        HWND hwnd = w(c.name, c.index);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(GetParent(hwnd), view->window());
        EXPECT_EQ(className(hwnd), c.cls);
        RECT r = placeIn(view->window(), hwnd);
        EXPECT_TRUE(EqualRect(&r, &c.place)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        EXPECT_EQ(text(hwnd), c.caption);
        EXPECT_EQ(shows(hwnd), c.visible);
        EXPECT_EQ(bool(IsWindowEnabled(hwnd)), c.enabled);
    }
    EXPECT_EQ(SendMessageW(w("Barra"), PBM_GETPOS, 0, 0), 40);
    EXPECT_EQ(SendMessageW(w("SSTab1"), TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(w("SSTab1"), TCM_GETCURSEL, 0, 0), 0);
    // Tab strips lie at the bottom, then shapes, then the rest: the label page is above the strip.
    HWND below = GetWindow(w("LabelPagina", 0), GW_HWNDNEXT);
    bool stripBelow = false;
    for (; below; below = GetWindow(below, GW_HWNDNEXT)) stripBelow |= below == w("SSTab1");
    EXPECT_TRUE(stripBelow);
}

TEST_F(Win32FormViewTest, WindowsFollowTheModel) {
    record(FormEvent::Change, "TextMin", "Change");
    record(FormEvent::Click, "CheckImp", "Click");
    Control& label = form("LabelPrincipale", 0);
    label.setCaption("Domani");
    label.move(300, 300, 1500, 450);
    form("CheckImp", 0).setValue(1);
    form("CmdOk").setEnabled(false);
    form("ImageMeteo", 2).setVisible(false);
    form("TextMin").setText("città");
    form("Barra").setValue(90);
    form("SSTab1").setTabCaption(1, "Dopo");
    form("OptVento", 1).setValue(1);
    form.setCaption("Nuovo");
    form("CmdOk").setToolTip("Conferma");
    form("TextMin").setToolTip("Minima");

    // The checks come without a pump: the windows are expected to follow each setter at once. The
    // move to 300,300 sized 1500 × 450 becomes {20,20,120,50}.
    EXPECT_EQ(text(w("LabelPrincipale", 0)), "Domani");
    RECT r = placeIn(view->window(), w("LabelPrincipale", 0)), want{20, 20, 120, 50};
    EXPECT_TRUE(EqualRect(&r, &want));
    EXPECT_EQ(SendMessageW(w("CheckImp", 0), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(w("CmdOk")));
    EXPECT_FALSE(shows(w("ImageMeteo", 2)));
    EXPECT_EQ(text(w("TextMin")), "città");
    EXPECT_EQ(SendMessageW(w("Barra"), PBM_GETPOS, 0, 0), 90);
    wchar_t caption[16] = {};
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = caption;
    tab.cchTextMax = 16;
    SendMessageW(w("SSTab1"), TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&tab));
    EXPECT_EQ(fromWide(caption), "Dopo");
    EXPECT_EQ(SendMessageW(w("OptVento", 1), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(text(view->window()), "Nuovo");
    EXPECT_EQ(view->toolTip("CmdOk"), "Conferma");
    form("CmdOk").setToolTip("");
    EXPECT_EQ(view->toolTip("CmdOk"), "");

    // A text box that becomes multi-line gets a multi-line EDIT in the same place.
    form("TextMin").setMultiLine(true);
    form("TextMin").setText("uno\rdue");
    EXPECT_TRUE(GetWindowLongW(w("TextMin"), GWL_STYLE) & ES_MULTILINE);
    // A lone "\r" in the model is expected as "\r\n" in the multi-line EDIT.
    EXPECT_EQ(text(w("TextMin")), "uno\r\ndue");
    EXPECT_EQ(view->toolTip("TextMin"), "Minima");  // the new EDIT keeps the tip
    // A control added after the view gets its window.
    form.add(ControlKind::Label, "LabelNuova", -1, 150, 3000, 1500, 300).setCaption("nuova");
    ASSERT_NE(w("LabelNuova"), nullptr);
    EXPECT_EQ(text(w("LabelNuova")), "nuova");
    // What the program sets reaches the windows without coming back as the user's events.
    EXPECT_TRUE(events.empty());
}

TEST_F(Win32FormViewTest, OnlyTheSelectedPageShows) {
    form("SSTab1").setValue(1);
    // Selecting page 1 hides page 0's label by its own flag.
    EXPECT_FALSE(shows(w("LabelPagina", 0)));
    EXPECT_TRUE(shows(w("LabelPagina", 1)));
    EXPECT_EQ(SendMessageW(w("SSTab1"), TCM_GETCURSEL, 0, 0), 1);
    form("SSTab1").setVisible(false);
    // Hiding the strip also clears the flag of the label on the selected page.
    EXPECT_FALSE(shows(w("LabelPagina", 1)));
}

TEST_F(Win32FormViewTest, UserActionsReachTheFormAsItsEvents) {
    // The state function reads the model when the event fires, so the record shows the value the
    // handler would have seen.
    auto value = [this](const char* name, int index) {
        return [this, name, index] { return std::to_string(form(name, index).value()); };
    };
    record(FormEvent::Click, "CmdOk", "CmdOk");
    record(FormEvent::Click, "CheckImp", "CheckImp", value("CheckImp", 0));
    record(FormEvent::Click, "OptVento", "OptVento", [this] {
        return std::to_string(form("OptVento", 0).value()) + std::to_string(form("OptVento", 1).value());
    });
    record(FormEvent::Change, "TextMin", "TextMin", [this] { return form("TextMin").text(); });
    record(FormEvent::Click, "SSTab1", "SSTab1", value("SSTab1", -1));
    record(FormEvent::Click, "LabelPrincipale", "LabelClick");
    record(FormEvent::DblClick, "LabelPrincipale", "LabelDbl");
    record(FormEvent::Click, "FrmProva", "FormClick");
    record(FormEvent::MouseMove, "ImageMeteo", "PictureMove");
    // Enabling "Sud" lets the option cases click it.
    form("OptVento", 1).setEnabled(true);

    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    // "OptVento(1) 01" means Nord was 0 and Sud 1 when the event fired. Clicking the selected
    // option, a disabled tab or a disabled button gives no event, and a double click gives two
    // Clicks on a button but a Click then a DblClick on a label.
    std::vector<Case> cases = {
        {"button", [&] { SendMessageW(w("CmdOk"), BM_CLICK, 0, 0); }, {"CmdOk(-1)"}},
        {"button twice", [&] { doubleClick(w("CmdOk"), 5, 5); }, {"CmdOk(-1)", "CmdOk(-1)"}},
        {"check box", [&] { SendMessageW(w("CheckImp", 0), BM_CLICK, 0, 0); }, {"CheckImp(0) 1"}},
        {"check box again", [&] { SendMessageW(w("CheckImp", 0), BM_CLICK, 0, 0); }, {"CheckImp(0) 0"}},
        {"option", [&] { SendMessageW(w("OptVento", 1), BM_CLICK, 0, 0); }, {"OptVento(1) 01"}},
        {"selected option", [&] { SendMessageW(w("OptVento", 1), BM_CLICK, 0, 0); }, {}},
        {"other option", [&] { SendMessageW(w("OptVento", 0), BM_CLICK, 0, 0); }, {"OptVento(0) 10"}},
        {"typing", [&] {
             // The caret goes after the two characters of "12", so the insertion gives "12è",
             // which the Change event must already see.
             SendMessageW(w("TextMin"), EM_SETSEL, 2, 2);
             SendMessageW(w("TextMin"), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"è"));
         },
         {"TextMin(-1) 12è"}},
        {"tab", [&] { clickTab(1); }, {"SSTab1(-1) 1"}},
        {"disabled tab", [&] { clickTab(2); }, {}},
        {"label", [&] { click(w("LabelPrincipale", 0), 5, 5); }, {"LabelClick(0)"}},
        {"label twice", [&] { doubleClick(w("LabelPrincipale", 0), 5, 5); }, {"LabelClick(0)", "LabelDbl(0)"}},
        {"mouse over a picture", [&] { SendMessageW(w("ImageMeteo", 2), WM_MOUSEMOVE, 0, MAKELPARAM(3, 4)); },
         {"PictureMove(2)"}},
        {"form surface", [&] { click(view->window(), 395, 5); }, {"FormClick(-1)"}},
        {"disabled button", [&] {
             form("CmdOk").setEnabled(false);
             SendMessageW(w("CmdOk"), BM_CLICK, 0, 0);
         }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, so each case's list holds only its own action's events.
        events.clear();
        c.act();
        pump();
        EXPECT_EQ(events, c.expected);
    }
    // The tab chosen in the "tab" case is still selected after the later cases, and its page's
    // label shows.
    EXPECT_EQ(SendMessageW(w("SSTab1"), TCM_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(shows(w("LabelPagina", 1)));
    EXPECT_TRUE(unhandled.empty());
}

TEST_F(Win32FormViewTest, FocusFollowsBothWays) {
    form.setFocus(form("TextMin"));
    EXPECT_EQ(GetFocus(), w("TextMin"));
    SetFocus(w("CmdOk"));
    // Focus given by the program reaches the window, and focus given to a window comes back to the
    // form by name.
    EXPECT_EQ(form.focus(), "CmdOk");
}

TEST_F(Win32FormViewTest, ClosingTheWindowAsksTheProgram) {
    int asked = 0;
    view->setCloseHandler([&] { ++asked; });
    // The close request goes to the handler, and the window stays because the handler here does
    // not close it.
    SendMessageW(view->window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(IsWindowVisible(view->window()));
}

TEST_F(Win32FormViewTest, AHandlerMayDestroyTheView) {
    // The handler destroys the view during its own click; this must neither crash nor reach the
    // unhandled reporter.
    form.on(FormEvent::Click, "CmdOk", [this](int) { view.reset(); });
    SendMessageW(w("CmdOk"), BM_CLICK, 0, 0);
    pump();
    EXPECT_EQ(view, nullptr);
    EXPECT_TRUE(unhandled.empty());
}

// The PNG is read back with WIC, a decoder of its own.
struct Decoded {
    UINT width = 0, height = 0;
    std::vector<uint8_t> bgra;
    std::vector<uint8_t> at(int x, int y) const {
        // Pixels are stored row after row, four bytes each in B, G, R, A order; at() returns them
        // as R, G, B to match the expectations.
        const uint8_t* p = &bgra[(size_t(y) * width + size_t(x)) * 4];
        return {p[2], p[1], p[0]};
    }
};

bool decodeWithWic(const std::string& path, Decoded& out) {
    // COM has to be set up on this thread before CoCreateInstance; the result is not checked, and
    // the chain below fails if COM is not usable.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapSource* converted = nullptr;
    // The && chain stops at the first failure, leaving the later pointers null.
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
              SUCCEEDED(factory->CreateDecoderFromFilename(toWide(path).c_str(), nullptr, GENERIC_READ,
                                                           WICDecodeMetadataCacheOnLoad, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) &&
              SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &converted)) &&
              SUCCEEDED(converted->GetSize(&out.width, &out.height));
    if (ok) {
        out.bgra.resize(size_t(out.width) * out.height * 4);
        // The stride is one row, width × 4 bytes.
        ok = SUCCEEDED(converted->CopyPixels(nullptr, out.width * 4, UINT(out.bgra.size()), out.bgra.data()));
    }
    // Releases in reverse order of creation, skipping what was never created.
    for (IUnknown* u : std::initializer_list<IUnknown*>{converted, frame, decoder, factory})
        if (u) u->Release();
    return ok;
}

TEST_F(Win32FormViewTest, ScreenshotIsAPngOfTheWindow) {
    // With an empty caption, the spot at 100,20 is expected to show only the label's back colour.
    form("LabelPrincipale", 0).setCaption("");
    // The process id in the name keeps test processes running side by side from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ventoria-shot-" + std::to_string(GetCurrentProcessId()) + ".png"))
            .string();
    ASSERT_TRUE(view->saveScreenshot(path));
    Decoded png;
    ASSERT_TRUE(decodeWithWic(path, png));
    std::filesystem::remove(path);
    EXPECT_EQ(png.width, 400u);
    EXPECT_EQ(png.height, 300u);
    struct Spot {
        const char* what;
        int x, y;
        std::vector<uint8_t> rgb;
    };
    // The 8 × 6 picture is drawn unscaled at the top left of its 40 × 30 control at 10,40, so
    // 13,43 is green, while 45,65 lies inside the control but beyond the picture and shows the
    // form's colour.
    const Spot spots[] = {
        {"label back colour", 100, 20, {0, 128, 255}},
        {"filled shape", 250, 35, {255, 0, 0}},
        {"picture", 13, 43, {0, 200, 0}},
        {"form back colour", 395, 5, {200, 220, 240}},
        {"picture control beyond its picture", 45, 65, {200, 220, 240}},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(png.at(s.x, s.y), s.rgb);
    }
    view->window();
    form.setVisible(false);
    // Once the form is hidden, no screenshot can be taken.
    EXPECT_FALSE(view->saveScreenshot(path));
}

TEST(PngWriter, WritesWhatWicReadsBack) {
    RgbImage image;
    image.width = 3;
    image.height = 2;
    // Six RGB triples, row by row: red, green, blue, then three grey-ish pixels.
    image.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ventoria-png-" + std::to_string(GetCurrentProcessId()) + ".png"))
            .string();
    ASSERT_TRUE(win32::writePng(image, path));
    Decoded png;
    ASSERT_TRUE(decodeWithWic(path, png));
    std::filesystem::remove(path);
    ASSERT_EQ(png.width, 3u);
    ASSERT_EQ(png.height, 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Pixel x,y of a 3-wide image starts at byte (y × 3 + x) × 3.
            const uint8_t* p = &image.rgb[size_t(y * 3 + x) * 3];
            EXPECT_EQ(png.at(x, y), std::vector<uint8_t>(p, p + 3)) << x << "," << y;
        }
    // An empty image encodes to no bytes at all.
    EXPECT_TRUE(win32::encodePng(RgbImage{}).empty());
}

TEST(Win32PictureAnimation, PlaysOnlyWhileShownAndOnlyTheFilesOwnImage) {
    VirtualEventLoop loop;
    Form form("FrmAttesa", 3000, 1500);
    const std::string gif = dataFile("pictures/animated.gif");
    // Both pictures name the same GIF; Attesa's still picture is 16 × 12 and Ridotta's 8 × 6, and
    // only Attesa is expected to animate.
    form.add(ControlKind::Picture, "Attesa", -1, 0, 0, 240, 180).setPicture(plainPicture(16, 12, 1, 2, 3), gif);
    form.add(ControlKind::Picture, "Ridotta", -1, 600, 0, 120, 90).setPicture(plainPicture(8, 6, 1, 2, 3), gif);
    Win32FormView view(form, loop);
    form.setVisible(true);
    pump();
    EXPECT_TRUE(view.animated("Attesa"));
    EXPECT_FALSE(view.animated("Ridotta"));  // a picture made from the file stays still
    EXPECT_TRUE(view.animating("Attesa"));
    EXPECT_EQ(view.currentFrame("Attesa"), 0);
    // Each tick of the animation's timer shows the next frame, then the first again.
    SendMessageW(view.control("Attesa"), WM_TIMER, 1, 0);
    EXPECT_EQ(view.currentFrame("Attesa"), 1);
    SendMessageW(view.control("Attesa"), WM_TIMER, 1, 0);
    EXPECT_EQ(view.currentFrame("Attesa"), 0);
    // Playing follows both the control's visibility and the form's.
    form("Attesa").setVisible(false);
    EXPECT_FALSE(view.animating("Attesa"));
    form("Attesa").setVisible(true);
    EXPECT_TRUE(view.animating("Attesa"));
    form.setVisible(false);
    EXPECT_FALSE(view.animating("Attesa"));
}

TEST(Win32MessageBoxes, FlagsFollowTheRequest) {
    struct Case {
        MsgIcon icon;
        MsgButtons buttons;
        UINT flags;
    };
    const Case cases[] = {
        {MsgIcon::None, MsgButtons::Ok, MB_OK},
        {MsgIcon::Error, MsgButtons::Ok, MB_OK | MB_ICONERROR},
        {MsgIcon::Exclamation, MsgButtons::Ok, MB_OK | MB_ICONWARNING},
        {MsgIcon::Question, MsgButtons::YesNo, MB_YESNO | MB_DEFBUTTON1 | MB_ICONQUESTION},
        {MsgIcon::Information, MsgButtons::YesNo, MB_YESNO | MB_DEFBUTTON1 | MB_ICONINFORMATION},
    };
    for (const Case& c : cases) {
        MessageBoxRequest box;
        box.icon = c.icon;
        box.buttons = c.buttons;
        // The second argument chooses MB_APPLMODAL over MB_TASKMODAL; the rest of the flags depend
        // only on icon and buttons.
        EXPECT_EQ(Win32MessageBoxes::flags(box, false), c.flags | MB_TASKMODAL);
        EXPECT_EQ(Win32MessageBoxes::flags(box, true), c.flags | MB_APPLMODAL);
    }
}

// The box on screen, seen from inside its own modal loop.
struct OnScreen {
    std::string title, text, answer;
    bool answered = false;
};
// Timer callbacks get no context pointer, so the test hands its expectations over through this
// global while a box is shown.
OnScreen* g_onScreen = nullptr;

// Called by EnumThreadWindows for each window of the thread; "#32770" is the standard dialog
// class. Returning TRUE goes on to the next window, FALSE stops at the first visible dialog.
BOOL CALLBACK noteBox(HWND hwnd, LPARAM) {
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (lstrcmpW(cls, L"#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    g_onScreen->title = text(hwnd);
    // The text is the dialog's static control that holds it (id 0xFFFF in the box's template).
    HWND label = GetDlgItem(hwnd, 0xFFFF);
    if (label) g_onScreen->text = text(label);
    return FALSE;
}

// MessageBox's modal loop dispatches the thread timer's ticks, so this runs every 50 ms while the
// box is open, until answerOpenMessageBox succeeds and the timer is killed.
void CALLBACK answerBox(HWND, UINT, UINT_PTR id, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), noteBox, 0);
    if (answerOpenMessageBox(g_onScreen->answer)) {
        g_onScreen->answered = true;
        KillTimer(nullptr, id);
    }
}

TEST(Win32MessageBoxes, ShowsTheTextAndReturnsTheAnswerClicked) {
    struct Case {
        MsgButtons buttons;
        const char* click;
        MsgAnswer answer;
    };
    const Case cases[] = {
        {MsgButtons::YesNo, "Yes", MsgAnswer::Yes},
        {MsgButtons::YesNo, "No", MsgAnswer::No},
        {MsgButtons::Ok, "OK", MsgAnswer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        OnScreen seen;
        seen.answer = c.click;
        g_onScreen = &seen;
        MessageBoxRequest box;
        box.buttons = c.buttons;
        box.icon = MsgIcon::Question;
        box.title = "Città";
        box.text = "prima\rseconda";
        // The timer is set before show() because show() blocks until the box is answered.
        SetTimer(nullptr, 0, 50, answerBox);
        Win32MessageBoxes boxes;
        EXPECT_EQ(boxes.show(box), c.answer);
        g_onScreen = nullptr;
        EXPECT_TRUE(seen.answered);
        EXPECT_EQ(seen.title, "Città");
        // The "\r" of the request is expected as "\r\n" in the box's text.
        EXPECT_EQ(seen.text, "prima\r\nseconda");
    }
    MessageBoxRequest untitled;
    // answer() maps the dialog result: IDOK is Ok, and with Yes/No buttons IDCANCEL counts as No.
    EXPECT_EQ(Win32MessageBoxes::answer(untitled, IDOK), MsgAnswer::Ok);
    untitled.buttons = MsgButtons::YesNo;
    EXPECT_EQ(Win32MessageBoxes::answer(untitled, IDCANCEL), MsgAnswer::No);
    // With no box open, there is nothing to answer, so it reports false.
    EXPECT_FALSE(answerOpenMessageBox("Yes"));  // none open
}

}  // namespace
}  // namespace ventoria
