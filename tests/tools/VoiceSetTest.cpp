/*
 * Tests make-voice-set.sh, which runs through bash as a child process. One suite records the quick
 * set once into a shared temporary folder. It then checks the file names, the audio format and
 * loudness, and that a second run remakes only what is missing. The listing tests run the script
 * with --list, which writes one tab-separated name and spoken text per line. They compare those
 * names with the ones the player composes through its voce functions from every word in
 * vocabulary.json, and check some texts against expected Italian phrases.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/bulletin/VoiceNames.h"
#include "main/forecast/ForecastRecord.h"
#include "main/forecast/OpenMeteoTabelle.h"
#include "tests/tools/ServiceProcess.h"

namespace ventoria::testing {
namespace {

const fs::path kScript = fs::path(VENTORIA_SOURCE_DIR) / "tools/voice-set/make-voice-set.sh";
const fs::path kVocabulary = fs::path(VENTORIA_SOURCE_DIR) / "tools/forecast-service/vocabulary.json";

int32_t runScript(std::vector<std::string> args, const fs::path& workingDir) {
    // The script path goes first, so bash runs it with the caller's arguments after it.
    args.insert(args.begin(), kScript.string());
    return runToEnd("/bin/bash", std::move(args), workingDir);
}

// The clips of the quick set, as the player names them.
const std::vector<std::string> kQuickSet = {
    "citta.wav",        "prev/prev_11.wav",   "temp/T-3.WAV",     "temp/T12.WAV",
    "umidita/U_65.WAV", "cielo/c_Sereno.WAV", "mare/m_Calmo.WAV", "vento/v_Debole.WAV",
    "vento/vv15.WAV",   "vento/dNO.WAV",      "vento/pNO.WAV",    "vento/pSSE.WAV",
};

std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// Name -> spoken text, from the script's listing of the full set.
std::map<std::string, std::string> fullListing(const fs::path& folder, std::vector<std::string> extra = {}) {
    const fs::path listFile = folder / "elenco.txt";
    std::vector<std::string> args = {"--list", listFile.string()};
    // extra goes after --list and its file as further script arguments, such as --city or a
    // settings folder.
    args.insert(args.end(), extra.begin(), extra.end());
    // The script must exit with 0; even if it fails, whatever it listed is still parsed.
    EXPECT_EQ(runScript(args, folder), 0);
    std::map<std::string, std::string> clips;
    std::ifstream in(listFile);
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        // A line without a tab is reported and then skipped, so one bad line does not stop the
        // rest; a name listed twice is also a failure.
        if (tab == std::string::npos) continue;
        EXPECT_TRUE(clips.emplace(line.substr(0, tab), line.substr(tab + 1)).second) << "twice: " << line;
    }
    return clips;
}

class VoiceSetQuick : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held through a pointer so the folder outlives each single test and is removed only in
        // TearDownTestSuite.
        s_folder = new TempFolder;
        // The script runs once for the whole suite, and each test checks s_status before reading
        // the clips.
        s_status = runScript({"--quick", "--city", "reggio+di+calabria", s_folder->path().string()},
                             s_folder->path());
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static inline TempFolder* s_folder = nullptr;
    static inline int32_t s_status = -1;
};

TEST_F(VoiceSetQuick, MakesExactlyTheQuickClips) {
    ASSERT_EQ(s_status, 0);
    std::vector<std::string> expected = kQuickSet;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesBelow(s_folder->path()), expected);
}

TEST_F(VoiceSetQuick, EveryClipIsNormalisedEightKilohertzMonoPcm16Speech) {
    ASSERT_EQ(s_status, 0);
    for (const std::string& name : kQuickSet) {
        SCOPED_TRACE(name);
        SF_INFO info{};
        SNDFILE* f = sf_open((s_folder->path() / name).string().c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        // The buffer holds every frame of every channel and is filled before the format checks
        // below.
        std::vector<short> samples(size_t(info.frames) * size_t(info.channels));
        sf_readf_short(f, samples.data(), info.frames);
        sf_close(f);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(info.samplerate, 8000);
        EXPECT_EQ(info.channels, 1);
        // More than 2400 frames, that is over 0.3 seconds at 8000 Hz.
        EXPECT_GT(info.frames, 8000 * 3 / 10);
        int peak = 0;
        for (short s : samples) peak = std::max(peak, std::abs(int(s)));
        // The peak must pass half of full scale, 16383, as a normalised clip should.
        EXPECT_GT(peak, 32767 / 2);
    }
}

TEST_F(VoiceSetQuick, ASecondRunKeepsCurrentClipsAndRemakesMissingOnes) {
    ASSERT_EQ(s_status, 0);
    const fs::path kept = s_folder->path() / "temp/T12.WAV";
    const fs::path removed = s_folder->path() / "temp/T-3.WAV";
    // The second run must leave this clip's write time unchanged, while the removed clip must come
    // back.
    const auto keptTime = fs::last_write_time(kept);
    fs::remove(removed);
    ASSERT_EQ(
        runScript({"--quick", "--city", "reggio+di+calabria", s_folder->path().string()}, s_folder->path()),
        0);
    EXPECT_EQ(fs::last_write_time(kept), keptTime);
    // file_size throws if the clip was not remade, and a size of zero also fails.
    EXPECT_GT(fs::file_size(removed), 0u);
}

// Every name of the full set, composed through the player's own name functions from the texts
// that Ventoria builds out of each word of the forecast service's vocabulary.
std::vector<std::string> playerNames() {
    std::ifstream in(kVocabulary);
    const nlohmann::json v = nlohmann::json::parse(in);
    std::vector<std::string> names = {"citta.wav"};
    auto add = [&](const std::optional<std::string>& name) {
        // ASSERT_TRUE inside the lambda returns only from the lambda, so a missing name is
        // reported and skipped while collecting goes on.
        ASSERT_TRUE(name.has_value());
        names.push_back(*name);
    };
    for (int hour = 0; hour < 24; ++hour) add(voce::oraPrevisione(hour));
    for (int t = openmeteo::kTemperaturaMinima; t <= 50; ++t) add(voce::temperatura(std::to_string(t)));
    for (int u = 1; u <= 100; ++u) add(voce::umidita(std::to_string(u)));
    // The words of both sources, each once.
    auto words = [&](const char* key) {
        std::vector<std::string> all = v.at(key).get<std::vector<std::string>>();
        const nlohmann::json& om = v.at("open_meteo");
        if (!om.contains(key)) return all;
        for (const std::string& w : om.at(key).get<std::vector<std::string>>())
            if (std::find(all.begin(), all.end(), w) == all.end()) all.push_back(w);
        return all;
    };
    for (const std::string& s : words("sky")) add(voce::cielo(s));
    for (const std::string& s : words("sea")) add(voce::mare(s));
    for (const std::string& w : words("wind_intensity"))
        add(voce::intensitaVento(testoVento(w, "10", "N", 1)));
    for (int k = 0; k <= openmeteo::kVelocitaMassima; ++k)
        add(voce::velocitaVento(testoVento("Debole", std::to_string(k), "N", 1)));
    for (const std::string& letters : words("wind_directions"))
        for (int16_t d : {1, 0}) add(voce::direzioneVento(testoVento("Debole", "10", letters, d), d));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(VoiceSetListing, TheFullSetIsEveryNameThePlayerComposes) {
    TempFolder folder;
    const std::map<std::string, std::string> clips = fullListing(folder.path());
    std::vector<std::string> listed;
    for (const auto& [name, text] : clips) {
        listed.push_back(name);
        // Every clip has spoken text except citta.wav, whose text may be empty because no city is
        // given here.
        EXPECT_FALSE(text.empty() && name != "citta.wav") << name;
    }
    const std::vector<std::string> expected = playerNames();
    EXPECT_EQ(listed, expected);
    // The parts follow playerNames: the city clip, 24 hours, the temperatures, 100 humidities, 11
    // sky, 10 sea and 5 intensity words, 151 speeds from 0 to 150, and 32 direction names, two for
    // each of 16 letter sets.
    EXPECT_EQ(listed.size(), 1u + 24 + 91 + 100 + 11 + 10 + 5 + 151 + 32);
    // The quick set must be part of the full set, under the same names.
    for (const std::string& quick : kQuickSet) EXPECT_TRUE(clips.count(quick)) << quick;
}

TEST(VoiceSetListing, ClipsSayNaturalItalian) {
    TempFolder folder;
    const std::map<std::string, std::string> clips =
        fullListing(folder.path(), {"--city", "reggio+di+calabria"});
    // The cases cover singular forms for one, zero, negatives read as meno, U_00 read as 100 per
    // cent, and compass letters spelled out in words.
    const std::map<std::string, std::string> cases = {
        {"citta.wav", "reggio di calabria"},
        {"prev/prev_01.wav", "previsioni per le ore una"},
        {"prev/prev_13.wav", "previsioni per le ore 13"},
        {"temp/T-3.WAV", "temperatura meno 3 gradi"},
        {"temp/T-1.WAV", "temperatura meno un grado"},
        {"temp/T0.WAV", "temperatura zero gradi"},
        {"temp/T1.WAV", "temperatura un grado"},
        {"umidita/U_00.WAV", "umidità relativa 100 per cento"},
        {"umidita/U_07.WAV", "umidità relativa 7 per cento"},
        {"cielo/c_Parzialmentenuvoloso.WAV", "cielo parzialmente nuvoloso"},
        {"cielo/c_Nebbia.WAV", "nebbia"},
        {"mare/m_Quasicalmo.WAV", "mare quasi calmo"},
        {"vento/v_Burrasca.WAV", "vento di burrasca"},
        {"vento/vv1.WAV", "velocità un chilometro orario"},
        {"vento/vv60.WAV", "velocità 60 chilometri orari"},
        {"vento/vv150.WAV", "velocità 150 chilometri orari"},
        {"temp/T-40.WAV", "temperatura meno 40 gradi"},
        {"mare/m_Moltogrosso.WAV", "mare molto grosso"},
        {"mare/m_Tempestoso.WAV", "mare tempestoso"},
        {"vento/dNNE.WAV", "direzione nord nord est"},
        {"vento/pSSO.WAV", "proveniente da sud sud ovest"},
    };
    for (const auto& [name, text] : cases) {
        auto it = clips.find(name);
        ASSERT_NE(it, clips.end()) << name;
        EXPECT_EQ(it->second, text) << name;
    }
}

TEST(VoiceSetListing, TheCityComesFromTheInstallationSettings) {
    TempFolder folder;
    // The file has CRLF line ends, spaces around the value and + between words; the expected text
    // shows that the script trims the value and turns + into spaces.
    std::ofstream(folder.path() / "installazione.ini")
        << "CodiceCitta=1012\r\nNomeCitta = lamezia+terme \r\n";
    // Here the folder itself is passed, and the city is read from installazione.ini inside it.
    EXPECT_EQ(fullListing(folder.path(), {folder.path().string()}).at("citta.wav"), "lamezia terme");
}

TEST(VoiceSetListing, RecordingWithoutACityNameFails) {
    TempFolder folder;
    // With neither --city nor a settings file, the script exits with 2 and records no city clip.
    EXPECT_EQ(runScript({"--quick", folder.path().string()}, folder.path()), 2);
    EXPECT_FALSE(fs::exists(folder.path() / "citta.wav"));
}

}  // namespace
}  // namespace ventoria::testing
