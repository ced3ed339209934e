// The start-up splash on screen (offscreen platform): its texts over the panel, the exit button
// with its tool tip and hand cursor; a screenshot is saved in the build folder.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <filesystem>

#include "../main/Harness.h"
#include "QtTestSupport.h"
#include "main/frame/Splash.h"
#include "platform/qt/QtFormView.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;

TEST(SplashView, ShowsItsTextsAndTheExitButtonUntilItCloses) {
    qttest::qtApp();
    test::Harness h;
    h.create();
    QtFormView view(h.frm->splash().form(), h.loop);
    bool visibleWhileUp = false;
    std::string info2;
    h.loop.schedule(1000, [&] {
        visibleWhileUp = view.window()->isVisible();
        info2 = qobject_cast<QLabel*>(view.widget("LblInfo", 2))->text().toStdString();
        QWidget* esci = view.widget("ImagePulsante");
        ASSERT_NE(esci, nullptr);
        EXPECT_TRUE(esci->isVisible());
        EXPECT_EQ(esci->toolTip().toStdString(), " Esci ");
        EXPECT_EQ(esci->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(view.window()->windowTitle().toStdString(), "Avvio del software");
        const fs::path png = fs::path(VENTORIA_BINARY_DIR) / "splash-avvio.png";
        EXPECT_TRUE(view.saveScreenshot(png.string())) << png;
    });
    h.start();
    EXPECT_TRUE(visibleWhileUp);
    EXPECT_EQ(info2.rfind("E' in corso il controllo della lista nodi", 0), 0u);
    EXPECT_FALSE(view.window()->isVisible());  // closed after the station-list check
    EXPECT_TRUE(h.unhandled.empty());
}

}  // namespace
}  // namespace ventoria
