// Main window presentation: the title that types itself.
#include "common/InternalErrorBox.h"
#include "common/NumberText.h"
#include "main/frame/FrmTemp.h"
#include "platform/Error.h"

namespace ventoria {

namespace {
// Length of the prefix of s that holds n characters (UTF-8).
size_t prefixBytes(const std::string& s, size_t n) {
    size_t i = 0;
    while (i < s.size() && n > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --n;
    }
    return i;
}
size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

void TitleScroll(Form& form, EventLoop& loop) {
    const std::string title = form.caption();
    form.setCaption("");
    form.setVisible(true);
    const size_t n = characters(title);
    for (size_t i = 0; i <= n; ++i) {
        if (i == 0) {
            loop.wait(100, true);
        } else {
            form.setCaption(title.substr(0, prefixBytes(title, i)));
            loop.wait(50, true);
        }
    }
}

}  // namespace ventoria

namespace ventoria {

void FrmTemp::MostraPagina(int page) {
    Control& tab = m_form("SSTab1");
    for (int i = 0; i < 4; ++i) tab.setTabEnabled(i, i == page);
    tab.setValue(page);
}

void FrmTemp::ImagePulsante_Click(int index) {
    Form& f = m_form;
    f("ShapeAggiornamenti", 1).setVisible(false);
    f("LabelAgg", 0).setCaption("");
    if (index >= 0 && index <= 3) {
        MostraPagina(index);
        if (index == 2) {
            f("ImageAggiorna").setVisible(true);
            f("ShapeAggiornamenti", 2).setVisible(true);
        }
        timer("TimerTornaC").setEnabled(index == 3);
    } else if (index == 4) {
        // Exit: the only way out that saves the options, as the settings save writes them: the
        // check boxes and option buttons as they stand, unsaved changes included; the minutes
        // and the pause as last saved.
        m_services.timeline.record("exit", {{"by", "ImagePulsante(4)"}});
        try {
            writeOptionsFile(m_services.programFolder / "Opzioni.ini", statoOpzioni());
        } catch (const Error& e) {
            // The options could not be stored (a read-only folder, a full disk) and the old file
            // stays as it was: the user is told, as the settings save tells it, and the program
            // ends as asked.
            m_services.boxes.show(
                fatalInternalErrorBox(e.number(), "ImagePulsante_Click", "Index =" + strNumber(int32_t{4})));
        }
        f.setEnabled(false);
        f.setVisible(false);
        Termina("uscita dal pulsante Esci", Uscita::Normale);
    }
}

void FrmTemp::TimerTornaC_Timer() {
    timer("TimerTornaC").setEnabled(false);
    ImagePulsante_Click(0);
}

void FrmTemp::TimerRidIcona_Timer() {
    timer("TimerRidIcona").setEnabled(false);
    m_form.setMinimized(true);
}

}  // namespace ventoria
