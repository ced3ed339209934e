#pragma once
// Joining an SvxLink node to Ventoria (ventoria-headless --collega-svxlink) and leaving it again
// (--scollega-svxlink): the lines and sections of svxlink.conf, the event script's link in
// SvxLink's events.d/local, the state folder and the drop-in that lets Ventoria's service run as
// SvxLink's user (docs/svxlink.md).
//
// The edit of svxlink.conf is made of pure functions on the file's text; the functions at the end
// do the files, under a root folder of their own when asked (tests, packaging).
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/svxlink/SvxLinkConfig.h"

namespace ventoria {

// A configuration or a machine the join does not touch. The message is Italian, for the sysop;
// nothing was changed.
class SvxLinkJoinRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace svxjoin {
inline constexpr const char* kVoiceLogic = "VentoriaLogic";
inline constexpr const char* kLink = "VentoriaLink";
inline constexpr const char* kReceiver = "VentoriaRx";
inline constexpr const char* kStateFolder = "/var/lib/ventoria";
inline constexpr const char* kStateFile = "/var/lib/ventoria/stato";
inline constexpr const char* kDtmfPty = "/var/lib/ventoria/dtmf";
inline constexpr const char* kSquelchPty = "/var/lib/ventoria/squelch";
inline constexpr const char* kDropIn = "/etc/systemd/system/ventoria.service.d/svxlink.conf";
inline constexpr const char* kSvxLinkDefaults = "/etc/default/svxlink";
inline constexpr int kFirstPort = 41002;
}  // namespace svxjoin

// What the edit of svxlink.conf needs besides the file's text.
struct SvxLinkJoinInput {
    std::string nodeLogic;               // the sysop's choice (--logica); empty: found from LOGICS
    SvxLinkSections otherFiles;          // the sections of the CFG_DIR files
    std::function<bool(int)> portBound;  // a UDP port of 127.0.0.1 is taken on the machine
};

struct SvxLinkJoinedText {
    std::string text;                  // the same bytes as the input when nothing had to change
    std::vector<std::string> changes;  // what changed, one Italian line each
    std::vector<std::string> notes;    // what was found and kept
    std::string nodeLogic;
    std::string eventHandler;  // the node logic's EVENT_HANDLER
    std::string dtmfPty;       // the node logic's DTMF_CTRL_PTY after the join
    int port = 0;              // VentoriaRx's UDP port on 127.0.0.1
    std::string nodeCode;      // VentoriaLink's DTMF command in the node logic
    std::string voiceCode;     // and in VentoriaLogic
};

// Adds Ventoria to the configuration's text: VentoriaLogic at the end of the existing LOGICS line,
// VentoriaLink in LINKS (added after LOGICS when missing), VENTORIA_STATO and, unless the logic has
// one, DTMF_CTRL_PTY in the node logic's section, and the sections [VentoriaLogic],
// [VentoriaLink] and [VentoriaRx] at the end. What is already there as the join would write it
// stays as it is. Throws SvxLinkJoinRefused on a text it cannot change safely.
SvxLinkJoinedText joinSvxLinkText(const std::string& text, const SvxLinkJoinInput& input);

struct SvxLinkLeftText {
    std::string text;
    std::vector<std::string> changes;
    std::vector<std::string> eventHandlers;  // EVENT_HANDLER of every section that has one
};

// Takes out what joinSvxLinkText adds: the entries of LOGICS and LINKS (the LINKS line when it
// was added), the node logic's VENTORIA_STATO line and the DTMF_CTRL_PTY line that follows it
// when it is Ventoria's, the three sections and the blank line before each. The rest of the text
// keeps its bytes. Throws SvxLinkJoinRefused on a LOGICS or LINKS value it cannot edit.
SvxLinkLeftText leaveSvxLinkText(const std::string& text);

// The files.
struct SvxLinkJoinOptions {
    // Every system path (/etc, /usr/share/svxlink, /var/lib, /etc/systemd, the program folder's
    // files to give to SvxLink's user) is taken under this folder; "/" is the machine itself.
    std::filesystem::path root = "/";
    std::filesystem::path configFile = "/etc/svxlink/svxlink.conf";  // taken under root
    // The program's folder: the event script <programFolder>/share/svxlink/ventoria.tcl is what
    // SvxLink's events.d/local links to (this path itself, not under root).
    std::filesystem::path programFolder;
    std::string nodeLogic;                 // see SvxLinkJoinInput
    bool removeState = false;              // leave: also delete the state folder
    std::string serviceUser = "ventoria";  // the package's own user for the service
};

struct SvxLinkJoinReport {
    bool changed = false;
    std::vector<std::string> lines;  // Italian, for the sysop
};

SvxLinkJoinReport joinSvxLinkNode(const SvxLinkJoinOptions& options);
SvxLinkJoinReport leaveSvxLinkNode(const SvxLinkJoinOptions& options);

// The text of Ventoria's drop-in for its service on an SvxLink node.
std::string svxLinkDropIn(const std::string& user);

}  // namespace ventoria
