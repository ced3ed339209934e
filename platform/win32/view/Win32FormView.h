#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Form.h"
#include "platform/FormViewActions.h"
#include "platform/win32/view/Win32ViewSupport.h"

namespace ventoria {

namespace win32 {
class GifAnimation;
}

// Renders any Form as a Win32 top-level window and sends the user's actions back to it, as
// the Qt view does. The window's client area has the form's size and each control is a
// child window at its place (twips / 15 pixels, form coordinates, tab pages too):
//   label, picture, shape   own painted class "VentoriaControl" (the caption is the window text)
//   text box                EDIT (multi-line ones ES_MULTILINE)
//   check box, option       BUTTON, BS_3STATE / BS_RADIOBUTTON (the form holds the state)
//   command button          BUTTON, BS_OWNERDRAW (painted in the control's colours)
//   progress bar            msctls_progress32
//   tab strip               SysTabControl32, tabs drawn by the view (disabled tabs grey)
// Tab strips lie at the bottom, shapes above them, then the other controls in the order of
// the form. A control whose page() >= 0 belongs to the form's first tab strip and shows only
// while that page is selected. Every change of the form or of a control updates the window at
// once. User actions reach the form through form.fire(), each inside loop.dispatch(), exactly
// as from the Qt view (see FormViewActions.h): clicks, double clicks and mouse moves; edits (the
// text is stored first, then Change); check box, option button and tab clicks (the value is
// stored first, then Click). Mouse events of the window outside any control fire with the
// form's name. The form's focus() and the keyboard focus follow each other.
// Needs only window creation and a standard message pump on the thread that made it.
class Win32FormView : public Form::Observer {
public:
    // owner: the view of the owning window; a modal form then disables only it, without an
    // owner every other view's window. The form, the loop and the owner must outlive the view.
    Win32FormView(Form& form, EventLoop& loop, Win32FormView* owner = nullptr);
    // Detaches from the form and destroys the window.
    ~Win32FormView() override;
    Win32FormView(const Win32FormView&) = delete;
    Win32FormView& operator=(const Win32FormView&) = delete;

    HWND window() const { return m_window; }
    // The child window that shows a control; nullptr when there is none.
    HWND control(const std::string& name, int index = -1) const;
    // Writes a picture of the window's client area as a PNG file; false when it could not
    // (the window must be shown).
    bool saveScreenshot(const std::string& pngPath);
    // What a request to close the window (title bar, Alt+F4) does. Without a handler it ends
    // the program with quit(0). The window itself stays as the form says.
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    // The tool tip the window shows for a control ("" when none).
    std::string toolTip(const std::string& name, int index = -1) const;
    // Pictures from an animated GIF: whether the control animates, and its frame (-1: none).
    bool animated(const std::string& name, int index = -1) const;
    int currentFrame(const std::string& name, int index = -1) const;
    // True while the animation runs (only while the control shows).
    bool animating(const std::string& name, int index = -1) const;

    void controlChanged(const Control& control) override;
    void formChanged(const Form& form) override;

    struct Item;

private:
    static LRESULT CALLBACK formProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK paintedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK subclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT onFormMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT onCommand(WPARAM wp, LPARAM lp);
    LRESULT onNotify(LPARAM lp);
    LRESULT onDrawItem(LPARAM lp);
    LRESULT onControlColor(UINT msg, WPARAM wp, LPARAM lp);
    bool onMouse(const void* source, HWND hwnd, UINT msg, LPARAM lp, const std::string& name, int index,
                 bool clicks);

    Item* createItem(Control& c);
    void createWindow(Item& item);
    void apply(const Control& c);
    void applyKind(Item& item);
    void applyForm();
    void applyModality();
    void updatePages();
    void updateAnimation(Item& item);
    void applyToolTip(Item& item, bool remove = false);
    void relayToTip(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    Item* itemOf(const Control& c) const;
    Item* itemOf(const std::string& name, int index) const;
    HFONT font(double points, bool bold);
    HBRUSH brush(uint32_t ole);
    void paintControl(HDC dc, const Control& c, int dx, int dy, bool withBackdrop);
    void paintBackdrop(HDC dc, const Control& c, int dx, int dy);
    void drawButton(const DRAWITEMSTRUCT& d, const Control& c);
    void drawTab(const DRAWITEMSTRUCT& d, const Control& c);
    void paintTabBody(HWND hwnd, HDC dc, const Control& c);

    void deliver(FormEvent event, const std::string& name, int index);
    void closeRequested();
    void userEdited(Control& c, HWND edit);
    void userChecked(Control& c);
    void userOption(Control& c);
    void userTab(Control& c, int page);

    Form& m_form;
    EventLoop& m_loop;
    Win32FormView* m_owner;
    HWND m_window = nullptr;
    HWND m_tooltips = nullptr;  // made with the first tool tip
    std::vector<std::unique_ptr<Item>> m_items;
    std::map<const Control*, Item*> m_byControl;
    const Control* m_strip = nullptr;
    std::function<void()> m_closeHandler;
    formview::ClickTracker m_clicks;
    std::map<std::pair<int, bool>, HFONT> m_fonts;
    std::map<uint32_t, HBRUSH> m_brushes;
    bool m_applyingForm = false;
    int m_settingText = 0;  // > 0 while the view itself sets an edit's text
    std::string m_shownFocus;
};

}  // namespace ventoria
