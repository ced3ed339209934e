// The page parser's step machine on TimerElabora, and the forecast panel states that
// need the main window's controls.
#include "main/forecast/ForecastDisplay.h"
#include "main/forecast/ForecastParser.h"
#include "main/forecast/ForecastRun.h"
#include "main/frame/FrmTemp.h"
#include "platform/Error.h"

namespace ventoria {

// Copies the form's eight parsed fields into a record so that ForecastParser and the free
// SegnalaNonRilevabile work on a value; applicaRecord writes the same eight back, and the two
// lists must stay in step.
ForecastRecord FrmTemp::recordCorrente() const {
    ForecastRecord r;
    r.CieloAttuale = CieloAttuale;
    r.TempAttuale = TempAttuale;
    r.UmiditaAttuale = UmiditaAttuale;
    r.VentoAttuale = VentoAttuale;
    r.MareAttuale = MareAttuale;
    r.IconaCielo = IconaCielo;
    r.IconaMare = IconaMare;
    r.IconaVento = IconaVento;
    return r;
}

void FrmTemp::applicaRecord(const ForecastRecord& r) {
    CieloAttuale = r.CieloAttuale;
    TempAttuale = r.TempAttuale;
    UmiditaAttuale = r.UmiditaAttuale;
    VentoAttuale = r.VentoAttuale;
    MareAttuale = r.MareAttuale;
    IconaCielo = r.IconaCielo;
    IconaMare = r.IconaMare;
    IconaVento = r.IconaVento;
}

// Captures the seven weather labels, the message and forecast-hour labels, and whether ShapeErr
// shows. LabelPrincipale4FontSize keeps its default, so applicaDisplay changes the font size only
// when a callee set it above zero.
ForecastDisplay FrmTemp::displayCorrente() const {
    ForecastDisplay d;
    for (int i = 0; i < 7; ++i) d.LabelMeteo[size_t(i)] = m_form("LabelMeteo", i).caption();
    d.LabelPrincipale0 = m_form("LabelPrincipale", 0).caption();
    d.avviso = m_form("ShapeErr").visible();
    d.LabelPrincipale4 = m_form("LabelPrincipale", 4).caption();
    return d;
}

void FrmTemp::applicaDisplay(const ForecastDisplay& d) {
    Form& f = m_form;
    for (int i = 0; i < 7; ++i) f("LabelMeteo", i).setCaption(d.LabelMeteo[size_t(i)]);
    f("LabelPrincipale", 0).setCaption(d.LabelPrincipale0);
    // A warning only turns the error indicators on; a display without one leaves them as they are
    // and does not hide them.
    if (d.avviso) {
        f("ShapeErr").setVisible(true);
        f("ImageInfoErr").setVisible(true);
        f("LabelPrincipale", 0).setVisible(true);
    }
    if (d.LabelPrincipale4FontSize > 0) f("LabelPrincipale", 4).setFontSize(d.LabelPrincipale4FontSize);
    f("LabelPrincipale", 4).setCaption(d.LabelPrincipale4);
}

// Passes the record and display through the free SegnalaNonRilevabile with the current time and
// the OraSolare flag, writes both back, then hides the logo and shows the main shape and labels.
void FrmTemp::SegnalaNonRilevabile() {
    ForecastRecord r = recordCorrente();
    ForecastDisplay d = displayCorrente();
    ventoria::SegnalaNonRilevabile(d, r, m_services.clock.now(), OraSolare);
    applicaRecord(r);
    applicaDisplay(d);
    Form& f = m_form;
    f("ImageLogo").setVisible(false);
    f("ShapePrincipale", 1).setVisible(true);
    f("LabelPrincipale", 1).setVisible(true);
    f("LabelPrincipale", 2).setVisible(true);
    AspettoLibero();
    m_services.timeline.record("forecast-cycle", {{"step", "non rilevabile"}});
}

// Each tick runs one parsing step chosen by DD: 1 splits the weather page, 2 the sea page, 3 reads
// the forecast for the current hour. The fourth tick runs no step and closes the cycle. The
// Open-Meteo source skips this step machine entirely.
void FrmTemp::TimerElabora_Timer() {
    if (FonteCiclo == Fonte::OpenMeteo) {
        TimerElabora_OpenMeteo();
        return;
    }
    LocalFilename1 = m_services.programFolder / "filemeteo.txt";
    LocalFilename2 = m_services.programFolder / "filemare.txt";
    // An empty page ends the cycle at once, before DD is advanced.
    if (PaginaVuota == 1) {
        timer("TimerElabora").setEnabled(false);
        CittaOra();
        SegnalaNonRilevabile();
        AspettoLibero();
        DownInCorso = 0;
        esitoFonte(false);
        return;
    }
    ++DD;
    ForecastRecord r = recordCorrente();
    ForecastDisplay d = displayCorrente();
    // The parser works on copies. They are written back both on success and in the catch, so
    // fields set before a step failed still reach the form.
    ForecastParser parser(m_services.programFolder, r, d, DescrFase);
    try {
        switch (DD) {
            case 1: parser.separaPaginaMeteo(); break;
            case 2: parser.separaPaginaMare(); break;
            case 3: parser.leggiPrevisione(m_services.clock.now().hour, OraSolare, DirezioneVento); break;
            default: break;
        }
        applicaRecord(r);
        applicaDisplay(d);
    } catch (const Error& e) {
        applicaRecord(r);
        applicaDisplay(d);
        AspettoLibero();
        DownInCorso = 0;
        // For a missing file the timer stays enabled and DD keeps its value, so the next tick goes
        // on with the following step.
        if (e.number() == err::FileNotFound || e.number() == err::BadFileName) {
            // A missing page: the not-detectable state; the next tick goes on with the next step.
            CittaOra();
            SegnalaNonRilevabile();
            return;
        }
        // A malformed page does not end an unattended program: the not-detectable state, the
        // failing step and code on the message line, a log record, and the next cycle.
        timer("TimerElabora").setEnabled(false);
        DD = 0;
        CittaOra();
        SegnalaNonRilevabile();
        // This is set after SegnalaNonRilevabile so that the error text replaces whatever that
        // call left on LabelPrincipale 0.
        m_form("LabelPrincipale", 0).setCaption(messaggioErroreElaborazione(m_services.clock.now(), e.number(), DescrFase));
        m_errorLog.append(e.number(), kEtichettaTimerElabora, DescrFase);
        m_services.timeline.record("forecast-cycle", {{"step", "malformed page"}, {"code", e.number()}, {"fase", DescrFase}});
        esitoFonte(false);
        return;
    }
    // DD reaches 4 only after steps 1 to 3 each either succeeded or met a missing file.
    if (DD < 4) return;

    timer("TimerElabora").setEnabled(false);
    DD = 0;
    // An empty TempAttuale after the three steps counts as a failed cycle; otherwise TimerPic
    // starts with DDD reset to 0.
    if (!TempAttuale.empty()) {
        CittaOra();
        DDD = 0;
        timer("TimerPic").setEnabled(true);
        m_services.timeline.record("forecast-cycle", {{"step", "parsed"}, {"TempAttuale", TempAttuale},
                                                      {"CieloAttuale", CieloAttuale}, {"VentoAttuale", VentoAttuale},
                                                      {"MareAttuale", MareAttuale}});
        esitoFonte(true);
    } else {
        m_form("ShapeImpostazioni", 1).setVisible(false);
        m_form("ImageImpostazioni", 1).setVisible(false);
        CittaOra();
        SegnalaNonRilevabile();
        DownInCorso = 0;
        esitoFonte(false);
    }
}

}  // namespace ventoria
