#pragma once
#include <optional>
#include <string>

#include "common/InstallationSettings.h"
#include "platform/EventLoop.h"
#include "platform/Form.h"
#include "platform/MessageBoxes.h"

namespace ventoria {

// The first-run window "FrmInstallazione": asks for the city code, the city name, the
// station's call sign and the forecast source (OpzFonte 0 pagine, 1 open-meteo, 2 automatica;
// open-meteo is chosen when the installation has no page address), checks them and stores
// them in installazione.ini. The city code may stay empty with open-meteo.
class FirstRunForm {
public:
    FirstRunForm(const std::filesystem::path& programFolder, MessageBoxes& boxes);
    Form& form() { return m_form; }
    // Set once the values were accepted and stored.
    const std::optional<InstallationSettings>& result() const { return m_result; }
    bool cancelled() const { return m_cancelled; }
    // Shows the window (a view of it must already be there) and turns the loop until the window
    // closes: the values accepted and stored, or nothing when the sysop cancelled or the program
    // ended meanwhile.
    std::optional<InstallationSettings> ask(EventLoop& loop);

private:
    void conferma();
    void sceltaFonte(int index);
    std::filesystem::path m_folder;
    MessageBoxes& m_boxes;
    Form m_form;
    std::optional<InstallationSettings> m_result;
    bool m_cancelled = false;
};

// "Reggio di Calabria" -> "reggio+di+calabria": the city name as the forecast service spells it.
std::string nomeCittaServizio(const std::string& typed);

}  // namespace ventoria
