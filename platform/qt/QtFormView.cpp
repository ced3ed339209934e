/*
 * Shows one Form as a top-level QWidget with one child widget per Control, kept in m_widgets. Form
 * and control notifications copy state onto them through applyForm, apply and applyKind. User
 * actions return through signal connections and through the Relay event filter, which uses
 * m_sources to map each watched object back to its Control. Every lambda captures the Relay, not
 * the view, so after the view is destroyed it does nothing. m_strip, the first tab strip, decides
 * which controls with a page are visible.
 */
#include "platform/qt/QtFormView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/qt/QtControlWidgets.h"
#include "platform/qt/QtSupport.h"

namespace ventoria {

using namespace qt;

// Filters the events of the window and its controls and receives their signals. It lives
// as a child of the window, so it stays valid while Qt still delivers to the window even
// after the view is gone (view is then null).
class QtFormView::Relay : public QObject {
public:
    Relay(QObject* parent, QtFormView* v) : QObject(parent), view(v) {}
    QtFormView* view;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once the view is gone, events pass through unfiltered.
        return view ? view->onEvent(watched, event) : false;
    }
};

namespace {
// 1 means right, 2 means centred, and any other value means left.
Qt::Alignment horizontal(int alignment) {
    switch (alignment) {
        case 1:
            return Qt::AlignRight;
        case 2:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
    }
}

// roles are set in the Active and Inactive groups only; allGroups are set in every group, disabled
// included.
void setColors(QWidget* w, std::initializer_list<std::pair<QPalette::ColorRole, QColor>> roles,
               std::initializer_list<std::pair<QPalette::ColorRole, QColor>> allGroups = {}) {
    QPalette p = w->palette();
    // Foreground roles stay grey in the disabled group, as a disabled control looks.
    for (const auto& [role, color] : roles) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
    }
    for (const auto& [role, color] : allGroups) p.setColor(role, color);
    // The palette is set only when it really changes, so repeated apply calls raise no
    // palette-change events.
    if (p != w->palette()) w->setPalette(p);
}
}  // namespace

QtFormView::QtFormView(Form& form, EventLoop& loop, QtFormView* owner) : m_form(form), m_loop(loop) {
    // Making the owner's window the parent is what lets applyForm choose window modality for a
    // modal form.
    QWidget* parent = owner ? owner->window() : nullptr;
    m_window = new QWidget(parent, Qt::Window);
    m_window->setObjectName(toQt(form.name()));
    m_window->setFont(uiFont(8.25, false));
    m_window->setMouseTracking(true);
    // The Relay is a child of the window and is deleted with it, not with the view.
    m_relay = new Relay(m_window, this);
    m_window->installEventFilter(m_relay);

    // Tab strips at the bottom, shapes above them, then the rest in the form's order.
    std::vector<Control*> order = formview::stackingOrder(form);
    // All widgets exist before any is applied, so apply on the strip finds its page controls. The
    // creation order is also the stacking order, because later siblings lie on top.
    for (Control* c : order) createWidget(*c);
    for (Control* c : order) apply(*c);
    // Observation starts only once every control has a widget and has been applied.
    form.addObserver(this);
    applyForm();
}

QtFormView::~QtFormView() {
    m_form.removeObserver(this);
    // The Relay may outlive the view when the window is deleted later; a null view makes its
    // filter and lambdas do nothing.
    if (m_relay) m_relay->view = nullptr;
    if (!m_window) return;
    m_window->hide();
    // Inside one of this window's own events Qt still works on its widgets: delete later.
    if (*m_dispatchDepth > 0)
        m_window->deleteLater();
    else
        delete m_window.data();
}

QWidget* QtFormView::window() const {
    return m_window.data();
}

QWidget* QtFormView::widget(const std::string& name, int index) const {
    // has() is checked before the lookup through the call operator.
    if (!m_window || !m_form.has(name, index)) return nullptr;
    auto it = m_widgets.find(&m_form(name, index));
    return it == m_widgets.end() ? nullptr : it->second;
}

bool QtFormView::saveScreenshot(const std::string& pngPath) {
    if (!m_window) return false;
    QPixmap picture = m_window->grab();
    return !picture.isNull() && picture.save(toQt(pngPath), "PNG");
}

void QtFormView::watch(QObject* source, Control& c) {
    // Watching the same object again points it at the newer control.
    m_sources[source] = &c;
    source->installEventFilter(m_relay);
    // Mouse tracking delivers moves even without a button held.
    if (auto* w = qobject_cast<QWidget*>(source)) w->setMouseTracking(true);
}

QWidget* QtFormView::createWidget(Control& c) {
    Relay* relay = m_relay;
    Control* cp = &c;
    QWidget* w = nullptr;
    switch (c.kind()) {
        case ControlKind::Label: {
            auto* label = new QLabel(m_window);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            w = label;
            break;
        }
        case ControlKind::Picture:
            w = new PictureWidget(m_window);
            break;
        case ControlKind::Shape:
            w = new ShapeWidget(m_window);
            break;
        case ControlKind::TextBox:
            w = createTextBox(c);
            break;
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(m_window);
            // clicked comes from user clicks, not from setCheckState in applyKind, so applying a
            // value is not reported back as a click.
            QObject::connect(box, &QCheckBox::clicked, relay, [relay, cp] {
                if (relay->view) relay->view->userChecked(*cp);
            });
            w = box;
            break;
        }
        case ControlKind::OptionButton: {
            auto* option = new QRadioButton(m_window);
            option->setAutoExclusive(false);  // the group is the control array, not the window
            QObject::connect(option, &QRadioButton::clicked, relay, [relay, cp] {
                if (relay->view) relay->view->userOption(*cp);
            });
            w = option;
            break;
        }
        case ControlKind::CommandButton: {
            auto* button = new QPushButton(m_window);
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, relay, [relay, cp] {
                if (relay->view) relay->view->userPressed(*cp);
            });
            w = button;
            break;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(m_window);
            bar->setTextVisible(false);
            w = bar;
            break;
        }
        case ControlKind::TabStrip: {
            auto* strip = new TabStripWidget(m_window);
            // currentChanged fires on setCurrentIndex too, which is why applyKind blocks the bar's
            // signals.
            QObject::connect(strip->bar(), &QTabBar::currentChanged, relay, [relay, cp](int page) {
                if (relay->view) relay->view->userTab(*cp, page);
            });
            // The bar is watched as well as the strip, so mouse events on the tabs reach the same
            // control.
            watch(strip->bar(), c);
            // Only the first tab strip governs the pages.
            if (!m_strip) m_strip = &c;
            w = strip;
            break;
        }
    }
    w->setObjectName(toQt(c.id()));
    watch(w, c);
    m_widgets[&c] = w;
    return w;
}

QWidget* QtFormView::createTextBox(Control& c) {
    Relay* relay = m_relay;
    Control* cp = &c;
    if (c.multiLine()) {
        auto* edit = new QPlainTextEdit(m_window);
        // textChanged fires on setPlainText as well; applyKind blocks it. The text is passed
        // through withCrLf before it reaches the form.
        QObject::connect(edit, &QPlainTextEdit::textChanged, relay, [relay, cp, edit] {
            if (relay->view) relay->view->userEdited(*cp, withCrLf(edit->toPlainText()));
        });
        // Mouse events go to the viewport, not to the QPlainTextEdit itself.
        watch(edit->viewport(), c);
        return edit;
    }
    auto* edit = new QLineEdit(m_window);
    // textEdited fires only for user edits, not for setText.
    QObject::connect(edit, &QLineEdit::textEdited, relay, [relay, cp](const QString& text) {
        if (relay->view) relay->view->userEdited(*cp, fromQt(text));
    });
    return edit;
}

void QtFormView::controlChanged(const Control& control) {
    if (!m_window) return;
    if (!m_widgets.count(&control)) {
        // Added after the view was made: the form sets its page only after this first
        // notification, so look at it once more when the program has finished adding.
        auto owned = std::find_if(m_form.controls().begin(), m_form.controls().end(),
                                  [&](const auto& c) { return c.get() == &control; });
        if (owned == m_form.controls().end()) return;
        Control& c = **owned;
        createWidget(c);
        Relay* relay = m_relay;
        // With a zero delay this runs once control returns to the event loop; the Relay as context
        // drops the call if the window is gone.
        QTimer::singleShot(0, relay, [relay, cp = &c] {
            if (relay->view) relay->view->apply(*cp);
        });
    }
    // A newly added control is applied now and once more by the deferred call.
    apply(control);
}

void QtFormView::formChanged(const Form&) {
    applyForm();
}

bool QtFormView::shown(const Control& c) const {
    return formview::shown(c, m_strip);
}

void QtFormView::updatePages() {
    // Controls with a negative page belong to no page; the strip's own visibility comes from
    // apply.
    for (const auto& [c, w] : m_widgets)
        if (c->page() >= 0 && c != m_strip) w->setVisible(shown(*c));
}

void QtFormView::apply(const Control& c) {
    if (!m_window) return;
    auto it = m_widgets.find(&c);
    if (it == m_widgets.end()) return;
    QWidget* w = it->second;
    bool multiLineNow = c.kind() == ControlKind::TextBox && c.multiLine();
    if (c.kind() == ControlKind::TextBox && multiLineNow != bool(qobject_cast<QPlainTextEdit*>(w))) {
        // A text box that changes between one line and many gets the other kind of editor.
        QWidget* old = w;
        // Every source entry of this control is removed, including a multi-line editor's viewport,
        // so the old widget's events no longer map to it.
        for (auto s = m_sources.begin(); s != m_sources.end();)
            s = s->second == &c ? m_sources.erase(s) : std::next(s);
        // Disconnecting from the relay stops the old editor from reporting edits before
        // deleteLater takes effect.
        QObject::disconnect(old, nullptr, m_relay, nullptr);
        // createWidget needs a non-const Control, so the control is found again in the form by
        // name and index; this replaces its entry in m_widgets.
        w = createWidget(m_form(c.name(), c.index()));
        // The new editor takes the old one's place in the stacking order.
        w->stackUnder(old);
        old->hide();
        old->deleteLater();
    }
    w->setGeometry(px(c.left()), px(c.top()), px(c.width()), px(c.height()));
    w->setEnabled(c.enabled());
    QString tip = toQt(c.toolTip());
    // The tooltip is compared first, so an unchanged tip is not set again.
    if (w->toolTip() != tip) w->setToolTip(tip);
    if (c.handCursor())
        w->setCursor(Qt::PointingHandCursor);
    else if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor)
        w->unsetCursor();
    QFont font = uiFont(c.fontSize(), c.bold());
    if (w->font() != font) w->setFont(font);
    applyKind(c, w);
    w->setVisible(shown(c));
    // The strip's value may have changed, so every paged control is shown or hidden again.
    if (&c == m_strip) updatePages();
}

void QtFormView::applyKind(const Control& c, QWidget* w) {
    QColor fore = toQColor(c.foreColor());
    QColor back = toQColor(c.backColor());
    switch (c.kind()) {
        case ControlKind::Label: {
            auto* label = static_cast<QLabel*>(w);
            QString text = withLineBreaks(c.caption());
            if (label->text() != text) label->setText(text);
            label->setAlignment(horizontal(c.alignment()) | Qt::AlignTop);
            setColors(w, {{QPalette::WindowText, fore}}, {{QPalette::Window, back}});
            w->setAutoFillBackground(!c.transparent());
            break;
        }
        case ControlKind::Picture:
            static_cast<PictureWidget*>(w)->setPicture(c.picture(), c.picturePath(), c.stretch());
            break;
        case ControlKind::Shape:
            static_cast<ShapeWidget*>(w)->setShape(c.shapeStyle(), toQColor(c.borderColor()), c.borderWidth(),
                                                   toQColor(c.fillColor()), !c.transparent());
            break;
        case ControlKind::TextBox: {
            // Blocks the editor's signals until the end of this case, so text set here is not
            // reported as a user edit.
            QSignalBlocker block(w);
            setColors(w, {{QPalette::Text, fore}}, {{QPalette::Base, back}});
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                QString text = toQt(c.text());
                if (edit->text() != text) edit->setText(text);
                // A maxLength of 0 or less means 32767.
                edit->setMaxLength(c.maxLength() > 0 ? c.maxLength() : 32767);
                edit->setAlignment(horizontal(c.alignment()) | Qt::AlignVCenter);
            } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
                QString text = withLineBreaks(c.text());
                if (edit->toPlainText() != text) {
                    edit->setPlainText(text);
                    // After replaced text, the cursor goes to the end, so the last lines are in
                    // view.
                    edit->moveCursor(QTextCursor::End);
                }
            }
            break;
        }
        case ControlKind::CheckBox:
        case ControlKind::OptionButton: {
            auto* button = static_cast<QAbstractButton*>(w);
            QString text = withLineBreaks(c.caption());
            if (button->text() != text) button->setText(text);
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                // The box is tristate only while the value is 2: 1 is checked, 2 is partly
                // checked, and any other value is unchecked.
                box->setTristate(c.value() == 2);
                box->setCheckState(c.value() == 1   ? Qt::Checked
                                   : c.value() == 2 ? Qt::PartiallyChecked
                                                    : Qt::Unchecked);
            } else {
                // An option button is checked only for value 1.
                button->setChecked(c.value() == 1);
            }
            setColors(w, {{QPalette::WindowText, fore}, {QPalette::ButtonText, fore}},
                      {{QPalette::Window, back}});
            w->setAutoFillBackground(!c.transparent());
            break;
        }
        case ControlKind::CommandButton: {
            auto* button = static_cast<QPushButton*>(w);
            QString text = withLineBreaks(c.caption());
            if (button->text() != text) button->setText(text);
            setColors(w, {{QPalette::ButtonText, fore}}, {{QPalette::Button, back}});
            break;
        }
        case ControlKind::ProgressBar: {
            auto* bar = static_cast<QProgressBar*>(w);
            // The range is at least 0..1 and the value is clamped into it: with maxValue 0 and
            // value 5, the range is 0..1 and the value is 1.
            bar->setRange(0, std::max(1, c.maxValue()));
            bar->setValue(std::clamp(c.value(), 0, std::max(1, c.maxValue())));
            break;
        }
        case ControlKind::TabStrip: {
            auto* strip = static_cast<TabStripWidget*>(w);
            QTabBar* bar = strip->bar();
            QSignalBlocker block(bar);
            while (bar->count() > c.tabCount()) bar->removeTab(bar->count() - 1);
            while (bar->count() < c.tabCount()) bar->addTab(QString());
            for (int page = 0; page < c.tabCount(); ++page) {
                QString caption = withLineBreaks(c.tabCaption(page));
                if (bar->tabText(page) != caption) bar->setTabText(page, caption);
                bar->setTabEnabled(page, c.tabEnabled(page));
            }
            // An out-of-range value leaves the current tab as it is.
            if (c.value() >= 0 && c.value() < bar->count()) bar->setCurrentIndex(c.value());
            setColors(bar, {{QPalette::WindowText, fore}, {QPalette::ButtonText, fore}});
            strip->setBodyColor(back);
            break;
        }
    }
}

void QtFormView::applyForm() {
    if (!m_window) return;
    QWidget* w = m_window;
    m_applyingForm = true;
    QString title = toQt(m_form.caption());
    if (w->windowTitle() != title) w->setWindowTitle(title);
    // A fixed size keeps the user from resizing the window away from the form's size.
    w->setFixedSize(px(m_form.width()), px(m_form.height()));
    setColors(w, {}, {{QPalette::Window, toQColor(m_form.backColor())}});
    w->setAutoFillBackground(true);
    w->setEnabled(m_form.enabled());
    // A position of 0,0 leaves the placement to the window system.
    if (m_form.left() != 0 || m_form.top() != 0) w->move(px(m_form.left()), px(m_form.top()));
    // Window modality needs a parent window; a modal form without an owner blocks the whole
    // application.
    Qt::WindowModality modality = !m_form.modal()     ? Qt::NonModal
                                  : w->parentWidget() ? Qt::WindowModal
                                                      : Qt::ApplicationModal;
    if (w->windowModality() != modality) {
        // Qt takes a new modality only on a hidden window.
        w->hide();
        w->setWindowModality(modality);
    }
    // Focus is set only when the form's focus changes, so the user's own focus moves are not
    // undone on every form change.
    if (m_form.focus() != m_shownFocus) {
        m_shownFocus = m_form.focus();
        for (const auto& [c, widget] : m_widgets)
            if (c->id() == m_shownFocus) widget->setFocus(Qt::OtherFocusReason);
    }
    if (!m_form.visible()) {
        w->hide();
    } else if (m_form.minimized()) {
        // showMinimized also shows a hidden window, so a minimized form appears minimized.
        if (!w->isVisible() || !w->isMinimized()) w->showMinimized();
    } else if (w->isMinimized()) {
        w->showNormal();
    } else if (!w->isVisible()) {
        w->show();
        // The window is activated only when it is first shown, not on every form change.
        w->activateWindow();
    }
    m_applyingForm = false;
}

}  // namespace ventoria
