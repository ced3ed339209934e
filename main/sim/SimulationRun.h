#pragma once
#include <filesystem>
#include <ostream>

#include "main/sim/Scenario.h"

namespace ventoria {

// Runs Ventoria headless in virtual time through a scenario, writing the timeline as
// JSON lines to out and, at the end, the state of every control and of the main state
// variables as one JSON object (kind "final"). Returns the program's exit code.
// Throws std::invalid_argument for a scenario that cannot be run.
int runSimulation(const Scenario& scenario, std::ostream& out);

}  // namespace ventoria
