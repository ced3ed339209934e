// The regional map Ventoria draws itself while Open-Meteo gives the forecast: the look-ups of
// the capitals' coordinates (once, kept in the program folder), the one forecast request for
// all the map's places at map step 7, the drawing at step 8.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

#include "common/Files.h"
#include "platform/ProgramFile.h"
#include "main/forecast/OpenMeteoIndirizzi.h"
#include "main/forecast/OpenMeteoLettura.h"
#include "main/forecast/OraRoma.h"
#include "main/frame/FrmTemp.h"
#include "main/ground/AtomicFile.h"
#include "main/maps/MapNames.h"
#include "main/maps/PosizioniCartina.h"
#include "platform/Error.h"

namespace ventoria {

namespace fs = std::filesystem;

namespace {

// Credit line placed at the foot of every map drawn here (testi.credito).
constexpr const char* kCredito =
    "Dati meteo: Open-Meteo.com (CC BY 4.0) - Confini: @svg-maps/italy da MapSVG (CC BY 4.0)";
// A capital this close to the town (km) is the town itself.
constexpr double kStessoLuogoKm = 3.0;

// Answer file of look-up i, counted from 1: i = 0 gives "fileluogo-cartina-1.json". Starting and
// collecting look-ups both use the index in RicercheCartina, so that list must keep its order
// between the two calls.
std::string fileRicerca(size_t i) {
    return "fileluogo-cartina-" + std::to_string(i + 1) + ".json";
}

// Stops a look-up's downloader unless it ended cleanly, as ChiudiDownloader does.
void fermaRicerca(Processes& processi, int32_t pid) {
    // A pid of 0 or less means no downloader was started for this look-up, as when AvviaDownloader
    // threw.
    if (pid <= 0) return;
    try {
        // Only a reported exit status other than 0 leads to terminate; a missing status leaves the
        // process alone.
        const std::optional<int32_t> stato = processi.exitStatus(pid);
        if (stato && *stato != 0) processi.terminate(pid, *stato);
    } catch (const std::exception&) {
        // A process that cannot be opened or stopped is skipped.
    }
}

double distanzaKm(const PuntoGeo& a, const PuntoGeo& b) {
    constexpr double kGrado = 3.14159265358979323846 / 180.0;
    const double dx = (a.lon - b.lon) * std::cos((a.lat + b.lat) / 2 * kGrado);
    return std::hypot(dx, a.lat - b.lat) * 111.195;
}

// The town's name as the map writes it: NomeCitta with blanks, its first letter in capitals.
std::string nomeMostrato(std::string nome) {
    // "reggio+emilia" becomes "Reggio emilia": only the first letter is raised.
    std::replace(nome.begin(), nome.end(), '+', ' ');
    if (!nome.empty()) nome[0] = char(std::toupper(static_cast<unsigned char>(nome[0])));
    return nome;
}

// {"A", "B"} gives "A, B"; an empty list gives an empty text.
std::string elenco(const std::vector<std::string>& nomi) {
    std::string out;
    for (const std::string& n : nomi) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

// The boundary file is read once per FrmTemp, even when reading yields nothing; after that an
// empty result keeps returning nullptr with no new try. The region comes from NomeRegione when it
// is set, otherwise from the region saved for the town in PosizioniCartina.
const RegioneConfini* FrmTemp::regioneCartina() {
    if (ConfiniLetti == 0) {
        ConfiniLetti = 1;
        std::ifstream in(m_services.programFolder / kFileConfini, std::ios::binary);
        ConfiniCartina = leggiConfini(in);
    }
    if (ConfiniCartina.empty()) return nullptr;
    if (!NomeRegione.empty()) return trovaRegione(ConfiniCartina, NomeRegione);
    const PosizioniCartina pos = PosizioniCartina::leggi(m_services.programFolder);
    const auto it = pos.regioni.find(m_installation.NomeCitta);
    return it == pos.regioni.end() ? nullptr : trovaRegione(ConfiniCartina, it->second);
}

// Starts one download per missing place. With no known region, the town itself is looked up, and
// only when no region name is set and the town has a name. Otherwise, each capital with no saved
// coordinates is looked up.
void FrmTemp::avviaRicercheCartina() {
    RicercheCartina.clear();
    const RegioneConfini* r = regioneCartina();
    // Checked after regioneCartina, because that call is what loads the boundaries.
    if (ConfiniCartina.empty()) return;
    if (r == nullptr) {
        if (RegioneCercata != 0 || !NomeRegione.empty() || m_installation.NomeCitta.empty()) return;
        RicercheCartina.push_back({m_installation.NomeCitta, true, 0});
    } else {
        const PosizioniCartina pos = PosizioniCartina::leggi(m_services.programFolder);
        for (const std::string& c : r->capoluoghi)
            if (!pos.luoghi.count(c)) RicercheCartina.push_back({c, false, 0});
    }
    // The downloader started last stays the one the cycle started last, whatever these do.
    const int32_t ultimo = m_downloader.IdWget;
    for (size_t i = 0; i < RicercheCartina.size(); ++i) {
        RicercaCartina& ricerca = RicercheCartina[i];
        // Set before the start, so a start that throws still counts: the town is looked up at most
        // once.
        if (ricerca.citta) RegioneCercata = 1;
        // An answer left from an earlier cycle would otherwise be read as this look-up's.
        EliminaFile(m_services.programFolder / fileRicerca(i));
        try {
            m_downloader.AvviaDownloader(m_services.programFolder / programFile("wget119"),
                                         argomentiDownload(openmeteo::indirizzoLuogoNome(m_installation, ricerca.nome),
                                                           fileRicerca(i)));
            // On a throw pid stays 0, so fermaRicerca skips this entry later.
            ricerca.pid = m_downloader.IdWget;
        } catch (const Error& e) {
            // A failed start is recorded and the loop goes on with the next place.
            m_services.timeline.record("map-cycle",
                                       {{"step", "ricerca posizione"}, {"luogo", ricerca.nome}, {"code", e.number()}});
        }
    }
    m_downloader.IdWget = ultimo;
    if (!RicercheCartina.empty())
        m_services.timeline.record("map-cycle", {{"step", "ricerca posizioni"}, {"luoghi", RicercheCartina.size()}});
}

// Collects by index what avviaRicercheCartina started: each answer file is read and then deleted.
// A town's region is kept only if the boundaries know it. A capital's coordinates are kept unless
// the answer puts it in another region. Places with no usable answer are not saved, so the next
// cycle looks them up again.
void FrmTemp::raccogliRicercheCartina() {
    if (RicercheCartina.empty()) return;
    PosizioniCartina pos = PosizioniCartina::leggi(m_services.programFolder);
    const RegioneConfini* r = regioneCartina();
    bool cambiate = false;
    for (size_t i = 0; i < RicercheCartina.size(); ++i) {
        const auto& [nome, citta, pid] = RicercheCartina[i];
        fermaRicerca(m_services.processes, pid);
        const fs::path file = m_services.programFolder / fileRicerca(i);
        const std::optional<std::string> risposta = openmeteo::leggiRisposta(file);
        EliminaFile(file);
        const auto luogo = risposta ? openmeteo::leggiLuogoRegione(*risposta) : std::nullopt;
        // Covers both a missing answer and one that yields no place.
        if (!luogo) continue;
        if (citta) {
            if (luogo->regione.empty() || !trovaRegione(ConfiniCartina, luogo->regione)) continue;
            pos.regioni[nome] = luogo->regione;
        } else {
            // A place of the same name in another region is not the capital.
            if (!luogo->regione.empty() && r != nullptr && trovaRegione(ConfiniCartina, luogo->regione) != r)
                continue;
            pos.luoghi[nome] = PuntoGeo{luogo->latitudine, luogo->longitudine};
        }
        cambiate = true;
    }
    // Cleared in every case, so a second call finds nothing to collect.
    RicercheCartina.clear();
    // The positions file is rewritten only when something new was learnt.
    if (!cambiate) return;
    try {
        pos.scrivi(m_services.programFolder);
    } catch (const Error& e) {
        m_services.timeline.record("map-cycle", {{"step", "posizioni non salvate"}, {"code", e.number()}});
    }
}

// Positions learnt since the last cycle are gathered first, so they count on this map. Returns
// false when there is no region or its map name is not a plain file name. Otherwise it returns
// true, even when it sends no request.
bool FrmTemp::avviaCartina() {
    raccogliRicercheCartina();
    const RegioneConfini* r = regioneCartina();
    if (r == nullptr) return false;
    // The file name comes from the region once and is kept after that.
    if (MappaRegione.empty()) MappaRegione = nomeMappa(r->nome());
    if (!nomeFileSemplice(MappaRegione)) return false;

    const PosizioniCartina pos = PosizioniCartina::leggi(m_services.programFolder);
    LuoghiCartina.clear();
    SenzaPosizione.clear();
    // Capitals without coordinates are left off the map and named in a notice.
    for (const std::string& c : r->capoluoghi) {
        const auto it = pos.luoghi.find(c);
        if (it == pos.luoghi.end()) {
            SenzaPosizione.push_back(c);
            continue;
        }
        LuoghiCartina.push_back(LuogoCartina{c, it->second, std::nullopt, false});
    }
    // If the nearest capital is within 3 km of the town, it is marked as the node. Example: a
    // capital 2 km away gets the mark; at 5 km the town is added as a place of its own, under its
    // shown name.
    if (const auto citta = m_installation.coordinate()) {
        const PuntoGeo posizione{citta->first, citta->second};
        auto vicino = std::min_element(LuoghiCartina.begin(), LuoghiCartina.end(), [&](const auto& a, const auto& b) {
            return distanzaKm(a.posizione, posizione) < distanzaKm(b.posizione, posizione);
        });
        if (vicino != LuoghiCartina.end() && distanzaKm(vicino->posizione, posizione) <= kStessoLuogoKm)
            vicino->nodo = true;
        else
            LuoghiCartina.push_back(LuogoCartina{nomeMostrato(m_installation.NomeCitta), posizione, std::nullopt, true});
    }
    m_form("LabelMapReg").setCaption("Meteo regione " + r->nome());
    m_form("ImagePulsante", 3).setToolTip(" Meteo " + r->nome() + " ");
    // The old answer is deleted before the request, so mostraCartina cannot draw from a stale
    // forecast.
    const fs::path risposta = m_services.programFolder / openmeteo::kFileCartina;
    EliminaFile(risposta);
    // With no places, no request is sent; mostraCartina then draws the outline with its notices.
    if (LuoghiCartina.empty()) return true;  // the outline alone, with what is missing
    std::vector<std::pair<double, double>> coordinate;
    // Coordinates go in the order of LuoghiCartina, and the answer is matched back by that index.
    for (const LuogoCartina& l : LuoghiCartina) coordinate.emplace_back(l.posizione.lat, l.posizione.lon);
    m_downloader.AvviaDownloader(m_services.programFolder / programFile("wget119"),
                                 argomentiDownload(openmeteo::indirizzoLuoghi(m_installation, coordinate),
                                                   openmeteo::kFileCartina));
    return true;
}

void FrmTemp::mostraCartina() {
    const RegioneConfini* r = regioneCartina();
    if (r == nullptr) return;
    const fs::path file = m_services.programFolder / openmeteo::kFileCartina;
    const std::optional<std::string> risposta = openmeteo::leggiRisposta(file);
    EliminaFile(file);
    const int64_t ora = istanteOraVentura(m_services.clock.utcMs() / 1000);
    // With no answer, a list of empty forecasts of the same size marks every place as without
    // data.
    const auto previsioni = risposta ? leggiOpenMeteoLuoghi(*risposta, LuoghiCartina.size(), ora)
                                     : std::vector<std::optional<OraLuogo>>(LuoghiCartina.size());
    std::vector<std::string> senzaDati;
    for (size_t i = 0; i < LuoghiCartina.size(); ++i) {
        LuoghiCartina[i].previsione = previsioni[i];
        if (!previsioni[i]) senzaDati.push_back(LuoghiCartina[i].nome);
    }

    TestiCartina testi;
    char oraTesto[8];
    // The hour takes two digits: 9 gives "09:00".
    std::snprintf(oraTesto, sizeof oraTesto, "%02d:00", oraRoma(ora).hour);
    testi.titolo = "Meteo " + r->nome() + " - previsione per le ore " + oraTesto;
    // When every place lacks data, one message promises a new try; otherwise the missing places
    // are named.
    if (!senzaDati.empty())
        testi.avvisi.push_back(senzaDati.size() == LuoghiCartina.size()
                                   ? "Previsione Open-Meteo non ricevuta: nuovo tentativo al prossimo ciclo."
                                   : "Previsione non ricevuta per: " + elenco(senzaDati) + ".");
    if (!SenzaPosizione.empty())
        testi.avvisi.push_back("Posizione non ancora nota per: " + elenco(SenzaPosizione) +
                               " (ricerca al prossimo ciclo).");
    testi.credito = kCredito;

    CartinaDisegnata c = disegnaCartina(ConfiniCartina, *r, LuoghiCartina, testi, m_services.programFolder / "img");
    const fs::path mappa = m_services.programFolder / MappaRegione;
    try {
        // The PNG is written atomically, so a failed write never leaves a half-written map file.
        writeFileAtomically(mappa, c.png);
    } catch (const Error& e) {
        // The map is shown all the same; only its file is missing.
        m_services.timeline.record("map-cycle", {{"step", "cartina non salvata"}, {"code", e.number()}});
    }
    // The form gets the image from memory, so the map shows even when its file could not be saved.
    m_form("ImageMapReg").setPicture(std::make_shared<RgbImage>(std::move(c.immagine)), mappa.string());
    nlohmann::json luoghi = nlohmann::json::array();
    for (const SegnoCartina& s : c.segni)
        luoghi.push_back({{"nome", s.nome}, {"temperatura", s.temperatura}, {"icona", s.icona}});
    // The timeline gets every mark drawn, plus the places without data and without position.
    m_services.timeline.record("map-drawn", {{"regione", r->nome()},
                                             {"file", MappaRegione},
                                             {"luoghi", luoghi},
                                             {"senzaDati", senzaDati},
                                             {"senzaPosizione", SenzaPosizione}});
}

}  // namespace ventoria
