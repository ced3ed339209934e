// The page over HTTPS when the installation gives a certificate and its key.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>

#include "WebTestSupport.h"

// Declared for posix_spawnp, so the spawned bash inherits the test's environment, PATH included.
extern char** environ;

namespace ventoria::test {
namespace {

namespace fs = std::filesystem;

// The test CA and a server certificate for 127.0.0.1, made by the forecast service's script.
bool makeCertificates(const fs::path& dir) {
    std::string script = std::string(VENTORIA_SOURCE_DIR) + "/tools/forecast-service/make-test-ca.sh";
    std::string folder = dir.string();
    char* argv[] = {const_cast<char*>("bash"), script.data(), folder.data(), nullptr};
    pid_t pid;
    // A nonzero result means no child was started, so there is nothing to wait for.
    if (posix_spawnp(&pid, "bash", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // This succeeds only if the script exited normally with status 0. A script killed by a signal
    // counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(WebHttps, CertificateAndKeyMakeThePageHttpsWithASecureCookie) {
    // The random suffix keeps separate runs from sharing, or finding stale, certificate files.
    fs::path dir = fs::temp_directory_path() / ("ventoria-web-https-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(makeCertificates(dir));
    WebServerConfig config;
    config.certificateFile = (dir / "server.pem").string();
    config.keyFile = (dir / "server.key").string();
    WebBench b(config);
    b.start();
    EXPECT_TRUE(b.server->https());
    auto r = b.during([&] {
        httplib::SSLClient c("127.0.0.1", b.server->port());
        // The client trusts only the test CA, so the Get fails unless the server presents the
        // certificate made for 127.0.0.1.
        c.set_ca_cert_path((dir / "ca.pem").string().c_str());
        c.enable_server_certificate_verification(true);
        return c.Get("/");
    });
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(setCookie(r).find("; Secure"), std::string::npos);
    // Plain HTTP on the same port gets no page.
    auto plain = b.during([&] { return b.client().Get("/"); });
    // Either outcome shows the page is not served: the TLS listener may drop the plain request or
    // answer it with an error status.
    EXPECT_TRUE(!plain || plain->status != 200);
    fs::remove_all(dir);
}

TEST(WebHttps, UnreadableCertificateFilesStopTheStart) {
    WebServerConfig config;
    config.certificateFile = "/nonexistent/server.pem";
    config.keyFile = "/nonexistent/server.key";
    WebBench b(config);
    // Unreadable files make start throw rather than fall back to plain HTTP.
    EXPECT_THROW(b.start(), std::runtime_error);
}

}  // namespace
}  // namespace ventoria::test
