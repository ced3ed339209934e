#pragma once
#include <optional>
#include <string>

#include "common/InstallationSettings.h"
#include "platform/Form.h"
#include "platform/MessageBoxes.h"

namespace ventoria {

// The first-run window "FrmInstallazione": asks for the city code, the city name and the
// station's call sign, checks them and stores them in installazione.ini.
class FirstRunForm {
public:
    FirstRunForm(const std::filesystem::path& programFolder, MessageBoxes& boxes);
    Form& form() { return m_form; }
    // Set once the values were accepted and stored.
    const std::optional<InstallationSettings>& result() const { return m_result; }
    bool cancelled() const { return m_cancelled; }

private:
    void conferma();
    std::filesystem::path m_folder;
    MessageBoxes& m_boxes;
    Form m_form;
    std::optional<InstallationSettings> m_result;
    bool m_cancelled = false;
};

// "Reggio di Calabria" -> "reggio+di+calabria": the city name as the forecast service spells it.
std::string nomeCittaServizio(const std::string& typed);

}  // namespace ventoria
