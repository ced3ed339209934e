#pragma once
// A real svxlink set up as a sysop sets it up for Ventoria (docs/svxlink.md): the node's logic
// with VENTORIA_STATO and DTMF_CTRL_PTY, Ventoria's voice logic linked to it, and the event script
// from the repository (or another text in its place).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "SvxLinkNode.h"
#include "platform/sim/VirtualEventLoop.h"
#include "platform/svxlink/SvxLinkNode.h"

namespace ventoria::svxtest {

struct BackendOptions {
    NodeOptions node;
    // The event script installed in events.d/local; nothing installs none.
    std::optional<std::string> script = std::string();  // empty: the repository's svxlink/ventoria.tcl
};

class VentoriaNode {
public:
    explicit VentoriaNode(BackendOptions options = {});

    SvxLinkNode& svx() { return *m_svx; }
    std::filesystem::path stateFile() const { return m_svx->folder() / "stato"; }
    std::filesystem::path dtmfPty() const { return m_svx->folder() / "dtmf"; }
    ventoria::SvxLinkNode::Settings settings() const;
    // Ventoria's connector on this node (its events are pumped by the calls or by pumpEvents()).
    ventoria::SvxLinkNode& connector();
    VirtualEventLoop& loop() { return m_loop; }

private:
    VirtualEventLoop m_loop;
    std::unique_ptr<SvxLinkNode> m_svx;
    std::unique_ptr<ventoria::SvxLinkNode> m_connector;
};

// The repository's event script.
std::string repositoryScript();
// A file's bytes (empty when it cannot be read); writes a file whole, making its folder.
std::string readAll(const std::filesystem::path& p);
void writeAll(const std::filesystem::path& p, const std::string& text);
// Writes an 8 kHz mono 16-bit voice clip.
void writeClip(const std::filesystem::path& file, const Samples& samples8k);

}  // namespace ventoria::svxtest
