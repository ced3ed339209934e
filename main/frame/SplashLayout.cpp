// The splash window's controls: a panel with four text lines, and the exit button below it.
#include <memory>

#include "main/frame/Splash.h"
#include "main/maps/ImageLoader.h"
#include "platform/Error.h"

namespace ventoria {

namespace {

Control& riga(Form& f, int index, int top, int height, double size, bool bold) {
    Control& c = f.add(ControlKind::Label, "LblInfo", index, 600, top, 6600, height);
    c.setFontSize(size);
    c.setBold(bold);
    c.setAlignment(2);
    c.setTransparent(true);
    return c;
}

}  // namespace

void Start::buildControls(const std::filesystem::path& programFolder) {
    Form& f = m_form;
    f.setModal(true);
    Control& panel = f.add(ControlKind::Shape, "ShapeStart", 1, 240, 240, 7320, 3840);
    panel.setShapeStyle(ShapeStyle::RoundedRectangle);
    panel.setBorderColor(0x808080);

    riga(f, 0, 480, 600, 20, true).setForeColor(0x800000);
    riga(f, 1, 1140, 360, 10, false);
    riga(f, 2, 1740, 960, 10, true);
    riga(f, 3, 2880, 1000, 9, false);

    // The exit button has the main window's exit picture; without it the word beside it remains.
    Control& esci = f.add(ControlKind::Picture, "ImagePulsante", -1, 6840, 4260, 600, 600);
    esci.setToolTip(" Esci ");
    esci.setHandCursor(true);
    esci.setStretch(true);
    const std::filesystem::path picture = programFolder / "img" / "pulsante-esci.png";
    try {
        esci.setPicture(std::make_shared<RgbImage>(loadPicture(picture, kButtonFace)), picture.string());
    } catch (const Error&) {
    }
    Control& nota = f.add(ControlKind::Label, "LblEsci", -1, 5400, 4440, 1320, 300);
    nota.setCaption("Esci");
    nota.setAlignment(1);
    nota.setFontSize(9);
    nota.setTransparent(true);
}

}  // namespace ventoria
