// The main window's own pictures: the faces of its image buttons, the logos and the warning
// sign, installed in the program folder's img/ folder.
#include <memory>

#include "main/frame/FrmTemp.h"
#include "main/maps/ImageLoader.h"
#include "platform/Error.h"

namespace ventoria {

namespace {

// Gives the control the picture of file, stretched; a picture that is not there leaves the
// control blank: the window works without it.
void mostraImmagine(Form& f, const char* controllo, int indice, const std::filesystem::path& file) {
    try {
        auto picture = std::make_shared<RgbImage>(loadPicture(file, kButtonFace));
        Control& c = f(controllo, indice);
        c.setStretch(true);
        c.setPicture(std::move(picture), file.string());
    } catch (const Error&) {
    }
}

}  // namespace

void caricaImmaginiFrmTemp(Form& f, const std::filesystem::path& cartella) {
    struct Immagine {
        const char* controllo;
        int indice;
        const char* file;
    };
    static const Immagine kImmagini[] = {
        {"ImagePulsante", 0, "pulsante-console.png"},
        {"ImagePulsante", 1, "pulsante-impostazioni.png"},
        {"ImagePulsante", 2, "pulsante-aggiornamento.png"},
        {"ImagePulsante", 3, "pulsante-mappa.png"},
        {"ImagePulsante", 4, "pulsante-esci.png"},
        {"ImageImpostazioni", 0, "pulsante-salva.png"},
        {"ImageImpostazioni", 1, "pulsante-invia.png"},
        {"ImageAggiorna", -1, "pulsante-scarica.png"},
        {"ImageLogoKARVEL", -1, "logo-ventoria.png"},
        {"ImageLogo", -1, "logo-ventoria-quadrato.png"},
        {"ImageInfoErr", -1, "avviso.png"},
    };
    for (const Immagine& i : kImmagini) {
        const std::filesystem::path file = cartella / "img" / i.file;
        mostraImmagine(f, i.controllo, i.indice, file);
    }
    // The waiting animation of the forecast cycle lies in the program folder itself: the
    // start-up splash fetches it when it is missing (in December the start-up may replace it).
    mostraImmagine(f, "ImageAttesa", 0, cartella / "incorso.gif");
}

}  // namespace ventoria
