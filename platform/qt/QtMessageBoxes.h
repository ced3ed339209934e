#pragma once
#include <QString>
#include <string>

#include "platform/MessageBoxes.h"

class QWidget;

namespace ventoria {

// Message boxes as QMessageBox: the icon, OK or Yes/No, the title (the default one when
// empty) and the text with its "\r\n" or "\r" line ends as line breaks. Modal to the
// application (or to parent, when given); show() returns the answer. Closing a Yes/No
// box without choosing answers No.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
    MsgAnswer show(const MessageBoxRequest& box) override;

private:
    QWidget* m_parent;
};

}  // namespace ventoria
