#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "main/forecast/ForecastRecord.h"
#include "platform/Clock.h"

namespace ventoria {

// The texts of the main window's forecast panel that the forecast routines write. The main
// window copies them into its controls of the same names.
struct ForecastDisplay {
    // 0 wind, 1 temperature, 2 sky, 3 sea, 4 visibility, 5 humidity, 6 wind name.
    std::array<std::string, 7> LabelMeteo;
    std::string LabelPrincipale0;      // message line
    bool avviso = false;               // ShapeErr and ImageInfoErr shown with the message
    std::string LabelPrincipale4;      // forecast-hour line
    int LabelPrincipale4FontSize = 0;  // points; 0 while not written here

    bool operator==(const ForecastDisplay&) const = default;
};

// The texts of the start of a cycle: the panel reads "(da rilevare)", TempAttuale is emptied
// and the message line is cleared. Pictures and visibility of controls stay with the caller.
void DaRilevare(ForecastDisplay& display, ForecastRecord& record);

// The forecast-hour line for a current hour 0..23: "Previsione per le ore " + (ora + 1),
// 12 points.
std::string testoCittaOra(int ora);
void CittaOra(ForecastDisplay& display, int ora);

// True on the days the clocks change: the last Sunday of March and of October.
bool giornoCambioOra(int year, int month, int day);

// The explanation shown when no forecast could be taken for the computer's time; on a
// changeover day it hints that the clocks have changed.
std::string messaggioNonRilevabile(const LocalDateTime& adesso, int16_t OraSolare);

// The not-detectable state: the panel reads "(non rilevabile)", TempAttuale is emptied and
// the message line shows messaggioNonRilevabile with the warning. DownInCorso, the idle
// look and the pictures stay with the caller.
void SegnalaNonRilevabile(ForecastDisplay& display, ForecastRecord& record, const LocalDateTime& adesso,
                          int16_t OraSolare);

// The standard-time flag: 1 when daylight-saving time is not in force, 0 when it is.
int16_t DimmiSOlare(const LocalDateTime& adesso);

// The clock line: "Ora solare hh:mm" (OraSolare 1) or "Ora legale hh:mm" (0).
std::string testoOrologio(const LocalDateTime& adesso, int16_t OraSolare);

// The time as hh:mm.
std::string oraMinuti(const LocalDateTime& adesso);

}  // namespace ventoria
