/*
 * Parses one text line of node commands and calls the matching SimulatedNode method. The line is
 * trimmed and split on blanks. failfile and name take the rest of the line as their text; every
 * other command comes from a fixed table giving its exact argument count and how its words
 * convert. Any problem throws std::invalid_argument naming the line and the reason.
 */
#include "platform/sim/NodeCommands.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ventoria {

namespace {

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    // Blank-only input gives an empty string; otherwise spaces, tabs, CR and LF go from both ends,
    // so "  rx 1\r" becomes "rx 1".
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

[[noreturn]] void bad(const std::string& line, const std::string& why) {
    throw std::invalid_argument("bad node command '" + line + "': " + why);
}

// Only exactly "1" or "0" are flags; "true", "01" or "" throw.
bool flag(const std::string& line, const std::string& word) {
    if (word == "1") return true;
    if (word == "0") return false;
    bad(line, "expected 1 or 0, got '" + word + "'");
}

// Decimal (optionally negative), or 0x / &H hexadecimal taken as a 32-bit pattern.
int32_t number(const std::string& line, const std::string& word) {
    std::string digits = word;
    int base = 10;
    if (digits.size() > 2 && (digits.compare(0, 2, "0x") == 0 || digits.compare(0, 2, "0X") == 0 ||
                              digits.compare(0, 2, "&H") == 0 || digits.compare(0, 2, "&h") == 0)) {
        // A prefix needs at least one digit after it: "0x" alone stays decimal and fails the end
        // check below.
        digits = digits.substr(2);
        base = 16;
    }
    // strtoll would accept a leading '+', and '-' in hexadecimal, so they are refused here.
    if (digits.empty() || digits[0] == '+' || (base == 16 && digits[0] == '-'))
        bad(line, "not a number: '" + word + "'");
    // Cleared so that ERANGE reflects only this call.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, base);
    // Trailing characters, as in "12ab", or a value beyond long long make the word not a number.
    if (*end != '\0' || errno == ERANGE) bad(line, "not a number: '" + word + "'");
    if (base == 16) {
        if (v > 0xFFFFFFFFLL) bad(line, "number out of range: '" + word + "'");
        // Hexadecimal keeps the 32-bit pattern: "0xFFFFFFFF" gives -1 and "&H80000000" gives the
        // int32 minimum.
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    // Decimal must fit int32 as it stands: "2147483648" throws while "-2147483648" is accepted.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        bad(line, "number out of range: '" + word + "'");
    return static_cast<int32_t>(v);
}

// Each action gets the whole line so its conversions can quote it in errors.
struct Command {
    size_t args;  // exact number of words after the command
    std::function<void(SimulatedNode&, const std::string& line, const std::vector<std::string>& a)> apply;
};

const std::map<std::string, Command>& commands() {
    using A = const std::vector<std::string>&;
    using L = const std::string&;
    // Built once on first use. fullduplex passes -1 for 1 and 0 for 0.
    static const std::map<std::string, Command> table{
        {"rx", {1, [](SimulatedNode& n, L l, A a) { n.rx(flag(l, a[0])); }}},
        {"ptt", {1, [](SimulatedNode& n, L l, A a) { n.ptt(flag(l, a[0])); }}},
        {"tx", {1, [](SimulatedNode& n, L l, A a) { n.tx(flag(l, a[0])); }}},
        {"carrier", {1, [](SimulatedNode& n, L l, A a) { n.carrierDetect(flag(l, a[0])); }}},
        {"traffic",
         {3, [](SimulatedNode& n, L l,
                A a) { n.setTrafficFlags(flag(l, a[0]), flag(l, a[1]), flag(l, a[2])); }}},
        {"connect", {1, [](SimulatedNode& n, L, A a) { n.connect(a[0]); }}},
        {"disconnect", {1, [](SimulatedNode& n, L, A a) { n.disconnect(a[0]); }}},
        {"listen", {1, [](SimulatedNode& n, L l, A a) { n.setListenOnly(flag(l, a[0])); }}},
        {"closing", {0, [](SimulatedNode& n, L, A) { n.closing(); }}},
        {"fail", {1, [](SimulatedNode& n, L l, A a) { n.fail(number(l, a[0])); }}},
        {"failplay", {1, [](SimulatedNode& n, L l, A a) { n.failDuringNextPlay(number(l, a[0])); }}},
        {"failat",
         {2, [](SimulatedNode& n, L l, A a) {
              const int32_t call = number(l, a[0]);
              // The call is counted from 1: zero or a negative count throws before the code word
              // is parsed.
              if (call < 1) bad(l, "the call to fail is counted from 1");
              n.failPlayCall(call, number(l, a[1]));
          }}},
        {"recover", {0, [](SimulatedNode& n, L, A) { n.recover(); }}},
        {"stationlist", {1, [](SimulatedNode& n, L l, A a) { n.setStationListLoaded(flag(l, a[0])); }}},
        {"callsign", {1, [](SimulatedNode& n, L, A a) { n.setCallsign(a[0]); }}},
        {"dtmf", {1, [](SimulatedNode& n, L l, A a) { n.setDtmfMode(number(l, a[0])); }}},
        {"fullduplex", {1, [](SimulatedNode& n, L l, A a) { n.setFullDuplex(flag(l, a[0]) ? -1 : 0); }}},
        {"running", {1, [](SimulatedNode& n, L l, A a) { n.setRunning(flag(l, a[0])); }}},
        {"terminate", {0, [](SimulatedNode& n, L, A) { n.terminate(); }}},
    };
    return table;
}

}  // namespace

void applyNodeCommand(SimulatedNode& node, const std::string& rawLine) {
    const std::string line = trim(rawLine);
    // A '#' marks a comment only as the first character after trimming.
    if (line.empty() || line[0] == '#') return;
    std::istringstream in(line);
    std::string word;
    in >> word;
    // Handled before the table because their last argument may contain blanks.
    if (word == "failfile") {
        // A code, then the file name: the rest of the line, inner blanks kept.
        std::string code;
        in >> code;
        std::string name;
        // Takes everything after the code: "failfile 5 My Clip.wav" gives code "5" and, after
        // trim, name "My Clip.wav".
        std::getline(in, name);
        name = trim(name);
        if (code.empty() || name.empty()) bad(line, "failfile needs a code and a file name");
        node.failPlayOfFile(name, number(line, code));
        return;
    }
    if (word == "name") {
        // The rest of the line, inner blanks kept.
        const std::string text = trim(line.substr(word.size()));
        if (text.empty()) bad(line, "name needs a text");
        node.setStationName(text);
        return;
    }
    // The lookup is exact and case-sensitive: "RX" is unknown.
    const auto it = commands().find(word);
    if (it == commands().end()) bad(line, "unknown command '" + word + "'");
    std::vector<std::string> args;
    for (std::string a; in >> a;) args.push_back(a);
    // A wrong word count throws before the node is called, so such a line changes nothing.
    if (args.size() != it->second.args)
        bad(line, "'" + word + "' takes " + std::to_string(it->second.args) + " argument(s), got " +
                      std::to_string(args.size()));
    it->second.apply(node, line, args);
}

}  // namespace ventoria
