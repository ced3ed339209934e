// ventoria-parse: runs the forecast page parser on copies of a forecast page and a sea page
// at a given time, or the Open-Meteo reader on a forecast answer and a sea answer at a given
// Italian wall time, and prints the forecast record it yields as one JSON object.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "common/Files.h"
#include "main/forecast/ForecastRecord.h"
#include "main/forecast/ForecastRun.h"
#include "main/forecast/OpenMeteoLettura.h"
#include "main/forecast/OraRoma.h"

namespace fs = std::filesystem;
using namespace ventoria;

namespace {

constexpr int kBadArguments = 2;

const char* kUsage =
    "usage: ventoria-parse --forecast FILE [--sea FILE] --time HH:MM [--ora-solare 0|1] [--direzione 0|1]\n"
    "       ventoria-parse --open-meteo FILE [--marine FILE] --now YYYY-MM-DDTHH:MM[+HH:MM] [--direzione 0|1]\n"
    "  --forecast FILE   the forecast page (filemeteo.txt)\n"
    "  --sea FILE        the sea page (filemare.txt); without it the sea page is missing\n"
    "  --time HH:MM      the computer's time the forecast is taken for\n"
    "  --ora-solare 0|1  1 = standard time, 0 = daylight-saving time (default 0)\n"
    "  --direzione 0|1   1 = wind told as \"direzione\", 0 = as \"provenienza\" (default 1)\n"
    "  --open-meteo FILE an Open-Meteo forecast answer (filemeteo.json)\n"
    "  --marine FILE     an Open-Meteo sea answer (filemare.json); without it the sea is not detectable\n"
    "  --now TIME        the Italian wall time the forecast is taken for; +HH:MM tells which of a\n"
    "                    repeated hour is meant (+02:00 the first, +01:00 the second)\n";

// Filled by parseArguments. In page mode adesso stays 0, and in Open-Meteo mode hour and minute
// stay -1.
struct Arguments {
    bool openMeteo = false;
    int64_t adesso = 0;  // --now as an instant
    fs::path forecast;
    std::optional<fs::path> sea;
    int hour = -1;
    int minute = -1;
    // 0 means daylight-saving time, as --ora-solare describes. DirezioneVento 1 tells wind as
    // direzione.
    int16_t OraSolare = 0;
    int16_t DirezioneVento = 1;
};

// Exits with kBadArguments after printing the usage text, so it never returns to the caller.
[[noreturn]] void usageError(const std::string& problem) {
    std::cerr << "ventoria-parse: " << problem << "\n" << kUsage;
    std::exit(kBadArguments);
}

// Needs exactly two digits, a colon and two digits. For example, 07:30 gives 7 and 30, while 7:30
// and 24:00 fail.
bool parseTime(const std::string& t, int& hour, int& minute) {
    if (t.size() != 5 || t[2] != ':') return false;
    for (int i : {0, 1, 3, 4}) {
        if (t[i] < '0' || t[i] > '9') return false;
    }
    hour = (t[0] - '0') * 10 + (t[1] - '0');
    minute = (t[3] - '0') * 10 + (t[4] - '0');
    return hour <= 23 && minute <= 59;
}

// Only the texts 0 and 1 pass, and the digit becomes the value.
int16_t parseFlag(const std::string& name, const std::string& v) {
    if (v != "0" && v != "1") usageError(name + " takes 0 or 1, not \"" + v + "\"");
    return static_cast<int16_t>(v[0] - '0');
}

Arguments parseArguments(int argc, char** argv) {
    Arguments a;
    bool haveForecast = false, haveTime = false;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Every known option takes a value, so each option moves i forward twice.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (name != "--forecast" && name != "--sea" && name != "--time" && name != "--ora-solare" &&
            name != "--direzione" && name != "--open-meteo" && name != "--marine" && name != "--now")
            usageError("unknown argument \"" + name + "\"");
        if (i + 1 >= args.size()) usageError(name + " needs a value");
        const std::string& v = args[++i];
        if (name == "--forecast" || name == "--open-meteo") {
            // --forecast and --open-meteo share one flag, so giving both, or either one twice,
            // fails.
            if (haveForecast) usageError("give one of --forecast and --open-meteo, once");
            a.forecast = v;
            a.openMeteo = name == "--open-meteo";
            haveForecast = true;
        } else if (name == "--now") {
            const std::optional<int64_t> adesso = istanteDaTestoRoma(v);
            if (!adesso)
                usageError("--now takes an Italian wall time YYYY-MM-DDTHH:MM with an optional +HH:MM offset "
                           "of that time, not \"" + v + "\"");
            a.adesso = *adesso;
            haveTime = true;
        } else if (name == "--sea" || name == "--marine") {
            // --sea and --marine fill the same field, and the mode check below decides which one
            // was allowed. A repeat keeps the last path.
            a.sea = fs::path(v);
        } else if (name == "--time") {
            if (!parseTime(v, a.hour, a.minute))
                usageError("--time takes HH:MM (00:00 to 23:59), not \"" + v + "\"");
            // --time and --now both count as the time. The later check rejects whichever belongs
            // to the other mode.
            haveTime = true;
        } else if (name == "--ora-solare") {
            a.OraSolare = parseFlag(name, v);
        } else {
            a.DirezioneVento = parseFlag(name, v);
        }
    }
    if (!haveForecast) usageError("--forecast or --open-meteo is required");
    if (!haveTime) usageError(a.openMeteo ? "--now is required" : "--time is required");
    // This check runs after the loop because the mode option may come after the options that
    // depend on it.
    for (const std::string& n : args) {
        const bool soloPagine = n == "--time" || n == "--ora-solare" || n == "--sea";
        const bool soloOpenMeteo = n == "--now" || n == "--marine";
        if ((a.openMeteo && soloPagine) || (!a.openMeteo && soloOpenMeteo))
            usageError(n + (a.openMeteo ? " belongs to the page mode" : " belongs to the --open-meteo mode"));
    }
    std::error_code ec;
    // With an error code, a path that cannot be examined counts as missing instead of throwing.
    if (!fs::is_regular_file(a.forecast, ec)) usageError("no forecast page at " + a.forecast.string());
    if (a.sea && !fs::is_regular_file(*a.sea, ec)) usageError("no sea page at " + a.sea->string());
    return a;
}

// A fresh folder under the system's temporary folder, removed when the run ends.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device rd;
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Random names are tried up to 100 times. create_directory returns false when the name
            // is taken and throws on other failures.
            fs::path p = fs::temp_directory_path() / ("ventoria-parse-" + std::to_string(rd()));
            if (fs::create_directory(p)) {
                m_path = p;
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder");
    }
    // The error code keeps the destructor from throwing, and a failed removal leaves the folder
    // behind.
    ~TemporaryFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// The bytes of a file, at most one more than the Open-Meteo reader accepts, read as the program
// reads its downloads. An empty file is given to the reader, which says what is wrong with it;
// a file that cannot be opened is an error of the command line.
std::string leggiRisposta(const fs::path& file) {
    // When the reader returns nothing, trying to open the file again tells a file that exists,
    // passed on as empty text, from one that cannot be read.
    if (std::optional<std::string> testo = openmeteo::leggiRisposta(file)) return *testo;
    if (!std::ifstream(file, std::ios::binary)) throw std::runtime_error("cannot read " + file.string());
    return "";
}

// The record's keys after those already in `out`.
void recordJson(nlohmann::ordered_json& out, const ForecastRecord& record, const ForecastDisplay& display,
                int16_t DirezioneVento) {
    // ordered_json keeps insertion order, so these keys follow esito and motivo in the output.
    out["CieloAttuale"] = record.CieloAttuale;
    out["TempAttuale"] = record.TempAttuale;
    out["UmiditaAttuale"] = record.UmiditaAttuale;
    out["VentoAttuale"] = record.VentoAttuale;
    out["MareAttuale"] = record.MareAttuale;
    out["IconaCielo"] = record.IconaCielo;
    out["IconaMare"] = record.IconaMare;
    out["IconaVento"] = record.IconaVento;
    // The printed wind name depends on --direzione as well as on the record.
    out["NomeVento"] = NomeVento(record.VentoAttuale, DirezioneVento);
    // Only labels 4 and 5 of the display are printed.
    out["LabelMeteo4"] = display.LabelMeteo[4];
    out["LabelMeteo5"] = display.LabelMeteo[5];
}

// The Open-Meteo mode: the answers read as a cycle reads them, for the hour after --now.
int openMeteo(const Arguments& a) {
    const std::string previsione = leggiRisposta(a.forecast);
    std::optional<std::string> mare;
    // Without --marine the reader gets no sea answer at all, rather than an empty one.
    if (a.sea) mare = leggiRisposta(*a.sea);
    ForecastRecord record;
    ForecastDisplay display;
    const EsitoOpenMeteo esito =
        leggiOpenMeteo(previsione, mare ? std::optional<std::string_view>(*mare) : std::nullopt,
                       istanteOraVentura(a.adesso), a.DirezioneVento, record, display);
    const LocalDateTime adesso = oraRoma(a.adesso);
    // For any outcome other than ok, the record and display are filled as not detectable. The flag
    // is 0 for daylight-saving time and 1 for standard time, the same convention as --ora-solare.
    if (esito.stato != EsitoOpenMeteo::Stato::Ok) SegnalaNonRilevabile(display, record, adesso, int16_t(adesso.daylightSaving ? 0 : 1));
    const char* testo = esito.stato == EsitoOpenMeteo::Stato::Ok              ? "ok"
                        : esito.stato == EsitoOpenMeteo::Stato::NonRilevabile ? "non rilevabile"
                                                                               : "errore";
    nlohmann::ordered_json out;
    out["esito"] = testo;
    // motivo appears only for outcomes other than ok.
    if (esito.stato != EsitoOpenMeteo::Stato::Ok) out["motivo"] = esito.motivo;
    recordJson(out, record, display, a.DirezioneVento);
    out["ora"] = oraRoma(istanteOraVentura(a.adesso)).hour;
    // The replace handler turns invalid UTF-8 in the texts into replacement characters instead of
    // throwing.
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}

const char* esitoText(EsitoElaborazione::Stato s) {
    switch (s) {
        case EsitoElaborazione::Stato::Ok:
            return "ok";
        case EsitoElaborazione::Stato::NonRilevabile:
            return "non rilevabile";
        case EsitoElaborazione::Stato::Errore:
            return "errore";
    }
    // Reached only by a value outside the three enumerators.
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    // Outside the try, because parseArguments exits by itself with 2 on a bad command line.
    Arguments a = parseArguments(argc, argv);
    try {
        if (a.openMeteo) return openMeteo(a);
        // The folder exists only in page mode, and it is removed when main leaves this block, by
        // return or by exception.
        TemporaryFolder cartella;
        // The parser gets copies under the names filemeteo.txt and filemare.txt, so it may change
        // or delete them without touching the given files.
        fs::copy_file(a.forecast, cartella.path() / "filemeteo.txt");
        // Without --sea the folder holds no sea page.
        if (a.sea) fs::copy_file(*a.sea, cartella.path() / "filemare.txt");

        LocalDateTime adesso;
        adesso.hour = a.hour;
        adesso.minute = a.minute;
        // --ora-solare 0 means daylight-saving time.
        adesso.daylightSaving = a.OraSolare == 0;

        // As at the end of the download: an empty forecast page is deleted and reported.
        const bool PaginaVuota = !fileIsPresent(cartella.path() / "filemeteo.txt");

        ForecastRecord record;
        ForecastDisplay display;
        std::string DescrFase;
        // elaboraPagine reads the pages in the folder and fills record, display and DescrFase.
        // DescrFase is not printed.
        EsitoElaborazione esito = elaboraPagine(cartella.path(), adesso, a.OraSolare, a.DirezioneVento,
                                                PaginaVuota, record, display, DescrFase);

        nlohmann::ordered_json out;
        out["esito"] = esitoText(esito.stato);
        if (esito.stato == EsitoElaborazione::Stato::Errore) {
            // The phase and the code are printed only for errors.
            out["fase"] = esito.fase;
            out["codice"] = esito.codice;
        }
        recordJson(out, record, display, a.DirezioneVento);
        std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "ventoria-parse: " << e.what() << "\n";
        // Exit 1 marks failed work, such as an unreadable answer or a failed copy, as opposed to 2
        // for a bad command line.
        return 1;
    }
    return 0;
}
