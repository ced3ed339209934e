// ventoria-headless --collega-svxlink and --scollega-svxlink: the edit of svxlink.conf on its text
// (a table of configurations, each joined, joined again and left), the refusals, and the files in
// a root folder of the test's own.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "backend/VentoriaBackendSupport.h"
#include "platform/svxlink/SvxLinkJoin.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;
using svxtest::readAll;
using svxtest::writeAll;

const char* kDebianConfig = "/etc/svxlink/svxlink.conf";

// Replaces only the first occurrence and throws when the text is absent, so a table entry whose
// anchor no longer matches its sample fails loudly instead of silently yielding an unchanged
// expected text.
std::string replaceOnce(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    if (at == std::string::npos) throw std::logic_error("not in the text: " + from);
    return s.replace(at, from.size(), to);
}

// The sections of the *.conf files of a CFG_DIR.
SvxLinkSections cfgDir(const fs::path& dir) {
    // Files are sorted by path before parsing because directory_iterator gives no fixed order, and
    // all of them are parsed into the same SvxLinkSections, one after another.
    SvxLinkSections out;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".conf") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) parseSvxLinkIni(readAll(f), out);
    return out;
}

// Builds the three sections a join is expected to append, and their order. `codes` is
// "nodeCode,voiceCode": for "10,11" with node "RepeaterLogic" the link line reads
// CONNECT_LOGICS=RepeaterLogic:10,VentoriaLogic:11. The port goes into VentoriaRx's AUDIO_DEV, and
// `callsign` is copied verbatim, quotes included.
std::string sections(const std::string& node, const std::string& callsign, const std::string& codes, int port,
                     const std::string& eol = "\n") {
    std::string s = "[VentoriaLogic]\nTYPE=Simplex\nRX=VentoriaRx\nTX=NONE\nCALLSIGN=" + callsign +
                    "\nEVENT_HANDLER=/usr/share/svxlink/events.tcl\nVENTORIA_VOCE=1\n\n"
                    "[VentoriaLink]\nCONNECT_LOGICS=" +
                    node + ":" + codes.substr(0, codes.find(',')) +
                    ",VentoriaLogic:" + codes.substr(codes.find(',') + 1) +
                    "\nDEFAULT_ACTIVE=1\n\n"
                    "[VentoriaRx]\nTYPE=Local\nAUDIO_DEV=udp:127.0.0.1:" +
                    std::to_string(port) +
                    "\nAUDIO_CHANNEL=0\nSQL_DET=PTY\nPTY_PATH=/var/lib/ventoria/squelch\nSQL_START_DELAY=0\n"
                    "SQL_DELAY=0\nSQL_HANGTIME=0\nDTMF_DEC_TYPE=NONE\n";
    std::string out;
    // Rewrites every '\n' as `eol`, so the same sections can be compared against a file with
    // "\r\n" line ends.
    for (char c : s) out += c == '\n' ? eol : std::string(1, c);
    return out;
}

// One row of the table: the file before the join, the sections read from CFG_DIR, the ports a
// probe reports as bound, and the exact bytes expected after the join.
struct TextCase {
    std::string name;
    std::string original;
    SvxLinkSections otherFiles;
    std::set<int> bound;  // ports taken on the "machine"
    std::string expected;
    fs::path copyCfgDir = {};  // the files tests on disk copy into the root's svxlink.d
};

// The table always has the four inline cases; the Debian one is added only when the host has that
// file. This is why the first test asserts at least four.
std::vector<TextCase> textCases() {
    std::vector<TextCase> cases;

    if (fs::exists(kDebianConfig)) {
        // Debian's shipped file: LOGICS=SimplexLogic, no LINKS (only commented out), the modules'
        // IDs 0..3 in svxlink.d, a LinkToR4 section that names SimplexLogic:92 but is not in LINKS.
        const std::string debian = readAll(kDebianConfig);
        // The expected Debian result adds VentoriaLogic to LOGICS and puts a new LINKS line right
        // after it, since the shipped file has only a commented one.
        std::string expected = replaceOnce(debian, "\nLOGICS=SimplexLogic\n",
                                           "\nLOGICS=SimplexLogic,VentoriaLogic\nLINKS=VentoriaLink\n");
        // The state and DTMF lines are placed after the commented DTMF_CTRL_PTY line that closes
        // the node logic's section.
        expected =
            replaceOnce(expected, "#DTMF_CTRL_PTY=/dev/shm/simplex_dtmf_ctrl\n",
                        "#DTMF_CTRL_PTY=/dev/shm/simplex_dtmf_ctrl\nVENTORIA_STATO=/var/lib/ventoria/stato\n"
                        "DTMF_CTRL_PTY=/var/lib/ventoria/dtmf\n");
        // Codes 91 and 92 are expected even though the unlisted LinkToR4 section names
        // SimplexLogic:92.
        expected += "\n" + sections("SimplexLogic", "MYCALL", "91,92", 41002);
        // copyCfgDir is set only here, so the file test copies the real svxlink.d instead of
        // writing one file per section of otherFiles.
        cases.push_back({"Debian's svxlink.conf",
                         debian,
                         cfgDir("/etc/svxlink/svxlink.d"),
                         {},
                         expected,
                         "/etc/svxlink/svxlink.d"});
    }

    const std::string repeater = R"(# Ripetitore di prova
[GLOBAL]
LOGICS=RepeaterLogic
CFG_DIR=svxlink.d
CARD_SAMPLE_RATE=48000

[RepeaterLogic]
TYPE=Repeater
RX=Rx1
TX=Tx1
MODULES=ModuleEchoLink
CALLSIGN=IR0RPT
EVENT_HANDLER=/usr/share/svxlink/events.tcl
ONLINE_CMD=998877
IDLE_TIMEOUT=30

[Rx1]
TYPE=Local
AUDIO_DEV=alsa:plughw:0

[Tx1]
TYPE=Local
AUDIO_DEV=alsa:plughw:0
TIMEOUT=300
)";
    // LOGICS is extended in place and LINKS is inserted right after it, because the sample has no
    // LINKS line.
    std::string repeaterJoined = replaceOnce(repeater, "LOGICS=RepeaterLogic\n",
                                             "LOGICS=RepeaterLogic,VentoriaLogic\nLINKS=VentoriaLink\n");
    // The node logic has no DTMF_CTRL_PTY, so both the state line and a DTMF_CTRL_PTY line are
    // expected after its last key.
    repeaterJoined = replaceOnce(repeaterJoined, "IDLE_TIMEOUT=30\n",
                                 "IDLE_TIMEOUT=30\nVENTORIA_STATO=/var/lib/ventoria/stato\n"
                                 "DTMF_CTRL_PTY=/var/lib/ventoria/dtmf\n");
    // EchoLink's ID 9 takes 91..99 in the repeater's logic; ONLINE_CMD 998877 too.
    repeaterJoined += "\n" + sections("RepeaterLogic", "IR0RPT", "10,11", 41002);
    // otherFiles stands in for CFG_DIR here as a single ModuleEchoLink section with ID 9, whose
    // codes push the expected pair to 10,11.
    cases.push_back({"repeater node", repeater, {{"ModuleEchoLink", {{"ID", "9"}}}}, {}, repeaterJoined});

    const std::string withLinks = R"([GLOBAL]
LOGICS=SimplexLogic,ReflectorLogic
LINKS=LinkToR4

[SimplexLogic]
TYPE=Simplex
RX=Rx1
TX=Tx1
CALLSIGN=IQ0ABC
EVENT_HANDLER=/usr/share/svxlink/events.tcl

[ReflectorLogic]
TYPE=Reflector
HOST=127.0.0.1
PORT=5300
CALLSIGN="IQ0ABC"

[LinkToR4]
CONNECT_LOGICS=SimplexLogic:91:SK3AB,ReflectorLogic:92:SK3CD
TIMEOUT=300

[Rx1]
TYPE=Local
AUDIO_DEV=udp:127.0.0.1:41002

[Tx1]
TYPE=Local
AUDIO_DEV=udp:127.0.0.1:41005
PTT_TYPE=NONE)";
    // With LINKS already present, the join appends to both lists rather than adding a second LINKS
    // line.
    std::string linksJoined = replaceOnce(withLinks, "LOGICS=SimplexLogic,ReflectorLogic\nLINKS=LinkToR4\n",
                                          "LOGICS=SimplexLogic,ReflectorLogic,VentoriaLogic\n"
                                          "LINKS=LinkToR4,VentoriaLink\n");
    linksJoined =
        replaceOnce(linksJoined, "EVENT_HANDLER=/usr/share/svxlink/events.tcl\n",
                    "EVENT_HANDLER=/usr/share/svxlink/events.tcl\nVENTORIA_STATO=/var/lib/ventoria/stato\n"
                    "DTMF_CTRL_PTY=/var/lib/ventoria/dtmf\n");
    // 41002 is the receiver's, 41003 is taken on the machine; 91 is LinkToR4's in SimplexLogic.
    // The file has no line end after its last line: only that is added before the sections.
    linksJoined += "\n" + sections("SimplexLogic", "IQ0ABC", "92,93", 41004);
    // The port trace: 41002 is in Rx1's AUDIO_DEV and 41003 is reported bound, so 41004 is the
    // first one expected.
    cases.push_back({"LINKS already there, no last line end", withLinks, {}, {41003}, linksJoined});

    const std::string commented = R"(# Nodo con commenti
[GLOBAL]
# le logiche del nodo
LOGICS="SimplexLogic"
#LINKS=LinkToR4
TIMESTAMP_FORMAT="%c"

[SimplexLogic]
TYPE=Simplex
CALLSIGN="IQ0XYZ"
EVENT_HANDLER="/usr/share/svxlink/events.tcl"
DTMF_CTRL_PTY=/dev/shm/dtmf_del_sysop
MODULES=ModuleHelp,ModuleParrot
#STATE_PTY=/var/run/svxlink/state
#QSO_RECORDER=8:QsoRecorder

# il ricevitore
[Rx1]
TYPE=Local
DESCRIPTION="riga uno\n"
	"riga due = tre\n"
)";
    // The quotes around the value stay, with the new logic placed inside them, and LINKS is added
    // because the only LINKS line is commented out.
    std::string commentedJoined = replaceOnce(commented, "LOGICS=\"SimplexLogic\"\n",
                                              "LOGICS=\"SimplexLogic,VentoriaLogic\"\nLINKS=VentoriaLink\n");
    // The sysop's DTMF_CTRL_PTY stays; the line goes after the comments that close the section.
    commentedJoined = replaceOnce(commentedJoined, "#QSO_RECORDER=8:QsoRecorder\n",
                                  "#QSO_RECORDER=8:QsoRecorder\nVENTORIA_STATO=/var/lib/ventoria/stato\n");
    // The quoted callsign is expected to be copied with its quotes into VentoriaLogic's CALLSIGN.
    commentedJoined += "\n" + sections("SimplexLogic", "\"IQ0XYZ\"", "91,92", 41002);
    cases.push_back({"comments and quoted values",
                     commented,
                     {{"ModuleHelp", {{"ID", "0"}}}, {"ModuleParrot", {{"ID", "1"}}}},
                     {},
                     commentedJoined});

    // Every line end is "\r\n", and the file ends with one, so the join is expected to keep that
    // style, including the blank line before the appended sections.
    const std::string crlf =
        "[GLOBAL]\r\nLOGICS=SimplexLogic\r\n\r\n[SimplexLogic]\r\nTYPE=Simplex\r\nCALLSIGN=IQ0CR\r\n"
        "EVENT_HANDLER=/usr/share/svxlink/events.tcl\r\n\r\n[Rx1]\r\nTYPE=Local\r\n";
    const std::string crlfJoined =
        "[GLOBAL]\r\nLOGICS=SimplexLogic,VentoriaLogic\r\nLINKS=VentoriaLink\r\n\r\n[SimplexLogic]\r\n"
        "TYPE=Simplex\r\nCALLSIGN=IQ0CR\r\nEVENT_HANDLER=/usr/share/svxlink/events.tcl\r\n"
        "VENTORIA_STATO=/var/lib/ventoria/stato\r\nDTMF_CTRL_PTY=/var/lib/ventoria/dtmf\r\n\r\n[Rx1]\r\n"
        "TYPE=Local\r\n\r\n" +
        sections("SimplexLogic", "IQ0CR", "91,92", 41002, "\r\n");
    cases.push_back({"Windows line ends", crlf, {}, {}, crlfJoined});
    return cases;
}

// The lambda copies the case's bound set, so the input can be used after `c` is gone; only ports
// in that set count as bound.
SvxLinkJoinInput inputFor(const TextCase& c) {
    SvxLinkJoinInput in;
    in.otherFiles = c.otherFiles;
    in.portBound = [bound = c.bound](int p) { return bound.count(p) > 0; };
    return in;
}

// For each case: the join gives the exact bytes, a second join is a no-op, leaving restores the
// original bytes, and leaving an unjoined file changes nothing.
TEST(SvxLinkJoinText, EachConfigurationIsJoinedThenLeftAsItWas) {
    const std::vector<TextCase> cases = textCases();
    ASSERT_GE(cases.size(), 4u);
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SvxLinkJoinedText joined = joinSvxLinkText(c.original, inputFor(c));
        EXPECT_EQ(joined.text, c.expected);
        EXPECT_FALSE(joined.changes.empty());

        // A second join finds everything in place.
        const SvxLinkJoinedText again = joinSvxLinkText(joined.text, inputFor(c));
        // The streamed message is built only when the expectation fails, so front() is reached
        // only on a non-empty list.
        EXPECT_TRUE(again.changes.empty()) << again.changes.front();
        EXPECT_EQ(again.text, joined.text);
        EXPECT_EQ(again.port, joined.port);
        EXPECT_EQ(again.nodeCode, joined.nodeCode);

        // The leave gives back the original bytes, and a second leave finds nothing.
        const SvxLinkLeftText left = leaveSvxLinkText(joined.text);
        EXPECT_EQ(left.text, c.original);
        EXPECT_TRUE(leaveSvxLinkText(left.text).changes.empty());
        EXPECT_EQ(leaveSvxLinkText(c.original).text, c.original);
    }
}

TEST(SvxLinkJoinText, WhatTheJoinFoundIsToldBack) {
    const std::vector<TextCase> cases = textCases();
    // The dereference relies on this case always being in the table; only the Debian case is
    // conditional.
    const TextCase& commented = *std::find_if(
        cases.begin(), cases.end(), [](const TextCase& c) { return c.name == "comments and quoted values"; });
    const SvxLinkJoinedText j = joinSvxLinkText(commented.original, inputFor(commented));
    EXPECT_EQ(j.nodeLogic, "SimplexLogic");
    EXPECT_EQ(j.eventHandler, "/usr/share/svxlink/events.tcl");
    EXPECT_EQ(j.dtmfPty, "/dev/shm/dtmf_del_sysop");
    // The join keeps the sysop's existing DTMF_CTRL_PTY and reports it in exactly one note that
    // names that path.
    ASSERT_EQ(j.notes.size(), 1u);
    EXPECT_NE(j.notes[0].find("/dev/shm/dtmf_del_sysop"), std::string::npos);
    // The joined text reads back as the configuration the backend needs.
    SvxLinkSections s;
    parseSvxLinkIni(j.text, s);
    // Parsing the joined text back through the backend's own reader checks that the appended
    // sections carry the values the backend reads: logics, state file, squelch PTY, port and the
    // sysop's DTMF PTY.
    const SvxLinkSetup setup = svxLinkSetupFrom(s, "svxlink.conf");
    EXPECT_EQ(setup.nodeLogic, "SimplexLogic");
    EXPECT_EQ(setup.voiceLogic, "VentoriaLogic");
    EXPECT_EQ(setup.stateFile, "/var/lib/ventoria/stato");
    EXPECT_EQ(setup.squelchPty, "/var/lib/ventoria/squelch");
    EXPECT_EQ(setup.voicePort, 41002);
    EXPECT_EQ(setup.dtmfPty, "/dev/shm/dtmf_del_sysop");
}

TEST(SvxLinkJoinText, TheNodeLogicAmongSeveralIsTheSysopsChoiceAndIsFoundAgainLater) {
    const std::string two =
        "[GLOBAL]\nLOGICS=SimplexLogic,RepeaterLogic\n\n[SimplexLogic]\nTYPE=Simplex\nCALLSIGN=IQ0S\n"
        "EVENT_HANDLER=/usr/share/svxlink/events.tcl\n\n[RepeaterLogic]\nTYPE=Repeater\nCALLSIGN=IQ0R\n"
        "EVENT_HANDLER=/usr/share/svxlink/events.tcl\n";
    // With two node logics and no nodeLogic given, the join must throw SvxLinkJoinRefused whose
    // message points at the --logica option.
    try {
        joinSvxLinkText(two, {});
        FAIL() << "two node logics were accepted without a choice";
    } catch (const SvxLinkJoinRefused& e) {
        EXPECT_NE(std::string(e.what()).find("--logica"), std::string::npos) << e.what();
    }
    SvxLinkJoinInput chosen;
    chosen.nodeLogic = "RepeaterLogic";
    // Choosing RepeaterLogic puts the state lines under it and links it with codes 91 and 92.
    const SvxLinkJoinedText j = joinSvxLinkText(two, chosen);
    EXPECT_NE(j.text.find("IQ0R\nEVENT_HANDLER=/usr/share/svxlink/events.tcl\nVENTORIA_STATO="),
              std::string::npos);
    EXPECT_NE(j.text.find("CONNECT_LOGICS=RepeaterLogic:91,VentoriaLogic:92"), std::string::npos);
    // Later runs need no choice: the logic with VENTORIA_STATO is the node's.
    EXPECT_TRUE(joinSvxLinkText(j.text, {}).changes.empty());
    EXPECT_EQ(leaveSvxLinkText(j.text).text, two);
}

TEST(SvxLinkJoinText, ConfigurationsItCannotChangeSafelyAreRefused) {
    const std::string node =
        "[SimplexLogic]\nTYPE=Simplex\nCALLSIGN=IQ0S\nEVENT_HANDLER=/usr/share/svxlink/events.tcl\n";
    const std::string good = "[GLOBAL]\nLOGICS=SimplexLogic\n\n" + node;
    // `joined` is the base for the refusals of already present Ventoria sections: each variant
    // alters one value of a correctly joined file.
    const std::string joined = joinSvxLinkText(good, {}).text;
    struct Refusal {
        std::string name, text, expected;
        SvxLinkSections otherFiles = {};
    };
    // Each row pairs a text the join must refuse with a fragment of its message. The last row
    // passes a GLOBAL/LOGICS section through otherFiles, the way a CFG_DIR file that redefines
    // LOGICS would appear.
    const std::vector<Refusal> refusals = {
        {"no [GLOBAL]", node, "manca la sezione [GLOBAL]"},
        {"no LOGICS", "[GLOBAL]\nCFG_DIR=svxlink.d\n\n" + node, "manca la riga LOGICS="},
        {"LOGICS twice", "[GLOBAL]\nLOGICS=SimplexLogic\nLOGICS=SimplexLogic\n\n" + node,
         "LOGICS= compare più volte"},
        {"[GLOBAL] twice", "[GLOBAL]\nLOGICS=SimplexLogic\n\n" + node + "\n[GLOBAL]\nCFG_DIR=x\n",
         "[GLOBAL] compare più volte"},
        {"LOGICS over two lines", "[GLOBAL]\nLOGICS=\"SimplexLogic,\"\n  \"Other\"\n\n" + node,
         "continua su più righe"},
        {"DTMF_CTRL_PTY twice in the node logic", good + "DTMF_CTRL_PTY=/tmp/a\nDTMF_CTRL_PTY=/tmp/b\n",
         "DTMF_CTRL_PTY= compare più volte"},
        {"no EVENT_HANDLER", "[GLOBAL]\nLOGICS=SimplexLogic\n\n[SimplexLogic]\nTYPE=Simplex\nCALLSIGN=IQ0S\n",
         "manca la riga EVENT_HANDLER="},
        {"no node logic", "[GLOBAL]\nLOGICS=ReflectorLogic\n\n[ReflectorLogic]\nTYPE=Reflector\n",
         "nessuna logica di LOGICS="},
        {"another state file", good + "VENTORIA_STATO=/tmp/stato\n", "ha già VENTORIA_STATO=/tmp/stato"},
        {"a VentoriaLogic of another form",
         replaceOnce(joined, "CALLSIGN=IQ0S\nEVENT_HANDLER=/usr/share/svxlink/events.tcl\nVENTORIA_VOCE",
                     "CALLSIGN=IQ0T\nEVENT_HANDLER=/usr/share/svxlink/events.tcl\nVENTORIA_VOCE"),
         "[VentoriaLogic] esiste già con CALLSIGN=IQ0T"},
        {"a VentoriaLogic with a line more",
         replaceOnce(joined, "VENTORIA_VOCE=1\n", "VENTORIA_VOCE=1\nDEFAULT_LANG=it_IT\n"),
         "[VentoriaLogic] esiste già con la riga DEFAULT_LANG=it_IT"},
        {"a VentoriaRx on a sound card", replaceOnce(joined, "udp:127.0.0.1:41002", "alsa:plughw:1"),
         "[VentoriaRx] esiste già con AUDIO_DEV=alsa:plughw:1"},
        {"a VentoriaLink to another logic", replaceOnce(joined, "=SimplexLogic:91", "=OtherLogic:91"),
         "[VentoriaLink] esiste già con CONNECT_LOGICS=OtherLogic:91"},
        {"LOGICS set again in CFG_DIR", good, "CFG_DIR ridefinisce LOGICS", {{"GLOBAL", {{"LOGICS", "X"}}}}},
    };
    // ADD_FAILURE rather than FAIL, so one accepted text does not stop the remaining rows from
    // being checked.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        SvxLinkJoinInput in;
        in.otherFiles = r.otherFiles;
        try {
            joinSvxLinkText(r.text, in);
            ADD_FAILURE() << "accepted";
        } catch (const SvxLinkJoinRefused& e) {
            EXPECT_NE(std::string(e.what()).find(r.expected), std::string::npos) << e.what();
        }
    }
}

// ---- The files, in a root folder of the test's own ----

// Every entry under a folder: kind, owner, mode, and the content or the link's target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Keyed by path relative to `dir`, so two snapshots of the same tree compare equal only if
    // every entry's owner, group, mode and content or link target match; this does not include
    // times.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // lstat, so a symlink is recorded as a link with its target rather than as the file it
        // points to.
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string what = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                           std::to_string(st.st_mode) + " ";
        if (S_ISLNK(st.st_mode))
            what += "-> " + fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode))
            what += readAll(it->path());
        out[fs::relative(it->path(), dir).string()] = what;
    }
    return out;
}

std::string currentUser() {
    // Yields an empty name when the effective uid has no passwd entry.
    struct passwd* p = ::getpwuid(::geteuid());
    return p ? p->pw_name : "";
}

// A machine in a folder: SvxLink's share folder, its defaults file, Ventoria's program folder.
struct Machine {
    // mkdtemp fills in the XXXXXX in place, which is why it is given base's own writable buffer
    // before `root` is set from it.
    Machine() {
        std::string base = (fs::temp_directory_path() / "ventoria-collega-XXXXXX").string();
        if (!::mkdtemp(base.data())) throw std::runtime_error("mkdtemp");
        root = base;
        writeAll(root / "usr/share/svxlink/events.tcl", "# SvxLink's event handler\n");
        // Debian's unit runs SvxLink as svxlink; a test run without root can only give files to itself.
        writeAll(root / "etc/default/svxlink",
                 "# The user to run the SvxLink server as\nRUNASUSER=" + user() + "\n");
        // The program folder lies inside the root but outside the paths the join edits, and its
        // ventoria.tcl is what the join's symlink must point to.
        program = root / "programma";
        writeAll(program / "share/svxlink/ventoria.tcl", "# Ventoria's event script\n");
    }
    ~Machine() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Under root the expected owner is the svxlink user; otherwise it is the current user,
    // matching the RUNASUSER written into the defaults file.
    static std::string user() { return ::geteuid() == 0 ? "svxlink" : currentUser(); }
    // Points the join at this root and program folder; other options keep their defaults unless a
    // test sets them.
    SvxLinkJoinOptions options() const {
        SvxLinkJoinOptions o;
        o.root = root;
        o.programFolder = program;
        return o;
    }
    fs::path conf() const { return root / "etc/svxlink/svxlink.conf"; }
    fs::path root, program;
};

// File tests skip when Machine::user() has no passwd entry, since ownership checks look it up.
bool haveSvxLinkUser() {
    return ::getpwnam(Machine::user().c_str()) != nullptr;
}

TEST(SvxLinkJoinFiles, JoinTwiceThenLeaveTwiceOnEachConfiguration) {
    if (!haveSvxLinkUser()) GTEST_SKIP() << "no user " << Machine::user();
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.name);
        Machine m;
        writeAll(m.conf(), c.original);
        ::chmod(m.conf().c_str(), 0640);
        if (!c.copyCfgDir.empty()) {
            fs::copy(c.copyCfgDir, m.root / "etc/svxlink/svxlink.d", fs::copy_options::recursive);
        } else {
            // Without a real folder to copy, each otherFiles section is written as its own
            // "<section>.conf" under svxlink.d.
            for (const auto& [section, keys] : c.otherFiles) {
                std::string text = "[" + section + "]\n";
                for (const auto& [k, v] : keys) text += k + "=" + v + "\n";
                writeAll(m.root / "etc/svxlink/svxlink.d" / (section + ".conf"), text);
            }
        }

        const SvxLinkJoinReport joined = joinSvxLinkNode(m.options());
        EXPECT_TRUE(joined.changed);
        // The text of the table, with the port the machine had free (the table's may be taken here).
        const std::string conf = readAll(m.conf());
        // rfind takes the last udp AUDIO_DEV, which is VentoriaRx's in the appended sections; the
        // links case has earlier udp lines in Rx1 and Tx1.
        const size_t portAt = conf.rfind("AUDIO_DEV=udp:127.0.0.1:");
        ASSERT_NE(portAt, std::string::npos);
        const std::string port = conf.substr(portAt + 24, conf.find_first_of("\r\n", portAt) - portAt - 24);
        std::string expected = c.expected;
        const size_t expectedAt = expected.rfind("AUDIO_DEV=udp:127.0.0.1:") + 24;
        // Exactly five characters are replaced because every port in the table is five digits,
        // such as 41002 or 41004.
        expected.replace(expectedAt, 5, port);
        EXPECT_EQ(conf, expected);
        struct stat st {};
        ASSERT_EQ(::stat(m.conf().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its mode";

        // The backup beside it holds the original bytes.
        std::vector<fs::path> backups;
        // rfind with position 0 is a prefix test: only names starting with the backup prefix
        // count, and exactly one is expected.
        for (const auto& e : fs::directory_iterator(m.conf().parent_path()))
            if (e.path().filename().string().rfind("svxlink.conf.ventoria-backup-", 0) == 0)
                backups.push_back(e.path());
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(readAll(backups[0]), c.original);

        const fs::path link = m.root / "usr/share/svxlink/events.d/local/ventoria.tcl";
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), m.program / "share/svxlink/ventoria.tcl");
        // The state folder must be owned by the service user with mode 0750.
        const fs::path state = m.root / "var/lib/ventoria";
        ASSERT_EQ(::stat(state.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::getpwnam(Machine::user().c_str())->pw_uid);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        EXPECT_EQ(readAll(m.root / "etc/systemd/system/ventoria.service.d/svxlink.conf"),
                  svxLinkDropIn(Machine::user()));
        // The drop-in is expected to set the service user and the ventoria group under [Service].
        EXPECT_NE(svxLinkDropIn(Machine::user())
                      .find("\n[Service]\nUser=" + Machine::user() + "\nGroup=ventoria\n"),
                  std::string::npos);

        // The second join changes nothing at all.
        const auto before = snapshot(m.root);
        const SvxLinkJoinReport again = joinSvxLinkNode(m.options());
        EXPECT_FALSE(again.changed);
        EXPECT_NE(again.lines.front().find("Nessuna modifica"), std::string::npos);
        EXPECT_EQ(snapshot(m.root), before);

        // The leave: the original bytes, no link, no drop-in; the state folder stays.
        writeAll(state / "stato", "versione 1\n");
        const SvxLinkJoinReport left = leaveSvxLinkNode(m.options());
        EXPECT_TRUE(left.changed);
        EXPECT_EQ(readAll(m.conf()), c.original);
        // symlink_status, so a dangling link still counts as existing; plain exists would follow
        // the link.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        EXPECT_FALSE(fs::exists(m.root / "usr/share/svxlink/events.d/local"));
        EXPECT_FALSE(fs::exists(m.root / "etc/systemd/system/ventoria.service.d"));
        EXPECT_EQ(readAll(state / "stato"), "versione 1\n");
        const auto after = snapshot(m.root);
        // A second leave must report no change and leave the tree exactly as the first one did.
        EXPECT_FALSE(leaveSvxLinkNode(m.options()).changed);
        EXPECT_EQ(snapshot(m.root), after);

        // Told to, the leave takes the state folder too.
        SvxLinkJoinOptions all = m.options();
        // Only with removeState set does the leave delete the state folder.
        all.removeState = true;
        EXPECT_TRUE(leaveSvxLinkNode(all).changed);
        EXPECT_FALSE(fs::exists(state));
    }
}

TEST(SvxLinkJoinFiles, ARefusedConfigurationLeavesTheMachineAsItWas) {
    if (!haveSvxLinkUser()) GTEST_SKIP() << "no user " << Machine::user();
    Machine m;
    // Two node logics with no choice make the join refuse before touching any file.
    writeAll(m.conf(),
             "[GLOBAL]\nLOGICS=SimplexLogic,RepeaterLogic\n\n[SimplexLogic]\nTYPE=Simplex\n"
             "CALLSIGN=A\nEVENT_HANDLER=/usr/share/svxlink/events.tcl\n\n[RepeaterLogic]\nTYPE=Repeater\n"
             "CALLSIGN=B\nEVENT_HANDLER=/usr/share/svxlink/events.tcl\n");
    const auto before = snapshot(m.root);
    try {
        joinSvxLinkNode(m.options());
        FAIL() << "accepted";
    } catch (const SvxLinkJoinRefused& e) {
        // The refusal names the configuration path and the --logica option.
        EXPECT_NE(std::string(e.what()).find(m.conf().string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("--logica"), std::string::npos) << e.what();
    }
    EXPECT_EQ(snapshot(m.root), before);

    // A missing configuration, and a missing event script in the program folder.
    fs::remove(m.conf());
    // A missing svxlink.conf is refused.
    EXPECT_THROW(joinSvxLinkNode(m.options()), SvxLinkJoinRefused);
    writeAll(m.conf(),
             "[GLOBAL]\nLOGICS=SimplexLogic\n\n[SimplexLogic]\nTYPE=Simplex\nCALLSIGN=A\n"
             "EVENT_HANDLER=/usr/share/svxlink/events.tcl\n");
    // A missing event script is also refused, with the tree unchanged.
    fs::remove(m.program / "share/svxlink/ventoria.tcl");
    const auto noScript = snapshot(m.root);
    EXPECT_THROW(joinSvxLinkNode(m.options()), SvxLinkJoinRefused);
    EXPECT_EQ(snapshot(m.root), noScript);
}

TEST(SvxLinkJoinFiles, AStepThatFailsUndoesTheStepsBeforeIt) {
    if (!haveSvxLinkUser()) GTEST_SKIP() << "no user " << Machine::user();
    Machine m;
    writeAll(m.conf(),
             "[GLOBAL]\nLOGICS=SimplexLogic\n\n[SimplexLogic]\nTYPE=Simplex\nCALLSIGN=A\n"
             "EVENT_HANDLER=/usr/share/svxlink/events.tcl\n");
    // The drop-in's folder cannot be made: a file stands in its place.
    writeAll(m.root / "etc/systemd/system/ventoria.service.d", "not a folder\n");
    const auto before = snapshot(m.root);
    try {
        joinSvxLinkNode(m.options());
        FAIL() << "accepted";
    } catch (const SvxLinkJoinRefused& e) {
        // The message must say nothing was left half done, and the snapshot check below shows that
        // every earlier change was undone.
        EXPECT_NE(std::string(e.what()).find("nulla è stato lasciato a metà"), std::string::npos) << e.what();
    }
    auto after = snapshot(m.root);
    EXPECT_EQ(after, before);
}

TEST(SvxLinkJoinFiles, TheServicesOwnFilesGoToSvxLinksUserAndBack) {
    // chown to other users needs root, so this test runs only as root and only when both svxlink
    // and nobody exist.
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    if (!haveSvxLinkUser() || !::getpwnam("nobody")) GTEST_SKIP() << "no users svxlink and nobody";
    Machine m;
    writeAll(m.conf(),
             "[GLOBAL]\nLOGICS=SimplexLogic\n\n[SimplexLogic]\nTYPE=Simplex\nCALLSIGN=A\n"
             "EVENT_HANDLER=/usr/share/svxlink/events.tcl\n");
    // The program folder's files, as the service left them running as its own user.
    const fs::path files = m.root / m.program.relative_path();
    writeAll(files / "opzioni.ini", "x\n");
    writeAll(files / "img/mappa.png", "y\n");
    writeAll(files / "installato.txt", "z\n");
    // The pw_uid values are copied at once, because getpwnam's result may be overwritten by the
    // next call.
    const uid_t nobody = ::getpwnam("nobody")->pw_uid;
    const uid_t svxlink = ::getpwnam("svxlink")->pw_uid;
    // gid_t(-1) leaves the group unchanged. Two files go to nobody, and installato.txt keeps
    // root's uid 0.
    ASSERT_EQ(::chown((files / "opzioni.ini").c_str(), nobody, gid_t(-1)), 0);
    ASSERT_EQ(::chown((files / "img/mappa.png").c_str(), nobody, gid_t(-1)), 0);
    SvxLinkJoinOptions o = m.options();
    // With serviceUser set to nobody, the join is expected to hand nobody's files in the program
    // folder to svxlink and leave root's file alone.
    o.serviceUser = "nobody";
    auto owner = [](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_uid;
    };
    const SvxLinkJoinReport joined = joinSvxLinkNode(o);
    EXPECT_EQ(owner(files / "opzioni.ini"), svxlink);
    EXPECT_EQ(owner(files / "img/mappa.png"), svxlink);
    EXPECT_EQ(owner(files / "installato.txt"), 0u);
    bool told = false;
    // The report must mention the two moved files through the "2 file di" fragment in one of its
    // lines.
    for (const std::string& l : joined.lines) told |= l.find("2 file di") != std::string::npos;
    EXPECT_TRUE(told);
    // The leave is expected to return exactly those two files to nobody, while installato.txt
    // stays owned by root.
    leaveSvxLinkNode(o);
    EXPECT_EQ(owner(files / "opzioni.ini"), nobody);
    EXPECT_EQ(owner(files / "img/mappa.png"), nobody);
    EXPECT_EQ(owner(files / "installato.txt"), 0u);
}

}  // namespace
}  // namespace ventoria
