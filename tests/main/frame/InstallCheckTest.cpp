// The installation check at the start: the program runs only from an accepted folder and with
// the temperature clips and the city's name; otherwise it says why and ends before anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "../Harness.h"

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::fileNamesIgnoreCase;
using ventoria::test::writeFile;
namespace fs = std::filesystem;

namespace {

const std::string kFileMessaggio = " non trovato. \rQuesto software non può essere eseguito. ";
const std::string kCartellaMessaggio =
    "Attenzione: questo software deve essere eseguito nella cartella d'installazione \r/opt/ventoria";

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.insert(fs::relative(e.path(), folder).generic_string());
    return out;
}

// Creates the window, lets prepare change the folder or the accepted folders, then runs the
// start-up as the program does.
void avvia(Harness& h, const std::function<void(Harness&)>& prepare) {
    h.create();
    prepare(h);
    h.loop.schedule(
        h.loop.nowMs(), [&h] { h.frm->Form_Load(); }, "Form_Load");
    h.loop.runUntil(h.loop.nowMs());
}

struct Caso {
    const char* nome;
    std::function<void(Harness&)> prepara;
    std::string atteso;               // the message, "" when the start goes on
    std::set<std::string> eliminati;  // files that the check removes (empty ones)
    std::set<std::string> aggiunti = {};  // files that the check makes
};

}  // namespace

TEST(InstallCheck, RefusesAWrongFolderOrAMissingClipWithItsMessageAndLeavesNothingBehind) {
    auto togli = [](std::vector<std::string> names) {
        return [names](Harness& h) {
            for (const std::string& n : names) fs::remove(h.folder / n);
        };
    };
    const std::vector<Caso> casi = {
        {"another folder",
         [](Harness& h) { h.services->installationFolders = {"/opt/ventoria"}; },
         kCartellaMessaggio,
         {}},
        {"the folder in other letter case",
         [](Harness& h) {
             std::string upper = h.folder.filename().string();
             std::transform(upper.begin(), upper.end(), upper.begin(),
                            [](unsigned char c) { return std::toupper(c); });
             h.services->installationFolders = {"/opt/ventoria", h.folder.parent_path() / upper};
         },
         kCartellaMessaggio,
         {}},
        {"T7 missing", togli({"temp/T7.WAV"}), "temp/T7.WAV", {}},
        {"an empty T0",
         [](Harness& h) { writeFile(h.folder / "temp" / "T0.WAV", ""); },
         "temp/T0.WAV",
         {"temp/T0.WAV"}},
        {"T-20 and the city both missing", togli({"temp/T-20.WAV", "citta.wav"}), "temp/T-20.WAV", {}},
        // The city's clip cannot be recorded here (the stand-ins of espeak-ng and sox write
        // nothing): the error log says why.
        {"the city missing", togli({"citta.wav"}), "citta.wav", {}, {"errori.log"}},
        {"the temp folder missing",
         [](Harness& h) { fs::remove_all(h.folder / "temp"); },
         "temp/T-20.WAV",
         {}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        Harness h;
        std::set<std::string> prima;
        avvia(h, [&](Harness& hh) {
            c.prepara(hh);
            prima = filesIn(hh.folder);
        });
        const std::string atteso =
            c.atteso == kCartellaMessaggio
                ? kCartellaMessaggio
                : "Attenzione: file " + (h.folder / c.atteso).string() + kFileMessaggio;
        ASSERT_EQ(h.boxes->shown().size(), 1u);
        const MessageBoxRequest& box = h.boxes->shown()[0].box;
        EXPECT_EQ(box.text, atteso);
        EXPECT_EQ(box.icon, MsgIcon::Error);
        EXPECT_EQ(box.buttons, MsgButtons::Ok);
        EXPECT_EQ(box.title, "");
        // The program ended at its first step: no session, no options, no window.
        EXPECT_TRUE(h.loop.quitting());
        EXPECT_FALSE(h.frm->hasEchoL());
        EXPECT_FALSE(h.form().visible());
        EXPECT_TRUE(h.runningTimers().empty());
        std::set<std::string> dopo = prima;
        for (const std::string& e : c.eliminati) dopo.erase(e);
        dopo.insert(c.aggiunti.begin(), c.aggiunti.end());
        EXPECT_EQ(filesIn(h.folder), dopo);
        EXPECT_TRUE(h.unhandled.empty());
    }
}

TEST(InstallCheck, EverythingInPlaceLetsTheStartGoOnWithoutAMessage) {
    Harness h;
    // Clips are found without regard to letter case; the folder is also one of several accepted.
    fs::rename(h.folder / "temp" / "T7.WAV", h.folder / "temp" / "t7.wav");
    fs::rename(h.folder / "citta.wav", h.folder / "Citta.WAV");
    avvia(h, [](Harness& hh) { hh.services->installationFolders = {"/opt/ventoria", hh.folder}; });
    EXPECT_TRUE(h.boxes->shown().empty());
    EXPECT_FALSE(h.loop.quitting());
    EXPECT_TRUE(h.frm->hasEchoL());
    EXPECT_TRUE(h.form().visible());
    EXPECT_TRUE(h.events("exit").empty());
    EXPECT_TRUE(h.events("trace").empty());
    // Names that differ only in letter case are one file where the file system ignores case.
    if (!fileNamesIgnoreCase(h.folder)) {
        EXPECT_TRUE(fs::exists(h.folder / "temp" / "t7.wav"));
        EXPECT_FALSE(fs::exists(h.folder / "temp" / "T7.WAV"));
    }
}
