// The first-run window on screen (offscreen platform): its two commands are push buttons with
// their captions, a click on one is one Click, and a switched-off one takes none.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "../main/Harness.h"
#include "QtTestSupport.h"
#include "main/frame/FirstRunForm.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtFormView.h"
#include "platform/sim/ScriptedMessageBoxes.h"

namespace ventoria {
namespace {

TEST(FirstRunView, ConfermaAndEsciArePushButtonsThatClickOnce) {
    qttest::qtApp();
    const auto folder = test::freshFolder("first-run-view");
    ScriptedMessageBoxes boxes;
    FirstRunForm first(folder, boxes);
    Form& f = first.form();
    QtEventLoop loop;
    QtFormView view(f, loop);
    f.setVisible(true);

    auto* conferma = qobject_cast<QPushButton*>(view.widget("CmdConferma"));
    auto* esci = qobject_cast<QPushButton*>(view.widget("CmdEsci"));
    ASSERT_NE(conferma, nullptr);
    ASSERT_NE(esci, nullptr);
    EXPECT_EQ(conferma->text().toStdString(), "Conferma");
    EXPECT_EQ(esci->text().toStdString(), "Esci");
    EXPECT_TRUE(conferma->isVisible());

    // Conferma with empty fields: one check, so one box saying what is missing.
    QTest::mouseClick(conferma, Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(f.visible());

    // A switched-off button takes no click.
    f("CmdEsci").setEnabled(false);
    EXPECT_FALSE(esci->isEnabled());
    QTest::mouseClick(esci, Qt::LeftButton);
    EXPECT_FALSE(first.cancelled());
    f("CmdEsci").setEnabled(true);
    QTest::mouseClick(esci, Qt::LeftButton);
    EXPECT_TRUE(first.cancelled());
    EXPECT_FALSE(f.visible());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ventoria
