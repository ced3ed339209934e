#pragma once
#include <cstdint>
#include <memory>

#include "platform/EventLoop.h"
#include "platform/Form.h"

namespace ventoria {

class FrmTemp;

// The hand-over window "FrmDownl", shown modal over the main window when the user accepts an
// update. It carries a waiting animation and the timer TimerAggESR (5000 ms) with its own step
// counter: the first tick hides the window and starts the updater "aggiorna_brezzolo" from the
// program folder (normal window, no arguments); the second ends Ventoria at once, without the
// main window's closing handlers, so that the updater can replace the program.
class FrmDownl {
public:
    explicit FrmDownl(FrmTemp& owner);
    ~FrmDownl();
    FrmDownl(const FrmDownl&) = delete;
    FrmDownl& operator=(const FrmDownl&) = delete;

    Form& form() { return m_form; }
    const Form& form() const { return m_form; }
    Timer& timerAggESR() { return *m_timer; }

    // The load: centres the window on the screen, ContaAggESR = 0, enables TimerAggESR.
    void Form_Load();
    // Tick 1: hides the window and starts the updater. Tick 2: disables the timer and ends
    // Ventoria (ProgramEnd). An updater that cannot be started (missing, not runnable) is
    // recorded in the timeline and ends Ventoria at that tick: the main window is already gone
    // and the next start's splash fetches a missing updater.
    void TimerAggESR_Timer();

    int16_t ContaAggESR = 0;

    static constexpr const char* kAggiornatore = "aggiorna_brezzolo";
    static constexpr const char* kAnimazione = "incorso.gif";
    static constexpr int kIntervalloMs = 5000;

private:
    FrmTemp& m_owner;
    Form m_form;
    std::unique_ptr<Timer> m_timer;
};

}  // namespace ventoria
