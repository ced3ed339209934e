// The forecast and sea pages from downloaded bytes to the forecast record, as a forecast cycle
// runs it: both pages split into lines, the row of the coming hour read, the record and the panel
// texts written; then the wind name and the voice clips the bulletin takes from the record.
//
// Input: byte 0 the current hour (modulo 24); byte 1 bit 0 OraSolare, bit 1 DirezioneVento; the
// rest the forecast page, then, after the first "\0MARE\0", the sea page (no separator: no sea page).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/VoiceFiles.h"
#include "main/bulletin/VoiceNames.h"
#include "main/forecast/ForecastDisplay.h"
#include "main/forecast/ForecastParser.h"
#include "main/forecast/ForecastRecord.h"
#include "main/forecast/ForecastRun.h"
#include "main/forecast/PageSplitter.h"
#include "main/forecast/PageText.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fs = std::filesystem;
using namespace ventoria;

namespace {

constexpr std::string_view kSeparatore{"\0MARE\0", 6};

// A clip name taken from page text stays below the program folder.
void checkClipInside(const fs::path& folder, const std::optional<std::string>& name) {
    if (!name) return;
    const fs::path found = findNoCase(folder, *name).lexically_normal();
    const fs::path base = folder.lexically_normal();
    auto [b, f] = std::mismatch(base.begin(), base.end(), found.begin(), found.end());
    FUZZ_CHECK(b == base.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int ora = data[0] % 24;
    const int16_t OraSolare = data[1] & 1;
    const int16_t DirezioneVento = (data[1] >> 1) & 1;
    const std::string_view pagine = fuzz::bytes(data + 2, size - 2);
    const size_t sep = pagine.find(kSeparatore);

    const fs::path& cartella = fuzz::scratchFolder();
    fuzz::writeFile(cartella / kPaginaMeteo, pagine.substr(0, sep));
    std::error_code ec;
    fs::remove(cartella / kPaginaMare, ec);
    if (sep != std::string_view::npos)
        fuzz::writeFile(cartella / kPaginaMare, pagine.substr(sep + kSeparatore.size()));

    LocalDateTime adesso;
    adesso.year = 2024, adesso.month = 10, adesso.day = 27, adesso.hour = ora, adesso.minute = 40;
    adesso.weekday = 0;
    ForecastRecord record;
    ForecastDisplay display;
    std::string DescrFase;
    DaRilevare(display, record);
    // Errors other than ventoria::Error are not caught: they end the run as a crash.
    const EsitoElaborazione esito =
        elaboraPagine(cartella, adesso, OraSolare, DirezioneVento, false, record, display, DescrFase);

    using Stato = EsitoElaborazione::Stato;
    if (esito.stato == Stato::Ok) FUZZ_CHECK(!record.TempAttuale.empty());
    if (esito.stato == Stato::Errore) {
        // Malformed pages: a missing marker (5), a number out of range (6), a page ending inside a
        // row (62); 57 and 75 only for a file that cannot be read or written.
        const int32_t c = esito.codice;
        FUZZ_CHECK(c == 5 || c == 6 || c == 62 || c == 57 || c == 75);
        FUZZ_CHECK(!display.LabelPrincipale0.empty());
    }
    // Everything shown or spoken is UTF-8, whatever the page's bytes.
    for (const std::string* t :
         {&record.CieloAttuale, &record.TempAttuale, &record.UmiditaAttuale, &record.VentoAttuale,
          &record.MareAttuale, &record.IconaCielo, &record.IconaMare, &record.IconaVento,
          &display.LabelPrincipale0, &display.LabelPrincipale4})
        FUZZ_CHECK(pagetext::isUtf8(*t));
    for (const std::string& t : display.LabelMeteo) FUZZ_CHECK(pagetext::isUtf8(t));

    const std::string nome = NomeVento(record.VentoAttuale, DirezioneVento);
    FUZZ_CHECK(pagetext::isUtf8(nome));
    checkClipInside(cartella, voce::cielo(record.CieloAttuale));
    checkClipInside(cartella, voce::temperatura(record.TempAttuale));
    checkClipInside(cartella, voce::umidita(record.UmiditaAttuale));
    checkClipInside(cartella, voce::intensitaVento(record.VentoAttuale));
    checkClipInside(cartella, voce::velocitaVento(record.VentoAttuale));
    checkClipInside(cartella, voce::direzioneVento(record.VentoAttuale, DirezioneVento));
    checkClipInside(cartella, voce::mare(record.MareAttuale));

    for (const char* name : {kPaginaMeteo, kPaginaMare, kFileRighe}) fs::remove(cartella / name, ec);
    return 0;
}
