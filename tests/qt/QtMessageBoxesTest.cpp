/*
 * Tests QtMessageBoxes::show, which opens a modal QMessageBox for a MessageBoxRequest and returns
 * the pressed button as a MsgAnswer. Since show blocks until the box closes, showAndAnswer starts
 * a 5 ms polling timer before calling it; once the active modal widget is a QMessageBox, the timer
 * records the box's title, text, icon and buttons and clicks the chosen answer. The table of cases
 * covers the icon and button mapping, an empty title replaced by "Ventoria", and CR or CR LF line
 * ends turned into newlines.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "QtTestSupport.h"
#include "platform/qt/QtMessageBoxes.h"

namespace ventoria {
namespace {

// What the box showed, filled in by the polling timer just before it presses the answer.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Shows the box; as soon as it is up, records what it shows and presses answer.
MsgAnswer showAndAnswer(const MessageBoxRequest& request, QMessageBox::StandardButton answer, SeenBox& seen) {
    QTimer poll;
    poll.setInterval(5);
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // Polling stops after 1000 tries, about five seconds at 5 ms each.
            if (++tries > 1000) poll.stop();
            return;
        }
        poll.stop();
        // Read before the click, because the click closes the box.
        seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
        box->button(answer)->click();
    });
    poll.start();
    QtMessageBoxes boxes;
    return boxes.show(request);
}

TEST(QtMessageBoxesTest, ShowsIconButtonsTitleAndLines) {
    qttest::qtApp();
    struct Case {
        MessageBoxRequest request;
        QMessageBox::StandardButton press;
        MsgAnswer answer;
        QString title, text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    // Each case pairs a request with the button to press, the answer show must return and what the
    // box must show.
    const Case cases[] = {
        {{MsgIcon::Error, MsgButtons::Ok, "ERRORE INTERNO CODICE  53", "riga 1\r\nriga 2"},
         QMessageBox::Ok,
         MsgAnswer::Ok,
         "ERRORE INTERNO CODICE  53",
         "riga 1\nriga 2",
         QMessageBox::Critical,
         QMessageBox::Ok},
        {{MsgIcon::Question, MsgButtons::YesNo, "", "Aggiornare?\rSì o no"},
         QMessageBox::No,
         MsgAnswer::No,
         "Ventoria",
         QString::fromUtf8("Aggiornare?\nSì o no"),
         QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No},
        {{MsgIcon::Exclamation, MsgButtons::YesNo, "", "x"},
         QMessageBox::Yes,
         MsgAnswer::Yes,
         "Ventoria",
         "x",
         QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No},
    };
    for (const Case& c : cases) {
        SeenBox seen;
        EXPECT_EQ(showAndAnswer(c.request, c.press, seen), c.answer) << c.request.text;
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
    }
}

}  // namespace
}  // namespace ventoria
