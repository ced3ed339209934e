#pragma once
#include "main/sim/Scenario.h"

namespace ventoria {

class FrmTemp;
class Timeline;

// Applies a scenario's user event (click, double click, mouse move, edit) to a window of
// the program as a person would: a click on a check box toggles it and on an option
// button selects it before the handler runs; nothing happens on a disabled or hidden
// control. Returns whether a handler ran; records a "user" timeline event.
bool applyUserEvent(FrmTemp& app, const Scenario::Event& e, Timeline& timeline);

}  // namespace ventoria
