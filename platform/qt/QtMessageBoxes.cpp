/*
 * Shows one message box as a modal QMessageBox and turns the button pressed into the program's
 * answer. toQtIcon picks the Qt icon, then show() builds the dialog, runs it with exec() and maps
 * the result back.
 */
#include "platform/qt/QtMessageBoxes.h"

#include <QMessageBox>

#include "platform/qt/QtSupport.h"

namespace ventoria {

namespace {
// Maps each MsgIcon to its Qt icon; None falls through to NoIcon.
QMessageBox::Icon toQtIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Exclamation:
            return QMessageBox::Warning;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

MsgAnswer QtMessageBoxes::show(const MessageBoxRequest& box) {
    QMessageBox dialog(m_parent);
    dialog.setFont(qt::uiFont(9, false));
    dialog.setIcon(toQtIcon(box.icon));
    dialog.setWindowTitle(qt::toQt(box.title.empty() ? std::string(kDefaultTitle) : box.title));
    // Plain text, so text that looks like markup is shown as written.
    dialog.setTextFormat(Qt::PlainText);
    dialog.setText(qt::withLineBreaks(box.text));
    // With a parent the box blocks only that window; without one it blocks the whole application.
    dialog.setWindowModality(m_parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (box.buttons == MsgButtons::YesNo) {
        dialog.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        dialog.setDefaultButton(QMessageBox::Yes);
        // Escape, or closing the box, returns the escape button, so it answers No.
        dialog.setEscapeButton(QMessageBox::No);
        return dialog.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    dialog.setStandardButtons(QMessageBox::Ok);
    dialog.setEscapeButton(QMessageBox::Ok);
    // The result is ignored: an OK box answers Ok however it was closed.
    dialog.exec();
    return MsgAnswer::Ok;
}

}  // namespace ventoria
