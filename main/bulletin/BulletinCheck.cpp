/*
 * Checks a bulletin's clips in order, stopping at the first missing or unreadable one, and sums
 * their lengths through clipDurationMs. The pause time is then added and the total compared with
 * the transmitter timeout.
 */
#include "main/bulletin/BulletinCheck.h"

#include <cstdio>

#include "platform/Error.h"
#include "platform/svxlink/ClipAudio.h"

namespace ventoria {

namespace {

// Milliseconds as seconds with one truncated decimal and a comma: 12345 gives "12,3".
std::string secondi(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld,%01lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>((ms % 1000) / 100));
    return text;
}

}  // namespace

EsitoControllo controllaBollettino(const std::vector<VoceBollettino>& voci, int pause, int pausaMs,
                                   int64_t timeoutMs) {
    EsitoControllo e;
    for (const VoceBollettino& v : voci) {
        if (!v.presente) {
            // The result carries durataMs 0, not the lengths counted so far.
            e = {false, err::FileNotFound, "Bollettino non inviato: manca il file vocale " + v.file, 0};
            return e;
        }
        try {
            e.durataMs += clipDurationMs(v.file);
        } catch (const Error& failure) {
            // Only FileNotFound is reported as missing or empty; any other error is reported as an
            // unreadable clip.
            const bool missing = failure.number() == err::FileNotFound;
            e = {false, failure.number(),
                 "Bollettino non inviato: il file vocale " + v.file +
                     (missing ? " manca o è vuoto" : " non è un WAV mono a 8000 Hz leggibile"),
                 0};
            return e;
        }
    }
    // A negative pause counts as 0; 6 pauses of 500 ms add 3000 ms.
    e.durataMs += int64_t(pause) * (pausaMs > 0 ? pausaMs : 0);
    // A length equal to the timeout still passes.
    if (timeoutMs > 0 && e.durataMs > timeoutMs) {
        e.ok = false;
        e.codice = err::Overflow;
        e.messaggio = "Bollettino non inviato: dura " + secondi(e.durataMs) + " s (" +
                      std::to_string(voci.size()) + " file vocali e " + std::to_string(pause) +
                      " pause), oltre il tempo massimo di " + secondi(timeoutMs) +
                      " s del trasmettitore del nodo (TIMEOUT): ridurre le voci o la pausa";
    }
    return e;
}

}  // namespace ventoria
