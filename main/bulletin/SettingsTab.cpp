// The bulletin settings tab: editing marks the settings unsaved (the save frame blinks and
// the test button hides), the save button validates, stores and applies them, the test
// button sends a bulletin at once.
#include <optional>

#include "common/VoiceFiles.h"
#include "main/bulletin/VoiceNames.h"
#include "main/frame/FrmTemp.h"
#include "common/NumberText.h"
#include "platform/Error.h"

namespace ventoria {

namespace {

// The four texts of the error boxes: the first three are shown when salvaImpostazioni corrects a
// value on the tab, and the last is shown by ImageImpostazioni_Click before the program ends.
const char* const kMsgMinuti = "Minuti ciclo invio messaggio vocale: \rvalori ammessi da 15 a 99 minuti ";
const char* const kMsgElementi =
    "Va indicato almeno un elemento per la composizione del messaggio vocale condimeteo ";
const char* const kMsgPausa =
    "Spazio tra una info vocale e l'altra: valori ammessi da 0 a 2000 millisecondi \r"
    "(500 ms equivale a 1/2 sec., 1000 ms equivale a 1 sec, 2000 ms equivale a 2 sec. e così via)";
const char* const kMsgFormato =
    "Errore nel formato del file audio da riprodurre: \r\r"
    "Si ricorda che nelle versioni 2.0 del software EchoLink il formato audio richiesto è 8 Khz, 8 bit, "
    "mono \r\r"
    "e nelle versioni 2.1 il formato audio richiesto è 8 Khz, 16 bit, mono \r\r"
    "Questo programma verrà terminato. ";

// The number in a text box as a 16-bit option, or nothing when it lies outside -32768..32767
// (such a number is out of every range the tab accepts). A text that is no number gives 0.
std::optional<int16_t> numeroNellaCasella(const Control& box) {
    // valueOf reads the whole box text as one number; the range test below is written negated, so
    // a value that fails both comparisons, NaN included, is refused as well.
    double v = valueOf(box.text());
    // The half-unit margins follow rounding: 32767.4 rounds to 32767 and is kept, while 32767.5
    // would round past the 16-bit range and gives nothing.
    if (!(v > -32768.5 && v < 32767.5)) return std::nullopt;
    return roundToInt16(v);
}

void sostituisci(std::string& text, const std::string& from, const std::string& to) {
    // Each search resumes after the inserted text, so a replacement that contains the searched
    // word is not scanned again and the loop ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// What every edit on the tab does first: the settings are now unsaved.
void modificaNonSalvata(FrmTemp& frm) {
    Form& f = frm.form();
    // Index 1 of the shape and image is the test-send button; it comes back in salvaImpostazioni
    // when a temperature is known, or at the end of a test send.
    f("ShapeImpostazioni", 1).setVisible(false);
    f("ImageImpostazioni", 1).setVisible(false);
    // Phase 0 makes the first TimerLampDisk tick hide the save frame, so the blinking always
    // starts from the visible state.
    frm.FaseLampeggio = 0;
    frm.timer("TimerLampDisk").setEnabled(true);
}

// The check box options as the boxes hold them.
void opzioniDaiControlli(FrmTemp& frm) {
    const Form& f = frm.form();
    // value() is cast straight to int16_t; salvaImpostazioni and invioDiProva later compare these
    // fields with 1.
    auto box = [&](int i) { return int16_t(f("CheckImp", i).value()); };
    frm.SoloSenzaTraffico = box(chk::SoloSenzaTraffico);
    frm.VoceCielo = box(chk::VoceCielo);
    frm.VoceTemperatura = box(chk::VoceTemperatura);
    frm.VoceVento = box(chk::VoceVento);
    frm.VoceVelocita = box(chk::VoceVelocita);
    frm.VoceMare = box(chk::VoceMare);
    frm.AncheEchoLink = box(chk::AncheEchoLink);
    frm.VoceCitta = box(chk::VoceCitta);
    frm.VoceUmidita = box(chk::VoceUmidita);
    frm.RiduciIcona = box(chk::RiduciIcona);
}

void salvaImpostazioni(FrmTemp& frm) {
    Form& f = frm.form();
    auto errore = [&](const char* text) { frm.MsgBox(MsgIcon::Error, text); };

    // Example: "10" gives 10, which is below 15, so the error box shows and both the field and the
    // box become 15; "40000" gives nothing and ends the same way.
    std::optional<int16_t> minuti = numeroNellaCasella(f("TextMin", 0));
    // The value is stored first and is overwritten only when the check below fails.
    frm.MinInviaTemp = minuti.value_or(0);
    if (!minuti || *minuti < 15) {
        errore(kMsgMinuti);
        frm.MinInviaTemp = 15;
        f("TextMin", 0).setText("15");
    }

    // Only these five items count: speed, town and the other boxes do not meet the rule on their
    // own.
    bool almenoUno = false;
    for (int i : {chk::VoceCielo, chk::VoceTemperatura, chk::VoceVento, chk::VoceMare, chk::VoceUmidita})
        if (f("CheckImp", i).value() == 1) almenoUno = true;
    if (!almenoUno) {
        errore(kMsgElementi);
        // When none of the five is checked, temperature is checked after the error box.
        f("CheckImp", chk::VoceTemperatura).setValue(1);
    }

    std::optional<int16_t> pausa = numeroNellaCasella(f("TextMin", 1));
    frm.PausaVoci = pausa.value_or(0);
    // The accepted pauses are 0 to 2000 inclusive; "2500", or a number outside 16 bits, shows the
    // error and resets both the field and the box to 0.
    if (!pausa || *pausa < 0 || *pausa > 2000) {
        errore(kMsgPausa);
        frm.PausaVoci = 0;
        f("TextMin", 1).setText("0");
    }

    // The second OpzMin option sets SoloAlle45, and the minutes box is then disabled, as
    // OpzMin_Click also does.
    frm.SoloAlle45 = int16_t(f("OpzMin", 1).value() != 0 ? 1 : 0);
    f("TextMin", 0).setEnabled(frm.SoloAlle45 == 0);
    frm.DirezioneVento = int16_t(f("OpzDirez", 0).value() != 0 ? 1 : 0);
    // Runs after the corrections above, so the corrected MinInviaTemp and PausaVoci are already in
    // the frame fields when statoOpzioni is taken.
    writeOptionsFile(frm.services().programFolder / "Opzioni.ini", frm.statoOpzioni());

    // The wind caption is reworded to the chosen form: with DirezioneVento 1, "provenienza Nord"
    // becomes "direzione Nord". The two tests exclude each other, so one save never switches a
    // caption back.
    Control& vento = f("LabelMeteo", 0);
    std::string testo = vento.caption();
    if (testo.find("provenienza") != std::string::npos && frm.DirezioneVento == 1)
        sostituisci(testo, "provenienza", "direzione");
    if (testo.find("direzione") != std::string::npos && frm.DirezioneVento == 0)
        sostituisci(testo, "direzione", "provenienza");
    vento.setCaption(testo);

    // The frame is made visible before the blink timer stops, because the timer's last tick may
    // have left it hidden.
    f("ShapeImpostazioni", 0).setVisible(true);
    frm.timer("TimerLampDisk").setEnabled(false);

    // The check boxes are read last, so a temperature box checked above by the items rule is
    // carried into VoceTemperatura.
    opzioniDaiControlli(frm);

    // The test button returns only when a temperature has been read, which is the same condition
    // invioDiProva needs.
    if (!frm.TempAttuale.empty()) {
        f("ShapeImpostazioni", 1).setVisible(true);
        f("ImageImpostazioni", 1).setVisible(true);
    }

    // ListenForzato is 0 when the bulletin also goes to EchoLink and 1 otherwise; DimmiListen is
    // called right after it.
    frm.ListenForzato = frm.AncheEchoLink == 1 ? 0 : 1;
    frm.DimmiListen();

    frm.ScriviConteggio("Come da impostazioni, mancano");
}

void invioDiProva(FrmTemp& frm) {
    Form& f = frm.form();
    EchoLinkSession& echoL = frm.EchoL();
    int16_t t1 = echoL.trafficFlag1();
    int16_t t2 = echoL.trafficFlag2();
    int16_t t3 = echoL.trafficFlag3();
    // Any one of the three traffic flags set counts as traffic; all three are read before the
    // test.
    bool traffico = t1 != 0 || t2 != 0 || t3 != 0;
    // The test is dropped with no message in two cases: when the only-without-traffic option is on
    // and there is traffic, or when no temperature is known, since the clip name is built from it.
    if ((frm.SoloSenzaTraffico == 1 && traffico) || frm.TempAttuale.empty()) return;

    // TimerLOC is stopped for the length of the send and is restored through riabilitaTimerLOC at
    // the end, even when the clip is missing.
    frm.timer("TimerLOC").setEnabled(false);
    // While the clip plays, the save button is disabled and the test button is hidden, so neither
    // can be clicked again mid-send.
    f("ImageImpostazioni", 0).setEnabled(false);
    f("ShapeImpostazioni", 1).setVisible(false);
    f("ImageImpostazioni", 1).setVisible(false);

    const std::filesystem::path& cartella = frm.services().programFolder;
    // Only the temperature clip is played: "temp/T" + TempAttuale + ".WAV", looked up without
    // regard to letter case.
    const std::string temperatura = voce::temperatura(frm.TempAttuale);
    frm.FileVocale = findNoCase(cartella, temperatura).string();
    // When the clip is absent, nothing is sent and the buttons are simply restored below.
    if (voiceFilePresent(cartella, temperatura)) {
        // The listen-only state before the send is kept, so that after PTT is released,
        // listen-only is turned off again only if it was off before.
        frm.StatoListen = echoL.listenOnly();
        frm.services().timeline.record("bulletin", {{"outcome", "sending"}, {"test", true}});
        frm.RipFileVocale();
        // There is no wait when the pause is 0.
        if (frm.PausaVoci > 0) frm.services().loop.wait(frm.PausaVoci, false);
        echoL.setPTTControl(false);
        f("ShapeTX").setVisible(false);
        if (frm.StatoListen == 0) {
            echoL.setListenOnly(false);
            f("LabelInfo", 4).setVisible(false);
        }
        frm.services().timeline.record("bulletin", {{"outcome", "sent"}, {"test", true}});
    }

    f("ImageImpostazioni", 0).setEnabled(true);
    f("ShapeImpostazioni", 1).setVisible(true);
    f("ImageImpostazioni", 1).setVisible(true);
    frm.riabilitaTimerLOC();
}

// The transmitter is released as far as EchoLink still answers: the program ends anyway.
void rilasciaTrasmettitore(FrmTemp& frm) {
    Form& f = frm.form();
    try {
        // Each EchoLink call has its own try, so a failing PTT release does not skip hiding the
        // indicator or restoring listen-only.
        frm.EchoL().setPTTControl(false);
    } catch (const Error&) {
    }
    f("ShapeTX").setVisible(false);
    if (frm.StatoListen == 0) {
        try {
            frm.EchoL().setListenOnly(false);
        } catch (const Error&) {
        }
        f("LabelInfo", 4).setVisible(false);
    }
}

}  // namespace

void FrmTemp::CheckImp_Click(int) {
    Form& f = m_form;
    modificaNonSalvata(*this);
    // The speed box depends on the wind box: unchecking wind disables speed and clears it both in
    // the box and in VoceVelocita. The two direction options follow the wind box too.
    const bool vento = f("CheckImp", chk::VoceVento).value() == 1;
    f("CheckImp", chk::VoceVelocita).setEnabled(vento);
    if (!vento) {
        f("CheckImp", chk::VoceVelocita).setValue(0);
        VoceVelocita = 0;
    }
    f("OpzDirez", 0).setEnabled(vento);
    f("OpzDirez", 1).setEnabled(vento);
}

void FrmTemp::OpzDirez_Click(int index) {
    Form& f = m_form;
    // The pair is exclusive, as option buttons are.
    if (f("OpzDirez", index).value() == 1) f("OpzDirez", 1 - index).setValue(0);
    modificaNonSalvata(*this);
    f.setFocus(f("TextMin", 1));
}

void FrmTemp::OpzMin_Click(int index) {
    Form& f = m_form;
    modificaNonSalvata(*this);
    f.setFocus(f("TextMin", 1));
    // Exactly one of the pair stays checked; "ogni" goes with the minutes box.
    const bool ogni = (index == 0) == (f("OpzMin", index).value() == 1);
    f("OpzMin", 0).setValue(ogni ? 1 : 0);
    f("OpzMin", 1).setValue(ogni ? 0 : 1);
    Control& minuti = f("TextMin", 0);
    minuti.setEnabled(ogni);
    if (ogni) f.setFocus(minuti);
}

void FrmTemp::TextMin_Change(int) {
    modificaNonSalvata(*this);
}

void FrmTemp::TimerLampDisk_Timer() {
    Control& cornice = m_form("ShapeImpostazioni", 0);
    // Each tick flips the save frame, so one full blink takes two ticks.
    if (FaseLampeggio == 0) {
        cornice.setVisible(false);
        FaseLampeggio = 1;
    } else {
        cornice.setVisible(true);
        FaseLampeggio = 0;
    }
}

void FrmTemp::ImageImpostazioni_Click(int index) {
    try {
        // Index 0 is the save button and index 1 the test button; any Error from either ends the
        // program below.
        if (index == 0) salvaImpostazioni(*this);
        if (index == 1) invioDiProva(*this);
    } catch (const Error& e) {
        // An audio format error first releases the transmitter and then shows kMsgFormato; every
        // other error shows the generic box built from the error number and the button index.
        if (e.number() == err::AudioFormat) {
            rilasciaTrasmettitore(*this);
            MsgBox(MsgIcon::Error, kMsgFormato);
        } else {
            // The program ends: a test send that failed half-way must not leave EchoLink
            // transmitting where it still answers (EchoLink gone, or any other failure).
            if (index == 1) rilasciaTrasmettitore(*this);
            m_services.boxes.show(boxImageImpostazioni(e.number(), int16_t(index)));
        }
        // Both branches meet here: the exit is recorded, the window is hidden and Termina is
        // called with the formatted error number.
        m_services.timeline.record("exit", {{"by", "ImageImpostazioni_Click"}, {"code", e.number()}});
        m_form.setVisible(false);
        Termina("errore " + formatErrorCode(e.number()) + " in ImageImpostazioni_Click");
    }
}

}  // namespace ventoria
