// The update page and the hand-over window on screen (offscreen platform): a check that finds no
// newer version, then one that finds it and is accepted; screenshots of page 2 in its three looks
// and of FrmDownl go to the build folder.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "../main/Harness.h"
#include "QtTestSupport.h"
#include "main/update/FrmDownl.h"
#include "platform/qt/QtFormView.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;

const std::string kUrl = "http://www.ventoria.example.org/files/ventoria.ver";

TEST(UpdateView, ThePageShowsACheckAndItsResultThenFrmDownlHandsOver) {
    qttest::qtApp();
    test::Harness h;
    test::writeFile(h.folder / "sito" / "uguale.ver", "v1.0.2024\r\n");
    test::writeFile(h.folder / "sito" / "nuova.ver", "v1.1.2024\r\n");
    h.processes->serve(kUrl, h.folder / "sito" / "uguale.ver", 1000);
    h.start();
    QtFormView view(h.form(), h.loop);
    QtFormView downlView(h.frm->frmDownl().form(), h.loop, &view);
    auto screenshot = [&](QtFormView& v, const char* name) {
        const fs::path png = fs::path(VENTORIA_BINARY_DIR) / name;
        EXPECT_TRUE(v.saveScreenshot(png.string())) << png;
    };
    auto testo = [&](const char* nome, int indice) {
        return qobject_cast<QLabel*>(view.widget(nome, indice))->text().toStdString();
    };

    QTest::mouseClick(view.widget("ImagePulsante", 2), Qt::LeftButton);
    ASSERT_EQ(h.form()("SSTab1").value(), 2);
    QWidget* pulsante = view.widget("ImageAggiorna");
    ASSERT_TRUE(pulsante->isVisible());
    EXPECT_EQ(pulsante->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(testo("LabelAgg", 1), "Aggiornamenti");
    EXPECT_EQ(testo("LabelAgg", 2), "http://www.ventoria.example.org");
    EXPECT_FALSE(view.widget("ImageAggiornamenti", 1)->isVisible());
    screenshot(view, "aggiornamento-1-pagina.png");

    // A check: the waiting animation in its frame while the window takes no input.
    QTest::mouseClick(pulsante, Qt::LeftButton);
    h.runFor(1000);
    EXPECT_TRUE(view.widget("ImageAggiornamenti", 1)->isVisible());
    EXPECT_TRUE(view.widget("ShapeAggiornamenti", 0)->isVisible());
    EXPECT_FALSE(pulsante->isVisible());
    EXPECT_FALSE(view.window()->isEnabled());
    screenshot(view, "aggiornamento-2-controllo.png");
    h.runFor(5000);
    EXPECT_TRUE(view.window()->isEnabled());
    EXPECT_TRUE(view.widget("ShapeAggiornamenti", 1)->isVisible());
    EXPECT_EQ(
        testo("LabelAgg", 0),
        "Questa è la versione v1.0.2024\n\nAl momento non è disponibile una nuova versione di Ventoria");
    screenshot(view, "aggiornamento-3-esito.png");

    // The site now has a newer version, and the user accepts it.
    h.processes->serve(kUrl, h.folder / "sito" / "nuova.ver", 1000);
    h.boxes->queueAnswer(MsgAnswer::Yes);
    QTest::mouseClick(view.widget("ImagePulsante", 2), Qt::LeftButton);
    ASSERT_TRUE(pulsante->isVisible());
    const int64_t si = h.loop.nowMs() + 6000;
    bool vista = false;
    h.loop.schedule(si + 2000, [&] {
        vista = downlView.window()->isVisible();
        EXPECT_FALSE(view.window()->isVisible());
        EXPECT_EQ(downlView.window()->windowTitle().toStdString(), "Ventoria (aggiornamento)");
        EXPECT_TRUE(downlView.widget("ImageAttesa")->isVisible());
        screenshot(downlView, "aggiornamento-4-frmdownl.png");
    });
    QTest::mouseClick(pulsante, Qt::LeftButton);
    h.runFor(30000);
    EXPECT_TRUE(vista);
    EXPECT_FALSE(downlView.window()->isVisible());
    EXPECT_TRUE(h.loop.quitting());
    ASSERT_FALSE(h.processes->started().empty());
    EXPECT_EQ(h.processes->started().back().program, h.folder / FrmDownl::kAggiornatore);
    EXPECT_TRUE(h.unhandled.empty());
}

}  // namespace
}  // namespace ventoria
