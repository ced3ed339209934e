/*
 * Turns the command-line words into ServiceOptions. Each option is a name followed by one value,
 * which is checked and converted as it is read. Any error throws std::invalid_argument with a
 * message that names the option. The mode helpers convert between Mode and its texts.
 */
#include "tools/forecast-service/ServiceOptions.h"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace ventoria::forecastservice {

const char* const kUsage =
    "usage: ventoria-forecast-service [options]\n"
    "  --http-port N          HTTP port on 127.0.0.1 (0 = any free port; default 0)\n"
    "  --https-port N         also serve HTTPS on this port (0 = any free port); needs --cert and --key\n"
    "  --cert FILE --key FILE server certificate and private key (PEM) for HTTPS\n"
    "  --port-file FILE       write {\"http\":N,\"https\":N|null} there once listening\n"
    "  --seed N               seed of the weather generator (default 1)\n"
    "  --mode M               normal | empty | truncated | slow (default normal)\n"
    "  --slow-ms N            delay of the slow mode in milliseconds (default 5000, at most 600000)\n"
    "  --now \"YYYY-MM-DD hh:mm\" fixed local time instead of the clock\n"
    "  --dst 0|1              force daylight-saving time off or on (default: the time zone's)\n"
    "  --files DIR            serve DIR/files, DIR/aggvocali and DIR/download\n";

// Only exact, lowercase matches are accepted: "Slow" is refused.
std::optional<Mode> parseMode(std::string_view text) {
    if (text == "normal") return Mode::Normal;
    if (text == "empty") return Mode::Empty;
    if (text == "truncated") return Mode::Truncated;
    if (text == "slow") return Mode::Slow;
    return std::nullopt;
}

// Any value not named here, Mode::Normal included, is written as "normal".
std::string_view modeName(Mode mode) {
    switch (mode) {
        case Mode::Empty:
            return "empty";
        case Mode::Truncated:
            return "truncated";
        case Mode::Slow:
            return "slow";
        default:
            return "normal";
    }
}

// Decimal only, with no leading whitespace and no '+'. The whole text must be consumed and the
// value must lie in low..high: with 0..65535, "8080" passes, while "80x" and "-1" do not.
std::optional<int64_t> parseNumber(std::string_view text, int64_t low, int64_t high) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

ServiceOptions parseOptions(const std::vector<std::string>& args) {
    ServiceOptions o;
    // Arguments are consumed in pairs; an option given twice keeps its last value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // A name with nothing after it fails here, before the name itself is checked, so an
        // unknown name fails this way too.
        if (i + 1 >= args.size()) throw std::invalid_argument(name + " needs a value");
        const std::string& value = args[++i];
        // Shared by the numeric options: converts value or throws with the accepted range in the
        // message.
        auto number = [&](int64_t low, int64_t high) {
            auto n = parseNumber(value, low, high);
            if (!n)
                throw std::invalid_argument(name + " takes a number from " + std::to_string(low) + " to " +
                                            std::to_string(high) + ", not \"" + value + "\"");
            return *n;
        };
        if (name == "--http-port") {
            o.httpPort = static_cast<int>(number(0, 65535));
        } else if (name == "--https-port") {
            o.httpsPort = static_cast<int>(number(0, 65535));
        } else if (name == "--cert") {
            o.certFile = value;
        } else if (name == "--key") {
            o.keyFile = value;
        } else if (name == "--port-file") {
            o.portFile = value;
        } else if (name == "--files") {
            o.filesDir = value;
        } else if (name == "--seed") {
            // parseNumber limits the value to the non-negative int64 range, and it is then stored
            // unsigned.
            o.seed = static_cast<uint64_t>(number(0, std::numeric_limits<int64_t>::max()));
        } else if (name == "--slow-ms") {
            o.slowMs = static_cast<int>(number(0, kMaxSlowMs));
        } else if (name == "--mode") {
            auto mode = parseMode(value);
            if (!mode)
                throw std::invalid_argument("--mode takes normal, empty, truncated or slow, not \"" + value +
                                            "\"");
            o.mode = *mode;
        } else if (name == "--now") {
            // The parsed time is stored first and checked afterwards, so an invalid text still
            // throws.
            o.now = parseLocalTime(value);
            if (!o.now)
                throw std::invalid_argument("--now takes \"YYYY-MM-DD hh:mm\", not \"" + value + "\"");
        } else if (name == "--dst") {
            if (value != "0" && value != "1")
                throw std::invalid_argument("--dst takes 0 or 1, not \"" + value + "\"");
            // Only "0" and "1" reach this point; "1" turns daylight-saving time on and "0" turns
            // it off.
            o.oraLegale = value == "1";
        } else {
            throw std::invalid_argument("unknown option " + name);
        }
    }
    // HTTPS needs both a certificate and a key, and those files are refused without an HTTPS port,
    // so the three options go together or not at all.
    if (o.httpsPort && (o.certFile.empty() || o.keyFile.empty())) {
        throw std::invalid_argument("--https-port needs --cert and --key");
    }
    if (!o.httpsPort && (!o.certFile.empty() || !o.keyFile.empty())) {
        throw std::invalid_argument("--cert and --key go with --https-port");
    }
    return o;
}

}  // namespace ventoria::forecastservice
