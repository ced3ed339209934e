// The closing stage of a forecast cycle: icons from the cache or the service, the wind
// name, the regional map; the region lookup; the panel colour click.
#include <cctype>
#include <fstream>

#include "common/Files.h"
#include "platform/ProgramFile.h"
#include "main/forecast/ForecastRecord.h"
#include "main/frame/FrmTemp.h"
#include "main/maps/ImageLoader.h"
#include "main/maps/MapNames.h"
#include "platform/Error.h"

namespace ventoria {

namespace fs = std::filesystem;

namespace {
// The map page's caption while Open-Meteo gives the forecast.
constexpr const char* kSenzaCartina = "Nessuna cartina regionale: la fonte Open-Meteo non fornisce cartine";
}  // namespace

// Fills MappaRegione and NomeRegione from the region table. Without the table, both stay empty and
// the map button is hidden; passoPic's last step shows it again only when MappaRegione is set or
// the source is Open-Meteo.
void FrmTemp::CercaRegione() {
    MappaRegione.clear();
    NomeRegione.clear();
    fs::path table = m_services.programFolder / "mappareg.wav";
    if (!fileIsPresent(table)) {
        m_form("ImagePulsante", 3).setVisible(false);
        m_form("ShapePulsante", 3).setVisible(false);
        return;
    }
    std::ifstream in(table, std::ios::binary);
    RegioneTrovata r = cercaRegione(in, m_installation.CodiceCitta);
    MappaRegione = r.mappa;
    NomeRegione = r.nome;
    m_form("ImagePulsante", 3).setToolTip(" Meteo " + NomeRegione + " ");
    m_form("LabelMapReg").setCaption("Meteo regione " + NomeRegione);
}

// The background every picture is loaded onto. Transparent pixels are blended with it at load
// time, so pictures must be reloaded when it changes.
uint32_t FrmTemp::coloreComposizione() const { return m_form("ShapeDisplay").backColor(); }

// For a cached icon, DDD jumps to prossimo and the showing step runs in this same passoPic call.
// Otherwise the download starts and DDD is left alone, so the next tick's increment brings it to
// prossimo (1 becomes 2).
void FrmTemp::scaricaIcona(const std::string& riferimento, int16_t prossimo) {
    fs::path local = m_services.programFolder / "img" / nomeFileIcona(riferimento);
    if (fileIsPresent(local)) {
        DDD = prossimo;
        return;
    }
    EliminaFile(local);
    m_downloader.AvviaDownloader(m_services.programFolder / programFile("wget119"),
                                 argomentiDownload(m_installation.IndirizzoMeteo + "/box/" + riferimento, local.string()));
}

void FrmTemp::mostraIcona(const std::string& controllo, int index, std::string& icona) {
    // The caller's reference becomes its bare file name, which nomeFileIcona leaves unchanged on
    // later calls.
    icona = nomeFileIcona(icona);
    fs::path file = m_services.programFolder / "img" / icona;
    try {
        auto image = std::make_shared<RgbImage>(loadPicture(file, coloreComposizione()));
        m_form(controllo, index).setPicture(image, file.string());
    } catch (const Error& e) {
        // An icon in the cache that cannot be decoded is dropped, so a later cycle fetches it again.
        if (e.number() == err::PictureLoad) EliminaFile(file);
        // TimerPic_Timer records a picture error and goes on with the next step at the next tick.
        throw;
    }
}

void FrmTemp::mostraSegnaposto(int index, const char* nome) {
    fs::path file = m_services.programFolder / "img" / nome;
    auto image = std::make_shared<RgbImage>(loadPicture(file, coloreComposizione()));
    m_form("ImageMeteo", index).setPicture(image, file.string());
}

void FrmTemp::mostraNomeVento() {
    m_form("LabelMeteo", 6).setCaption(NomeVento(VentoAttuale, DirezioneVento));
    m_form("LabelMeteo", 0).setCaption(VentoAttuale);
}

// DDD is increased before each step, so a skipped error moves on: a picture error in step 4 leaves
// DDD at 4, and the next tick runs step 5. Any other Error stops the timer, shows marker and calls
// Termina.
void FrmTemp::TimerPic_Timer() {
    std::string marker;
    try {
        ++DDD;
        passoPic(marker);
    } catch (const Error& e) {
        if (e.number() == err::PermissionDenied || e.number() == err::PictureLoad) {
            m_services.timeline.record("map-cycle", {{"step", marker}, {"skipped", e.number()}});
            return;  // the next tick goes on with the next step
        }
        timer("TimerPic").setEnabled(false);
        MsgBox(MsgIcon::Exclamation, warningInternalErrorBox(e.number(), "TimerPic ", marker).text);
        Termina("errore interno nella mappa regionale");
    }
}

// Odd steps 1, 3 and 5 start icon downloads, even steps 2, 4 and 6 show the icons, 7 and 8 fetch
// and draw the map, and 9 ends the cycle. Blocks are tested in order, so moving DDD forward falls
// into later blocks in this call, while a return leaves the next step to the next tick.
void FrmTemp::passoPic(std::string& marker) {
    Form& f = m_form;
    auto step = [&](int n) {
        marker = "DDD=" + std::to_string(n);
        m_services.timeline.record("map-cycle", {{"step", marker}});
    };
    // Sources from the page that are not a plain icon file name count as no icon.
    if (!riferimentoIconaValido(IconaCielo)) IconaCielo.clear();
    if (!riferimentoIconaValido(IconaMare)) IconaMare.clear();
    if (!riferimentoIconaValido(IconaVento)) IconaVento.clear();
    // A missing shipped icon is cleared, so its step falls back to text and, for sea and wind, a
    // placeholder.
    if (FonteCiclo == Fonte::OpenMeteo) {
        // Open-Meteo's icons are the set shipped in img/: nothing is downloaded for them.
        for (std::string* icona : {&IconaCielo, &IconaMare, &IconaVento})
            if (!icona->empty() && !fileIsPresent(m_services.programFolder / "img" / nomeFileIcona(*icona)))
                icona->clear();
    }

    if (DDD == 1) {
        step(1);
        if (IconaCielo.empty()) {
            f("LabelMeteo", 2).setCaption(CieloAttuale);
            DDD = 3;
        } else {
            scaricaIcona(IconaCielo, 2);
        }
    }
    if (DDD == 2) {
        step(2);
        mostraIcona("ImageMeteo", 2, IconaCielo);
        f("LabelMeteo", 2).setCaption(CieloAttuale);
    }
    if (DDD == 3) {
        step(3);
        if (IconaMare.empty()) {
            f("LabelMeteo", 3).setCaption(MareAttuale);
            mostraSegnaposto(3, "mare.gif");
            DDD = 5;
        } else {
            scaricaIcona(IconaMare, 4);
        }
    }
    if (DDD == 4) {
        step(4);
        mostraIcona("ImageMeteo", 3, IconaMare);
        f("LabelMeteo", 3).setCaption(MareAttuale);
    }
    if (DDD == 5) {
        step(5);
        if (IconaVento.empty()) {
            f("LabelMeteo", 0).setCaption(VentoAttuale);
            mostraSegnaposto(0, "vento.gif");
            mostraNomeVento();
            DDD = 7;
        } else {
            scaricaIcona(IconaVento, 6);
        }
    }
    if (DDD == 6) {
        step(6);
        mostraIcona("ImageMeteo", 0, IconaVento);
        mostraNomeVento();
        return;  // step 7 follows at the next tick
    }
    if (DDD == 7) {
        step(7);
        if (FonteCiclo == Fonte::OpenMeteo) {
            // The map Ventoria draws: its request now, the drawing at the next tick.
            if (avviaCartina()) return;
            // With no map, the page says so and the cycle ends in this same call.
            f("LabelMapReg").setCaption(kSenzaCartina);
            f("ImageMapReg").setPicture(nullptr);
            DDD = 9;
        } else if (f("LabelMapReg").caption() == kSenzaCartina) {
            f("LabelMapReg").setCaption("Meteo regione " + NomeRegione);
        }
    }
    // Only the other source reaches this block. The map name becomes both a local file name and
    // part of the address, so anything but a plain name skips the map.
    if (DDD == 7) {
        if (MappaRegione.empty() || !nomeFileSemplice(MappaRegione)) {
            DDD = 9;
        } else {
            m_downloader.AvviaDownloader(
                m_services.programFolder / programFile("wget119"),
                argomentiDownload(m_installation.IndirizzoMeteo + "/cartine3/" + MappaRegione, MappaRegione));
            return;
        }
    }
    if (DDD == 8) {
        step(8);
        if (FonteCiclo == Fonte::OpenMeteo) {
            mostraCartina();
            return;  // step 9 follows at the next tick
        }
        fs::path map = m_services.programFolder / MappaRegione;
        // A map still missing after the download ends the cycle now. One that fails to load
        // throws, and step 9 follows at the next tick.
        if (fileIsPresent(map)) {
            auto image = std::make_shared<RgbImage>(loadPicture(map, coloreComposizione()));
            f("ImageMapReg").setPicture(image, map.string());
            return;
        }
        EliminaFile(map);
        DDD = 9;
    }
    if (DDD == 9) {
        step(9);
        DDD = 0;
        timer("TimerPic").setEnabled(false);
        m_downloader.ChiudiDownloader();
        AspettoLibero();
        DownInCorso = 0;
        riabilitaTimerLOC();
        f("ShapeImpostazioni", 1).setVisible(true);
        f("ImageImpostazioni", 1).setVisible(true);
        // The map button is shown only when there is a map to open.
        if (!MappaRegione.empty() || FonteCiclo == Fonte::OpenMeteo) {
            f("ImagePulsante", 3).setVisible(true);
            f("ShapePulsante", 3).setVisible(true);
        }
        m_services.timeline.record("forecast-cycle", {{"step", "end"}});
    }
}

// ContaColore is increased before the colour is picked and reset after, so from 10 a click picks
// entry 11, the button face, and the next click picks entry 1.
void FrmTemp::ImagePrincipale_Click() {
    ++ContaColore;
    // Kept as the options file keeps colours: a system colour is a negative 32-bit number.
    ColorePannello = double(int32_t(coloreContaColore(ContaColore)));
    if (ContaColore >= 11) ContaColore = 0;
    ApplicaColorePannello();
    // Taken once, after ApplicaColorePannello, for all three icons; they are reloaded because
    // their transparency was blended with the old background.
    const uint32_t colour = coloreComposizione();
    auto redraw = [&](const std::string& icona, int index) {
        if (icona.empty()) return;
        fs::path file = m_services.programFolder / "img" / nomeFileIcona(icona);
        try {
            m_form("ImageMeteo", index).setPicture(std::make_shared<RgbImage>(loadPicture(file, colour)), file.string());
        } catch (const Error&) {
            // An icon that can no longer be loaded keeps its picture.
        }
    };
    redraw(IconaCielo, 2);
    redraw(IconaVento, 0);
    redraw(IconaMare, 3);
}

}  // namespace ventoria
