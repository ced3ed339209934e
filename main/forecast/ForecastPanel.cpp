// The forecast panel's states: "(da rilevare)", the forecast-hour line, the clock flag.
#include "common/Files.h"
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
    f("LabelMeteo", 0).setCaption("(da rilevare)");
    f("LabelMeteo", 6).setCaption("");
    f("LabelMeteo", 1).setCaption("--");
    TempAttuale.clear();
    f("LabelMeteo", 2).setCaption("(da rilevare)");
    f("LabelMeteo", 3).setCaption("(da rilevare)");
    f("LabelMeteo", 4).setCaption("Visibilità: (da rilevare)");
    f("LabelMeteo", 5).setCaption("Umidità relativa: (da rilevare)");
    f("LabelPrincipale", 0).setCaption("");
    f("ImageLogo").setVisible(false);
    f("ShapePrincipale", 1).setVisible(true);
    f("LabelPrincipale", 1).setVisible(true);
    f("LabelPrincipale", 2).setVisible(true);
    f("ImagePulsante", 3).setEnabled(false);
    f("ShapePulsante", 3).setVisible(false);
}

void FrmTemp::CittaOra() {
    int h = m_services.clock.now().hour + 1;
    Control& line = m_form("LabelPrincipale", 4);
    line.setFontSize(12);
    line.setCaption("Previsione per le ore " + std::to_string(h));
}

void FrmTemp::DimmiSOlare() {
    // Standard (solar) time is when summer time is not in force: the service's rows follow the clock.
    OraSolare = m_services.clock.now().daylightSaving ? 0 : 1;
}

}  // namespace ventoria
