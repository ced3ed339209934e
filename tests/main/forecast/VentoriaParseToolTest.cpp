/*
 * Runs the ventoria-parse tool as a child process and checks the JSON it prints and its exit
 * status. runTool spawns the binary from the build folder, sends its stdout and stderr into files
 * of the test folder, waits for it, then reads both files back. Page mode (--forecast, --sea,
 * --time) reads fixture pages, and Open-Meteo mode (--open-meteo, --marine, --now) reads answers
 * built with RispostaPrevisione. Both modes print the same record keys, and bad arguments must
 * exit with status 2 and a usage text.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/main/forecast/ForecastTestSupport.h"
#include "tests/main/forecast/OpenMeteoSupport.h"

// The test process's environment, passed unchanged to the spawned tool.
extern char** environ;

namespace ventoria {
namespace {

using testing::ProgramFolderTest;

// status stays -1 when the tool could not be started or did not exit normally.
struct Uscita {
    int status = -1;
    std::string out;
    std::string err;
};

class VentoriaParseToolTest : public ProgramFolderTest {
protected:
    // Runs the tool from an argument vector with its output in files of the test folder.
    Uscita runTool(const std::vector<std::string>& args) {
        const std::string tool = std::string(VENTORIA_BINARY_DIR) + "/tools/ventoria-parse/ventoria-parse";
        std::vector<std::string> all{tool};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv holds pointers into the strings of all, so all must outlive the spawn. The final
        // null pointer ends the vector as exec-style calls require.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = (m_dir / "out.txt").string(), err = (m_dir / "err.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, descriptors 1 and 2 are opened on the two files, and O_TRUNC clears what
        // an earlier run wrote.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        Uscita u;
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << tool;
            return u;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A signal or other abnormal end is reported as -1 rather than a status the checks could
        // mistake for success.
        u.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        u.out = read("out.txt");
        u.err = read("err.txt");
        return u;
    }
    std::string data(const char* name) const {
        return (std::filesystem::path(VENTORIA_TEST_DATA) / "forecast" / name).string();
    }
};

// The fixture texts read before the run must equal those read after it, so the tool must leave
// both page files as they were.
TEST_F(VentoriaParseToolTest, PrintsTheRecordOfTheChosenRowAndLeavesThePagesAlone) {
    const std::string meteo = fixture("meteo_solare.txt"), mare = fixture("mare_solare.txt");
    Uscita u = runTool({"--forecast", data("meteo_solare.txt"), "--sea", data("mare_solare.txt"), "--time",
                        "12:20", "--ora-solare", "1"});
    ASSERT_EQ(u.status, 0) << u.err;
    nlohmann::json j = nlohmann::json::parse(u.out);
    EXPECT_EQ(j, nlohmann::json({{"esito", "ok"},
                                 {"CieloAttuale", "Pioggia debole"},
                                 {"TempAttuale", "13"},
                                 {"UmiditaAttuale", "99"},
                                 {"VentoAttuale", "Moderato, velocità 18 Km/h, direzione Est Sud Est "},
                                 {"MareAttuale", "Quasi calmo"},
                                 {"IconaCielo", "ico/5.png"},
                                 {"IconaMare", "mare/13.png"},
                                 {"IconaVento", "vento/13.png"},
                                 {"NomeVento", "Solano"},
                                 {"LabelMeteo4", "Visibilità 5Km: discreta"},
                                 {"LabelMeteo5", "Umidità relativa: 99%"}}));
    EXPECT_EQ(fixture("meteo_solare.txt"), meteo);
    EXPECT_EQ(fixture("mare_solare.txt"), mare);
}

// Without --sea, the outcome is non rilevabile yet the exit status is 0. A truncated page gives
// errore with codice 62 and a fase that names the file being read, also with exit 0.
TEST_F(VentoriaParseToolTest, ReportsNotDetectableAndMalformedPages) {
    Uscita u = runTool({"--forecast", data("meteo_solare.txt"), "--time", "12:20", "--ora-solare", "1"});
    ASSERT_EQ(u.status, 0) << u.err;
    nlohmann::json j = nlohmann::json::parse(u.out);
    EXPECT_EQ(j["esito"], "non rilevabile");
    EXPECT_EQ(j["TempAttuale"], "");
    EXPECT_EQ(j["LabelMeteo5"], "Umidità relativa non rilevabile");

    u = runTool({"--forecast", data("meteo_troncata.txt"), "--sea", data("mare_solare.txt"), "--time",
                 "07:00", "--direzione", "0"});
    ASSERT_EQ(u.status, 0) << u.err;
    j = nlohmann::json::parse(u.out);
    EXPECT_EQ(j["esito"], "errore");
    EXPECT_EQ(j["codice"], 62);
    const std::string fase = j["fase"];
    EXPECT_EQ(fase.rfind("Lettura file ", 0), 0u) << fase;
    EXPECT_NE(fase.find("filemeteo.txt e lettura condimeteo"), std::string::npos) << fase;
}

TEST_F(VentoriaParseToolTest, OpenMeteoModePrintsTheSameKeysForTheComingItalianHour) {
    // The answer was made in summer time (+02:00 for every entry); the entry's temperature is
    // its time text's hour, so the output tells which entry was read.
    testing::RispostaPrevisione p;
    p.giorno = "2026-10-25";
    p.offset = 7200;
    write("previsione.json", p.testo([](nlohmann::ordered_json& h, int i) { h["temperature_2m"].back() = i; }));
    write("mare.json", testing::rispostaMare(p, 0.3));
    // ora is the coming Italian hour the tool reports, and temperatura is the text hour of the
    // entry read. They differ by one after 01:00 UTC, because the answer keeps +02:00 throughout.
    // For example, the second 02:30 gives ora 3, which is 02:00 UTC, which is text 04:00.
    struct Caso {
        const char* now;
        const char* temperatura;
        int ora;
    } casi[] = {
        {"2026-10-25T01:30", "2", 2},
        {"2026-10-25T02:30+02:00", "4", 3},  // the first 02:30: 03:00 CET comes next
        {"2026-10-25T02:30+01:00", "4", 3},
        {"2026-10-25T11:10", "13", 12},
    };
    for (const Caso& c : casi) {
        Uscita u = runTool({"--open-meteo", (m_dir / "previsione.json").string(), "--marine",
                            (m_dir / "mare.json").string(), "--now", c.now, "--direzione", "0"});
        ASSERT_EQ(u.status, 0) << u.err;
        const nlohmann::json j = nlohmann::json::parse(u.out);
        EXPECT_EQ(j["esito"], "ok") << c.now;
        EXPECT_EQ(j["TempAttuale"], c.temperatura) << c.now;
        EXPECT_EQ(j["ora"], c.ora) << c.now;
        EXPECT_EQ(j["CieloAttuale"], "Parzialmente nuvoloso");
        EXPECT_EQ(j["VentoAttuale"], "Moderato, velocità 25 Km/h, provenienza Nord Ovest ");
        EXPECT_EQ(j["NomeVento"], "Maestrale");
        EXPECT_EQ(j["MareAttuale"], "Poco mosso");
        EXPECT_EQ(j["UmiditaAttuale"], "70");
        EXPECT_EQ(j["LabelMeteo4"], "Visibilità 12Km: ottima");
        EXPECT_EQ(j["LabelMeteo5"], "Umidità relativa: 70%");
        for (const char* k : {"IconaCielo", "IconaMare", "IconaVento"}) EXPECT_TRUE(j.contains(k)) << k;
    }

    // A cut answer is errore with exit 0. TempAttuale is empty and the sky reads "(non
    // rilevabile)".
    write("rotta.json", p.testo().substr(0, 100));
    Uscita rotta = runTool({"--open-meteo", (m_dir / "rotta.json").string(), "--now", "2026-10-25T11:10"});
    ASSERT_EQ(rotta.status, 0) << rotta.err;
    nlohmann::json j = nlohmann::json::parse(rotta.out);
    EXPECT_EQ(j["esito"], "errore");
    EXPECT_EQ(j["TempAttuale"], "");
    EXPECT_EQ(j["CieloAttuale"], "(non rilevabile)");

    // The answer covers only 25 and 26 October, so 2 November has no entry. Without --marine, the
    // sea is not detectable either.
    Uscita altroGiorno = runTool({"--open-meteo", (m_dir / "previsione.json").string(), "--now", "2026-11-02T11:10"});
    j = nlohmann::json::parse(altroGiorno.out);
    EXPECT_EQ(j["esito"], "non rilevabile");
    EXPECT_EQ(j["MareAttuale"], "(non rilevabile)");
}

// Each vector lacks a required option, gives a malformed value (24:00, 7:00, --ora-solare 2, an
// offset Rome never uses), passes --mare, ends without a value, names a missing file or mixes the
// two modes. Every one must exit 2 with the usage text on stderr and nothing on stdout.
TEST_F(VentoriaParseToolTest, BadArgumentsExitWithStatus2AndUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--forecast", data("meteo_solare.txt")},
        {"--time", "12:00"},
        {"--forecast", data("meteo_solare.txt"), "--time", "24:00"},
        {"--forecast", data("meteo_solare.txt"), "--time", "7:00"},
        {"--forecast", data("meteo_solare.txt"), "--time", "12:00", "--ora-solare", "2"},
        {"--forecast", data("meteo_solare.txt"), "--time", "12:00", "--direzione"},
        {"--forecast", data("meteo_solare.txt"), "--time", "12:00", "--mare", "x"},
        {"--forecast", (m_dir / "nessuna.txt").string(), "--time", "12:00"},
        {"--open-meteo", data("meteo_solare.txt")},
        {"--open-meteo", data("meteo_solare.txt"), "--now", "2026-10-25T02:30+03:00"},
        {"--open-meteo", data("meteo_solare.txt"), "--now", "12:00"},
        {"--open-meteo", data("meteo_solare.txt"), "--now", "2026-12-13T10:40", "--time", "10:40"},
        {"--forecast", data("meteo_solare.txt"), "--time", "12:00", "--now", "2026-12-13T10:40"},
    };
    for (const auto& args : cases) {
        Uscita u = runTool(args);
        EXPECT_EQ(u.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(u.err.find("usage: ventoria-parse"), std::string::npos);
        EXPECT_EQ(u.out, "");
    }
}

}  // namespace
}  // namespace ventoria
