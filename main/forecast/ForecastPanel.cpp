// The forecast panel's states on the main window: "(da rilevare)", the forecast-hour
// line, the standard-time flag. The texts come from ForecastDisplay.
#include "common/Files.h"
#include "main/forecast/ForecastDisplay.h"
#include "main/frame/FrmTemp.h"
#include "main/maps/ImageLoader.h"
#include "platform/Error.h"

namespace ventoria {

void FrmTemp::DaRilevare() {
    Form& f = m_form;
    static const std::pair<int, const char*> kPlaceholders[] = {{0, "vento.gif"}, {3, "mare.gif"}, {2, "cielo.gif"}};
    for (const auto& [index, name] : kPlaceholders) {
        std::filesystem::path p = m_services.programFolder / "img" / name;
        if (!fileIsPresent(p)) throw Error(err::FileNotFound, "File not found: " + p.string());
        f("ImageMeteo", index).setPicture(std::make_shared<RgbImage>(loadPicture(p, coloreComposizione())), p.string());
    }
    ForecastRecord r = recordCorrente();
    ForecastDisplay d = displayCorrente();
    ventoria::DaRilevare(d, r);
    applicaRecord(r);
    applicaDisplay(d);
    f("ImageLogo").setVisible(false);
    f("ShapePrincipale", 1).setVisible(true);
    f("LabelPrincipale", 1).setVisible(true);
    f("LabelPrincipale", 2).setVisible(true);
    f("ImagePulsante", 3).setEnabled(false);
    f("ShapePulsante", 3).setVisible(false);
}

void FrmTemp::CittaOra() {
    Control& line = m_form("LabelPrincipale", 4);
    line.setFontSize(12);
    line.setCaption(testoCittaOra(m_services.clock.now().hour));
}

void FrmTemp::DimmiSOlare() {
    // Standard (solar) time is when summer time is not in force: the service's rows follow the clock.
    OraSolare = ventoria::DimmiSOlare(m_services.clock.now());
}

}  // namespace ventoria
