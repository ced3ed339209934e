/*
 * Tests QtFormView, which builds Qt widgets for a Form model and keeps the two in step: changes
 * made through Form and Control appear on the widgets, and user input on the widgets is written
 * into the model before the form's event handlers run. Tests look widgets up by control name and
 * index through view->widget, where -1 stands for a control without an index. As the expectations
 * show, 15 form units make one pixel, so the 6000 by 4500 form opens as a 400 by 300 window. The
 * fixture fills the model first, then builds the view, then shows the form.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <vector>

#include "QtTestSupport.h"
#include "platform/Error.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtFormView.h"

namespace ventoria {
namespace {

using qttest::qtApp;

// A small window: 400 x 300 pixels with one control of each common kind and a
// two-page tab strip holding one label on each page.
class QtFormViewTest : public ::testing::Test {
protected:
    // The QApplication must exist before the fixture's constructor creates any widget.
    static void SetUpTestSuite() { qtApp(); }

    // Every control is added before the view is built; WidgetsFollowTheModel checks that a control
    // added after that still gets its widget.
    QtFormViewTest() : form("FrmProva", 6000, 4500) {
        form.setCaption("Prova");
        // Arguments are kind, name, index (-1 for none), left, top, width, height; the shape
        // becomes pixels 200,10 at 100 by 50 (3000/15, 150/15, 1500/15, 750/15).
        Control& shape = form.add(ControlKind::Shape, "ShapeErr", -1, 3000, 150, 1500, 750);
        shape.setFillColor(rgbToOle(255, 0, 0));
        // Opaque and borderless, so every pixel inside the shape is the fill red that the
        // screenshot test reads.
        shape.setTransparent(false);
        shape.setBorderWidth(0);
        form.add(ControlKind::Label, "LabelPrincipale", 0, 150, 150, 2700, 300).setCaption("Previsione");
        form.add(ControlKind::Picture, "ImageMeteo", 2, 150, 600, 600, 450)
            .setPicture(qttest::testPicture(8, 6, 0, 200, 0));
        form.add(ControlKind::CheckBox, "CheckImp", 0, 150, 1200, 2250, 300).setCaption("Cielo");
        form.add(ControlKind::TextBox, "TextMin", -1, 3000, 1200, 1500, 300);
        Control& tabs = form.add(ControlKind::TabStrip, "SSTab1", -1, 0, 1800, 6000, 2700);
        tabs.setTabCount(2);
        tabs.setTabCaption(0, "Uno");
        tabs.setTabCaption(1, "Due");
        // The last argument puts the control on a tab page of SSTab1; the two labels share name
        // and position and differ only in index and page.
        form.add(ControlKind::Label, "LabelPagina", 0, 300, 2700, 2000, 300, 0).setCaption("pagina 0");
        form.add(ControlKind::Label, "LabelPagina", 1, 300, 2700, 2000, 300, 1).setCaption("pagina 1");
        // Handler failures reach this reporter instead of leaving Qt's event dispatch; entries
        // read "where: what".
        loop.setUnhandledReporter([this](const std::string& where, const std::string& what) {
            unhandled.push_back(where + ": " + what);
        });
        view = std::make_unique<QtFormView>(form, loop);
        form.setVisible(true);
    }

    QWidget* w(const std::string& name, int index = -1) { return view->widget(name, index); }
    template <typename T>
    T* as(const std::string& name, int index = -1) {
        // qobject_cast gives null when the widget is not a T, which lets tests check which widget
        // kind a control got.
        return qobject_cast<T*>(w(name, index));
    }
    // Records the events of a control as "Click(0)", "Change(-1)", ...
    void record(FormEvent event, const std::string& control, const std::string& label) {
        // label is captured by value because the handler is called long after record returns.
        form.on(event, control,
                [this, label](int index) { events.push_back(label + "(" + std::to_string(index) + ")"); });
    }
    // isHidden reads the widget's own hidden flag, so page membership can be checked whether or
    // not the window is shown.
    bool onPage(const std::string& name, int index) { return !w(name, index)->isHidden(); }

    Form form;
    QtEventLoop loop;
    std::unique_ptr<QtFormView> view;
    std::vector<std::string> events;
    std::vector<std::string> unhandled;
};

TEST_F(QtFormViewTest, LaysOutTheFormInPixels) {
    QWidget* window = view->window();
    EXPECT_EQ(window->size(), QSize(400, 300));
    EXPECT_EQ(window->windowTitle(), "Prova");
    EXPECT_TRUE(window->isVisible());
    // 150,150 with size 2700 by 300 becomes 10,10 with size 180 by 20.
    EXPECT_EQ(w("LabelPrincipale", 0)->geometry(), QRect(10, 10, 180, 20));
    // 0,1800 with size 6000 by 2700 becomes 0,120 with size 400 by 180.
    EXPECT_EQ(w("SSTab1")->geometry(), QRect(0, 120, 400, 180));
    EXPECT_EQ(as<QLabel>("LabelPrincipale", 0)->text(), "Previsione");
    EXPECT_EQ(as<QCheckBox>("CheckImp", 0)->text(), "Cielo");
    ASSERT_NE(as<QLineEdit>("TextMin"), nullptr);
    // The strip lies under everything, the shape under the other controls.
    QObjectList children = window->children();
    // A window's children list runs in stacking order, later entries on top, so a lower index
    // means further underneath.
    auto z = [&](const std::string& name, int index) { return children.indexOf(w(name, index)); };
    EXPECT_LT(z("SSTab1", -1), z("ShapeErr", -1));
    EXPECT_LT(z("ShapeErr", -1), z("LabelPrincipale", 0));
    EXPECT_LT(z("SSTab1", -1), z("LabelPagina", 1));
}

TEST_F(QtFormViewTest, WidgetsFollowTheModel) {
    Control& label = form("LabelPrincipale", 0);
    // Both CR LF and a lone CR become one newline, and non-ASCII text comes through as UTF-8.
    label.setCaption("riga 1\r\nriga 2\rriga 3 è così");
    EXPECT_EQ(as<QLabel>("LabelPrincipale", 0)->text(), QString::fromUtf8("riga 1\nriga 2\nriga 3 è così"));
    label.setVisible(false);
    EXPECT_TRUE(w("LabelPrincipale", 0)->isHidden());
    label.setVisible(true);
    // 300,450 with size 1500 by 600 becomes 20,30 with size 100 by 40.
    label.move(300, 450, 1500, 600);
    EXPECT_EQ(w("LabelPrincipale", 0)->geometry(), QRect(20, 30, 100, 40));
    label.setEnabled(false);
    EXPECT_FALSE(w("LabelPrincipale", 0)->isEnabled());
    label.setToolTip(" Console principale");
    label.setHandCursor(true);
    EXPECT_EQ(w("LabelPrincipale", 0)->toolTip(), " Console principale");
    EXPECT_EQ(w("LabelPrincipale", 0)->cursor().shape(), Qt::PointingHandCursor);
    label.setHandCursor(false);
    EXPECT_NE(w("LabelPrincipale", 0)->cursor().shape(), Qt::PointingHandCursor);

    form("CheckImp", 0).setValue(1);
    EXPECT_TRUE(as<QCheckBox>("CheckImp", 0)->isChecked());
    form("TextMin").setText("25");
    EXPECT_EQ(as<QLineEdit>("TextMin")->text(), "25");

    form.setCaption("Ventoria - QX1AAA-L");
    EXPECT_EQ(view->window()->windowTitle(), "Ventoria - QX1AAA-L");
    form.setEnabled(false);
    EXPECT_FALSE(view->window()->isEnabled());
    form.setVisible(false);
    EXPECT_FALSE(view->window()->isVisible());

    // A control added after the view was made gets its widget too.
    form.add(ControlKind::Label, "LblDataOra", 1, 150, 4200, 1500, 240).setCaption("12:00");
    ASSERT_NE(as<QLabel>("LblDataOra", 1), nullptr);
    EXPECT_EQ(as<QLabel>("LblDataOra", 1)->text(), "12:00");
}

TEST_F(QtFormViewTest, OnlyTheSelectedPageShows) {
    Control& tabs = form("SSTab1");
    EXPECT_TRUE(onPage("LabelPagina", 0));
    EXPECT_FALSE(onPage("LabelPagina", 1));
    // Setting the strip's value picks the page: controls on other pages are hidden and the tab
    // bar's current index follows.
    tabs.setValue(1);
    EXPECT_FALSE(onPage("LabelPagina", 0));
    EXPECT_TRUE(onPage("LabelPagina", 1));
    EXPECT_EQ(static_cast<QTabBar*>(w("SSTab1")->findChild<QTabBar*>())->currentIndex(), 1);
    // A hidden control stays hidden on its page; a hidden strip hides its pages.
    form("LabelPagina", 1).setVisible(false);
    EXPECT_FALSE(onPage("LabelPagina", 1));
    form("LabelPagina", 1).setVisible(true);
    tabs.setVisible(false);
    EXPECT_FALSE(onPage("LabelPagina", 1));
    tabs.setVisible(true);
    // Blank, switched-off tabs: the program still moves between pages itself.
    for (int page = 0; page < 2; ++page) {
        tabs.setTabCaption(page, "");
        tabs.setTabEnabled(page, false);
    }
    tabs.setValue(0);
    EXPECT_TRUE(onPage("LabelPagina", 0));
    EXPECT_FALSE(onPage("LabelPagina", 1));
}

TEST_F(QtFormViewTest, ClicksReachTheFormWithTheIndex) {
    record(FormEvent::Click, "LabelPrincipale", "Click");
    record(FormEvent::DblClick, "LabelPrincipale", "DblClick");
    QWidget* label = w("LabelPrincipale", 0);
    QTest::mouseClick(label, Qt::LeftButton);
    // As a window system sends a double click: the second press comes as the double click.
    QTest::mousePress(label, Qt::LeftButton);
    QTest::mouseRelease(label, Qt::LeftButton);
    QTest::mouseDClick(label, Qt::LeftButton);
    QTest::mouseRelease(label, Qt::LeftButton);
    EXPECT_EQ(events, (std::vector<std::string>{"Click(0)", "Click(0)", "DblClick(0)"}));

    // A press that leaves the control before the release is no click.
    events.clear();
    QTest::mousePress(label, Qt::LeftButton);
    // x 500 lies outside the 180-pixel-wide label, so this release ends no click.
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(500, 5));
    EXPECT_TRUE(events.empty());
}

TEST_F(QtFormViewTest, MouseMovesReachTheForm) {
    record(FormEvent::MouseMove, "ImageMeteo", "Move");
    QWidget* picture = w("ImageMeteo", 2);
    // Sent directly with no button held; the handler receives the picture's index 2.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), picture->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    EXPECT_EQ(events, std::vector<std::string>{"Move(2)"});
}

TEST_F(QtFormViewTest, AFailingHandlerDoesNotEscape) {
    form.on(FormEvent::Click, "LabelPrincipale",
            [](int) { throw Error(err::FileNotFound, "File not found"); });
    QTest::mouseClick(w("LabelPrincipale", 0), Qt::LeftButton);
    ASSERT_EQ(unhandled.size(), 1u);
    EXPECT_NE(unhandled[0].find("LabelPrincipale(0) Click"), std::string::npos);
    EXPECT_NE(unhandled[0].find("53"), std::string::npos);
}

TEST_F(QtFormViewTest, TypedTextReachesTheModelBeforeChange) {
    std::vector<std::string> seen;
    form.on(FormEvent::Change, "TextMin", [&](int) { seen.push_back(form("TextMin").text()); });
    // With max length 2 the third key is refused; Change fires after each accepted key with the
    // model already updated, so the handler reads "3" and then "30".
    form("TextMin").setMaxLength(2);
    QTest::keyClicks(as<QLineEdit>("TextMin"), "305");
    EXPECT_EQ(form("TextMin").text(), "30");
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "30"}));

    // A multi-line box keeps the program's line ends.
    form("TextMin").setMaxLength(0);
    form("TextMin").setMultiLine(true);
    auto* edit = as<QPlainTextEdit>("TextMin");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), "30");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_X);
    // The newline typed by Return comes back to the model as CR LF.
    EXPECT_EQ(form("TextMin").text(), "30\r\nx");
}

TEST_F(QtFormViewTest, CheckAndOptionClicksStoreTheValueFirst) {
    std::vector<int> valuesSeen;
    form.on(FormEvent::Click, "CheckImp", [&](int) { valuesSeen.push_back(form("CheckImp", 0).value()); });
    auto* box = as<QCheckBox>("CheckImp", 0);
    // x 6 at half height hits the check indicator, where a click toggles the box.
    QPoint indicator(6, box->height() / 2);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    // The handler reads 1 then 0, so the toggled value is stored before Click is raised.
    EXPECT_EQ(valuesSeen, (std::vector<int>{1, 0}));

    // Option buttons of one name are one group; other names are not touched.
    for (int i = 0; i < 2; ++i)
        form.add(ControlKind::OptionButton, "OpzMin", i, 150, 3900 + i * 300, 1500, 300);
    form.add(ControlKind::OptionButton, "OpzDirez", 0, 3000, 3900, 1500, 300).setValue(1);
    form("OpzMin", 0).setValue(1);
    record(FormEvent::Click, "OpzMin", "Opz");
    auto* second = as<QRadioButton>("OpzMin", 1);
    second->click();
    EXPECT_EQ(form("OpzMin", 0).value(), 0);
    EXPECT_EQ(form("OpzMin", 1).value(), 1);
    EXPECT_EQ(form("OpzDirez", 0).value(), 1);
    EXPECT_FALSE(as<QRadioButton>("OpzMin", 0)->isChecked());
    // A click on the already selected option keeps it selected and raises no second Click, so
    // events holds only Opz(1).
    second->click();  // already selected: stays so
    EXPECT_TRUE(second->isChecked());
    EXPECT_EQ(events, std::vector<std::string>{"Opz(1)"});
}

TEST_F(QtFormViewTest, TabClicksSelectEnabledPagesOnly) {
    record(FormEvent::Click, "SSTab1", "Tab");
    auto* bar = w("SSTab1")->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // A click on tab 1 selects page 1 and raises Click with index -1, the strip having no index.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(form("SSTab1").value(), 1);
    EXPECT_TRUE(onPage("LabelPagina", 1));
    form("SSTab1").setTabEnabled(0, false);
    // A click on a disabled tab changes neither the value nor the events.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(form("SSTab1").value(), 1);
    EXPECT_EQ(events, std::vector<std::string>{"Tab(-1)"});
}

TEST_F(QtFormViewTest, FocusFollowsBothWays) {
    // Focus moves both ways: the model's setFocus moves Qt's focus, and a FocusIn on a widget
    // updates form.focus, given as name(index).
    form.setFocus(form("TextMin"));
    EXPECT_EQ(view->window()->focusWidget(), w("TextMin"));
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(w("CheckImp", 0), &focusIn);
    EXPECT_EQ(form.focus(), "CheckImp(0)");
    // The program may give the focus back to the same control.
    form.setFocus(form("TextMin"));
    EXPECT_EQ(view->window()->focusWidget(), w("TextMin"));
}

TEST_F(QtFormViewTest, PicturesShowNaturalOrStretched) {
    // The test picture is 8 by 6, green with a white top-left pixel; at natural size it covers
    // only that corner of the 40 by 30 pixel control (600/15, 450/15).
    QImage natural = w("ImageMeteo", 2)->grab().toImage();
    EXPECT_EQ(natural.pixelColor(0, 0), QColor(255, 255, 255));
    EXPECT_EQ(natural.pixelColor(7, 5), QColor(0, 200, 0));
    EXPECT_NE(natural.pixelColor(30, 20), QColor(0, 200, 0));  // beyond the 8 x 6 picture
    // Stretched, the picture fills the whole control, so pixel 30,20 turns green.
    form("ImageMeteo", 2).setStretch(true);
    QImage stretched = w("ImageMeteo", 2)->grab().toImage();
    EXPECT_EQ(stretched.pixelColor(30, 20), QColor(0, 200, 0));
}

TEST_F(QtFormViewTest, ScreenshotIsAPngOfTheWindow) {
    std::filesystem::path png = std::filesystem::path(VENTORIA_BINARY_DIR) / "qt_form_view.png";
    std::filesystem::remove(png);
    // saveScreenshot reports success as true and an unwritable path as false.
    ASSERT_TRUE(view->saveScreenshot(png.string()));
    ASSERT_GT(std::filesystem::file_size(png), 0u);
    QImage shot(QString::fromStdString(png.string()));
    ASSERT_EQ(shot.size(), QSize(400, 300));
    // The shape covers pixels 200 to 300 across and 10 to 60 down, so 250,35 lies inside it.
    EXPECT_EQ(shot.pixelColor(250, 35), QColor(255, 0, 0));  // inside the filled shape
    EXPECT_FALSE(view->saveScreenshot("/nonexistent-folder/x.png"));
}

TEST_F(QtFormViewTest, ModalFormOverItsOwner) {
    Form splash("Start", 3000, 1500);
    splash.setModal(true);
    // The third argument is the owner view; a modal form becomes a window-modal child of the
    // owner's window.
    QtFormView splashView(splash, loop, view.get());
    splash.setVisible(true);
    EXPECT_EQ(splashView.window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(splashView.window()->parentWidget(), view->window());
    EXPECT_TRUE(splashView.window()->isVisible());
    splash.setVisible(false);
    EXPECT_FALSE(splashView.window()->isVisible());
}

TEST_F(QtFormViewTest, MinimisedWindowFollowsTheForm) {
    form.setMinimized(true);
    EXPECT_TRUE(view->window()->isMinimized());
    EXPECT_TRUE(form.minimized());
    form.setMinimized(false);
    EXPECT_FALSE(view->window()->isMinimized());
}

TEST_F(QtFormViewTest, ClosingTheWindowAsksTheProgram) {
    int asked = 0;
    view->setCloseHandler([&] { ++asked; });
    // With a close handler set, closing only calls the handler and the window stays open; without
    // one, closing makes the loop quit, hence resetQtQuit at the end.
    view->window()->close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(view->window()->isVisible());
    view->setCloseHandler(nullptr);
    view->window()->close();
    EXPECT_TRUE(loop.quitting());
    qttest::resetQtQuit();
}

TEST_F(QtFormViewTest, AHandlerMayDestroyTheView) {
    // The handler destroys the view in the middle of a click; deferred deletions are then flushed,
    // and a later model change must reach no observer.
    form.on(FormEvent::Click, "LabelPrincipale", [this](int) { view.reset(); });
    QTest::mouseClick(w("LabelPrincipale", 0), Qt::LeftButton);
    EXPECT_EQ(view, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form("LabelPrincipale", 0).setCaption("dopo");  // no observer left
}

}  // namespace
}  // namespace ventoria
