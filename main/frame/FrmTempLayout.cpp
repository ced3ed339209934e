#include "main/frame/FrmTemp.h"

namespace ventoria {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

Control& label(Form& f, const std::string& name, int index, int l, int t, int w, int h, int page,
               double size = 9, bool bold = false) {
    Control& c = f.add(ControlKind::Label, name, index, l, t, w, h, page);
    c.setFontSize(size);
    c.setBold(bold);
    c.setTransparent(true);
    return c;
}

Control& shape(Form& f, const std::string& name, int index, int l, int t, int w, int h, int page,
               ShapeStyle style = ShapeStyle::RoundedRectangle) {
    Control& c = f.add(ControlKind::Shape, name, index, l, t, w, h, page);
    c.setShapeStyle(style);
    c.setBorderColor(0x808080);
    return c;
}

Control& picture(Form& f, const std::string& name, int index, int l, int t, int w, int h, int page) {
    return f.add(ControlKind::Picture, name, index, l, t, w, h, page);
}

void header(Form& f) {
    Control& call = label(f, "LblInfoQRZ", 1, 1080, 120, 4200, 480, -1, 18, true);
    call.setForeColor(0x800000);
    label(f, "LblInfoQRZ", 0, 1080, 620, 5400, 300, -1, 10);
    label(f, "LblDataOra", 0, 6300, 120, 5800, 300, -1, 10, true).setAlignment(1);
    label(f, "LblDataOra", 1, 6300, 420, 5800, 300, -1, 10).setAlignment(1);
    label(f, "LblDataOra", 2, 6300, 720, 5800, 300, -1, 8).setAlignment(1);
}

void navigation(Form& f) {
    // Five image buttons in a column left of the pages, each with its tool tip (the exit has
    // none); 7 to 9 are pictures of the same array that lead to no page.
    static const char* const kSuggerimenti[] = {" Console principale", " Impostazioni",
                                                " Aggioramento software", " Mappa meteo regionale", ""};
    for (int i = 0; i <= 4; ++i) {
        int top = 1320 + i * 780;
        shape(f, "ShapePulsante", i, 120, top - 60, 720, 720, -1);
        Control& b = picture(f, "ImagePulsante", i, 180, top, 600, 600, -1);
        b.setToolTip(kSuggerimenti[i]);
        b.setHandCursor(true);
        b.setStretch(true);
    }
    for (int i = 7; i <= 9; ++i)
        picture(f, "ImagePulsante", i, 180, 5280 + (i - 7) * 700, 600, 600, -1).setHandCursor(true);
}

void consolePage(Form& f) {
    const int p = 0;
    shape(f, "ShapePrincipale", 1, 1080, 1500, 10920, 760, p);
    label(f, "LabelPrincipale", 1, 1200, 1560, 10700, 300, p, 9, true);
    label(f, "LabelPrincipale", 2, 1200, 1880, 10700, 300, p, 8);

    // Link indicators: shown or hidden, never retitled.
    static const char* kCaptions[] = {"RX EchoLink", "TX Locale", "RX Locale", "TX EchoLink", "Listen-Only",
                                      "Disconnesso"};
    static const uint32_t kBack[] = {rgbToOle(0, 0x80, 0), rgbToOle(0xFF, 0xFF, 0), rgbToOle(0xFF, 0, 0xFF),
                                     rgbToOle(0xFF, 0, 0), kBlack, rgbToOle(0, 0, 0xFF)};
    for (int i = 0; i < 6; ++i) {
        Control& c = label(f, "LabelInfo", i, 1080 + i * 1640, 2340, 1560, 300, p, 8, true);
        c.setCaption(kCaptions[i]);
        c.setTransparent(false);
        c.setBackColor(kBack[i]);
        c.setForeColor(i == 1 ? kBlack : kWhite);
        c.setAlignment(2);
    }
    shape(f, "ShapeTX", -1, 10960, 2340, 300, 300, p, ShapeStyle::Oval).setFillColor(rgbToOle(0xFF, 0, 0));

    label(f, "LabelPrincipale", 3, 1080, 2760, 10920, 420, p, 13, true).setAlignment(2);

    // Message area: warnings and the alarm; the waiting pictures while a cycle runs.
    shape(f, "ShapeErr", -1, 1080, 3360, 10920, 1320, p).setBorderColor(rgbToOle(0xFF, 0, 0));
    picture(f, "ImageInfoErr", -1, 1200, 4100, 480, 480, p);
    Control& msg = label(f, "LabelPrincipale", 0, 1800, 3480, 10080, 1140, p, 9, true);
    msg.setForeColor(rgbToOle(0xC0, 0, 0));
    picture(f, "ImageAttesa", 0, 5940, 3400, 1200, 1200, p);
    picture(f, "ImageLogo", -1, 1200, 3420, 1100, 1100, p);
    shape(f, "ShapeLogoKARVEL", -1, 9900, 3420, 1980, 1200, p);
    picture(f, "ImageLogoKARVEL", -1, 9960, 3480, 1860, 1080, p);

    // Forecast panel.
    shape(f, "ShapeDisplay", -1, 1080, 4800, 10920, 3600, p, ShapeStyle::Rectangle);
    shape(f, "ShapePrincipale", 3, 1080, 4800, 10920, 3600, p, ShapeStyle::Rectangle);
    label(f, "LabelPrincipale", 4, 1200, 4860, 10700, 300, p, 9, true);
    picture(f, "ImagePrincipale", -1, 1200, 5220, 3600, 3060, p).setHandCursor(true);
    picture(f, "ImageMeteo", 2, 1260, 5280, 1080, 1080, p);
    picture(f, "ImageMeteo", 3, 2460, 5280, 1080, 1080, p);
    picture(f, "ImageMeteo", 0, 3660, 5280, 1080, 1080, p);
    // Values (0..6) beside their fixed headings (7..11); visibility and humidity carry their own words.
    struct Row {
        int value, heading, top;
        const char* text;
    };
    static const Row kRows[] = {{2, 11, 5220, "Cielo"},           {1, 7, 5620, "Temperatura esterna"},
                                {0, 9, 6020, "Vento"},            {6, 10, 6420, "Denominazione del vento"},
                                {3, 8, 6820, "Mare"},             {4, -1, 7300, nullptr},
                                {5, -1, 7700, nullptr}};
    for (const Row& r : kRows) {
        int left = r.heading >= 0 ? 7400 : 5000;
        Control& v = label(f, "LabelMeteo", r.value, left, r.top, 11900 - left, 380, p, 10);
        v.setTransparent(false);
        if (r.heading >= 0) label(f, "LabelMeteo", r.heading, 5000, r.top, 2350, 380, p, 9, true).setCaption(r.text);
    }

    // The forecast source's line: its credit while Open-Meteo is in use, the drift alarm.
    label(f, "LabelFonte", -1, 1080, 8460, 10920, 300, p, 8);

    // The trace console lies outside the window until tracing places it.
    Control& log = f.add(ControlKind::TextBox, "TextLog", -1, 20000, 2280, 10000, 4335, p);
    log.setMultiLine(true);
    log.setVisible(false);
}

void settingsPage(Form& f) {
    const int p = 1;
    static const char* kChecks[] = {
        "Invia il messaggio vocale soltanto in assenza di traffico EchoLink",
        "Invia il messaggio vocale anche verso EchoLink",
        "Previsione meteo del Cielo",
        "Previsione meteo Temperatura esterna",
        "Previsione meteo del Vento",
        "Previsione meteo del Mare",
        "Nome città meteo <<nodo EchoLink ...>>",
        "Previsione meteo Umidità relativa",
        "Velocità e direzione del vento",
        "Riduci questo programma ad icona dopo 60 sec. dall'avvio",
    };
    auto check = [&](int i, int left, int top) {
        f.add(ControlKind::CheckBox, "CheckImp", i, left, top, 11700 - left, 340, p).setCaption(kChecks[i]);
    };
    auto heading = [&](int i, int top, const char* text) {
        label(f, "LabelImp", i, 1200, top, 8400, 300, p, 9, true).setCaption(text);
    };
    Control& title = label(f, "LabelImp", 0, 1200, 1580, 6000, 460, p, 14, true);
    title.setCaption("Impostazioni");
    title.setForeColor(0x800000);

    // Save and test buttons, top right, each inside its frame.
    shape(f, "ShapeImpostazioni", 0, 10140, 1560, 720, 720, p);
    picture(f, "ImageImpostazioni", 0, 10200, 1620, 600, 600, p).setHandCursor(true);
    shape(f, "ShapeImpostazioni", 1, 11040, 1560, 720, 720, p);
    picture(f, "ImageImpostazioni", 1, 11100, 1620, 600, 600, p).setHandCursor(true);

    // When and how the bulletin goes out.
    heading(1, 2160, "Trasmetti sul Link il messaggio vocale meteo:");
    f.add(ControlKind::CheckBox, "OpzMin", 0, 1440, 2520, 760, 340, p).setCaption("ogni");
    f.add(ControlKind::TextBox, "TextMin", 0, 2220, 2500, 480, 340, p).setMaxLength(2);
    label(f, "LabelImp", 3, 2780, 2550, 1200, 300, p).setCaption("minuti");
    f.add(ControlKind::CheckBox, "OpzMin", 1, 1440, 2900, 4200, 340, p).setCaption("soltanto alle ore xx:45");
    check(0, 1440, 3280);
    check(1, 1440, 3660);
    label(f, "LabelImp", 4, 1440, 4090, 2000, 300, p).setCaption("Inserisci lo spazio di");
    f.add(ControlKind::TextBox, "TextMin", 1, 3460, 4040, 640, 340, p).setMaxLength(4);
    label(f, "LabelImp", 5, 4180, 4090, 5000, 300, p).setCaption("ms tra una info vocale e l'altra");

    // What the bulletin says, in the order it is spoken; speed and direction under the wind.
    heading(2, 4620, "Composizione del file vocale meteo che verrà inviato sul Link Radio:");
    check(6, 1440, 4980);
    check(2, 1440, 5360);
    check(3, 1440, 5740);
    check(7, 1440, 6120);
    check(4, 1440, 6500);
    check(8, 1800, 6880);
    f.add(ControlKind::OptionButton, "OpzDirez", 0, 2160, 7260, 2400, 340, p).setCaption("<<direzione>>");
    f.add(ControlKind::OptionButton, "OpzDirez", 1, 4680, 7260, 3000, 340, p)
        .setCaption("<<proveniente da>>");
    check(5, 1440, 7640);

    check(9, 1200, 8320);
}

void updatePage(Form& f) {
    const int p = 2;
    // Heading and the maker's site address, with the update button top right as the settings
    // page has its buttons.
    Control& title = label(f, "LabelAgg", 1, 1200, 1580, 6000, 460, p, 14, true);
    title.setCaption("Aggiornamenti");
    title.setForeColor(0x800000);
    label(f, "LabelAgg", 2, 1200, 2100, 8400, 300, p, 10);
    shape(f, "ShapeAggiornamenti", 2, 11040, 1560, 720, 720, p);
    picture(f, "ImageAggiorna", -1, 11100, 1620, 600, 600, p).setHandCursor(true);
    // Under the address, in turn: while a check runs, a panel with the waiting animation in its
    // middle; after it, the result in its frame.
    shape(f, "ShapeAggiornamenti", 0, 1080, 2640, 10920, 2160, p, ShapeStyle::Rectangle);
    picture(f, "ImageAggiornamenti", 1, 5940, 3120, 1200, 1200, p);
    shape(f, "ShapeAggiornamenti", 1, 1080, 2640, 10920, 1320, p);
    label(f, "LabelAgg", 0, 1200, 2760, 10680, 1080, p, 10, true).setAlignment(2);
}

void mapPage(Form& f) {
    label(f, "LabelMapReg", -1, 1080, 1560, 10920, 400, 3, 12, true).setAlignment(2);
    // The regional maps are 5 : 4; the picture shows the whole map, centred on the page.
    picture(f, "ImageMapReg", -1, 2220, 2040, 8700, 6960, 3).setStretch(true);
}

}  // namespace

void buildFrmTempControls(Form& f) {
    Control& tab = f.add(ControlKind::TabStrip, "SSTab1", -1, 960, 1200, 11220, 7900);
    tab.setTabCount(4);
    header(f);
    navigation(f);
    consolePage(f);
    settingsPage(f);
    updatePage(f);
    mapPage(f);
}

}  // namespace ventoria
