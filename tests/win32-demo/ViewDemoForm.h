/*
 * Builds the sample window that the view demos display: a helper paints a gradient picture, and
 * makeForm fills a 7200 x 5400 form with labels, shapes, pictures, a progress bar, a tab strip,
 * check boxes, option buttons, text boxes and command buttons. Each control is placed by its twip
 * position and styled right after it is added. The optional animation appears only when the caller
 * passes one. The caller receives sole ownership of the form, while the pictures are shared
 * pointers the form's controls keep.
 */
#pragma once
// The sample form of the view demos: one or more controls of every kind, in colours, fonts and
// states the program's windows use, so that the Win32 and the Qt windows can be put side by side.
#include <memory>
#include <string>

#include "platform/Form.h"

namespace ventoria::demo {

// A picture of w x h pixels: a gradient from top-left blue to bottom-right orange.
inline std::shared_ptr<const RgbImage> gradient(int w, int h) {
    // The image starts empty, and the loop appends three bytes per pixel, row after row, so rgb
    // ends with 3 * w * h bytes.
    auto image = std::make_shared<RgbImage>();
    image->width = w;
    image->height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // t goes from 0 at the top-left pixel to 255 at the bottom-right. For example, with w
            // = h = 64 the divisor is 126, and pixel (63, 63) gives 126 * 255 / 126 = 255. The
            // image must satisfy w + h > 2, or this divides by zero.
            int t = (x + y) * 255 / (w + h - 2);
            // With integer division, t = 0 gives (30, 90, 220). t = 255 gives (30 + 223, 90 + 63,
            // 220 - 191) = (253, 153, 29).
            image->rgb.insert(image->rgb.end(), {uint8_t(30 + t * 7 / 8), uint8_t(90 + t / 4), uint8_t(220 - t * 3 / 4)});
        }
    return image;
}

// 480 x 360 pixels. animation: the picture to show as "Attesa" and its file (a GIF).
inline std::unique_ptr<Form> makeForm(std::shared_ptr<const RgbImage> animation = {}, const std::string& gif = {}) {
    auto form = std::make_unique<Form>("FrmDemo", 7200, 5400);
    Form& f = *form;
    f.setCaption("Ventoria — prova della finestra");
    Control& title = f.add(ControlKind::Label, "LabelTitolo", -1, 150, 120, 4800, 360);
    title.setCaption("Previsioni per città e mare");
    title.setFontSize(12);
    title.setBold(true);
    title.setTransparent(true);
    title.setForeColor(rgbToOle(0, 0, 128));

    Control& box = f.add(ControlKind::Shape, "ShapeRiquadro", -1, 150, 600, 3300, 1500);
    box.setShapeStyle(ShapeStyle::RoundedRectangle);
    box.setBorderColor(rgbToOle(0, 90, 160));
    box.setBorderWidth(2);
    box.setFillColor(rgbToOle(255, 250, 220));
    box.setTransparent(false);
    Control& inBox = f.add(ControlKind::Label, "LabelRiquadro", -1, 1650, 750, 1650, 1200);
    // The caption holds both a CR LF pair and a lone CR as line breaks.
    inBox.setCaption("Vento da nord-est,\r\nmare mosso.\rTemperatura 12°");
    inBox.setTransparent(true);
    // Index 0 makes the picture an element of a control array, so later lookups must name the
    // index, as the next line does.
    f.add(ControlKind::Picture, "ImageMeteo", 0, 300, 750, 1200, 1200).setPicture(gradient(64, 64));
    f("ImageMeteo", 0).setStretch(true);

    Control& oval = f.add(ControlKind::Shape, "ShapeSole", -1, 3600, 600, 900, 900);
    oval.setShapeStyle(ShapeStyle::Oval);
    oval.setFillColor(rgbToOle(255, 200, 0));
    oval.setTransparent(false);
    oval.setBorderColor(rgbToOle(200, 100, 0));
    // "Attesa" is added only when an animation is given. The gif string is passed with it as the
    // picture's file.
    if (animation) f.add(ControlKind::Picture, "Attesa", -1, 4800, 600, 1200, 1200).setPicture(animation, gif);

    Control& info = f.add(ControlKind::Label, "LabelInfo", -1, 150, 2250, 3300, 300);
    info.setCaption("Aggiornato alle 10:45");
    info.setBackColor(rgbToOle(0, 128, 255));
    info.setForeColor(rgbToOle(255, 255, 255));
    info.setAlignment(2);

    Control& progress = f.add(ControlKind::ProgressBar, "Barra", -1, 3600, 2250, 3450, 300);
    progress.setValue(60);

    Control& tabs = f.add(ControlKind::TabStrip, "SSTab1", -1, 150, 2700, 6900, 2550);
    tabs.setTabCount(3);
    tabs.setTabCaption(0, "Opzioni");
    tabs.setTabCaption(1, "Note");
    tabs.setTabCaption(2, "Esperto");
    tabs.setTabEnabled(2, false);
    tabs.setBackColor(rgbToOle(235, 240, 250));

    f.add(ControlKind::CheckBox, "CheckImp", 0, 450, 3300, 2400, 300, 0).setCaption("Mostra il cielo");
    f("CheckImp", 0).setValue(1);
    f.add(ControlKind::CheckBox, "CheckImp", 1, 450, 3660, 2400, 300, 0).setCaption("Mostra il mare");
    f("CheckImp", 1).setValue(2);
    f.add(ControlKind::CheckBox, "CheckImp", 2, 450, 4020, 2400, 300, 0).setCaption("Suoni (spenti)");
    f("CheckImp", 2).setEnabled(false);
    for (int i = 0; i < 3; ++i) {
        Control& o = f.add(ControlKind::OptionButton, "OptVento", i, 3150, 3300 + 360 * i, 1800, 300, 0);
        o.setCaption(i == 0 ? "km/h" : i == 1 ? "nodi" : "m/s");
        // Only the second option, "nodi", starts selected.
        o.setValue(i == 1);
        o.setTransparent(true);
    }
    Control& text = f.add(ControlKind::TextBox, "TextCitta", -1, 5100, 3300, 1650, 330, 0);
    text.setText("Genova");
    Control& notes = f.add(ControlKind::TextBox, "TextNote", -1, 450, 3300, 6300, 1500, 1);
    notes.setMultiLine(true);
    notes.setText("Prima riga\r\nseconda riga");

    Control& ok = f.add(ControlKind::CommandButton, "CmdOk", -1, 4500, 4500, 1200, 420, 0);
    ok.setCaption("&Aggiorna");
    Control& stop = f.add(ControlKind::CommandButton, "CmdFerma", -1, 5760, 4500, 1050, 420, 0);
    stop.setCaption("Ferma");
    stop.setEnabled(false);
    Control& red = f.add(ControlKind::CommandButton, "CmdAllarme", -1, 5100, 3900, 1650, 420, 0);
    red.setCaption("Allarme");
    red.setBackColor(rgbToOle(200, 40, 40));
    red.setForeColor(rgbToOle(255, 255, 255));
    red.setBold(true);
    // The form is returned as a unique_ptr, so the caller alone owns it and its controls.
    return form;
}

}  // namespace ventoria::demo
