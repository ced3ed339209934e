#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/main/forecast/ForecastTestSupport.h"

extern char** environ;

namespace ventoria {
namespace {

using testing::ProgramFolderTest;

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
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = (m_dir / "out.txt").string(), err = (m_dir / "err.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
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
        u.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        u.out = read("out.txt");
        u.err = read("err.txt");
        return u;
    }
    std::string data(const char* name) const {
        return (std::filesystem::path(VENTORIA_TEST_DATA) / "forecast" / name).string();
    }
};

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
