// The main window's start-up sequence.
#include <cctype>

#include "common/Files.h"
#include "platform/ProgramFile.h"
#include "common/Pacchetto.h"
#include "common/Versione.h"
#include "common/VoiceFiles.h"
#include "main/frame/FrmTemp.h"
#include "main/ground/ItalianDate.h"
#include "main/maps/ImageLoader.h"
#include "platform/Error.h"

namespace ventoria {

namespace {
const char* const kSub = " - Sub Form_Load - ";
}

// Runs one start-up statement. On an Error it traces the failure and logs the code under the
// Form_Load label instead of stopping, so a failing step never skips the steps after it. Only
// Error is caught; any other exception leaves Form_Load.
void FrmTemp::caricamento(const std::function<void()>& statement) {
    try {
        statement();
    } catch (const Error& e) {
        Trace(std::string(kSub) + "ErrLoad: e Resume Next");
        m_errorLog.append(e.number(), kEtichettaFormLoad, std::string());
    }
}

// The order of the steps matters. The echolink session is created before NomeLink and NameUser are
// read from it, LeggiOpzioni runs before the CheckImp values are copied, DimmiSOlare runs before
// the clock line is written, and Avviato is set to 0 before the first scheduler tick.
void FrmTemp::Form_Load() {
    Form& f = m_form;
    m_services.timeline.record("form-load", {{"step", "begin"}});
    auto step = [this](const std::function<void()>& s) { caricamento(s); };

    // 1-2: the installation check and the start-up splash.
    step([&] { ControlloInstallazione(); });
    step([&] { MostraAvvio(); });

    // 3: centre the window.
    step([&] {
        f.moveTo((m_services.screenWidthTwips - f.width()) / 2, (m_services.screenHeightTwips - f.height()) / 2);
    });
    // 4
    step([&] { f("ImageAggiornamenti", 1).setVisible(false); });
    step([&] { f("ShapeAggiornamenti", 0).setVisible(false); });
    step([&] { f("ImageAttesa", 0).setVisible(false); });
    // 5
    step([&] {
        // The old session is released before a new one is created, and setEvents makes this form
        // the receiver of its events.
        m_echoL.reset();
        m_echoL = m_services.echolink.createSession();
        m_echoL->setEvents(this);
    });
    // 6
    step([&] { NomeLink = EchoL().localStation().callsign; });
    step([&] { NameUser = EchoL().localStation().stationName; });
    step([&] { f("LblInfoQRZ", 1).setCaption(NomeLink); });
    step([&] { f("LblInfoQRZ", 0).setCaption(NameUser); });
    // 7: the console.
    step([&] {
        f("TextLog").setText("");
        m_trace.Traccia = developerTraceRequested() ? 1 : 0;
        Control& log = f("TextLog");
        // The console is enlarged and shown only when the developer trace is requested; otherwise
        // it stays hidden.
        if (m_trace.Traccia == 1) {
            log.move(840, 2280, log.width(), 4335);
            log.setVisible(true);
        } else {
            log.setVisible(false);
        }
    });
    // 8-9
    Trace(std::string(kSub) + "Set EchoL = New EchoLinkSession");
    Trace(std::string(kSub) + "assegnazione NomeLink e NameUser");
    Trace(std::string(kSub) + "ControllaQRZ");
    step([&] { ControllaQRZ(); });
    // 10
    Trace(std::string(kSub) + "TimerOrario.Enabled = True");
    // This call is outside any step, so an Error from it is not caught by caricamento.
    timer("TimerOrario").setEnabled(true);
    // 11: pages.
    step([&] {
        Control& tab = f("SSTab1");
        for (int i = 0; i < 4; ++i) {
            // Only the first tab stays enabled, every caption is cleared, and the form opens on
            // tab 0.
            tab.setTabEnabled(i, i == 0);
            tab.setTabCaption(i, "");
        }
        tab.setValue(0);
    });
    // 12: message area.
    step([&] {
        f("LabelPrincipale", 0).setTop(3480);
        f("ShapeErr").setTop(3360);
        f("ImageInfoErr").setTop(4100);
        for (const char* n : {"ShapeErr", "ImageInfoErr", "ShapeTX", "ImageLogo"}) f(n).setVisible(false);
        f("ShapePrincipale", 1).setVisible(true);
        f("LabelPrincipale", 1).setVisible(true);
        f("LabelPrincipale", 2).setVisible(true);
    });
    // 13: link indicators.
    step([&] {
        for (int i = 0; i <= 5; ++i) f("LabelInfo", i).setVisible(false);
    });
    // 14: buttons.
    step([&] {
        for (int i = 0; i <= 2; ++i) f("ImagePulsante", i).setEnabled(false);
        f("ImagePrincipale").setEnabled(false);
        f("ImageImpostazioni", 0).setEnabled(false);
        f("ImageAggiorna").setEnabled(false);
        f("ShapeImpostazioni", 1).setVisible(false);
        f("ImageImpostazioni", 1).setVisible(false);
        f("ImagePulsante", 3).setVisible(false);
        f("ShapePulsante", 3).setVisible(false);
    });
    // 15: options.
    Trace(std::string(kSub) + "controllo presenza e lettura dati dal file Opzioni.ini");
    step([&] { LeggiOpzioni(); });
    // 16: panel colour.
    step([&] { ApplicaColorePannello(); });
    // 17
    step([&] {
        f("TextMin", 0).setText(std::to_string(MinInviaTemp));
        f("TextMin", 1).setText(std::to_string(PausaVoci));
    });
    // 18-19
    ListenForzato = 1;
    step([&] {
        // Reads the check boxes that LeggiOpzioni set just before. TimerRidIcona starts only when
        // RiduciIcona is 1.
        SoloSenzaTraffico = int16_t(f("CheckImp", 0).value());
        VoceCielo = int16_t(f("CheckImp", 2).value());
        VoceTemperatura = int16_t(f("CheckImp", 3).value());
        VoceVento = int16_t(f("CheckImp", 4).value());
        VoceVelocita = int16_t(f("CheckImp", 8).value());
        VoceMare = int16_t(f("CheckImp", 5).value());
        AncheEchoLink = int16_t(f("CheckImp", 1).value());
        VoceCitta = int16_t(f("CheckImp", 6).value());
        VoceUmidita = int16_t(f("CheckImp", 7).value());
        RiduciIcona = int16_t(f("CheckImp", 9).value());
        if (RiduciIcona == 1) timer("TimerRidIcona").setEnabled(true);
    });
    // 20
    if (AncheEchoLink == 1) ListenForzato = 0;
    Trace(std::string(kSub) + "controllo DimmiListen");
    step([&] { DimmiListen(); });
    // 21: date line.
    step([&] { f("LblDataOra", 0).setCaption(dataLungaMaiuscola(dataLunga(m_services.clock.now()))); });
    // 22: standard time and clock line.
    Trace(std::string(kSub) + "controllo DimmiSOlare");
    step([&] {
        DimmiSOlare();
        std::string hhmm = oraTesto(m_services.clock.now()).substr(0, 5);
        // OraSolare is set by DimmiSOlare in the same step, and the first five characters of the
        // clock text are taken as HH:MM.
        f("LblDataOra", 1).setCaption((OraSolare == 1 ? "Ora solare " : "Ora legale ") + hhmm);
    });
    // 23: city title.
    step([&] {
        // Undoes the '+' joining of nomeCittaServizio for display and capitalises only the first
        // byte: "reggio+di+calabria" shows as "Reggio di calabria".
        std::string city = m_installation.NomeCitta;
        for (char& c : city)
            if (c == '+') c = ' ';
        if (!city.empty()) city[0] = char(std::toupper(static_cast<unsigned char>(city[0])));
        f("LabelPrincipale", 3).setCaption("Previsioni meteo su " + city);
    });
    // 24-25
    Trace(std::string(kSub) + "controllo CittaOra");
    step([&] { CittaOra(); });
    Trace(std::string(kSub) + "controllo DaRilevare");
    step([&] { DaRilevare(); });
    // 26
    step([&] {
        f("LblDataOra", 2).setCaption("-");
        f("LabelPrincipale", 1).setCaption("-");
        f("LabelPrincipale", 0).setCaption("");
        f("LabelPrincipale", 2).setCaption("-");
        f("ShapeAggiornamenti", 1).setVisible(false);
        f("LabelAgg", 0).setCaption("");
    });
    // 27
    Avviato = 0;
    step([&] {
        f("LabelPrincipale", 4).setFontSize(9);
        f("LabelPrincipale", 4).setCaption("(attendi circa un minuto per il primo download della pagina web meteo)");
    });
    // 28: one scheduler tick at once.
    Trace(std::string(kSub) + "Avviato = 0 - passaggio a TimerOrario_Timer");
    // Runs the scheduler's handler once now instead of waiting a full interval, with Avviato at 0.
    step([&] { timer("TimerOrario").tickNow(); });
    // 29: title.
    VersioneSoftware = std::string("v") + kVersioneVentoria;
    f.setCaption("Ventoria " + VersioneSoftware + " - [" + m_installation.NominativoStazione + "]");
    // 30: show the window and type its title.
    Trace(std::string(kSub) + "Call TitleScroll(FrmTemp)");
    step([&] { TitleScroll(f, m_services.loop); });
    // 31
    step([&] {
        f("ImageAggiorna").setEnabled(true);
        for (int i = 0; i <= 4; ++i) f("ImagePulsante", i).setEnabled(true);
        f("ImagePrincipale").setEnabled(true);
        f("ImageImpostazioni", 0).setEnabled(true);
    });
    // 32: regional map lookup.
    Trace(std::string(kSub) + "controllo file mappareg.wav");
    step([&] { CercaRegione(); });
    step([&] {
        if (m_installation.NominativoStazione == "QX3CCC") f("ImagePulsante", 2).setVisible(false);
        f("ImagePulsante", 3).setVisible(false);
        f("ShapePulsante", 3).setVisible(false);
        f("ShapeImpostazioni", 0).setVisible(true);
        timer("TimerLampDisk").setEnabled(false);
    });
    // 33: the Christmas waiting picture, from 20 to 31 December.
    step([&] {
        std::string shortDate = dataBreve(m_services.clock.now());
        // The short date is read with the day at positions 0-1 and the month at 3-4.
        int day = std::stoi(shortDate.substr(0, 2));
        if (shortDate.substr(3, 2) == "12" && day >= 20 && day <= 31) {
            std::filesystem::path pic = m_services.programFolder / "incorsobn.gif";
            // A missing picture raises the not-found Error, which caricamento logs without
            // stopping the start-up.
            if (!fileIsPresent(pic)) throw Error(err::FileNotFound, "File not found: " + pic.string());
            f("ImageAttesa", 0).setPicture(std::make_shared<RgbImage>(loadPicture(pic, kButtonFace)), pic.string());
        }
    });

    // 34: the wind provenance voice files.
    Trace(std::string(kSub) + "controllo nuovi file vocali provenienza del vento");
    bool ventoPresente = true;
    step([&] { ventoPresente = voiceFilePresent(m_services.programFolder, "vento/psse.wav"); });
    // This is queried outside any step because both the wind-clip branch and the downloader branch
    // use it.
    const std::optional<std::string> pacchetto = pacchettoInstallato(m_services.programFolder);
    if (!ventoPresente && pacchetto) {
        // The package's clips are dpkg's: nothing is fetched in their place; the log says how
        // to get them back and the start-up goes on as with the clips present.
        m_errorLog.append(err::FileNotFound, kEtichettaFormLoad,
                          "file vento/psse.wav mancante: " + comeReinstallareIlPacchetto(*pacchetto));
        m_services.timeline.record("refresh", {{"file", "vento/psse.wav"}, {"skipped", "packaged"}});
        // Forcing ventoPresente sends the start-up down the normal path below, which starts the
        // timers instead of the refresh.
        ventoPresente = true;
    }
    if (!ventoPresente) {
        // When the refresh runs, TimerAvvioSoft and TimerLOC are left as they were.
        step([&] { avviaRefreshVoci(); });
    } else {
        // 35
        Trace(std::string(kSub) + "nuovi file vocali provenienza del vento trovati");
        Trace(std::string(kSub) + "TimerAvvioSoft.Enabled = True");
        timer("TimerAvvioSoft").setEnabled(true);
        // TimerLOC runs for every call sign except the two listed, and for those two it is stopped
        // explicitly.
        if (NomeLink != "QX1AAA-R" && NomeLink != "QX1AAA-L") {
            Trace(std::string(kSub) +
                  "NomeLink è diverso da QX1AAA-R e diverso da QX1AAA-L - TimerLOC.Enabled = True");
            timer("TimerLOC").setEnabled(true);
        } else {
            Trace(std::string(kSub) + "NomeLink è QX1AAA-R oppure QX1AAA-L - TimerLOC.Enabled = False");
            timer("TimerLOC").setEnabled(false);
        }
        Trace(std::string(kSub) + "TimerOrario.Enabled = True");
        timer("TimerOrario").setEnabled(true);
    }
    // 36: the downloader.
    Trace(std::string(kSub) + "controllo nuovo wget (v1.19)");
    bool wgetPresente = true;
    step([&] { wgetPresente = fileIsPresent(m_services.programFolder / programFile("wget119")); });
    if (!wgetPresente) {
        step([&] {
            // Outside a package the downloader file is deleted before its refresh; inside a
            // package it is left in place.
            if (!pacchetto) EliminaFile(m_services.programFolder / programFile("wget119"));
            avviaRefreshWget();
        });
    }
    // 37
    Trace(std::string(kSub) + "Sub terminata, uscita, Exit Sub");
    // The end record lists the timers enabled at this moment, which shows which of the branches
    // above ran.
    nlohmann::json running = nlohmann::json::array();
    for (const auto& [name, t] : m_timers)
        if (t->enabled()) running.push_back(name);
    m_services.timeline.record("form-load", {{"step", "end"}, {"timersRunning", running}});
}

}  // namespace ventoria
