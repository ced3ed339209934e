/*
 * Tests RipFileVocale, which turns the Voce options and the displayed forecast into clip files and
 * plays them, and the voce helpers that derive the wind clip names from the wind text. Lettore
 * writes the clip library and starts the window. play then copies a Voci and a Previsione into
 * FrmTemp fields and LabelMeteo captions, dispatches RipFileVocale on the loop and returns the
 * played paths from the node's log. Expectations are built by editing kStandard with standardWith.
 * The pause and refusal tests instead let Programma run a whole scheduled bulletin.
 */
#include <gtest/gtest.h>

#include "BulletinSupport.h"
#include "main/bulletin/VoiceNames.h"

using namespace ventoria;
using namespace ventoria::test;

namespace {

using Clips = std::vector<std::string>;

// The options the player reads; every item on by default.
struct Voci {
    // Each flag goes into the matching FrmTemp int16_t field; 1 turns the item on and 0 turns it
    // off. direzione picks the d or p prefix of the wind direction clip.
    int16_t citta = 1, cielo = 1, temperatura = 1, umidita = 1, vento = 1, velocita = 1, mare = 1,
            direzione = 1;
};

// The defaults match the forecast that giveForecast puts on the window, so an empty Previsione
// yields kStandard.
struct Previsione {
    std::string sky = "Sereno", wind = "Debole, velocità 10 Km/h, direzione Nord Ovest", sea = "Calmo",
                temperature = "12", humidity = "65";
};

// Every clip the cases below can ask for, and a few that only a guessed name would reach.
const char* const kLibreria[] = {
    // clang-format off
    "citta.wav",
    "prev/prev_01.wav", "prev/prev_09.wav", "prev/prev_11.wav", "prev/prev_24.wav",
    "cielo/c_Sereno.WAV", "cielo/c_Parzialmentenuvoloso.WAV",
    "temp/T12.WAV", "temp/T-3.WAV",
    "umidita/U_65.WAV", "umidita/U_07.WAV", "umidita/U_00.WAV",
    "vento/v_Debole.WAV", "vento/v_Molto forte.WAV", "vento/vv10.WAV", "vento/vv100.WAV", "vento/dNO.WAV",
    "vento/pONO.WAV", "vento/dONO.WAV", "vento/vv.WAV", "vento/d.WAV", "vento/p.WAV", "vento/v_.WAV",
    "mare/m_Calmo.WAV", "mare/m_Mosso.WAV", "mare/m_Pocomosso.WAV",
    // clang-format on
};

// A started program holding the clip library.
struct Lettore {
    // The clock starts at hour:30:00, and the hour alone decides the forecast-hour clip.
    explicit Lettore(int hour) : h(2026, 12, 12, hour, 30, 0) {
        for (const char* c : kLibreria) writeClip(h.folder, c);
        frm = &h.start();
    }
    // Runs the player as the scheduler does, with these options and displayed texts.
    Clips play(const Voci& v, const Previsione& p) {
        frm->VoceCitta = v.citta;
        frm->VoceCielo = v.cielo;
        frm->VoceTemperatura = v.temperatura;
        frm->VoceUmidita = v.umidita;
        frm->VoceVento = v.vento;
        frm->VoceVelocita = v.velocita;
        frm->VoceMare = v.mare;
        frm->DirezioneVento = v.direzione;
        frm->TempAttuale = p.temperature;
        frm->UmiditaAttuale = p.humidity;
        h.form()("LabelMeteo", 0).setCaption(p.wind);
        h.form()("LabelMeteo", 2).setCaption(p.sky);
        h.form()("LabelMeteo", 3).setCaption(p.sea);
        // The player is run through the loop's dispatch, and playedClips reads back only the play
        // entries of the node's log.
        h.loop.dispatch("test", [this] { frm->RipFileVocale(); });
        return playedClips(h);
    }
    Harness h;
    FrmTemp* frm = nullptr;
};

// The clips are, in order: 0 city, 1 forecast hour, 2 sky, 3 temperature, 4 humidity, 5 wind
// intensity, 6 speed, 7 direction, 8 sea. The keys given to standardWith use these indices.
const Clips kStandard = {"citta.wav",      "prev/prev_11.wav", "cielo/c_Sereno.WAV",
                         "temp/T12.WAV",   "umidita/U_65.WAV", "vento/v_Debole.WAV",
                         "vento/vv10.WAV", "vento/dNO.WAV",    "mare/m_Calmo.WAV"};

// The standard bulletin with some clips replaced (by index) or removed (replaced by "").
Clips standardWith(const std::map<size_t, std::string>& changes) {
    // Example: {{6, ""}, {7, ""}} drops speed and direction and leaves seven clips. A non-empty
    // value replaces the clip at its own position, so the order is kept.
    Clips out;
    for (size_t i = 0; i < kStandard.size(); ++i) {
        auto it = changes.find(i);
        if (it == changes.end())
            out.push_back(kStandard[i]);
        else if (!it->second.empty())
            out.push_back(it->second);
    }
    return out;
}

}  // namespace

// The forecast-hour clip is numbered from 1 to 24 and is always the hour after the current one.
// For example, 10:xx gives prev_11, 08:xx gives prev_09, 23:xx gives prev_24 and 00:xx gives
// prev_01. No option turns it off, so "every option 0" still plays it.
TEST(Player, FileNamesAndOrderFollowTheOptionsAndTheDisplayedTexts) {
    struct Case {
        const char* name;
        int hour;
        Voci voci;
        Previsione previsione;
        Clips played;
    };
    // The wind clips are built like this: v_ plus the words before the comma, vv plus the number
    // before "Km", then d or p plus the initials of the direction words. Here that gives v_Molto
    // forte, vv100 and ONO.
    const std::string westerly = "Molto forte, velocità 100 Km/h, provenienza Ovest Nord Ovest";
    // The direction prefix follows the DirezioneVento option and not the word in the text:
    // "provenienza" still gives dONO when direzione is 1. Words of the sky and the sea are joined
    // without their space, and sea text in parentheses is dropped. Humidity "7" gives U_07 and
    // "100" gives U_00. A sky with no clip is skipped. Speed off drops speed and direction, and
    // wind off drops all three wind clips.
    const std::vector<Case> cases = {
        {"every item", 10, {}, {}, kStandard},
        {"every option 0", 10, {0, 0, 0, 0, 0, 0, 0, 0}, {}, {"prev/prev_11.wav"}},
        {"wind without speed", 10, {.velocita = 0}, {}, standardWith({{6, ""}, {7, ""}})},
        {"speed without wind", 10, {.vento = 0}, {}, standardWith({{5, ""}, {6, ""}, {7, ""}})},
        {"sky of two words",
         10,
         {},
         {.sky = "Parzialmente nuvoloso"},
         standardWith({{2, "cielo/c_Parzialmentenuvoloso.WAV"}})},
        {"provenance words",
         10,
         {.direzione = 0},
         {.wind = westerly},
         standardWith({{5, "vento/v_Molto forte.WAV"}, {6, "vento/vv100.WAV"}, {7, "vento/pONO.WAV"}})},
        {"direction clip of a provenance text",
         10,
         {},
         {.wind = westerly},
         standardWith({{5, "vento/v_Molto forte.WAV"}, {6, "vento/vv100.WAV"}, {7, "vento/dONO.WAV"}})},
        {"08:xx", 8, {}, {}, standardWith({{1, "prev/prev_09.wav"}})},
        {"23:xx", 23, {}, {}, standardWith({{1, "prev/prev_24.wav"}})},
        {"00:xx", 0, {}, {}, standardWith({{1, "prev/prev_01.wav"}})},
        {"sky clip missing", 10, {}, {.sky = "Nebbia"}, standardWith({{2, ""}})},
        {"temperature below zero", 10, {}, {.temperature = "-3"}, standardWith({{3, "temp/T-3.WAV"}})},
        {"humidity 7", 10, {}, {.humidity = "7"}, standardWith({{4, "umidita/U_07.WAV"}})},
        {"humidity 100", 10, {}, {.humidity = "100"}, standardWith({{4, "umidita/U_00.WAV"}})},
        {"Genoa sea", 10, {}, {.sea = "(Genova) Mosso"}, standardWith({{8, "mare/m_Mosso.WAV"}})},
        {"sea of two words", 10, {}, {.sea = "Poco mosso"}, standardWith({{8, "mare/m_Pocomosso.WAV"}})},
        {"wind without Km", 10, {}, {.wind = "Debole, velocità n.d."}, standardWith({{6, ""}, {7, ""}})},
        {"unreadable wind", 10, {}, {.wind = "(non rilevabile)"}, standardWith({{5, ""}, {6, ""}, {7, ""}})},
        {"no direction words",
         10,
         {},
         {.wind = "Debole, velocità 10 Km/h, direzione "},
         standardWith({{6, ""}, {7, ""}})},  // speed and direction go together
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lettore l(c.hour);
        EXPECT_EQ(l.play(c.voci, c.previsione), c.played);
        EXPECT_TRUE(l.h.node->pttOn());  // the caller releases the transmitter
        // The player leaves ShapeTX shown along with the keyed transmitter.
        EXPECT_TRUE(l.h.form()("ShapeTX").visible());
        EXPECT_TRUE(l.h.unhandled.empty());
    }
}

// Each helper returns std::nullopt when its part is missing from the text. Without "Km" there is
// no speed or direction. A blank direction gives no direction clip but keeps the speed. An
// unreadable text gives nothing at all. The second argument 1 picks the d prefix and 0 the p
// prefix.
TEST(Player, ClipNamesOfTheWindTexts) {
    struct Case {
        std::string text;
        std::optional<std::string> intensity, speed, direction, provenance;
    };
    const std::vector<Case> cases = {
        {"Molto forte, velocità 100 Km/h, provenienza Ovest Nord Ovest", "vento/v_Molto forte.WAV",
         "vento/vv100.WAV", "vento/dONO.WAV", "vento/pONO.WAV"},
        {"Calma, velocità 0 Km/h, direzione Nord", "vento/v_Calma.WAV", "vento/vv0.WAV", "vento/dN.WAV",
         "vento/pN.WAV"},
        {"Debole, velocità n.d.", "vento/v_Debole.WAV", std::nullopt, std::nullopt, std::nullopt},
        {"Debole, velocità 10 Km/h, direzione   ", "vento/v_Debole.WAV", "vento/vv10.WAV", std::nullopt,
         std::nullopt},
        {"(non rilevabile)", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(voce::intensitaVento(c.text), c.intensity);
        EXPECT_EQ(voce::velocitaVento(c.text), c.speed);
        EXPECT_EQ(voce::direzioneVento(c.text, 1), c.direction);
        EXPECT_EQ(voce::direzioneVento(c.text, 0), c.provenance);
    }
}

// Names are matched against the files on disk in any letter case, and the path played is the name
// on disk, such as "Cielo/C_SERENO.wav". The speed clip vv15 does not exist, yet the direction
// clip still plays: only a missing speed text drops the direction. The empty humidity clip is
// skipped and then deleted.
TEST(Player, ClipsAreFoundWithoutRegardToLetterCaseAndEmptyOnesAreSkippedAndDeleted) {
    Harness h(2026, 12, 12, 10, 30, 0);
    // Where names are matched in any case by the file system itself, the test cannot tell the
    // program's own matching apart, so it is skipped.
    if (fileNamesIgnoreCase(h.folder))
        GTEST_SKIP() << "the file system ignores letter case: the name asked for is the file's name";
    writeClip(h.folder, "prev/prev_11.wav");
    writeClip(h.folder, "Cielo/C_SERENO.wav");
    writeClip(h.folder, "temp/T12.WAV");
    writeClip(h.folder, "vento/v_debole.wav");
    writeClip(h.folder, "vento/pnne.wav");
    // A zero-byte file in place of the humidity clip.
    writeFile(h.folder / "umidita" / "U_65.WAV", "");
    FrmTemp& frm = h.start();
    frm.VoceVelocita = 1;
    frm.VoceCitta = frm.VoceMare = 0;
    frm.DirezioneVento = 0;
    frm.TempAttuale = "12";
    frm.UmiditaAttuale = "65";
    h.form()("LabelMeteo", 0).setCaption("Debole, velocità 15 Km/h, provenienza Nord Nord Est");
    h.form()("LabelMeteo", 2).setCaption("Sereno");
    h.loop.dispatch("test", [&] { frm.RipFileVocale(); });
    EXPECT_EQ(playedClips(h), (Clips{"prev/prev_11.wav", "Cielo/C_SERENO.wav", "temp/T12.WAV",
                                     "vento/v_debole.wav", "vento/pnne.wav"}));
    EXPECT_FALSE(std::filesystem::exists(h.folder / "umidita" / "U_65.WAV"));
}

// Each list holds the silence from keying to the first clip, between one clip's end and the next
// clip's start, and from the last clip to the release. With every item on, the five clips from
// city to humidity and the direction clip are each followed by 500 ms, while intensity, speed and
// sea are followed by nothing. A missing sky clip still costs its pause, which gives 1000 after
// prev.
TEST(Player, PausesFollowEveryItemExceptTheWindPartsAndTheSea) {
    struct Case {
        const char* name;
        Voci voci;
        std::string sky;
        std::vector<int64_t> gaps;  // key-up, each clip, key-down: the silence between them
    };
    const std::vector<Case> cases = {
        {"every item", {}, "Sereno", {0, 500, 500, 500, 500, 500, 0, 0, 500, 0}},
        {"every option 0", {0, 0, 0, 0, 0, 0, 0, 0}, "Sereno", {0, 2500}},
        {"sky clip missing", {}, "Nebbia", {0, 500, 1000, 500, 500, 0, 0, 500, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Programma p(10, 0, 0);
        p.frm->PausaVoci = 500;
        p.frm->VoceCitta = c.voci.citta;
        p.frm->VoceCielo = c.voci.cielo;
        p.frm->VoceTemperatura = c.voci.temperatura;
        p.frm->VoceUmidita = c.voci.umidita;
        p.frm->VoceVento = c.voci.vento;
        p.frm->VoceVelocita = c.voci.velocita;
        p.frm->VoceMare = c.voci.mare;
        p.h.form()("LabelMeteo", 2).setCaption(c.sky);
        ASSERT_TRUE(p.runTo(10, 14));

        std::vector<int64_t> gaps;
        // lastEnd stays -1 until the keying, so entries before it, such as listen-only-on, are
        // ignored. keyed takes the ptt-off entry's duration.
        int64_t lastEnd = -1, keyed = 0;
        for (const TransmissionEntry& e : p.h.node->transmissionLog()) {
            if (e.kind == "ptt-on") lastEnd = e.timeMs;
            if (lastEnd < 0) continue;
            if (e.kind == "play" || e.kind == "ptt-off") {
                gaps.push_back(e.timeMs - lastEnd);
                lastEnd = e.timeMs + e.durationMs;
            }
            if (e.kind == "ptt-off") {
                keyed = e.durationMs;
                break;
            }
        }
        EXPECT_EQ(gaps, c.gaps);
        int64_t total = 0;
        for (int64_t g : c.gaps) total += g;
        // The keyed time equals all gaps plus one kClipMs per clip, and there is one clip fewer
        // than gaps. For every item that is 3000 + 9 × 200 = 4800 ms.
        EXPECT_EQ(keyed, total + int64_t(c.gaps.size() - 1) * kClipMs);
    }
}

// A 44100 Hz temperature clip is refused when it is played. The bulletin stops after the sky clip,
// releases the transmitter and listen-only, and logs the error with the TimerOrario step. The
// program then quits without the alarm or a message box, so runTo returns false.
TEST(Player, AClipEchoLinkRefusesEndsTheBulletinThroughTheSchedulersHandler) {
    Programma p(10, 0, 0);
    writeClip(p.h.folder, "temp/T12.WAV", kClipMs, 44100);
    EXPECT_FALSE(p.runTo(10, 14));

    EXPECT_EQ(onAir(p.h), (Clips{"listen-only-on", "ptt-on", "play citta.wav", "play prev/prev_11.wav",
                                 "play cielo/c_Sereno.WAV", "ptt-off", "listen-only-off"}));
    EXPECT_EQ(readFile(p.h.folder / "errori.log"),
              "12/12/2026 10:14:00 - Errore interno codice-2147217642 nella Sub TimerOrario\r\n"
              "inizio PTT - passaggio alla Sub RipFileVocale\r\n" +
                  std::string(80, '-') + "\r\n");
    EXPECT_FALSE(p.h.node->pttOn());
    EXPECT_FALSE(p.h.form()("ShapeTX").visible());
    EXPECT_FALSE(p.h.form()("LabelInfo", 4).visible());
    EXPECT_NE(p.riga(0), kTestoAllarme);
    EXPECT_TRUE(p.h.boxes->shown().empty());
    EXPECT_TRUE(p.h.loop.quitting());
}
