#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "main/forecast/ForecastDisplay.h"
#include "main/forecast/ForecastRecord.h"
#include "platform/Clock.h"

namespace ventoria {

// How a run of the page parser ended.
struct EsitoElaborazione {
    enum class Stato {
        Ok,             // TempAttuale holds a temperature: the icon and map stage follows
        NonRilevabile,  // no forecast for the coming hour: the not-detectable state is shown
        Errore,         // a page was malformed: codice and fase name the failure
    };
    Stato stato = Stato::NonRilevabile;
    int32_t codice = 0;
    std::string fase;
};

// The message line after a malformed page: the time, the error number and DescrFase of the
// failing step, and that the next cycle is awaited.
std::string messaggioErroreElaborazione(const LocalDateTime& adesso, int32_t codice, const std::string& fase);

// The whole parse of the pages in the program folder in one call, step after step as the
// parser's timer runs it: with PaginaVuota only the not-detectable state; else the splitting
// of both pages, the reading of the row for adesso.hour and the finish. A missing page
// (errors 53 and 52) shows the not-detectable state and the next step goes on; any other
// error ends the run with the not-detectable state and messaggioErroreElaborazione.
// Errors other than ventoria::Error are not caught.
EsitoElaborazione elaboraPagine(const std::filesystem::path& cartella, const LocalDateTime& adesso,
                                int16_t OraSolare, int16_t DirezioneVento, bool PaginaVuota,
                                ForecastRecord& record, ForecastDisplay& display, std::string& DescrFase);

}  // namespace ventoria
