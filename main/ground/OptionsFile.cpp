#include "main/ground/OptionsFile.h"

#include <optional>

#include "common/Files.h"
#include "main/ground/AtomicFile.h"
#include "common/NumberText.h"

namespace ventoria {
namespace fs = std::filesystem;

// The text form of the values writeDefaultOptionsFile puts into the state, in the order
// optionsFileText writes them.
const char* const kDefaultOptionsText =
    "15\r\n0\r\n0\r\n1\r\n1\r\n1\r\n1\r\n0\r\n1\r\n&H8000000F\r\n1\r\n0\r\n0\r\n1\r\n0\r\n";

namespace {

// Line-by-line input of a file's bytes. A line ends at CR LF, CR or LF.
class LineReader {
public:
    explicit LineReader(std::string bytes) : m_bytes(std::move(bytes)) {}
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    std::string next() {
        // Reading past the end throws, and attempt reports it; the atEnd tests before most lines
        // keep that from happening.
        if (atEnd()) throw Error(err::InputPastEnd, "Input past end of file");
        const size_t end = m_bytes.find_first_of("\r\n", m_pos);
        std::string line = m_bytes.substr(m_pos, end == std::string::npos ? std::string::npos : end - m_pos);
        m_pos = end == std::string::npos ? m_bytes.size() : end + 1;
        // A CR directly followed by LF is taken as one ending, so "a\r\nb" gives "a" then "b" with
        // no empty line between; a final line ending leaves atEnd true, so no empty extra line
        // follows it.
        if (end != std::string::npos && m_bytes[end] == '\r' && m_pos < m_bytes.size() &&
            m_bytes[m_pos] == '\n')
            ++m_pos;
        return line;
    }

private:
    std::string m_bytes;
    size_t m_pos = 0;
};

bool isBlank(const std::string& text) {
    // True for empty text as well, since find_first_not_of finds nothing in it.
    return text.find_first_not_of(' ') == std::string::npos;
}

// One reading of the file: each operation that fails is reported and the next one runs, with
// the working text as the failed operation left it.
class OptionsReader {
public:
    OptionsReader(std::string bytes, OptionsState& state, const std::function<void(const Error&)>& failedRead)
        : m_in(std::move(bytes)), m_state(state), m_failedRead(failedRead) {}

    void run() {
        OptionsState& s = m_state;
        // Line 1: the period, 15..99.
        attempt([&] { m_text = m_in.next(); });
        // Text longer than two characters is replaced before any conversion, so "100" becomes "15"
        // without reaching the range test.
        if (m_text.size() > 2) m_text = "15";
        attempt([&] {
            // When the text is no number, this test and the store below each fail and are each
            // reported, and MinInviaTemp keeps its earlier value.
            if (number() < 15 || number() > 99) m_text = "15";
        });
        attempt([&] { s.MinInviaTemp = roundToInt16(number()); });
        // Line 2: read without an end-of-file test.
        attempt([&] { m_text = m_in.next(); });
        testZeroOne("0");
        attempt([&] { s.CheckImp[chk::SoloSenzaTraffico] = roundToInt16(number()); });
        // Line 3: the pause, 0..2000 ms.
        attempt([&] { m_text = m_in.next(); });
        // A blank or empty line counts as a pause of 0 ms.
        if (isBlank(m_text)) m_text = "0";
        attempt([&] {
            if (number() < 0 || number() > 2000) m_text = "0";
        });
        attempt([&] { s.PausaVoci = roundToInt16(number()); });

        checkBoxLine(chk::VoceCielo, "1", 1);
        checkBoxLine(chk::VoceTemperatura, "1", 1);
        checkBoxLine(chk::VoceVento, "1", 1);
        checkBoxLine(chk::VoceMare, "1", 1);
        // Of these six boxes, AncheEchoLink alone is set to 0 when the file has already ended; the
        // others are set to 1.
        checkBoxLine(chk::AncheEchoLink, "1", 0);
        checkBoxLine(chk::VoceCitta, "1", 1);
        // Line 10: the panel colour.
        if (m_in.atEnd()) {
            s.ColorePannello = kColoreBottoni;
        } else {
            attempt([&] { m_text = m_in.next(); });
            if (isBlank(m_text)) m_text = "&H8000000F";
            // When the text does not convert, the failure is reported and ColorePannello keeps its
            // earlier value.
            attempt([&] { s.ColorePannello = convertToDouble(m_text); });
        }
        checkBoxLine(chk::VoceUmidita, "1", 1);
        checkBoxLine(chk::VoceVelocita, "0", 0);
        // Line 13: every MinInviaTemp minutes (0) or only at xx:45 (1).
        readModeLine("0");
        // After testZeroOne the text is "0" or "1" unless the conversion failed on a one-character
        // line such as "x"; then neither branch runs and the option controls stay as they were.
        if (m_text == "0") {
            s.OpzMin[0] = true;
            s.OpzMin[1] = false;
            s.SoloAlle45 = 0;
            s.TextMin0Enabled = true;
        } else if (m_text == "1") {
            s.OpzMin[0] = false;
            s.OpzMin[1] = true;
            s.SoloAlle45 = 1;
            s.TextMin0Enabled = false;
        }
        // Line 14: wind as "direzione" (1) or "proveniente da" (0).
        readModeLine("1");
        if (m_text == "1") {
            s.OpzDirez[0] = true;
            s.OpzDirez[1] = false;
            s.DirezioneVento = 1;
        } else if (m_text == "0") {
            s.OpzDirez[0] = false;
            s.OpzDirez[1] = true;
            s.DirezioneVento = 0;
        }
        checkBoxLine(chk::RiduciIcona, "0", 0);
    }

private:
    template <class Operation>
    void attempt(Operation operation) {
        try {
            operation();
        } catch (const Error& e) {
            if (m_failedRead) m_failedRead(e);
        }
    }

    // Converts m_text again on each call, so one test may convert the same text twice.
    double number() const { return valueOf(m_text); }

    // The length and 0/1 tests of a one-character line.
    void testZeroOne(const char* replacement) {
        if (m_text.size() > 1) m_text = replacement;
        attempt([&] {
            if (number() != 0 && number() != 1) m_text = replacement;
        });
    }

    // invalid replaces a line that is too long or not 0/1, and ended is stored when the file has
    // no more lines: with invalid "1", a line "5" is stored as 1.
    void checkBoxLine(int box, const char* invalid, int16_t ended) {
        if (m_in.atEnd()) {
            m_state.CheckImp[box] = ended;
            return;
        }
        attempt([&] { m_text = m_in.next(); });
        testZeroOne(invalid);
        attempt([&] { m_state.CheckImp[box] = roundToInt16(number()); });
    }

    // Lines 13 and 14: an ended file acts as endedText; a line read is tested with "0" as the
    // replacement and then acts only when it is exactly "0" or "1".
    void readModeLine(const char* endedText) {
        if (m_in.atEnd()) {
            m_text = endedText;
            return;
        }
        attempt([&] { m_text = m_in.next(); });
        testZeroOne("0");
    }

    LineReader m_in;
    OptionsState& m_state;
    // Refers to the caller's callback; the reader lives only within readOptionsFile's call.
    const std::function<void(const Error&)>& m_failedRead;
    std::string m_text;
};

std::string withoutLeadingBlank(std::string text) {
    // Removes at most one leading blank from a number's text.
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

}  // namespace

bool optionsFileMissing(const fs::path& file) {
    // Presence alone decides, through fileIsPresent.
    return !fileIsPresent(file);
}

void writeDefaultOptionsFile(const fs::path& file, OptionsState& s) {
    // The state is set before the write, so a write that throws still leaves the defaults in
    // place.
    s.MinInviaTemp = 15;
    s.CheckImp[chk::SoloSenzaTraffico] = 0;
    s.PausaVoci = 0;
    s.CheckImp[chk::VoceCielo] = 1;
    s.CheckImp[chk::VoceTemperatura] = 1;
    s.CheckImp[chk::VoceVento] = 1;
    s.CheckImp[chk::VoceMare] = 1;
    s.CheckImp[chk::AncheEchoLink] = 0;
    s.CheckImp[chk::VoceCitta] = 1;
    s.ColorePannello = kColoreBottoni;
    s.CheckImp[chk::VoceUmidita] = 1;
    s.CheckImp[chk::VoceVelocita] = 0;
    s.SoloAlle45 = 0;
    s.OpzMin[0] = true;
    s.OpzMin[1] = false;
    s.TextMin0Enabled = true;
    s.DirezioneVento = 1;
    s.OpzDirez[0] = true;
    s.OpzDirez[1] = false;
    s.CheckImp[chk::RiduciIcona] = 0;
    writeFileAtomically(file, kDefaultOptionsText);
}

void readOptionsFile(const fs::path& file, OptionsState& state,
                     const std::function<void(const Error&)>& failedRead) {
    std::string bytes;
    try {
        bytes = readWholeFile(file);
    } catch (const Error& e) {
        if (failedRead) failedRead(e);
        // A file that cannot be read is reported once, and no line is parsed; the state is not
        // touched.
        return;
    }
    OptionsReader(std::move(bytes), state, failedRead).run();
}

double readPanelColourOnly(const fs::path& file, double previous) {
    if (optionsFileMissing(file)) return kColoreBottoni;
    std::optional<LineReader> in;
    try {
        in.emplace(readWholeFile(file));
    } catch (const Error&) {
        return previous;
    }
    std::string text;
    for (int line = 1; line <= 10; ++line) {
        try {
            text = in->next();
        } catch (const Error&) {
        }
    }
    if (isBlank(text)) text = "&H8000000F";
    try {
        return convertToDouble(text);
    } catch (const Error&) {
        return previous;
    }
}

std::string optionsFileText(const OptionsState& s) {
    auto whole = [](int value) {
        return withoutLeadingBlank(strNumber(static_cast<int32_t>(value))) + "\r\n";
    };
    std::string text;
    text += whole(s.MinInviaTemp);
    text += whole(s.CheckImp[chk::SoloSenzaTraffico]);
    text += whole(s.PausaVoci);
    for (int box : {chk::VoceCielo, chk::VoceTemperatura, chk::VoceVento, chk::VoceMare, chk::AncheEchoLink,
                    chk::VoceCitta})
        text += whole(s.CheckImp[box]);
    // The colour takes strNumber's double form; every other line is written as a whole number.
    text += withoutLeadingBlank(strNumber(s.ColorePannello)) + "\r\n";
    text += whole(s.CheckImp[chk::VoceUmidita]);
    text += whole(s.CheckImp[chk::VoceVelocita]);
    text += whole(s.OpzMin[1] ? 1 : 0);
    text += whole(s.OpzDirez[0] ? 1 : 0);
    text += whole(s.CheckImp[chk::RiduciIcona]);
    return text;
}

void writeOptionsFile(const fs::path& file, const OptionsState& state) {
    writeFileAtomically(file, optionsFileText(state));
}

}  // namespace ventoria
