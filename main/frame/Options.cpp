// The options as the main window holds them: numbers in variables, the rest in the
// settings tab's controls.
#include <cmath>

#include "main/frame/FrmTemp.h"
#include "main/ground/OptionsFile.h"

namespace ventoria {

// Snapshot of the options: five numbers from member variables, the check boxes, option pairs and
// TextMin(0)'s enabled flag from the controls; applicaStatoOpzioni is its inverse.
OptionsState FrmTemp::statoOpzioni() const {
    const Form& f = m_form;
    OptionsState s;
    s.MinInviaTemp = MinInviaTemp;
    s.PausaVoci = PausaVoci;
    s.SoloAlle45 = SoloAlle45;
    s.DirezioneVento = DirezioneVento;
    s.ColorePannello = ColorePannello;
    for (int i = 0; i < 10; ++i) s.CheckImp[i] = int16_t(f("CheckImp", i).value());
    for (int i = 0; i < 2; ++i) {
        s.OpzMin[i] = f("OpzMin", i).value() != 0;
        s.OpzDirez[i] = f("OpzDirez", i).value() != 0;
    }
    s.TextMin0Enabled = f("TextMin", 0).enabled();
    return s;
}

void FrmTemp::applicaStatoOpzioni(const OptionsState& s) {
    Form& f = m_form;
    MinInviaTemp = s.MinInviaTemp;
    PausaVoci = s.PausaVoci;
    SoloAlle45 = s.SoloAlle45;
    DirezioneVento = s.DirezioneVento;
    ColorePannello = s.ColorePannello;
    for (int i = 0; i < 10; ++i) f("CheckImp", i).setValue(s.CheckImp[i]);
    for (int i = 0; i < 2; ++i) {
        f("OpzMin", i).setValue(s.OpzMin[i] ? 1 : 0);
        f("OpzDirez", i).setValue(s.OpzDirez[i] ? 1 : 0);
    }
    f("TextMin", 0).setEnabled(s.TextMin0Enabled);
}

// The controls' current state is the starting point: a missing file is written from it as the
// defaults, and an existing file is read over it.
void FrmTemp::LeggiOpzioni() {
    std::filesystem::path file = m_services.programFolder / "Opzioni.ini";
    OptionsState s = statoOpzioni();
    if (optionsFileMissing(file)) {
        try {
            writeDefaultOptionsFile(file, s);
        } catch (...) {
            applicaStatoOpzioni(s);  // the defaults hold even when the file could not be written
            // The caller still gets the write error, after the state has been applied.
            throw;
        }
    } else {
        // Each read error is logged through this callback instead of being thrown, and reading
        // goes on.
        readOptionsFile(file, s, [this](const Error& e) {
            Trace(" - Sub Form_Load - ErrLoad: e Resume Next");
            m_errorLog.append(e.number(), kEtichettaFormLoad, std::string());
        });
    }
    applicaStatoOpzioni(s);
}

void FrmTemp::ApplicaColorePannello() {
    Form& f = m_form;
    // The colour must fit in int32 before rounding, and a NaN fails both tests; e.g. -1.0 rounds
    // to -1 and becomes 0xFFFFFFFF.
    if (!(ColorePannello >= -2147483648.0 && ColorePannello <= 2147483647.0)) throw Error(err::Overflow, "Overflow");
    uint32_t colour = uint32_t(int32_t(std::lround(ColorePannello)));
    for (Control* c : {&f("ShapeDisplay"), &f("ShapeAggiornamenti", 0), &f("ShapeAggiornamenti", 1)}) {
        c->setBackColor(colour);
        c->setFillColor(colour);
        c->setTransparent(false);
    }
    // The seven LabelMeteo labels take only the back colour.
    for (int i = 0; i <= 6; ++i) f("LabelMeteo", i).setBackColor(colour);
}

}  // namespace ventoria
