/*
 * Qt side of the toolkit: shows forms as QtFormView windows, reports the primary screen's size in
 * pixels and presses a button of the open message box on request.
 */
#include "platform/qt/QtToolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "platform/qt/QtFormView.h"

namespace ventoria {

std::unique_ptr<ShownForm> QtToolkit::show(Form& form, ShownForm* owner) {
    // The owner must be a form shown by this toolkit, since the cast takes it as a
    // ShownView<QtFormView>.
    auto* ownerView = owner ? &static_cast<ShownView<QtFormView>*>(owner)->view : nullptr;
    return std::make_unique<ShownView<QtFormView>>(form, m_loop, ownerView);
}

std::optional<std::pair<int, int>> QtToolkit::screenPixels() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen there is no size to report.
    if (screen == nullptr) return std::nullopt;
    return std::make_pair(screen->size().width(), screen->size().height());
}

bool QtToolkit::answerOpenBox(const std::string& answer) {
    // Only an active modal QMessageBox counts; any other modal widget, or none, gives false.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return false;
    // "Yes" and "No" pick those buttons and any other answer picks Ok; a box without that button,
    // such as "Yes" on an OK box, gives false.
    QAbstractButton* button = box->button(answer == "Yes"  ? QMessageBox::Yes
                                          : answer == "No" ? QMessageBox::No
                                                           : QMessageBox::Ok);
    if (button == nullptr) return false;
    button->click();
    return true;
}

}  // namespace ventoria
