// The check before keying, on a node with a transmitter timeout: a bulletin that cannot fit it,
// or whose clips are not all there and readable, never keys the transmitter.
#include <gtest/gtest.h>

#include "BulletinSupport.h"
#include "main/bulletin/BulletinCheck.h"
#include "platform/Error.h"

using namespace ventoria;
using namespace ventoria::test;

namespace {

// Each case checks controllaBollettino's verdict, code and message fragment; an empty fragment is
// found in any message, so accepted cases check only the verdict and the code.
TEST(BulletinCheck, RefusesMissingUnreadableAndTooLongBulletinsWithTheFigures) {
    const std::filesystem::path folder = freshFolder("check");
    // The clips last 1000 and 500 ms, so with 500 ms pauses two pauses give 2.5 s, three give
    // exactly 3.0 s (still accepted), and four give 3.5 s (refused with the figures in the
    // message).
    writeClip(folder, "uno.wav", 1000);
    writeClip(folder, "due.wav", 500);
    // The fifth argument sets a 16 kHz rate, which the check refuses even though the clip exists.
    writeClip(folder, "sedici.wav", 500, 16000);
    const std::string uno = (folder / "uno.wav").string(), due = (folder / "due.wav").string();
    struct Case {
        const char* name;
        std::vector<VoceBollettino> voci;
        int pause, pausaMs;
        // Zero means no limit: the "no limit" case has 100 pauses of 2 s and still passes.
        int64_t timeoutMs;
        bool ok;
        int32_t codice;
        const char* testo;
    };
    const Case cases[] = {
        {"fits", {{uno}, {due}}, 2, 500, 3000, true, 0, ""},
        {"exactly the limit", {{uno}, {due}}, 3, 500, 3000, true, 0, ""},
        {"no limit", {{uno}, {due}}, 100, 2000, 0, true, 0, ""},
        {"too long",
         {{uno}, {due}},
         4,
         500,
         3000,
         false,
         err::Overflow,
         "dura 3,5 s (2 file vocali e 4 pause), oltre "
         "il tempo massimo di 3,0 s"},
        {"missing clip",
         {{uno}, {(folder / "manca.wav").string(), false}},
         0,
         0,
         0,
         false,
         err::FileNotFound,
         "manca il file vocale"},
        {"16 kHz clip",
         {{uno}, {(folder / "sedici.wav").string()}},
         0,
         0,
         0,
         false,
         err::AudioFormat,
         "non è un WAV mono a 8000 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EsitoControllo e = controllaBollettino(c.voci, c.pause, c.pausaMs, c.timeoutMs);
        EXPECT_EQ(e.ok, c.ok);
        EXPECT_EQ(e.codice, c.codice);
        EXPECT_NE(e.messaggio.find(c.testo), std::string::npos) << e.messaggio;
    }
}

TEST(BulletinCheck, ABulletinLongerThanTheNodesTimeoutIsNotKeyedAndIsLogged) {
    Harness h(2026, 12, 12, 10, 30, 0);
    writeStandardClips(h.folder);
    FrmTemp& frm = h.start();
    giveForecast(h);
    frm.VoceCitta = frm.VoceCielo = frm.VoceTemperatura = frm.VoceUmidita = frm.VoceVento = frm.VoceVelocita =
        frm.VoceMare = frm.DirezioneVento = 1;
    // Nine clips of 200 ms and six pauses of 500 ms: 4.8 s against a 4 s transmitter.
    frm.PausaVoci = 500;
    // The node's transmitter timeout is what RipFileVocale checks the bulletin's length against.
    h.node->setTransmitterTimeoutMs(4000);
    bool sent = true;
    h.loop.dispatch("test", [&] { sent = frm.RipFileVocale(); });
    EXPECT_FALSE(sent);
    // Passes either when nothing was transmitted or when the node was never keyed.
    EXPECT_TRUE(h.node->transmissionLog().empty() || keyedAt(h).empty());
    EXPECT_FALSE(h.node->pttOn());
    const std::string log = readFile(h.folder / "errori.log");
    // Code 6 is the Overflow that the check gives for a bulletin that is too long.
    EXPECT_NE(log.find(" - Errore interno codice 6 nella Sub RipFileVocale\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("dura 4,8 s (9 file vocali e 6 pause), oltre il tempo massimo di 4,0 s"),
              std::string::npos);
    EXPECT_EQ(h.form()("LabelPrincipale", 1).caption().substr(0, 23), "Bollettino non inviato:");

    // Within the limit it goes out as always.
    h.node->setTransmitterTimeoutMs(5000);
    h.loop.dispatch("test", [&] { sent = frm.RipFileVocale(); });
    EXPECT_TRUE(sent);
    EXPECT_EQ(playedClips(h).size(), 9u);
}

TEST(BulletinCheck, AClipThatCannotBeReadStopsTheBulletinBeforeKeying) {
    Harness h(2026, 12, 12, 10, 30, 0);
    writeStandardClips(h.folder);
    // The sea clip starts with "RIFF" but holds no sound, so only reading it can reveal the fault.
    writeFile(h.folder / "mare" / "m_Calmo.WAV", "RIFF ma non un suono");
    FrmTemp& frm = h.start();
    giveForecast(h);
    frm.VoceMare = 1;
    // With a 300 s limit the length cannot be the reason for the refusal.
    h.node->setTransmitterTimeoutMs(300000);
    bool sent = true;
    h.loop.dispatch("test", [&] { sent = frm.RipFileVocale(); });
    EXPECT_FALSE(sent);
    EXPECT_TRUE(playedClips(h).empty());
    EXPECT_FALSE(h.node->pttOn());
    // A negative code takes its minus sign where a positive one has a space, as in "codice 6".
    EXPECT_NE(readFile(h.folder / "errori.log").find("codice-2147217642 nella Sub RipFileVocale"),
              std::string::npos);
}

}  // namespace
