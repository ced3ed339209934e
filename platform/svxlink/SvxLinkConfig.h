#pragma once
#include <filesystem>
#include <map>
#include <string>

namespace ventoria {

// The sections of an SvxLink configuration: svxlink.conf and the *.conf files of its CFG_DIR.
// Later files add to (and override keys of) earlier sections, as SvxLink reads them.
using SvxLinkSections = std::map<std::string, std::map<std::string, std::string>>;

// Reads the INI text of one SvxLink configuration file (comments '#', values optionally in
// double quotes) into sections.
void parseSvxLinkIni(const std::string& text, SvxLinkSections& into);

// What Ventoria needs to know of the node, found from the lines the sysop adds to
// svxlink.conf (docs/svxlink.md).
struct SvxLinkSetup {
    std::filesystem::path configFile;
    std::string nodeLogic;            // the logic whose section has VENTORIA_STATO
    std::filesystem::path stateFile;  // written by Ventoria's event script
    std::filesystem::path dtmfPty;    // the node logic's DTMF_CTRL_PTY; empty when absent
    bool fullDuplex = false;          // a repeater logic
    std::string voiceLogic;           // the logic whose section has VENTORIA_VOCE=1
    std::string voiceHost;            // its receiver's udp audio device
    int voicePort = 0;
    int voiceChannel = 0;              // AUDIO_CHANNEL of that receiver
    std::filesystem::path squelchPty;  // its receiver's PTY_PATH (SQL_DET=PTY)
    int sampleRate = 48000;            // CARD_SAMPLE_RATE
    int channels = 2;                  // CARD_CHANNELS
    int transmitterTimeoutS = 0;       // the node transmitter's TIMEOUT; 0: none
    bool echoLink = false;             // ModuleEchoLink in the node logic's MODULES
    std::string echoLinkId;            // its module ID (DTMF)
    std::string callsign;              // ModuleEchoLink CALLSIGN, else the logic's
    std::string description;           // first line of DESCRIPTION, else LOCATION
};

// Reads the configuration file and the files of its CFG_DIR. Throws std::invalid_argument
// with an Italian message that tells the sysop which line is missing or wrong.
SvxLinkSetup readSvxLinkSetup(const std::filesystem::path& configFile);
// The same from sections already read (configFile only names the file in messages).
SvxLinkSetup svxLinkSetupFrom(const SvxLinkSections& sections, const std::filesystem::path& configFile);

}  // namespace ventoria
