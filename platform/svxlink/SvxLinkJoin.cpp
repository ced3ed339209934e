// The edit of svxlink.conf for Ventoria, on the file's text. The text is kept as lines with their
// own line ends, so that every line the join does not touch keeps its bytes.
#include "platform/svxlink/SvxLinkJoin.h"

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace ventoria {

namespace {

using namespace svxjoin;

// Strips spaces, tabs, '\r' and '\n' at both ends; text that is all whitespace gives an empty
// string.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Removes only one pair of surrounding double quotes.
std::string unquote(const std::string& v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

// Every refusal throws, so a call either returns the whole edited text or changes nothing at all.
[[noreturn]] void refuse(const std::string& why) {
    throw SvxLinkJoinRefused(why);
}

// One line of the file. body + eol rebuild its exact bytes, which is what keeps untouched lines
// identical.
struct Line {
    enum Kind { Blank, Comment, Header, Key, Continuation, Other };
    Kind kind = Other;
    std::string body;  // without the line end
    std::string eol;   // "\n", "\r\n", or empty for a last line without one
    std::string name;  // Header: the section; Key: the key
    // For example, with the body `LOGICS = "A,B"`, vb is the index of the opening quote and ve is
    // just past the closing one.
    size_t vb = 0;     // Key: the value's span in body, trimmed, quotes included
    size_t ve = 0;
    std::string value() const { return unquote(body.substr(vb, ve - vb)); }
    bool isKey(const std::string& k) const { return kind == Key && name == k; }
};

// The order of the tests matters. A '#' line containing '=' is a Comment, a line starting with '"'
// is a Continuation even if it contains '=', and a header needs brackets at both ends of the
// trimmed text.
Line classify(std::string body, std::string eol) {
    Line l;
    l.body = std::move(body);
    l.eol = std::move(eol);
    const std::string t = trim(l.body);
    if (t.empty()) {
        l.kind = Line::Blank;
    } else if (t[0] == '#') {
        l.kind = Line::Comment;
    } else if (t.front() == '[' && t.back() == ']') {
        l.kind = Line::Header;
        l.name = trim(t.substr(1, t.size() - 2));
    } else if (t[0] == '"') {
        l.kind = Line::Continuation;  // the next line of a value written over several lines
    } else if (size_t eq = l.body.find('='); eq != std::string::npos) {
        l.kind = Line::Key;
        l.name = trim(l.body.substr(0, eq));
        size_t b = l.body.find_first_not_of(" \t", eq + 1);
        // '\r' is excluded as well, because a last line with no '\n' keeps a trailing '\r' in its
        // body.
        size_t e = l.body.find_last_not_of(" \t\r");
        // "KEY=" or "KEY=   " gives an empty span right after '=', so text inserted into it
        // follows the '=' directly.
        if (b == std::string::npos || e == std::string::npos || e < b) {
            l.vb = l.ve = eq + 1;
        } else {
            l.vb = b;
            l.ve = e + 1;
        }
    }
    return l;
}

// A text ending in '\n' gives no empty trailing Line, so joinLines(splitLines(t)) reproduces t
// byte for byte. An empty text gives no lines.
std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) {
            lines.push_back(classify(text.substr(at), ""));
            break;
        }
        size_t end = nl;
        std::string eol = "\n";
        // Each line keeps its own ending, so a file that mixes "\n" and "\r\n" stays mixed.
        if (end > at && text[end - 1] == '\r') {
            --end;
            eol = "\r\n";
        }
        lines.push_back(classify(text.substr(at, end - at), eol));
        at = nl + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& l : lines) out += l.body + l.eol;
    return out;
}

// Added lines take the first line ending found in the file; a file with no ending at all gets
// "\n".
std::string lineEnd(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (!l.eol.empty()) return l.eol;
    return "\n";
}

// One occurrence of a section: its header line and the line after its last one.
struct Span {
    std::string name;
    size_t header = 0;
    size_t end = 0;
};

// Each header closes the span before it, and the last span runs to the end of the file. Lines
// before the first header belong to no span, and a section written twice gives two spans.
std::vector<Span> spansOf(const std::vector<Line>& lines) {
    std::vector<Span> spans;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Line::Header) continue;
        if (!spans.empty()) spans.back().end = i;
        spans.push_back({lines[i].name, i, lines.size()});
    }
    return spans;
}

std::vector<Span> named(const std::vector<Span>& spans, const std::string& name) {
    std::vector<Span> out;
    for (const Span& s : spans)
        if (s.name == name) out.push_back(s);
    return out;
}

// The key's lines in a section.
std::vector<size_t> keyLines(const std::vector<Line>& lines, const Span& s, const std::string& key) {
    std::vector<size_t> out;
    for (size_t i = s.header + 1; i < s.end; ++i)
        if (lines[i].isKey(key)) out.push_back(i);
    return out;
}

bool continues(const std::vector<Line>& lines, size_t i) {
    return i + 1 < lines.size() && lines[i + 1].kind == Line::Continuation;
}

// The last line of a section's own content (a key or its continuation), or its header.
size_t lastContent(const std::vector<Line>& lines, const Span& s) {
    size_t last = s.header;
    for (size_t i = s.header + 1; i < s.end; ++i)
        if (lines[i].kind == Line::Key || lines[i].kind == Line::Continuation) last = i;
    return last;
}

// One item of a comma-separated value, as a span of the line's body.
struct Item {
    size_t begin, end;
    std::string text;
};

// Gives items without quotes or surrounding blanks, and skips empty items. For example, `LOGICS=A,
// B` with vb=7 and ve=11 gives A at [7,8) and B at [10,11).
std::vector<Item> listItems(const Line& l) {
    size_t b = l.vb, e = l.ve;
    if (e - b >= 2 && l.body[b] == '"' && l.body[e - 1] == '"') {
        ++b;
        --e;
    }
    std::vector<Item> items;
    size_t at = b;
    while (at <= e) {
        size_t comma = l.body.find(',', at);
        // A comma past the value's end, such as one inside a trailing comment, does not split the
        // list.
        if (comma == std::string::npos || comma > e) comma = e;
        size_t ib = l.body.find_first_not_of(" \t", at);
        if (ib == std::string::npos || ib > comma) ib = comma;
        size_t ie = comma;
        while (ie > ib && (l.body[ie - 1] == ' ' || l.body[ie - 1] == '\t')) --ie;
        if (ie > ib) items.push_back({ib, ie, l.body.substr(ib, ie - ib)});
        // The last item ends at e; stopping here keeps `at` from passing the end of the value.
        if (comma == e) break;
        at = comma + 1;
    }
    return items;
}

// The place where an item is appended: after the last item, inside the quotes if any.
size_t listEnd(const Line& l) {
    std::vector<Item> items = listItems(l);
    if (!items.empty()) return items.back().end;
    if (l.ve - l.vb >= 2 && l.body[l.vb] == '"' && l.body[l.ve - 1] == '"') return l.vb + 1;
    return l.vb;
}

bool hasItem(const Line& l, const std::string& item) {
    for (const Item& i : listItems(l))
        if (i.text == item) return true;
    return false;
}

// Removes the item and the comma that joined it to the list; true when it was there.
bool removeItem(Line& l, const std::string& item) {
    std::vector<Item> items = listItems(l);
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].text != item) continue;
        size_t from, to;
        if (k > 0) {
            from = items[k - 1].end;
            to = items[k].end;
        } else if (items.size() > 1) {
            from = items[k].begin;
            to = items[k + 1].begin;
        } else {
            from = items[k].begin;
            to = items[k].end;
        }
        l.body.erase(from, to - from);
        l.ve -= to - from;
        return true;
    }
    return false;
}

// The position must lie within the value's span; ve grows by the inserted length so the span still
// covers the whole value.
void insertInValue(Line& l, size_t at, const std::string& text) {
    l.body.insert(at, text);
    l.ve += text.size();
}

// Unlike listItems, empty items are kept: "A,,B" gives {"A", "", "B"}. It also splits the
// "LOGIC:CODE" entries of CONNECT_LOGICS on ':'.
std::vector<std::string> splitList(const std::string& s, char sep = ',') {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, sep)) out.push_back(trim(item));
    return out;
}

// Non-empty and made only of the digits 0–9.
bool digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The keys of one section of the text; a key written twice is refused (SvxLink reads only one
// of them, and the join could not tell which one the sysop meant).
std::map<std::string, std::string> keysOf(const std::vector<Line>& lines, const Span& s) {
    std::map<std::string, std::string> keys;
    for (size_t i = s.header + 1; i < s.end; ++i) {
        if (lines[i].kind != Line::Key) continue;
        if (!keys.emplace(lines[i].name, lines[i].value()).second)
            refuse("nella sezione [" + s.name + "] la riga " + lines[i].name +
                   "= compare più volte: SvxLink ne usa una sola, lasciare solo quella giusta");
    }
    return keys;
}

// Two DTMF commands of one logic that cannot live together: one is the start of the other.
bool clash(const std::string& a, const std::string& b) {
    return a.rfind(b, 0) == 0 || b.rfind(a, 0) == 0;
}

// The link codes tried, in order: 91..99, then the other two-digit codes, then three digits.
std::vector<std::string> codeCandidates() {
    std::vector<std::string> out;
    for (int c = 91; c <= 99; ++c) out.push_back(std::to_string(c));
    for (int c = 10; c <= 90; ++c) out.push_back(std::to_string(c));
    for (int c = 100; c <= 999; ++c) out.push_back(std::to_string(c));
    return out;
}

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Keys are written in the order given, each followed by the file's line ending.
std::string render(const std::string& section, const KeyValues& keys, const std::string& eol) {
    std::string out = "[" + section + "]" + eol;
    for (const auto& [k, v] : keys) out += k + "=" + v + eol;
    return out;
}

// The section as the join writes it and as the existing one must be.
struct Expected {
    std::string name;
    KeyValues keys;
    std::string what;  // said when it is added
};

// The existing values come unquoted from keysOf and the expected ones are unquoted here, so
// `"N0CALL"` and N0CALL compare equal. A missing key, a different value or an extra key all
// refuse.
void compareSection(const std::map<std::string, std::string>& existing, const Expected& e) {
    std::map<std::string, std::string> want;
    for (const auto& [k, v] : e.keys) want[k] = unquote(v);
    for (const auto& [k, v] : want) {
        auto it = existing.find(k);
        if (it == existing.end())
            refuse("la sezione [" + e.name + "] esiste già ma non ha la riga " + k + "=" + v +
                   " che Ventoria scriverebbe: correggerla o toglierla e ripetere");
        if (it->second != v)
            refuse("la sezione [" + e.name + "] esiste già con " + k + "=" + it->second + " invece di " + k +
                   "=" + v + ": correggerla o toglierla e ripetere");
    }
    for (const auto& [k, v] : existing)
        if (!want.count(k))
            refuse("la sezione [" + e.name + "] esiste già con la riga " + k + "=" + v +
                   " che Ventoria non scriverebbe: correggerla o toglierla e ripetere");
}

// The UDP and TCP ports the configuration names (udp:HOST:PORT, HOST:PORT, *PORT*=N).
std::set<int> portsNamed(const SvxLinkSections& all) {
    std::set<int> ports;
    static const std::regex colonPort(":([0-9]{1,5})(?![0-9])");
    for (const auto& [section, keys] : all) {
        if (section == kReceiver) continue;
        for (const auto& [k, v] : keys) {
            for (auto it = std::sregex_iterator(v.begin(), v.end(), colonPort); it != std::sregex_iterator();
                 ++it)
                ports.insert(std::stoi((*it)[1].str()));
            if (k.find("PORT") != std::string::npos && digits(v) && v.size() <= 5) ports.insert(std::stoi(v));
        }
    }
    return ports;
}

// Gives an empty string when either the section or the key is absent.
std::string get(const SvxLinkSections& all, const std::string& section, const std::string& key) {
    auto s = all.find(section);
    if (s == all.end()) return {};
    auto k = s->second.find(key);
    return k == s->second.end() ? std::string() : k->second;
}

// The DTMF commands a logic already answers to, as far as the configuration tells: its modules'
// IDs, ONLINE_CMD, the QSO recorder's command and the commands of every link that names it.
std::vector<std::string> commandsOf(const SvxLinkSections& all, const std::string& logic) {
    std::vector<std::string> cmds;
    for (const std::string& m : splitList(get(all, logic, "MODULES")))
        if (std::string id = get(all, m, "ID"); !id.empty()) cmds.push_back(id);
    if (std::string c = get(all, logic, "ONLINE_CMD"); !c.empty()) cmds.push_back(c);
    if (std::string q = get(all, logic, "QSO_RECORDER"); !q.empty()) {
        std::string c = trim(q.substr(0, q.find(':')));
        if (!c.empty()) cmds.push_back(c);
    }
    for (const auto& [section, keys] : all) {
        if (section == kLink) continue;
        auto it = keys.find("CONNECT_LOGICS");
        if (it == keys.end()) continue;
        for (const std::string& entry : splitList(it->second)) {
            std::vector<std::string> parts = splitList(entry, ':');
            if (parts.size() >= 2 && parts[0] == logic && !parts[1].empty()) cmds.push_back(parts[1]);
        }
    }
    return cmds;
}

bool isNodeType(const std::string& type) {
    return type == "Simplex" || type == "Repeater";
}

}  // namespace

// Lines are edited in place or queued in insertAfter by original index, and new sections are
// collected in one block appended at the end. Nothing is written until every check has passed.
SvxLinkJoinedText joinSvxLinkText(const std::string& text, const SvxLinkJoinInput& input) {
    std::vector<Line> lines = splitLines(text);
    // Spans are computed once, before any edit. The indices stay valid because edits change only
    // bodies and insertions wait until the end.
    const std::vector<Span> spans = spansOf(lines);
    const std::string eol = lineEnd(lines);
    SvxLinkSections all;
    // `all` is this file overlaid with the CFG_DIR files, which win on shared keys, so lookups see
    // what SvxLink will use.
    parseSvxLinkIni(text, all);
    for (const auto& [section, keys] : input.otherFiles)
        for (const auto& [k, v] : keys) all[section][k] = v;

    SvxLinkJoinedText out;
    std::map<size_t, std::vector<Line>> insertAfter;

    // [GLOBAL] and its LOGICS line.
    const std::vector<Span> globals = named(spans, "GLOBAL");
    if (globals.empty()) refuse("manca la sezione [GLOBAL]");
    if (globals.size() > 1) refuse("la sezione [GLOBAL] compare più volte: riunirla in una sola");
    const Span& global = globals.front();
    // Called only for its duplicate-key refusal.
    keysOf(lines, global);
    const std::vector<size_t> logicsAt = keyLines(lines, global, "LOGICS");
    if (logicsAt.empty()) refuse("nella sezione [GLOBAL] manca la riga LOGICS=");
    const size_t logicsLine = logicsAt.front();
    if (continues(lines, logicsLine))
        refuse("la riga LOGICS= continua su più righe: scriverla su una riga sola");
    auto other = input.otherFiles.find("GLOBAL");
    // SvxLink would take these lines from the other file, so editing this one would change
    // nothing.
    if (other != input.otherFiles.end() && (other->second.count("LOGICS") || other->second.count("LINKS")))
        refuse(
            "un file della cartella CFG_DIR ridefinisce LOGICS o LINKS di [GLOBAL]: la modifica di "
            "svxlink.conf non avrebbe effetto");
    for (const char* s : {kVoiceLogic, kLink, kReceiver})
        if (input.otherFiles.count(s))
            refuse(std::string("la sezione [") + s +
                   "] è in un file della cartella CFG_DIR: toglierla da lì");

    // The node's logic.
    std::vector<std::string> logics;
    // The voice logic is excluded, so a file that has already been joined still looks for its node
    // among the other logics.
    for (const Item& i : listItems(lines[logicsLine]))
        if (i.text != kVoiceLogic) logics.push_back(i.text);
    if (logics.empty()) refuse("la riga LOGICS= di [GLOBAL] non elenca nessuna logica");
    std::vector<std::string> candidates;
    for (const std::string& l : logics)
        if (isNodeType(get(all, l, "TYPE"))) candidates.push_back(l);
    // The choice runs in this order: the logic named in the input; otherwise the only Simplex or
    // Repeater logic; otherwise, among several, the single one that already has VENTORIA_STATO.
    // Two candidates with none joined ask for --logica.
    std::string node = input.nodeLogic;
    if (!node.empty()) {
        if (std::find(logics.begin(), logics.end(), node) == logics.end())
            refuse("la logica " + node + " non è elencata in LOGICS= di [GLOBAL]");
        if (!isNodeType(get(all, node, "TYPE")))
            refuse("la logica " + node + " non è di tipo Simplex o Repeater");
    } else if (candidates.size() == 1) {
        node = candidates.front();
    } else if (candidates.empty()) {
        refuse(
            "nessuna logica di LOGICS= è di tipo Simplex o Repeater: Ventoria non trova la logica del nodo");
    } else {
        std::vector<std::string> joined;
        for (const std::string& c : candidates)
            if (!get(all, c, "VENTORIA_STATO").empty()) joined.push_back(c);
        if (joined.size() != 1) {
            std::string list;
            for (const std::string& c : candidates) list += (list.empty() ? "" : ", ") + c;
            refuse("LOGICS= elenca più logiche che possono essere quella del nodo (" + list +
                   "): indicare quella del nodo con --logica NOME");
        }
        // joined has exactly one entry here, since any other count refused just above.
        node = joined.front();
    }
    out.nodeLogic = node;
    const std::vector<Span> nodeSpans = named(spans, node);
    // The node's lines are added to its section, so that section must be in this file and appear
    // only once.
    if (nodeSpans.empty()) refuse("la sezione [" + node + "] della logica del nodo non è in questo file");
    if (nodeSpans.size() > 1) refuse("la sezione [" + node + "] compare più volte: riunirla in una sola");
    const Span& nodeSpan = nodeSpans.front();
    const std::map<std::string, std::string> nodeKeys = keysOf(lines, nodeSpan);
    if (auto o = input.otherFiles.find(node); o != input.otherFiles.end())
        for (const char* k : {"VENTORIA_STATO", "DTMF_CTRL_PTY", "EVENT_HANDLER", "CALLSIGN"})
            if (o->second.count(k))
                refuse(std::string("un file della cartella CFG_DIR ridefinisce ") + k + " di [" + node +
                       "]: toglierlo da lì");
    auto nodeKey = [&](const std::string& k) {
        auto it = nodeKeys.find(k);
        return it == nodeKeys.end() ? std::string() : it->second;
    };
    const std::string callsign = nodeKey("CALLSIGN");
    out.eventHandler = nodeKey("EVENT_HANDLER");
    if (callsign.empty()) refuse("nella sezione [" + node + "] manca la riga CALLSIGN=");
    if (out.eventHandler.empty()) refuse("nella sezione [" + node + "] manca la riga EVENT_HANDLER=");
    // Only a leading '/' is checked.
    if (out.eventHandler.front() != '/')
        refuse("EVENT_HANDLER= di [" + node + "] non è un percorso assoluto: " + out.eventHandler);
    // The sweep covers the CFG_DIR files as well, so a stray VENTORIA_STATO or VENTORIA_VOCE
    // anywhere is refused.
    for (const auto& [section, keys] : all) {
        if (section == node) continue;
        if (keys.count("VENTORIA_STATO"))
            refuse("la sezione [" + section + "] ha VENTORIA_STATO=, che spetta solo alla logica del nodo [" +
                   node + "]: toglierla");
        if (section != kVoiceLogic && keys.count("VENTORIA_VOCE"))
            refuse("la sezione [" + section + "] ha VENTORIA_VOCE=, che spetta solo a [" + kVoiceLogic +
                   "]: toglierla");
    }

    // LOGICS and LINKS.
    if (!hasItem(lines[logicsLine], kVoiceLogic)) {
        // Appended after the last item and inside any quotes, so "LOGICS=A" becomes "LOGICS=A,"
        // followed by the voice logic's name.
        Line& l = lines[logicsLine];
        insertInValue(l, listEnd(l), std::string(",") + kVoiceLogic);
        out.changes.push_back("[GLOBAL] riga cambiata: " + trim(l.body));
    }
    const std::vector<size_t> linksAt = keyLines(lines, global, "LINKS");
    if (linksAt.empty()) {
        // The new LINKS line goes directly after LOGICS; leaveSvxLinkText removes an emptied LINKS
        // line only in that position.
        insertAfter[logicsLine].push_back(classify(std::string("LINKS=") + kLink, eol));
        out.changes.push_back(std::string("[GLOBAL] riga aggiunta: LINKS=") + kLink);
    } else {
        Line& l = lines[linksAt.front()];
        if (continues(lines, linksAt.front()))
            refuse("la riga LINKS= continua su più righe: scriverla su una riga sola");
        if (!hasItem(l, kLink)) {
            const bool empty = listItems(l).empty();
            // An empty list gets the item without a leading comma.
            insertInValue(l, listEnd(l), (empty ? "" : ",") + std::string(kLink));
            out.changes.push_back("[GLOBAL] riga cambiata: " + trim(l.body));
        }
    }

    // The node logic's lines.
    std::vector<Line> nodeLines;
    const std::vector<size_t> stateAt = keyLines(lines, nodeSpan, "VENTORIA_STATO");
    // An existing VENTORIA_STATO must already name kStateFile; any other value refuses instead of
    // being overwritten.
    if (!stateAt.empty() && lines[stateAt.front()].value() != kStateFile)
        refuse("la sezione [" + node + "] ha già VENTORIA_STATO=" + lines[stateAt.front()].value() +
               ": Ventoria usa " + kStateFile + ", correggerla o toglierla e ripetere");
    out.dtmfPty = nodeKey("DTMF_CTRL_PTY");
    // A new VENTORIA_STATO goes first and DTMF_CTRL_PTY follows it. When VENTORIA_STATO already
    // exists, the DTMF line is placed right after it, which is the only place where leave removes
    // it.
    if (stateAt.empty()) {
        nodeLines.push_back(classify(std::string("VENTORIA_STATO=") + kStateFile, eol));
        out.changes.push_back("[" + node + "] riga aggiunta: VENTORIA_STATO=" + kStateFile);
    }
    if (out.dtmfPty.empty()) {
        out.dtmfPty = kDtmfPty;
        Line dtmf = classify(std::string("DTMF_CTRL_PTY=") + kDtmfPty, eol);
        if (stateAt.empty())
            nodeLines.push_back(dtmf);
        else
            insertAfter[stateAt.front()].push_back(dtmf);
        out.changes.push_back("[" + node + "] riga aggiunta: DTMF_CTRL_PTY=" + kDtmfPty);
    } else if (out.dtmfPty != kDtmfPty) {
        out.notes.push_back("[" + node + "] DTMF_CTRL_PTY=" + out.dtmfPty +
                            " del sysop mantenuto: Ventoria comanda EchoLink da lì");
    }
    if (!nodeLines.empty()) {
        // After the section's last line of its own, with the comments that follow it directly.
        size_t at = lastContent(lines, nodeSpan);
        while (at + 1 < nodeSpan.end && lines[at + 1].kind == Line::Comment) ++at;
        // The node's lines go ahead of any other lines already queued after the same index.
        auto& list = insertAfter[at];
        list.insert(list.begin(), nodeLines.begin(), nodeLines.end());
    }

    // Ventoria's sections.
    std::map<std::string, std::optional<std::map<std::string, std::string>>> existing;
    // An entry with no value means the section is absent; a present one is compared later rather
    // than rewritten.
    for (const char* s : {kVoiceLogic, kLink, kReceiver}) {
        std::vector<Span> found = named(spans, s);
        if (found.size() > 1) refuse(std::string("la sezione [") + s + "] compare più volte: lasciarne una");
        if (!found.empty()) existing[s] = keysOf(lines, found.front());
    }
    // The link's codes: those of the existing section, else free ones.
    if (existing[kLink]) {
        // The value must be exactly two entries, the node logic first and the voice logic second,
        // each with an all-digit code. For example, "SimplexLogic:91,V:92", where V is the voice
        // logic's name and the node logic is SimplexLogic, gives codes 91 and 92. A missing key
        // reads as empty and is refused.
        const std::string v = (*existing[kLink])["CONNECT_LOGICS"];
        std::vector<std::string> entries = splitList(v);
        std::vector<std::string> a =
            entries.size() == 2 ? splitList(entries[0], ':') : std::vector<std::string>{};
        std::vector<std::string> b =
            entries.size() == 2 ? splitList(entries[1], ':') : std::vector<std::string>{};
        if (a.size() != 2 || b.size() != 2 || a[0] != node || b[0] != kVoiceLogic || !digits(a[1]) ||
            !digits(b[1]))
            refuse(std::string("la sezione [") + kLink + "] esiste già con CONNECT_LOGICS=" + v +
                   " invece di " + node + ":NN," + kVoiceLogic + ":NN: correggerla o toglierla e ripetere");
        out.nodeCode = a[1];
        out.voiceCode = b[1];
    } else {
        const std::vector<std::string> nodeCmds = commandsOf(all, node);
        const std::vector<std::string> voiceCmds = commandsOf(all, kVoiceLogic);
        const std::vector<std::string> codes = codeCandidates();
        auto freeIn = [](const std::vector<std::string>& cmds, const std::string& c) {
            return std::none_of(cmds.begin(), cmds.end(), [&](const std::string& x) { return clash(x, c); });
        };
        // Takes the first code that clashes with none of the node's commands. With module IDs 1, 2
        // and 9, codes 91–99 clash with 9, 10–19 with 1 and 20–29 with 2, so the node gets 30.
        size_t k = 0;
        while (k < codes.size() && !freeIn(nodeCmds, codes[k])) ++k;
        if (k == codes.size()) refuse("nessun comando DTMF libero per il collegamento nella logica " + node);
        out.nodeCode = codes[k];
        // The search starts just after the node's code and wraps around, skipping k itself, so the
        // two codes always differ. With the node on 30, the voice logic gets the first free code
        // from 31 on.
        for (size_t j = 1; j < codes.size() && out.voiceCode.empty(); ++j) {
            const std::string& c = codes[(k + j) % codes.size()];
            if (freeIn(voiceCmds, c)) out.voiceCode = c;
        }
        if (out.voiceCode.empty()) refuse("nessun comando DTMF libero per il collegamento in VentoriaLogic");
    }
    // The receiver's port: that of the existing section, else one no section names and nothing holds.
    static const std::regex udpDev("udp:127\\.0\\.0\\.1:([0-9]{1,5})");
    if (existing[kReceiver]) {
        std::smatch m;
        const std::string dev = (*existing[kReceiver])["AUDIO_DEV"];
        if (!std::regex_match(dev, m, udpDev))
            refuse(std::string("la sezione [") + kReceiver + "] esiste già con AUDIO_DEV=" + dev +
                   " invece di udp:127.0.0.1:PORTA: correggerla o toglierla e ripetere");
        out.port = std::stoi(m[1].str());
    } else {
        const std::set<int> named = portsNamed(all);
        // Takes the first port from kFirstPort up that no section names and that portBound, if
        // set, does not report as bound.
        for (int p = kFirstPort; p <= 65535 && out.port == 0; ++p)
            if (!named.count(p) && !(input.portBound && input.portBound(p))) out.port = p;
        if (out.port == 0) refuse("nessuna porta UDP libera su 127.0.0.1 per il ricevitore di Ventoria");
    }

    // front() has a line to return, because the CALLSIGN checked above came from a key line of
    // this same section.
    const Line& callsignLine = lines[keyLines(lines, nodeSpan, "CALLSIGN").front()];
    // The raw value keeps any quotes, so the voice logic's CALLSIGN is written the same way as the
    // node's.
    const std::string rawCallsign =
        callsignLine.body.substr(callsignLine.vb, callsignLine.ve - callsignLine.vb);
    const std::vector<Expected> expected = {
        {kVoiceLogic,
         {{"TYPE", "Simplex"},
          {"RX", kReceiver},
          {"TX", "NONE"},
          {"CALLSIGN", rawCallsign},
          {"EVENT_HANDLER", out.eventHandler},
          {"VENTORIA_VOCE", "1"}},
         ""},
        {kLink,
         {{"CONNECT_LOGICS", node + ":" + out.nodeCode + "," + kVoiceLogic + ":" + out.voiceCode},
          {"DEFAULT_ACTIVE", "1"}},
         " (comandi DTMF " + out.nodeCode + " in " + node + ", " + out.voiceCode + " in " + kVoiceLogic +
             ")"},
        {kReceiver,
         {{"TYPE", "Local"},
          {"AUDIO_DEV", "udp:127.0.0.1:" + std::to_string(out.port)},
          {"AUDIO_CHANNEL", "0"},
          {"SQL_DET", "PTY"},
          {"PTY_PATH", kSquelchPty},
          {"SQL_START_DELAY", "0"},
          {"SQL_DELAY", "0"},
          {"SQL_HANGTIME", "0"},
          {"DTMF_DEC_TYPE", "NONE"}},
         " (audio udp:127.0.0.1:" + std::to_string(out.port) + ")"},
    };
    std::string block;
    for (const Expected& e : expected) {
        // A matching section is left untouched, and any difference refuses. Running the join again
        // therefore finds everything present and changes nothing.
        if (existing[e.name]) {
            compareSection(*existing[e.name], e);
            continue;
        }
        // Sections are separated by one blank line.
        block += (block.empty() ? "" : eol) + render(e.name, e.keys, eol);
        out.changes.push_back("sezione aggiunta: [" + e.name + "]" + e.what);
    }

    std::vector<Line> result;
    result.reserve(lines.size() + 8);
    // When the line before an insertion has no line ending (the file's last line), it gets one, so
    // the inserted lines start on a line of their own.
    auto addAfter = [&](size_t i) {
        auto it = insertAfter.find(i);
        if (it == insertAfter.end()) return;
        if (result.back().eol.empty()) result.back().eol = eol;
        for (const Line& l : it->second) result.push_back(l);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        result.push_back(lines[i]);
        addAfter(i);
    }
    out.text = joinLines(result);
    if (!block.empty()) {
        // A blank line before the sections (after a last line without its line end, only that end:
        // the leave takes it away again).
        if (!out.text.empty()) out.text += eol;
        out.text += block;
    }
    // Without changes, the input is returned exactly as given.
    if (out.changes.empty()) out.text = text;
    return out;
}

// Reverses the join. It first collects every non-empty EVENT_HANDLER value from every section,
// each listed once, in the order found. It then removes only what the join adds, matched by name
// and value.
SvxLinkLeftText leaveSvxLinkText(const std::string& text) {
    std::vector<Line> lines = splitLines(text);
    const std::vector<Span> spans = spansOf(lines);
    SvxLinkLeftText out;
    for (const Span& s : spans)
        for (size_t i : keyLines(lines, s, "EVENT_HANDLER"))
            if (std::string v = lines[i].value();
                !v.empty() &&
                std::find(out.eventHandlers.begin(), out.eventHandlers.end(), v) == out.eventHandlers.end())
                out.eventHandlers.push_back(v);

    // Ranges of lines to take out: [begin, end), and whether the blank line before goes too.
    struct Cut {
        size_t begin, end;
        bool section;
    };
    std::vector<Cut> cuts;
    // Both list lines lose their item in place. A LINKS line emptied that way is cut only when it
    // directly follows LOGICS, where the join adds it; otherwise it stays as an empty list.
    for (const Span& g : named(spans, "GLOBAL")) {
        for (size_t i : keyLines(lines, g, "LOGICS")) {
            if (!hasItem(lines[i], kVoiceLogic)) continue;
            if (continues(lines, i))
                refuse("la riga LOGICS= continua su più righe: scriverla su una riga sola");
            removeItem(lines[i], kVoiceLogic);
            out.changes.push_back("[GLOBAL] riga cambiata: " + trim(lines[i].body));
        }
        for (size_t i : keyLines(lines, g, "LINKS")) {
            if (!hasItem(lines[i], kLink)) continue;
            if (continues(lines, i))
                refuse("la riga LINKS= continua su più righe: scriverla su una riga sola");
            removeItem(lines[i], kLink);
            if (listItems(lines[i]).empty() && i > 0 && lines[i - 1].isKey("LOGICS")) {
                cuts.push_back({i, i + 1, false});
                out.changes.push_back(std::string("[GLOBAL] riga tolta: LINKS=") + kLink);
            } else {
                out.changes.push_back("[GLOBAL] riga cambiata: " + trim(lines[i].body));
            }
        }
    }
    for (const Span& s : spans) {
        if (s.name == kVoiceLogic || s.name == kLink || s.name == kReceiver) continue;
        // Only a VENTORIA_STATO equal to kStateFile is cut. The DTMF_CTRL_PTY is cut with it only
        // when it is the very next line and equals kDtmfPty.
        for (size_t i : keyLines(lines, s, "VENTORIA_STATO")) {
            if (lines[i].value() != kStateFile) continue;
            size_t end = i + 1;
            out.changes.push_back("[" + s.name + "] riga tolta: VENTORIA_STATO=" + kStateFile);
            if (end < s.end && lines[end].isKey("DTMF_CTRL_PTY") && lines[end].value() == kDtmfPty) {
                ++end;
                out.changes.push_back("[" + s.name + "] riga tolta: DTMF_CTRL_PTY=" + kDtmfPty);
            }
            cuts.push_back({i, end, false});
        }
    }
    for (const Span& s : spans) {
        if (s.name != kVoiceLogic && s.name != kLink && s.name != kReceiver) continue;
        // A cut covers the header to the last key. Comments or blank lines that follow it stay in
        // the file.
        cuts.push_back({s.header, lastContent(lines, s) + 1, true});
        out.changes.push_back("sezione tolta: [" + s.name + "]");
    }
    // Cutting from the highest index down keeps the indices of the cuts still to come valid.
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.begin > b.begin; });
    for (const Cut& c : cuts) {
        // Checked before erasing, so "at the end" refers to the file as it was before this cut.
        const bool atEnd = c.end == lines.size();
        lines.erase(lines.begin() + long(c.begin), lines.begin() + long(c.end));
        if (!c.section || c.begin == 0) continue;
        // The blank line the join put before a section goes with it. If there is none and the cut
        // reached the end, the line ending the join added is cleared. Example: the join turns
        // "X=1" into "X=1\n" followed by the sections, and the leave gives back "X=1".
        if (lines[c.begin - 1].kind == Line::Blank && lines[c.begin - 1].body.empty())
            lines.erase(lines.begin() + long(c.begin - 1));
        else if (atEnd)
            lines[c.begin - 1].eol.clear();  // the join gave the file's last line its line end
    }
    // Unchanged input is returned byte for byte.
    out.text = out.changes.empty() ? text : joinLines(lines);
    return out;
}

}  // namespace ventoria
