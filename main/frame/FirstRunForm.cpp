/*
 * Builds and runs the first-run dialog. The constructor lays out labels, three text boxes, three
 * mutually exclusive source options and two buttons, and wires their clicks; ask shows the form
 * modally until it is hidden. conferma checks the fields, saves the settings, deletes any city
 * clip already present and sets the result before hiding the form, so ask returns a value only
 * after a successful save. The exit button hides the form with no result. nomeCittaServizio turns
 * the typed city name into the service's spelling.
 */
#include "main/frame/FirstRunForm.h"

#include <cctype>

#include "common/Files.h"
#include "common/VoiceFiles.h"
#include "main/frame/NomeCitta.h"

namespace ventoria {

// Lower-cases the name and joins words with '+'. A run of blanks becomes one '+', and leading or
// trailing blanks add nothing, because a '+' is written only before a following non-blank.
// Example: "  Reggio  di " gives "reggio+di".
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

std::optional<InstallationSettings> FirstRunForm::ask(EventLoop& loop) {
    m_form.setVisible(true);
    try {
        // runModal returns once conferma or the exit button hides the form; a ProgramEnd thrown
        // meanwhile yields no result.
        loop.runModal([this] { return !m_form.visible(); });
    } catch (const ProgramEnd&) {
        return std::nullopt;
    }
    return m_result;
}

FirstRunForm::FirstRunForm(const std::filesystem::path& programFolder, MessageBoxes& boxes)
    : m_folder(programFolder), m_boxes(boxes), m_form("FrmInstallazione", 7200, 5100) {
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
    label(3, 2760, "Fonte delle previsioni:");
    static const char* kFonti[] = {"pagine meteo", "Open-Meteo", "automatica"};
    for (int i = 0; i < 3; ++i)
        f.add(ControlKind::OptionButton, "OpzFonte", i, 3360 + i * 1220, 2700, 1200, 360)
            .setCaption(kFonti[i]);
    f.on(FormEvent::Click, "OpzFonte", [this](int index) { sceltaFonte(index); });
    // Preselects pagine when the default settings carry a page address, else Open-Meteo.
    f("OpzFonte", InstallationSettings{}.indirizzoPagineImpostato() ? 0 : 1).setValue(1);
    // Push buttons in every view, as a dialog's commands look.
    f.add(ControlKind::CommandButton, "CmdConferma", -1, 4200, 3960, 1300, 420).setCaption("Conferma");
    f.add(ControlKind::CommandButton, "CmdEsci", -1, 5660, 3960, 1300, 420).setCaption("Esci");
    f.on(FormEvent::Click, "CmdConferma", [this](int) { conferma(); });
    f.on(FormEvent::Click, "CmdEsci", [this](int) {
        m_cancelled = true;
        m_form.setVisible(false);
    });
}

void FirstRunForm::sceltaFonte(int index) {
    // The three are exclusive, as option buttons are.
    if (m_form("OpzFonte", index).value() != 1) return;
    for (int i = 0; i < 3; ++i)
        if (i != index) m_form("OpzFonte", i).setValue(0);
}

void FirstRunForm::conferma() {
    Form& f = m_form;
    InstallationSettings s;
    s.CodiceCitta = f("TextCampo", 0).text();
    s.NomeCitta = nomeCittaServizio(f("TextCampo", 1).text());
    s.NominativoStazione = f("TextCampo", 2).text();
    static const char* kFonti[] = {"pagine", "open-meteo", "automatica"};
    for (int i = 0; i < 3; ++i)
        if (f("OpzFonte", i).value() == 1) s.FonteMeteo = kFonti[i];
    // The city code is skipped only when Open-Meteo is chosen with an empty code; a non-empty code
    // is still checked even with Open-Meteo.
    const bool senzaCodice = s.FonteMeteo == "open-meteo" && s.CodiceCitta.empty();
    if (std::string problem = senzaCodice ? "" : checkCodiceCitta(s.CodiceCitta); !problem.empty()) {
        m_boxes.show({MsgIcon::Exclamation, MsgButtons::Ok, "", problem});
        return;
    }
    if (s.NomeCitta.empty()) {
        m_boxes.show(
            {MsgIcon::Exclamation, MsgButtons::Ok, "", "Indicare il nome della città delle previsioni."});
        return;
    }
    // Whatever view typed them (a line break pasted into the page, a tab), the values must make
    // a file the next start can read.
    if (std::string problem = s.problema(); !problem.empty()) {
        m_boxes.show({MsgIcon::Exclamation, MsgButtons::Ok, "", problem});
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
