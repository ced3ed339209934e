// The real main window on screen (offscreen platform): the image buttons lead through the four
// pages, and each page is saved as a screenshot in the build folder.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "../main/Harness.h"
#include "QtTestSupport.h"
#include "platform/qt/QtFormView.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;

// A regional map as the forecast service draws it: 1000 x 800, sea, land and a title band.
void disegnaMappa(const fs::path& file) {
    QImage map(1000, 800, QImage::Format_RGB32);
    map.fill(QColor(120, 170, 220));
    QPainter p(&map);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(176, 204, 145));
    p.setPen(QPen(QColor(90, 110, 80), 8));
    p.drawPolygon(QPolygon({{180, 800}, {240, 420}, {420, 300}, {700, 260}, {1000, 330}, {1000, 800}}));
    p.fillRect(0, 0, 1000, 96, QColor(250, 250, 250));
    p.setPen(QColor(30, 50, 90));
    p.setFont(QFont("DejaVu Sans", 40, QFont::Bold));
    p.drawText(QRect(30, 0, 940, 96), Qt::AlignVCenter | Qt::AlignLeft, "EMILIA ROMAGNA");
    p.end();
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(map.save(QString::fromStdString(file.string()), "PNG"));
}

struct Pagina {
    int pulsante;
    const char* screenshot;
    std::vector<std::pair<const char*, int>> controlli;  // widgets that the page shows
};

TEST(FrmTempView, TheImageButtonsLeadThroughThePages) {
    qttest::qtApp();
    test::Harness h;
    h.installation.CodiceCitta = "1005";  // Bologna: the region table knows its map
    h.installation.NomeCitta = "bologna";
    const std::string data = std::string(VENTORIA_TEST_DATA) + "/forecast/";
    const std::string pagine = "https://meteo.test/box/previsioni.php?citta=1005&type=";
    h.processes->serve(pagine + "tri1", data + "meteo_solare.txt", 2000);
    h.processes->serve(pagine + "sea1", data + "mare_solare.txt", 2000);
    disegnaMappa(h.folder / "servizio" / "0.EMR.png");
    h.processes->serve("https://meteo.test/cartine3/0.EMR.png", h.folder / "servizio" / "0.EMR.png", 1000);

    h.start();
    QtFormView view(h.form(), h.loop);
    ASSERT_TRUE(view.window()->isVisible());
    const char* const suggerimenti[] = {" Console principale", " Impostazioni", " Aggioramento software",
                                        " Meteo Emilia Romagna ", ""};  // 3: the region, once known
    for (int i = 0; i <= 4; ++i) {
        QWidget* pulsante = view.widget("ImagePulsante", i);
        ASSERT_NE(pulsante, nullptr);
        EXPECT_EQ(pulsante->toolTip().toStdString(), suggerimenti[i]);
        EXPECT_EQ(pulsante->cursor().shape(), Qt::PointingHandCursor);
    }

    const std::vector<Pagina> pagine_ = {
        {1, "frmtemp-2-impostazioni.png", {{"CheckImp", 0}, {"TextMin", 0}, {"ImageImpostazioni", 0}}},
        {2, "frmtemp-3-aggiornamento.png", {{"ImageAggiorna", -1}, {"ShapeAggiornamenti", 2}}},
        {3, "frmtemp-4-mappa-regionale.png", {{"ImageMapReg", -1}, {"LabelMapReg", -1}}},
        {0, "frmtemp-1-console.png", {{"LabelPrincipale", 3}, {"LabelMeteo", 1}, {"ImagePrincipale", -1}}},
    };
    auto apri = [&](const Pagina& p) {
        SCOPED_TRACE(p.pulsante);
        QTest::mouseClick(view.widget("ImagePulsante", p.pulsante), Qt::LeftButton);
        EXPECT_EQ(h.form()("SSTab1").value(), p.pulsante);
        for (const auto& [nome, indice] : p.controlli)
            EXPECT_TRUE(view.widget(nome, indice)->isVisible()) << nome << "(" << indice << ")";
        for (const Pagina& altra : pagine_)
            if (altra.pulsante != p.pulsante) {
                for (const auto& [nome, indice] : altra.controlli) {
                    EXPECT_FALSE(view.widget(nome, indice)->isVisible()) << nome << "(" << indice << ")";
                }
            }
        const fs::path png = fs::path(VENTORIA_BINARY_DIR) / p.screenshot;
        EXPECT_TRUE(view.saveScreenshot(png.string())) << png;
    };
    // Settings and update before the first forecast cycle; the map button shows once a cycle
    // has brought the map, and the console is shown with the forecast.
    apri(pagine_[0]);
    apri(pagine_[1]);
    h.runFor(150000);
    ASSERT_EQ(h.frm->DownInCorso, 0);
    ASSERT_TRUE(view.widget("ImagePulsante", 3)->isVisible());
    apri(pagine_[2]);
    apri(pagine_[3]);

    // Left alone, the map page goes back to the console after 30 s.
    QTest::mouseClick(view.widget("ImagePulsante", 3), Qt::LeftButton);
    h.runFor(30000);
    EXPECT_EQ(h.form()("SSTab1").value(), 0);
    EXPECT_TRUE(view.widget("LabelPrincipale", 3)->isVisible());
    EXPECT_TRUE(h.unhandled.empty());
}

}  // namespace
}  // namespace ventoria
