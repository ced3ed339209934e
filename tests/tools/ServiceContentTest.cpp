/*
 * Checks the pictures and files the forecast service answers with: icons used by its forecast
 * pages, regional maps, files served from a --files folder, and the same pages over HTTPS. Each
 * test starts its own ServiceProcess, fetches paths over HTTP with get, and checks the status and
 * body. Pictures go through inspect, which writes the bytes to a temporary file and decodes them
 * with the program's own loadPicture. Icon paths are first gathered from the pages' img tags by
 * iconSources, and only then fetched one by one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "main/maps/ImageLoader.h"
#include "platform/Error.h"
#include "tests/tools/ServiceProcess.h"

namespace ventoria::testing {
namespace {

struct Picture {
    std::string format;  // "png", "gif" or "" when the bytes are neither
    int width = 0;
    int height = 0;
    // Count of pixels that came out pure black over the black background and pure white over the
    // white one.
    int transparentPixels = 0;
    // False when loadPicture threw. The format check runs before decoding, so format can be set
    // even when this is false.
    bool decoded = false;
};

// Decoded by the program's own loader, over black and over white: a pixel that takes the
// background colour both times is transparent.
Picture inspect(const std::string& bytes) {
    Picture p;
    // The format is judged from the leading bytes only: rfind at position 0 matches just a prefix,
    // and a body matching neither prefix leaves format empty.
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) p.format = "png";
    if (bytes.rfind("GIF89a", 0) == 0) p.format = "gif";
    // The folder and the file in it are removed when inspect returns, so both loads must happen
    // inside this scope.
    TempFolder folder;
    const fs::path file = folder.path() / "picture";
    // The temporary stream is flushed and closed at the end of this statement, before loadPicture
    // opens the file.
    std::ofstream(file, std::ios::binary) << bytes;
    try {
        const RgbImage overBlack = loadPicture(file, 0x000000);
        const RgbImage overWhite = loadPicture(file, 0xFFFFFF);
        p.decoded = true;
        p.width = overBlack.width;
        p.height = overBlack.height;
        // Walks the RGB triples, and i + 2 < size stops before a partial triple. Both images come
        // from one file, so their buffers are taken to have the same length.
        for (size_t i = 0; i + 2 < overBlack.rgb.size(); i += 3) {
            const bool black =
                overBlack.rgb[i] == 0 && overBlack.rgb[i + 1] == 0 && overBlack.rgb[i + 2] == 0;
            const bool white =
                overWhite.rgb[i] == 255 && overWhite.rgb[i + 1] == 255 && overWhite.rgb[i + 2] == 255;
            // Only a pixel that followed both backgrounds counts: an opaque black pixel fails the
            // white test and an opaque white one fails the black test.
            p.transparentPixels += black && white;
        }
    } catch (const Error&) {
        p.decoded = false;
    }
    return p;
}

// Collects the quoted value of each img tag written exactly as <img src=". The set drops repeats,
// so an icon shown in many rows is fetched once.
std::set<std::string> iconSources(const std::string& page) {
    std::set<std::string> sources;
    const std::regex img(R"re(<img src="([^"]+)")re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), img); it != std::sregex_iterator(); ++it) {
        sources.insert((*it)[1]);
    }
    return sources;
}

TEST(ForecastServiceContent, EveryIconOfThePagesIsARealPicture) {
    // The fixed time and --dst 0 give every page in this test the same clock.
    ServiceProcess service({"--now", "2024-11-05 06:10", "--dst", "0"});
    std::set<std::string> sources;
    for (const char* type : {"tri1", "sea1"}) {
        // Pages of several cities and of both page types are pooled so that all three icon kinds
        // can appear.
        for (const char* citta : {"1", "2", "3", "12345"}) {
            const auto page =
                service.get(std::string("/box/previsioni.php?citta=") + citta + "&type=" + type).second;
            for (const auto& s : iconSources(page)) sources.insert(s);
        }
    }
    // Sources are told apart by name: a numbered png is sky, mare_ with one digit as a gif is sea,
    // and vento_ with capital letters as a png is wind.
    const std::regex sky(R"(ico/\d+\.png)"), sea(R"(ico/mare_\d\.gif)"), wind(R"(ico/vento_[A-Z]+\.png)");
    std::set<std::string> kinds;
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        // Icon paths in the pages are relative to /box/, so that prefix is put back here.
        const auto [status, bytes] = service.get("/box/" + source);
        ASSERT_EQ(status, 200);
        const Picture p = inspect(bytes);
        ASSERT_TRUE(p.decoded);
        if (std::regex_match(source, sky)) {
            kinds.insert("sky");
            EXPECT_EQ(p.format, "png");
            EXPECT_EQ(p.width, 64);
            EXPECT_EQ(p.height, 64);
            EXPECT_GT(p.transparentPixels, 0);
        } else if (std::regex_match(source, sea)) {
            kinds.insert("sea");
            EXPECT_EQ(p.format, "gif");
            EXPECT_EQ(p.width, 40);
            EXPECT_GT(p.transparentPixels, 0);
        } else {
            ASSERT_TRUE(std::regex_match(source, wind));
            kinds.insert("wind");
            EXPECT_EQ(p.format, "png");
            EXPECT_EQ(p.height, 40);
            // Wind icons must be fully opaque, unlike the other two kinds.
            EXPECT_EQ(p.transparentPixels, 0);
        }
    }
    // Each of the three kinds must have been met at least once across the pooled pages.
    EXPECT_EQ(kinds.size(), 3u);
    EXPECT_EQ(service.get("/box/ico/999.png").first, 404);
}

TEST(ForecastServiceContent, RegionalMapsAreLargePicturesThatStayTheSame) {
    ServiceProcess service({});
    const auto [status, bytes] = service.get("/cartine3/0.EMR.png");
    ASSERT_EQ(status, 200);
    const Picture p = inspect(bytes);
    EXPECT_EQ(p.format, "png");
    EXPECT_TRUE(p.decoded);
    EXPECT_EQ(p.width, 1000);
    EXPECT_EQ(p.height, 800);
    // Asking again gives the same bytes, while the map named 1 for the same region differs.
    EXPECT_EQ(service.get("/cartine3/0.EMR.png").second, bytes);
    EXPECT_NE(service.get("/cartine3/1.EMR.png").second, bytes);
    EXPECT_EQ(service.get("/cartine3/0.LOM.png").first, 200);
    // A name missing its leading part, with another extension, with a digit among the region
    // letters, or with a non-numeric first part must each get 404.
    for (const char* bad :
         {"/cartine3/EMR.png", "/cartine3/0.EMR.gif", "/cartine3/0.E1R.png", "/cartine3/x.EMR.png"}) {
        EXPECT_EQ(service.get(bad).first, 404) << bad;
    }
}

TEST(ForecastServiceContent, FilesAreServedFromTheirFolderAndNamesCannotEscapeIt) {
    TempFolder root;
    const fs::path files = root.path() / "served";
    // Only these three subfolders of the served folder should be reachable; secret.txt sits at its
    // top level, outside them.
    for (const char* folder : {"files", "aggvocali", "download"}) fs::create_directories(files / folder);
    std::ofstream(files / "files" / "ventoria.ver") << "1.0.2025\r\n";
    std::ofstream(files / "aggvocali" / "Bora.wav") << "RIFF-clip";
    std::ofstream(files / "download" / "Ventoria.dat") << "program";
    std::ofstream(files / "secret.txt") << "not for download";
    // A second decoy one level above the served folder, for escapes that climb two levels.
    std::ofstream(root.path() / "outside.txt") << "not for download";
    ServiceProcess service({"--files", files.string()});

    struct Case {
        const char* path;
        int status;
        const char* body;  // nullptr: not checked
    };
    const Case cases[] = {
        {"/files/ventoria.ver", 200, "1.0.2025\r\n"},
        {"/aggvocali/Bora.wav", 200, "RIFF-clip"},
        {"/download/Ventoria.dat", 200, "program"},
        {"/files/Ventoria.dat", 404, nullptr},
        {"/files/missing.ver", 404, nullptr},
        {"/files/../secret.txt", 400, nullptr},
        {"/files/..%2Fsecret.txt", 400, nullptr},
        {"/download/..%2F..%2Foutside.txt", 400, nullptr},
        {"/files/%2Fetc%2Fpasswd", 400, nullptr},
        {"/files/..", 400, nullptr},
        {"/files/a..b", 400, nullptr},
        {"/files/sp%20ace.ver", 400, nullptr},
        {"/files/", 400, nullptr},
    };
    for (const Case& c : cases) {
        const auto [status, body] = service.get(c.path);
        EXPECT_EQ(status, c.status) << c.path;
        if (c.body) {
            EXPECT_EQ(body, c.body) << c.path;
        }
        // Whatever the status, neither decoy's text may appear in any answer.
        EXPECT_EQ(body.find("not for download"), std::string::npos) << c.path;
    }
    // Without --files, the same path is simply not found.
    ServiceProcess withoutFiles({});
    EXPECT_EQ(withoutFiles.get("/files/ventoria.ver").first, 404);
}

TEST(ForecastServiceContent, HttpsServesTheSamePagesWithACertificateFromTheTestCa) {
    TempFolder folder;
    // The script must write ca.pem, server.pem and server.key into the folder it is given.
    const fs::path script = fs::path(VENTORIA_SOURCE_DIR) / "tools/forecast-service/make-test-ca.sh";
    ASSERT_EQ(runToEnd("/bin/bash", {script.string(), folder.path().string()}, folder.path()), 0)
        << "make-test-ca.sh failed (is openssl installed?)";
    const fs::path ca = folder.path() / "ca.pem";
    // Port 0 lets the service pick the HTTPS port, which it reports in the port file;
    // ServiceProcess reads it into httpsPort.
    ServiceProcess service({"--now", "2024-04-04 04:04", "--https-port", "0", "--cert",
                            (folder.path() / "server.pem").string(), "--key",
                            (folder.path() / "server.key").string()});
    ASSERT_TRUE(service.httpsPort().has_value());

    const std::string path = "/box/previsioni.php?citta=77&type=tri1";
    // This client trusts the test CA, so verification must pass and the page must equal the one
    // served over HTTP.
    httplib::SSLClient trusting("127.0.0.1", *service.httpsPort());
    trusting.set_ca_cert_path(ca.c_str());
    trusting.enable_server_certificate_verification(true);
    auto res = trusting.Get(path.c_str());
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, service.get(path).second);

    // With the system's certificate authorities only, the certificate is not trusted.
    httplib::SSLClient stranger("127.0.0.1", *service.httpsPort());
    stranger.enable_server_certificate_verification(true);
    auto refused = stranger.Get(path.c_str());
    // No response comes back, and the error must be the server certificate check rather than some
    // other connection failure.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
}

}  // namespace
}  // namespace ventoria::testing
