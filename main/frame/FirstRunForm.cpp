#include "main/frame/FirstRunForm.h"

#include <cctype>

#include "common/Files.h"
#include "common/VoiceFiles.h"
#include "main/frame/NomeCitta.h"

namespace ventoria {

std::string nomeCittaServizio(const std::string& typed) {
    std::string out;
    bool blank = false;
    for (unsigned char c : typed) {
        if (std::isspace(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back('+');
        blank = false;
        out.push_back(char(std::tolower(c)));
    }
    return out;
}

FirstRunForm::FirstRunForm(const std::filesystem::path& programFolder, MessageBoxes& boxes)
    : m_folder(programFolder), m_boxes(boxes), m_form("FrmInstallazione", 7200, 4200) {
    Form& f = m_form;
    f.setCaption("Ventoria - prima installazione");
    f.setModal(true);
    auto label = [&](int i, int top, const char* text) {
        Control& c = f.add(ControlKind::Label, "LblCampo", i, 240, top, 3000, 300);
        c.setCaption(text);
        c.setTransparent(true);
    };
    Control& intro = f.add(ControlKind::Label, "LblIntro", -1, 240, 180, 6700, 600);
    intro.setCaption("Indicare la città delle previsioni e il nominativo della stazione.");
    intro.setTransparent(true);
    label(0, 960, "Codice città (servizio meteo):");
    label(1, 1560, "Nome della città:");
    label(2, 2160, "Nominativo della stazione:");
    for (int i = 0; i < 3; ++i) f.add(ControlKind::TextBox, "TextCampo", i, 3360, 900 + i * 600, 3600, 360);
    f("TextCampo", 0).setMaxLength(12);
    f("TextCampo", 2).setMaxLength(16);
    Control& ok = f.add(ControlKind::Label, "CmdConferma", -1, 4200, 3060, 1300, 420);
    ok.setCaption("Conferma");
    ok.setAlignment(2);
    ok.setBackColor(0x8000000Fu);
    ok.setHandCursor(true);
    Control& esci = f.add(ControlKind::Label, "CmdEsci", -1, 5660, 3060, 1300, 420);
    esci.setCaption("Esci");
    esci.setAlignment(2);
    esci.setHandCursor(true);
    f.on(FormEvent::Click, "CmdConferma", [this](int) { conferma(); });
    f.on(FormEvent::Click, "CmdEsci", [this](int) {
        m_cancelled = true;
        m_form.setVisible(false);
    });
}

void FirstRunForm::conferma() {
    Form& f = m_form;
    InstallationSettings s;
    s.CodiceCitta = f("TextCampo", 0).text();
    s.NomeCitta = nomeCittaServizio(f("TextCampo", 1).text());
    s.NominativoStazione = f("TextCampo", 2).text();
    if (std::string problem = checkCodiceCitta(s.CodiceCitta); !problem.empty()) {
        m_boxes.show({MsgIcon::Exclamation, MsgButtons::Ok, "", problem});
        return;
    }
    if (s.NomeCitta.empty()) {
        m_boxes.show({MsgIcon::Exclamation, MsgButtons::Ok, "", "Indicare il nome della città delle previsioni."});
        return;
    }
    try {
        s.save(m_folder);
    } catch (const std::exception& e) {
        m_boxes.show({MsgIcon::Error, MsgButtons::Ok, "",
                      std::string("Impossibile salvare i valori dell'installazione: ") + e.what()});
        return;
    }
    // A city clip already there speaks another city (the build's, or an earlier choice): the
    // start-up records the chosen one in its place.
    EliminaFile(findNoCase(m_folder, kFileCitta));
    m_result = s;
    f.setVisible(false);
}

}  // namespace ventoria
