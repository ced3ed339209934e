/*
 * Builds the modal hand-over form with its animation and the TimerAggESR timer. Form_Load centres
 * the form, resets ContaAggESR and enables the timer. Each tick then advances ContaAggESR: the
 * first starts the updater, and the second ends the program through the owner's Termina. If the
 * start fails, the timer is disabled and the program ends at the first tick.
 */
#include "main/update/FrmDownl.h"
#include "platform/ProgramFile.h"

#include "main/frame/FrmTemp.h"
#include "main/maps/ImageLoader.h"
#include "platform/Error.h"

namespace ventoria {

FrmDownl::FrmDownl(FrmTemp& owner) : m_owner(owner), m_form("FrmDownl", 4200, 2700) {
    Services& s = owner.services();
    m_form.setCaption("Ventoria (aggiornamento)");
    m_form.setModal(true);
    // The waiting animation in the middle of the window, at the picture's own size (80 x 80).
    Control& attesa = m_form.add(ControlKind::Picture, "ImageAttesa", -1, 1500, 600, 1200, 1200);
    const std::filesystem::path gif = s.programFolder / kAnimazione;
    try {
        // The animation is loaded from the program folder; any Error while loading it is caught
        // below.
        attesa.setPicture(std::make_shared<RgbImage>(loadPicture(gif, kButtonFace)), gif.string());
    } catch (const Error&) {
        // Without the animation the window stays blank; the hand-over does not need it.
    }
    m_timer = s.loop.createTimer("TimerAggESR", kIntervalloMs);
    // The tick handler captures this, so the timer must not outlive the form; m_timer is a member
    // and is destroyed with it.
    m_timer->onTick([this] { TimerAggESR_Timer(); });
}

FrmDownl::~FrmDownl() = default;

void FrmDownl::Form_Load() {
    Services& s = m_owner.services();
    // For example, with a screen 15360 twips wide, the left edge is (15360 - 4200) / 2 = 5580.
    m_form.moveTo((s.screenWidthTwips - m_form.width()) / 2, (s.screenHeightTwips - m_form.height()) / 2);
    // Resetting the counter makes a reloaded window start again from the first tick.
    ContaAggESR = 0;
    m_timer->setEnabled(true);
    s.timeline.record("update", {{"step", "FrmDownl load"}});
}

void FrmDownl::TimerAggESR_Timer() {
    Services& s = m_owner.services();
    ++ContaAggESR;
    if (ContaAggESR == 1) {
        m_form.setVisible(false);
        ProcessLaunch updater;
        // The updater runs from the program folder, with that folder as its working directory and
        // a visible window.
        updater.program = s.programFolder / programFile(kAggiornatore);
        updater.workingDir = s.programFolder;
        updater.hidden = false;
        try {
            int32_t pid = s.processes.start(updater);
            s.timeline.record("update", {{"step", "updater started"}, {"pid", pid}});
        } catch (const Error& e) {
            // The timer is disabled before Termina, so no second tick follows a failed start.
            m_timer->setEnabled(false);
            s.timeline.record(
                "update",
                {{"step", "updater start failed"}, {"code", e.number()}, {"description", e.description()}});
            m_owner.Termina("aggiornamento: avvio di aggiorna_brezzolo non riuscito (errore" +
                            formatErrorCode(e.number()) + ")");
        }
    } else if (ContaAggESR == 2) {
        m_timer->setEnabled(false);
        s.timeline.record("update", {{"step", "end of Ventoria"}});
        m_owner.Termina("passaggio all'aggiornamento", FrmTemp::Uscita::Normale);
    }
}

}  // namespace ventoria
