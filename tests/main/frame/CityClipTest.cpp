// The city's clip follows the installation's city: a start without citta.wav records it from
// NomeCitta with espeak-ng and sox (argument vectors, no shell), the first-run form drops a
// clip of another city, and a recording that fails leaves the installation check's message.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <thread>

#include "../Harness.h"
#include "common/WavCheck.h"
#include "main/frame/FirstRunForm.h"
#include "main/frame/NomeCitta.h"
#ifndef _WIN32
#include "platform/posix/PosixProcesses.h"
#endif

using namespace ventoria;
using ventoria::test::Harness;
using ventoria::test::readFile;
using ventoria::test::writeFile;
namespace fs = std::filesystem;

namespace {

// The simulated processes, with espeak-ng and sox doing their work: each writes its output
// (the file after "-w", the file before "silence") when it ends with status 0.
class Voce : public Processes {
public:
    // Wraps the simulated processes so each launch is recorded in avvii, and makes espeak-ng and
    // sox leave the WAV files the recording expects to find, or makes espeak-ng fail.
    explicit Voce(SimProcesses& sim) : m_sim(sim) {}
    // Starts the process in the simulation first so it has a pid. A working espeak-ng writes a
    // 22050 Hz clip and a sox launch writes an 8000 Hz one. A failing espeak-ng writes nothing and
    // is ended with status 1.
    int32_t start(const ProcessLaunch& l) override {
        avvii.push_back(l);
        const int32_t pid = m_sim.start(l);
        const std::string nome = l.program.filename().string();
        if (nome == "espeak-ng" && !guastoEspeak) scrivi(argomentoDopo(l, "-w"), 22050);
        if (nome == "sox") scrivi(argomentoPrima(l, "silence"), 8000);
        // The failing process is ended only after the simulation has started it, so the pid exists
        // and exitStatus later reports 1.
        if (nome == "espeak-ng" && guastoEspeak) m_sim.terminate(pid, 1);
        return pid;
    }
    std::optional<int32_t> exitStatus(int32_t pid) override { return m_sim.exitStatus(pid); }
    void terminate(int32_t pid, int32_t code) override { m_sim.terminate(pid, code); }
    int terminateByImageName(const std::string& n) override { return m_sim.terminateByImageName(n); }
    int32_t currentProcessId() const override { return m_sim.currentProcessId(); }

    // Every launch in call order, so the tests can read espeak-ng at index 0 and sox at index 1.
    std::vector<ProcessLaunch> avvii;
    bool guastoEspeak = false;

private:
    // Returns the argument after a, or an empty string when a is absent or is the last argument.
    // For example, {"-w", "x.wav"} with "-w" gives "x.wav".
    static std::string argomentoDopo(const ProcessLaunch& l, const std::string& a) {
        for (size_t i = 0; i + 1 < l.args.size(); ++i)
            if (l.args[i] == a) return l.args[i + 1];
        return {};
    }
    // Starts at index 1 so there is always an argument before the match; the first argument never
    // matches. Returns an empty string when a is not found.
    static std::string argomentoPrima(const ProcessLaunch& l, const std::string& a) {
        for (size_t i = 1; i < l.args.size(); ++i)
            if (l.args[i] == a) return l.args[i - 1];
        return {};
    }
    // Writes 800 mono 16-bit PCM frames that all hold the value 100, at the given rate. At 8000 Hz
    // that is 0.1 s of quiet but non-zero sound. ASSERT_NE returns from this void function if the
    // file cannot be opened.
    static void scrivi(const fs::path& file, int rate) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << file;
        std::vector<short> silence(800, 100);
        sf_writef_short(f, silence.data(), sf_count_t(silence.size()));
        sf_close(f);
    }
    SimProcesses& m_sim;
};

// Rebuilds the services with voce as the process service, then rebuilds the form on them before
// starting. This way every program the start-up launches passes through voce.
void avvia(Harness& h, Voce& voce) {
    h.services = std::make_unique<Services>(
        Services{*h.clock, h.loop, *h.boxes, voce, *h.node, *h.timeline, h.folder, {h.folder}});
    h.frm = std::make_unique<FrmTemp>(*h.services, h.installation);
    h.start();
}

}  // namespace

TEST(CityClip, AStartWithoutTheClipRecordsTheInstallationsCityAndGoesOn) {
    Harness h;
    Voce voce(*h.processes);
    fs::remove(h.folder / "citta.wav");
    h.installation.NomeCitta = "reggio+di+calabria";
    avvia(h, voce);
    h.runFor(ventoria::test::kSplashMs);

    ASSERT_GE(voce.avvii.size(), 2u);
    const ProcessLaunch& espeak = voce.avvii[0];
    const ProcessLaunch& sox = voce.avvii[1];
    EXPECT_EQ(espeak.program.filename(), "espeak-ng");
    EXPECT_EQ(sox.program.filename(), "sox");
    // The city's words come last, after "--": never read as an option, never through a shell.
    ASSERT_GE(espeak.args.size(), 2u);
    // The last two arguments must be "--" followed by the spoken words.
    EXPECT_EQ(espeak.args[espeak.args.size() - 2], "--");
    EXPECT_EQ(espeak.args.back(), "reggio di calabria");
    EXPECT_EQ(espeak.workingDir, h.folder);
    EXPECT_TRUE(wavVocaleValido(h.folder / "citta.wav"));
    EXPECT_FALSE(fs::exists(h.folder / ".citta-parlato.wav"));
    EXPECT_FALSE(fs::exists(h.folder / ".citta-nuovo.wav"));
    EXPECT_TRUE(h.boxes->shown().empty());
    EXPECT_TRUE(h.form().visible());
    EXPECT_FALSE(h.loop.quitting());
    EXPECT_FALSE(fs::exists(h.folder / "errori.log"));
}

// The harness folder already holds citta.wav, so the start launches nothing and the file keeps its
// contents.
TEST(CityClip, APresentClipIsKeptAndNothingIsRecorded) {
    Harness h;
    Voce voce(*h.processes);
    avvia(h, voce);
    EXPECT_TRUE(voce.avvii.empty());
    EXPECT_EQ(readFile(h.folder / "citta.wav"), "RIFF");
}

TEST(CityClip, AFailedRecordingIsLoggedAndTheCheckSaysTheClipIsMissing) {
    Harness h;
    Voce voce(*h.processes);
    voce.guastoEspeak = true;
    fs::remove(h.folder / "citta.wav");
    avvia(h, voce);
    // After espeak-ng ends with status 1, the check reports citta.wav missing with the same
    // message it gives for any missing clip. It then quits, and the reason goes to errori.log.
    ASSERT_EQ(voce.avvii.size(), 1u);  // sox never runs after a failed espeak-ng
    ASSERT_EQ(h.boxes->shown().size(), 1u);
    EXPECT_EQ(h.boxes->shown()[0].box.text, "Attenzione: file " + (h.folder / "citta.wav").string() +
                                                " non trovato. \rQuesto software non può essere eseguito. ");
    EXPECT_TRUE(h.loop.quitting());
    const std::string log = readFile(h.folder / "errori.log");
    EXPECT_NE(log.find("citta.wav non registrato: espeak-ng è terminato con il codice 1"), std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(h.folder / ".citta-parlato.wav"));
}

TEST(CityClip, TheFirstRunFormDropsTheClipOfAnotherCity) {
    Harness h;
    // The clip of another city, in other letter case, must be removed when the form confirms a
    // city.
    writeFile(h.folder / "Citta.WAV", "RIFF della città della build");
    fs::remove(h.folder / "citta.wav");
    FirstRunForm first(h.folder, *h.boxes);
    Form& f = first.form();
    f("TextCampo", 0).setText("1012");
    f("TextCampo", 1).setText("Bologna");
    f("TextCampo", 2).setText("IQ0SIM");
    f.fire(FormEvent::Click, "CmdConferma");
    ASSERT_TRUE(first.result().has_value());
    EXPECT_FALSE(fs::exists(h.folder / "Citta.WAV"));
}

// The real programs: espeak-ng and sox record a clip the node can play.
TEST(CityClip, EspeakAndSoxRecordAnEightKilohertzMonoClip) {
#ifdef _WIN32
    GTEST_SKIP() << "espeak-ng and sox are run through the POSIX processes (Debian's programs)";
#else
    // Looks up espeak-ng and sox on the PATH; the test is skipped unless both come back as
    // absolute paths.
    const ProgrammiVoce programmi = ProgrammiVoce::dalPath();
    if (!programmi.espeak.is_absolute() || !programmi.sox.is_absolute())
        GTEST_SKIP() << "espeak-ng and sox are not installed";
    Harness h;
    fs::remove(h.folder / "citta.wav");
    PosixProcesses processes;
    // Runs the real recording with a sleep that blocks for the given milliseconds. An empty result
    // means success.
    const std::string esito = registraNomeCitta(
        processes, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, h.folder,
        "reggio+di+calabria", programmi);
    EXPECT_EQ(esito, "");
    EXPECT_TRUE(wavVocaleValido(h.folder / "citta.wav"));
    SF_INFO info{};
    SNDFILE* f = sf_open((h.folder / "citta.wav").string().c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 1);
    // More than 4000 frames at 8000 Hz.
    EXPECT_GT(info.frames, 8000 / 2);  // three words take more than half a second
#endif
}
