/*
 * Builds the test node for the backend tests on the SvxLinkNode fixture. Its configuration gains a
 * Simplex logic, VentoriaLogic, whose receiver takes voice over UDP on a free loopback port with
 * its squelch on a PTY, plus a link joining it to the node's own logic. The configuration is first
 * written with @CARTELLA@ placeholders, which are replaced once the fixture's folder exists. The
 * connector over the node is made on first use, from settings naming the node's config and pid
 * files and the program.
 */
#include "VentoriaBackendSupport.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ventoria::svxtest {

namespace fs = std::filesystem;

namespace {

int freeUdpPort() {
    // Binding to port 0 in the zeroed address lets the kernel choose a free port, which
    // getsockname then reads back.
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free UDP port");
    ::close(s);
    return ntohs(a.sin_port);
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // rescanned.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

}  // namespace

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string repositoryScript() {
    return readAll(fs::path(VENTORIA_SOURCE_DIR) / "svxlink" / "ventoria.tcl");
}

void writeClip(const fs::path& file, const Samples& samples8k) {
    writeWav(file, samples8k, 8000);
}

VentoriaNode::VentoriaNode(BackendOptions options) {
    const int voicePort = freeUdpPort();
    NodeOptions& n = options.node;
    // Paths use @CARTELLA@ because the fixture's folder does not exist until the node is built
    // below.
    n.extraLogicLines += "DTMF_CTRL_PTY=@CARTELLA@/dtmf\nVENTORIA_STATO=@CARTELLA@/stato\n";
    n.extraLogics = "VentoriaLogic";
    n.extraGlobalLines += "LINKS=VentoriaLink\n";
    // CONNECT_LOGICS joins the node's own logic under 91 and VentoriaLogic under 92.
    n.extraConfig += "[VentoriaLogic]\nTYPE=Simplex\nRX=VRx\nTX=NONE\nCALLSIGN=" + n.logicCallsign +
                     "\nEVENT_HANDLER=@CARTELLA@/share/events.tcl\nDEFAULT_LANG=en_US\nVENTORIA_VOCE=1\n\n"
                     "[VentoriaLink]\nCONNECT_LOGICS=" +
                     n.logicName +
                     ":91,VentoriaLogic:92\nDEFAULT_ACTIVE=1\n\n"
                     "[VRx]\nTYPE=Local\nAUDIO_DEV=udp:127.0.0.1:" +
                     std::to_string(voicePort) +
                     "\nAUDIO_CHANNEL=0\nSQL_DET=PTY\nPTY_PATH=@CARTELLA@/voce-squelch\nSQL_START_DELAY=0\n"
                     "SQL_DELAY=0\nSQL_HANGTIME=0\nDTMF_DEC_TYPE=NONE\n";
    m_svx = std::make_unique<SvxLinkNode>(n);
    // The folder is known now: the configuration names it in full, as a sysop's does.
    writeAll(m_svx->configFile(),
             replaceAll(readAll(m_svx->configFile()), "@CARTELLA@", m_svx->folder().string()));
    // With no script, nothing is written; an empty script writes the repository's ventoria.tcl;
    // any other text is written as given.
    if (options.script)
        writeAll(m_svx->localEventsFolder() / "ventoria.tcl",
                 options.script->empty() ? repositoryScript() : *options.script);
}

ventoria::SvxLinkNode::Settings VentoriaNode::settings() const {
    ventoria::SvxLinkNode::Settings s;
    s.configFile = m_svx->configFile();
    s.pidFile = m_svx->pidFile();
    s.program = SvxLinkNode::kProgram;
    return s;
}

ventoria::SvxLinkNode& VentoriaNode::connector() {
    // Made on the first call and kept, so every later call returns the same connector.
    if (!m_connector) m_connector = std::make_unique<ventoria::SvxLinkNode>(m_loop, settings());
    return *m_connector;
}

}  // namespace ventoria::svxtest
