// The files of the join and the leave: svxlink.conf (backup, then replaced whole), the event
// script's link, the state folder, the service's drop-in and the owner of the program's files.
// Everything is looked at before anything changes; a step that fails undoes the steps before it.
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/svxlink/SvxLinkJoin.h"

namespace ventoria {

namespace fs = std::filesystem;
using namespace svxjoin;

namespace {

[[noreturn]] void refuse(const std::string& why) {
    throw SvxLinkJoinRefused(why);
}

// Maps an absolute path into the alternative root. With root empty or "/" the path is returned
// unchanged. With root "/tmp/r", "/etc/svxlink/svxlink.conf" becomes
// "/tmp/r/etc/svxlink/svxlink.conf", because relative_path drops the leading slash before the
// join.
fs::path under(const fs::path& root, const fs::path& p) {
    if (root.empty() || root == "/") return p;
    return root / p.relative_path();
}

// Returns nullopt when the file cannot be opened (including when it is absent) or a read error
// occurs, so callers can tell a missing file from an empty one.
std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// Strips spaces, tabs, CR and LF from both ends; an all-blank string gives an empty string. For
// example, "  RUNASUSER=x \r" gives "RUNASUSER=x".
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Reads errno when called, so it must run before any other call that can change errno; the error
// paths below capture it before close or unlink.
std::string errnoText() {
    return std::strerror(errno);
}

// Writes the file whole under another name in its folder, then puts it in place: the file is
// either the old one or the new one, never half written.
void writeAtomically(const fs::path& file, const std::string& text, mode_t mode, uid_t uid, gid_t gid) {
    // The temporary file is hidden by a leading dot and sits in the target's own folder, so the
    // final rename stays on one filesystem. mkstemp replaces the XXXXXX inside tmp's own buffer,
    // which is why tmp.data() is passed.
    std::string tmp = (file.parent_path() / ("." + file.filename().string() + ".ventoria-XXXXXX")).string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        throw std::runtime_error("impossibile scrivere nella cartella di " + file.string() + ": " +
                                 errnoText());
    // errno is captured before close and unlink can overwrite it. The temporary file is then
    // removed, so a failed write leaves nothing beside the target.
    auto fail = [&](const std::string& what) {
        const std::string why = errnoText();
        ::close(fd);
        ::unlink(tmp.c_str());
        throw std::runtime_error("impossibile scrivere " + file.string() + " (" + what + "): " + why);
    };
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write interrupted by a signal is retried. A return of zero or less counts as a
        // failure, so the loop cannot spin without progress.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("scrittura");
        // A short write only advances the offset: 10 bytes written out of 25 leaves 15 to write,
        // starting at offset 10.
        done += size_t(n);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail("stato");
    // fchown runs only when the owner or group differs, so a caller that is not root but already
    // owns the file does not fail here.
    if ((st.st_uid != uid || st.st_gid != gid) && ::fchown(fd, uid, gid) != 0) fail("proprietario");
    if (::fchmod(fd, mode) != 0) fail("permessi");
    // Flushing the data before the rename means the name never points at a file whose contents are
    // not yet on disk.
    if (::fsync(fd) != 0) fail("sync");
    // close can report a deferred write error, so its failure also discards the temporary file.
    if (::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw std::runtime_error("impossibile scrivere " + file.string() + ": " + errnoText());
    }
    // rename replaces the target in one step; on failure, errno is kept before the temporary file
    // is unlinked.
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        const std::string why = errnoText();
        ::unlink(tmp.c_str());
        throw std::runtime_error("impossibile sostituire " + file.string() + ": " + why);
    }
    // Syncing the folder makes the rename itself durable. If the folder cannot be opened, that is
    // ignored, since the new file is already in place.
    int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// An account's name with its numeric uid and primary gid, as read from the password database.
struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

std::optional<User> findUser(const std::string& name) {
    // An empty name is not looked up and gives nullopt, the same result as an unknown account.
    if (name.empty()) return std::nullopt;
    struct passwd* p = ::getpwnam(name.c_str());
    if (!p) return std::nullopt;
    return User{name, p->pw_uid, p->pw_gid};
}

// The user SvxLink runs as: RUNASUSER of Debian's /etc/default/svxlink (the file its unit reads),
// else the user svxlink.
struct SvxLinkUser {
    User user;
    // Where the name came from, worded for the report and for the refusal below.
    std::string from;
};

// Every line is scanned and each match overwrites name, so the last RUNASUSER= line wins. Matching
// quotes of one kind are removed: RUNASUSER="svx" gives svx, while "svx' keeps its quotes. A
// missing file or an empty value falls back to svxlink. A name with no account refuses the join.
SvxLinkUser svxLinkUser(const fs::path& root) {
    const fs::path defaults = under(root, kSvxLinkDefaults);
    std::string name, from;
    if (std::optional<std::string> text = readText(defaults)) {
        std::istringstream in(*text);
        std::string line;
        while (std::getline(in, line)) {
            std::string t = trim(line);
            // rfind starting at position 0 works as a prefix test.
            if (t.rfind("RUNASUSER=", 0) != 0) continue;
            // 10 is the length of "RUNASUSER=".
            name = trim(t.substr(10));
            if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
                name.back() == name.front())
                name = name.substr(1, name.size() - 2);
        }
        if (!name.empty()) from = "RUNASUSER di " + std::string(kSvxLinkDefaults);
    }
    if (name.empty()) {
        name = "svxlink";
        from = "l'utente svxlink del pacchetto di SvxLink";
    }
    std::optional<User> u = findUser(name);
    if (!u)
        refuse("SvxLink gira come l'utente " + name + " (" + from +
               "), che non esiste su questa macchina: installare svxlink-server o correggere " +
               kSvxLinkDefaults);
    return {*u, from};
}

bool udpPortBound(int port) {
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
    ::close(s);
    return bound;
}

// The sections of the *.conf files of CFG_DIR (relative to the configuration's folder).
SvxLinkSections otherFiles(const std::string& text, const fs::path& configFile, const fs::path& root) {
    // The main text is parsed here only to find CFG_DIR in GLOBAL. Without that section or key,
    // dir is empty and the result has no sections.
    SvxLinkSections main;
    parseSvxLinkIni(text, main);
    SvxLinkSections out;
    std::string dir = main.count("GLOBAL") ? main["GLOBAL"]["CFG_DIR"] : std::string();
    if (dir.empty()) return out;
    // An absolute CFG_DIR is mapped under the root. A relative one is taken from the
    // configuration's folder: CFG_DIR=svxlink.d beside /etc/svxlink/svxlink.conf gives
    // /etc/svxlink/svxlink.d.
    fs::path folder = fs::path(dir).is_absolute() ? under(root, dir) : configFile.parent_path() / dir;
    std::error_code ec;
    // A missing folder, or one that cannot be examined, gives no sections instead of a refusal.
    if (!fs::is_directory(folder, ec)) return out;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // Hidden files and files without the .conf extension are skipped.
        if (!name.empty() && name[0] != '.' && e.path().extension() == ".conf") files.push_back(e.path());
    }
    // Sorting parses the files in name order, so the result does not depend on the order the
    // directory lists them.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::optional<std::string> t = readText(f);
        // A listed file that cannot be read refuses the join, rather than judging the node on part
        // of its configuration.
        if (!t) refuse("impossibile leggere " + f.string() + " (cartella CFG_DIR di SvxLink)");
        parseSvxLinkIni(*t, out);
    }
    return out;
}

// Local time as YYYYMMDD-HHMMSS, which keeps backup names sortable by time.
std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// If a backup already exists for that second, "-1", "-2", and so on are appended until a name is
// free. symlink_status makes even a dangling link count as taken.
fs::path backupName(const fs::path& file) {
    const std::string base = file.string() + ".ventoria-backup-" + timestamp();
    fs::path p = base;
    for (int n = 1; fs::exists(fs::symlink_status(p)); ++n) p = base + "-" + std::to_string(n);
    return p;
}

// The files of a folder (and its subfolders, links not followed) owned by a user.
std::vector<fs::path> ownedBy(const fs::path& folder, uid_t uid) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    struct stat st {};
    // The folder itself is included when the user owns it. lstat judges links by their own owner,
    // not their target's.
    if (::lstat(folder.c_str(), &st) == 0 && st.st_uid == uid) out.push_back(folder);
    // skip_permission_denied leaves unreadable subfolders out. Any other iteration error ends the
    // walk, and the paths found so far are returned.
    for (auto it =
             fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (::lstat(it->path().c_str(), &st) == 0 && st.st_uid == uid) out.push_back(it->path());
    }
    return out;
}

// lchown changes a link itself rather than its target, and gid_t(-1) leaves the group as it is.
// The first failure throws.
void changeOwner(const std::vector<fs::path>& files, uid_t uid) {
    for (const fs::path& f : files)
        if (::lchown(f.c_str(), uid, gid_t(-1)) != 0)
            throw std::runtime_error("impossibile cambiare il proprietario di " + f.string() + ": " +
                                     errnoText());
}

void reloadSystemd(const fs::path& root, std::vector<std::string>& lines) {
    // daemon-reload runs only on the live system. With an alternative root, or without
    // /run/systemd/system, only the reminder line is added.
    if (!(root.empty() || root == "/") || !fs::exists("/run/systemd/system")) {
        lines.push_back("  (systemd non è attivo qui: eseguire systemctl daemon-reload prima del riavvio)");
        return;
    }
    pid_t child = ::fork();
    // The child sends stdin and stdout to /dev/null and keeps stderr. Exit code 127 marks an exec
    // that failed.
    if (child == 0) {
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
        }
        ::execlp("systemctl", "systemctl", "daemon-reload", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child > 0) {
        // waitpid is retried after EINTR. A failed fork (child < 0) or any non-zero exit is
        // reported as not done.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        lines.push_back("- systemctl daemon-reload eseguito: systemd conosce il drop-in");
    else
        lines.push_back("- systemctl daemon-reload non riuscito: eseguirlo a mano prima del riavvio");
}

// Permission bits as four octal digits (mode 0750 gives "0750"); the file-type bits are masked
// off.
std::string octal(mode_t m) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", unsigned(m & 07777));
    return buf;
}

bool isRoot(const fs::path& root) {
    return root.empty() || root == "/";
}

// Added to the printed undo command so it targets the same root; it is empty for the real root.
std::string rootOption(const fs::path& root) {
    return isRoot(root) ? "" : " --radice " + root.string();
}

// Changes made so far, undone in reverse when a later step fails.
class Steps {
public:
    // Register each undo right after its change succeeds, so a failure undoes only what was
    // actually done.
    void done(std::function<void()> undo) { m_undo.push_back(std::move(undo)); }
    // After commit the destructor undoes nothing. Without commit, destruction (also during
    // unwinding from a throw) runs the undos newest first.
    void commit() { m_undo.clear(); }
    // An undo that throws is ignored, so the remaining undos still run and the destructor never
    // throws.
    ~Steps() {
        for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
            try {
                (*it)();
            } catch (...) {
            }
        }
    }

private:
    std::vector<std::function<void()>> m_undo;
};

// Makes the folder and the missing folders above it, each undone (removed) when a later step fails.
void makeFolders(const fs::path& folder, mode_t mode, Steps& steps) {
    std::vector<fs::path> missing;
    // Walks upward collecting the paths that do not exist, stopping at the first existing one or
    // at the top. For /var/lib/a/b with /var/lib present, missing is [b, a].
    for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p)); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    // Folders are made top-down. Only the requested folder, which comes last, gets mode; the ones
    // above get 0755. chmod follows mkdir because mkdir's mode is reduced by the umask. A failed
    // mkdir throws, and the folders already made are removed by their undo steps.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) != 0)
            throw std::runtime_error("impossibile creare " + it->string() + ": " + errnoText());
        steps.done([p = *it] { ::rmdir(p.c_str()); });
        ::chmod(it->c_str(), it + 1 == missing.rend() ? mode : 0755);
    }
}

// The configuration's path and text, plus its stat, whose mode and owner are reused for the backup
// and the new file.
struct Config {
    fs::path file;
    std::string text;
    struct stat st {};
};

// stat comes first so that a missing file is refused with errno's reason before any read is
// attempted.
Config readConfig(const SvxLinkJoinOptions& o) {
    Config c;
    c.file = under(o.root, o.configFile);
    if (::stat(c.file.c_str(), &c.st) != 0)
        refuse("la configurazione di SvxLink " + c.file.string() + " non c'è (" + errnoText() + ")");
    std::optional<std::string> text = readText(c.file);
    if (!text) refuse("impossibile leggere la configurazione di SvxLink " + c.file.string());
    c.text = *text;
    return c;
}

// Root is required only for the real root; work under an alternative root is not checked.
void checkPrivileges(const SvxLinkJoinOptions& o, const char* option) {
    if (isRoot(o.root) && ::geteuid() != 0)
        refuse(std::string("servono i permessi di root: sudo ventoria-headless ") + option + " " +
               o.configFile.string());
}

// Replaces the configuration with its new text, after a backup of the old one beside it.
fs::path replaceConfig(const Config& c, const std::string& text, Steps& steps) {
    // The backup is written first, with the original's mode and owner, so a failure here leaves
    // the configuration untouched.
    const fs::path backup = backupName(c.file);
    writeAtomically(backup, c.text, c.st.st_mode & 07777, c.st.st_uid, c.st.st_gid);
    writeAtomically(c.file, text, c.st.st_mode & 07777, c.st.st_uid, c.st.st_gid);
    // The undo is registered only after the replacement succeeds, and it writes the old text back.
    // The backup file stays either way.
    steps.done([c] { writeAtomically(c.file, c.text, c.st.st_mode & 07777, c.st.st_uid, c.st.st_gid); });
    return backup;
}

}  // namespace

// The marker "ventoria-headless --collega-svxlink" in this text is how joinSvxLinkNode and
// leaveSvxLinkNode recognise a drop-in as one of theirs, so it must stay in the text.
std::string svxLinkDropIn(const std::string& user) {
    return "# Ventoria su un nodo SvxLink (ventoria-headless --collega-svxlink; --scollega-svxlink lo "
           "toglie):\n"
           "# il servizio gira come l'utente di SvxLink, per aprire i PTY che SvxLink crea, nel gruppo\n"
           "# ventoria che può scrivere la cartella del programma.\n"
           "[Service]\n"
           "User=" +
           user + "\nGroup=ventoria\n";
}

SvxLinkJoinReport joinSvxLinkNode(const SvxLinkJoinOptions& o) {
    checkPrivileges(o, "--collega-svxlink");
    const Config conf = readConfig(o);
    // The script is checked where it is installed, and this path becomes the link's target as
    // given.
    const fs::path script = o.programFolder / "share" / "svxlink" / "ventoria.tcl";
    if (!fs::is_regular_file(script))
        refuse("lo script ventoria.tcl non è nella cartella del programma (" + script.string() +
               "): reinstallare Ventoria");
    const SvxLinkUser svx = svxLinkUser(o.root);
    // A caller that is not root may continue only if it already is SvxLink's user, since giving
    // the state folder to another user needs root.
    if (::geteuid() != 0 && svx.user.uid != ::geteuid())
        refuse("servono i permessi di root per dare la cartella di stato all'utente " + svx.user.name);

    SvxLinkJoinInput input;
    input.nodeLogic = o.nodeLogic;
    input.otherFiles = otherFiles(conf.text, conf.file, o.root);
    input.portBound = udpPortBound;
    SvxLinkJoinedText joined;
    // Refusals from the text rewrite are rethrown with the configuration file's name added.
    try {
        joined = joinSvxLinkText(conf.text, input);
    } catch (const SvxLinkJoinRefused& e) {
        refuse("configurazione di SvxLink " + conf.file.string() + ": " + e.what());
    }

    // SvxLink's local event folder and the link in it.
    const fs::path handler = under(o.root, joined.eventHandler);
    if (!fs::is_regular_file(handler))
        refuse("il gestore di eventi di [" + joined.nodeLogic + "] " + handler.string() +
               " non c'è: SvxLink è installato?");
    // The link goes in events.d/local beside the logic's event handler.
    const fs::path localFolder = handler.parent_path() / "events.d" / "local";
    const fs::path link = localFolder / "ventoria.tcl";
    bool makeLink = false;
    {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(link, ec);
        // An existing link to this same script means the step is already done. A link to anything
        // else, or any other file at that path, refuses the join.
        if (fs::is_symlink(st)) {
            if (fs::read_symlink(link, ec) != script)
                refuse(link.string() + " esiste già e punta a " + fs::read_symlink(link, ec).string() +
                       ", non a " + script.string() + ": toglierlo se è di un'altra Ventoria e ripetere");
        } else if (fs::exists(st)) {
            refuse(link.string() + " esiste già e non è un collegamento a " + script.string() +
                   ": toglierlo (è una copia dello script?) e ripetere");
        } else {
            makeLink = true;
        }
    }
    // This is decided before anything is made, so that the folder is created, and its undo
    // registered, only when it was missing.
    const bool makeLocalFolder = makeLink && !fs::is_directory(localFolder);

    // The state folder: SvxLink's user writes it, the group ventoria reads it.
    const fs::path state = under(o.root, kStateFolder);
    // The state folder's group is ventoria when that group exists, otherwise SvxLink's user's
    // primary group. Its printed name falls back to the number when no group entry is found.
    struct group* g = ::getgrnam("ventoria");
    const gid_t stateGroup = g ? g->gr_gid : svx.user.gid;
    struct group* own = g ? g : ::getgrgid(svx.user.gid);
    const std::string stateGroupName = own ? own->gr_name : std::to_string(stateGroup);
    const mode_t stateMode = 0750;
    struct stat stateSt {};
    const bool stateExists = ::lstat(state.c_str(), &stateSt) == 0;
    if (stateExists && !S_ISDIR(stateSt.st_mode)) refuse(state.string() + " esiste e non è una cartella");
    // An existing folder is corrected when any of owner, group or mode differs from the target.
    const bool stateFix = stateExists && (stateSt.st_uid != svx.user.uid || stateSt.st_gid != stateGroup ||
                                          (stateSt.st_mode & 07777) != stateMode);

    // The drop-in.
    const fs::path dropIn = under(o.root, kDropIn);
    const std::string dropInText = svxLinkDropIn(svx.user.name);
    std::optional<std::string> oldDropIn = readText(dropIn);
    // An existing drop-in with different text is overwritten only if it carries the marker from
    // svxLinkDropIn; any other file refuses the join.
    if (oldDropIn && *oldDropIn != dropInText &&
        oldDropIn->find("ventoria-headless --collega-svxlink") == std::string::npos)
        refuse(dropIn.string() +
               " esiste già e non è stato scritto da ventoria-headless: toglierlo e ripetere");
    const bool writeDropIn = !oldDropIn || *oldDropIn != dropInText;

    // The program's files written by the service as its own user go to SvxLink's user.
    std::vector<fs::path> toGive;
    const fs::path programFiles = under(o.root, o.programFolder);
    std::optional<User> old = findUser(o.serviceUser);
    // The service's former user's files in the program folder go to SvxLink's user. Nothing is
    // moved when the two are the same account or the former user does not exist.
    if (old && old->uid != svx.user.uid) toGive = ownedBy(programFiles, old->uid);

    const bool configChanges = joined.text != conf.text;
    SvxLinkJoinReport report;
    // When every part is already in place nothing is written, and the report only repeats the
    // notes and the commands.
    report.changed = configChanges || makeLink || !stateExists || stateFix || writeDropIn || !toGive.empty();
    if (!report.changed) {
        report.lines.push_back("Nessuna modifica: il nodo SvxLink di " + conf.file.string() +
                               " è già collegato a Ventoria (logica " + joined.nodeLogic + ").");
        for (const std::string& n : joined.notes) report.lines.push_back("  " + n);
        report.lines.push_back("Per andare in onda: sudo systemctl restart svxlink ventoria");
        report.lines.push_back("Per annullare: sudo ventoria-headless --scollega-svxlink " +
                               o.configFile.string() + rootOption(o.root));
        return report;
    }

    Steps steps;
    std::vector<std::string>& out = report.lines;
    out.push_back("Nodo SvxLink collegato a Ventoria (logica del nodo " + joined.nodeLogic +
                  "; utente di SvxLink " + svx.user.name + ", da " + svx.from + "):");
    try {
        // Each change registers its undo as soon as it succeeds. A throw anywhere in this block
        // reaches the refuse below without a commit, and the Steps destructor undoes everything in
        // reverse order.
        if (!stateExists) makeFolders(state, stateMode, steps);
        if (!stateExists || stateFix) {
            if (stateFix) {
                // The old owner and mode are saved before the change so the undo can restore them.
                const struct stat was = stateSt;
                steps.done([state, was] {
                    // Best effort, as every undo step: the mode goes back even when the owner cannot.
                    if (::chown(state.c_str(), was.st_uid, was.st_gid) != 0) {
                    }
                    ::chmod(state.c_str(), was.st_mode & 07777);
                });
            }
            // A folder just made by makeFolders gets its owner and mode here as well; its rmdir
            // undo is already registered.
            if (::chown(state.c_str(), svx.user.uid, stateGroup) != 0 ||
                ::chmod(state.c_str(), stateMode) != 0)
                throw std::runtime_error("impossibile dare " + state.string() + " a " + svx.user.name + ": " +
                                         errnoText());
            out.push_back("- cartella di stato " + state.string() + " (proprietario " + svx.user.name +
                          ", gruppo " + stateGroupName + ", permessi " + octal(stateMode) + ")" +
                          (stateExists ? ": proprietario e permessi corretti" : ": creata"));
        }
        if (makeLink) {
            if (makeLocalFolder) {
                makeFolders(localFolder, 0755, steps);
                out.push_back("- cartella " + localFolder.string() + " creata");
            }
            // create_symlink throws filesystem_error on failure, which the catch below handles
            // like the other failures.
            fs::create_symlink(script, link);
            steps.done([link] { ::unlink(link.c_str()); });
            out.push_back("- script degli eventi: " + link.string() + " -> " + script.string());
        }
        if (writeDropIn) {
            if (!fs::is_directory(dropIn.parent_path())) makeFolders(dropIn.parent_path(), 0755, steps);
            // The drop-in is owned by root, with mode 0644.
            writeAtomically(dropIn, dropInText, 0644, 0, 0);
            // The undo puts the former drop-in back, or removes the new one when there was none.
            steps.done([dropIn, oldDropIn] {
                if (oldDropIn)
                    writeAtomically(dropIn, *oldDropIn, 0644, 0, 0);
                else
                    ::unlink(dropIn.c_str());
            });
            out.push_back("- servizio ventoria: " + dropIn.string() + " (User=" + svx.user.name +
                          ", Group=ventoria)");
        }
        if (configChanges) {
            // The backup path is reported so the sysop can restore the configuration by hand.
            const fs::path backup = replaceConfig(conf, joined.text, steps);
            out.push_back("- copia di sicurezza di svxlink.conf: " + backup.string());
            out.push_back("- " + conf.file.string() + ":");
            for (const std::string& c : joined.changes) out.push_back("    " + c);
        }
        for (const std::string& n : joined.notes) out.push_back("  " + n);
        if (!toGive.empty()) {
            // Ownership changes come last of the undoable steps.
            changeOwner(toGive, svx.user.uid);
            out.push_back("- " + std::to_string(toGive.size()) + " file di " + programFiles.string() +
                          " dell'utente " + o.serviceUser + " dati a " + svx.user.name +
                          " (il servizio ora gira come " + svx.user.name + ")");
        }
    } catch (const std::exception& e) {
        refuse(std::string("collegamento non riuscito, nulla è stato lasciato a metà: ") + e.what());
    }
    // commit runs only when every step succeeded. The reload comes afterwards because its failure
    // is only reported, never undone.
    steps.commit();
    if (writeDropIn) reloadSystemd(o.root, out);
    out.push_back("Per andare in onda: sudo systemctl restart svxlink ventoria");
    out.push_back("Per annullare: sudo ventoria-headless --scollega-svxlink " + o.configFile.string() +
                  rootOption(o.root));
    return report;
}

SvxLinkJoinReport leaveSvxLinkNode(const SvxLinkJoinOptions& o) {
    checkPrivileges(o, "--scollega-svxlink");
    const Config conf = readConfig(o);
    SvxLinkLeftText left;
    try {
        // leaveSvxLinkText's refusals are rethrown with the file name, before anything has
        // changed.
        left = leaveSvxLinkText(conf.text);
    } catch (const SvxLinkJoinRefused& e) {
        refuse("configurazione di SvxLink " + conf.file.string() + ": " + e.what());
    }

    // Links named ventoria.tcl in the local event folders of the logics.
    std::vector<fs::path> links;
    for (const std::string& h : left.eventHandlers) {
        // Only absolute handler paths are used. A path shared by several logics is listed once,
        // and only a symbolic link counts, so a regular file named ventoria.tcl is left alone.
        if (h.empty() || h.front() != '/') continue;
        const fs::path link = under(o.root, h).parent_path() / "events.d" / "local" / "ventoria.tcl";
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(link, ec)) &&
            std::find(links.begin(), links.end(), link) == links.end())
            links.push_back(link);
    }
    const fs::path dropIn = under(o.root, kDropIn);
    std::optional<std::string> dropInText = readText(dropIn);
    // A drop-in without the marker is treated as absent: it is neither removed nor read for User=.
    if (dropInText && dropInText->find("ventoria-headless --collega-svxlink") == std::string::npos)
        dropInText.reset();  // the sysop's own file
    std::optional<User> runAs;
    if (dropInText) {
        std::istringstream in(*dropInText);
        std::string line;
        // Each User= line overwrites runAs, so the last one gives the account the service ran as.
        while (std::getline(in, line))
            if (line.rfind("User=", 0) == 0) runAs = findUser(trim(line.substr(5)));
    }
    std::vector<fs::path> toGive;
    const fs::path programFiles = under(o.root, o.programFolder);
    std::optional<User> back = findUser(o.serviceUser);
    // Files are handed back only when both accounts exist and differ; toGive being non-empty
    // therefore guarantees back and runAs are set below.
    if (runAs && back && runAs->uid != back->uid) toGive = ownedBy(programFiles, runAs->uid);
    const fs::path state = under(o.root, kStateFolder);
    // The state folder is removed only when --elimina-stato asked for it and it is a directory.
    const bool removeState = o.removeState && fs::is_directory(state);

    const bool configChanges = left.text != conf.text;
    SvxLinkJoinReport report;
    report.changed = configChanges || !links.empty() || dropInText || !toGive.empty() || removeState;
    if (!report.changed) {
        report.lines.push_back("Nessuna modifica: Ventoria non è collegata al nodo SvxLink di " +
                               conf.file.string() + ".");
        return report;
    }
    Steps steps;
    std::vector<std::string>& out = report.lines;
    out.push_back("Ventoria tolta dal nodo SvxLink:");
    try {
        if (configChanges) {
            const fs::path backup = replaceConfig(conf, left.text, steps);
            out.push_back("- copia di sicurezza di svxlink.conf: " + backup.string());
            out.push_back("- " + conf.file.string() + ":");
            for (const std::string& c : left.changes) out.push_back("    " + c);
        }
        for (const fs::path& link : links) {
            // The target is read before the unlink so the undo can recreate the same link.
            const fs::path target = fs::read_symlink(link);
            if (::unlink(link.c_str()) != 0)
                throw std::runtime_error("impossibile togliere " + link.string() + ": " + errnoText());
            steps.done([link, target] { fs::create_symlink(target, link); });
            out.push_back("- script degli eventi tolto: " + link.string());
            // SvxLink's package ships no events.d/local: an empty one goes with the link.
            if (::rmdir(link.parent_path().c_str()) == 0) {
                steps.done([d = link.parent_path()] { ::mkdir(d.c_str(), 0755); });
                out.push_back("- cartella vuota " + link.parent_path().string() + " tolta");
            }
        }
        if (dropInText) {
            if (::unlink(dropIn.c_str()) != 0)
                throw std::runtime_error("impossibile togliere " + dropIn.string() + ": " + errnoText());
            // The undo rewrites the drop-in from its old text, as root with mode 0644.
            steps.done([dropIn, t = *dropInText] { writeAtomically(dropIn, t, 0644, 0, 0); });
            ::rmdir(dropIn.parent_path().c_str());  // only when empty
            out.push_back("- servizio ventoria: " + dropIn.string() + " tolto (torna a girare come " +
                          o.serviceUser + ")");
        }
        if (!toGive.empty()) {
            changeOwner(toGive, back->uid);
            out.push_back("- " + std::to_string(toGive.size()) + " file di " + programFiles.string() +
                          " dell'utente " + runAs->name + " ridati a " + o.serviceUser);
        }
    } catch (const std::exception& e) {
        refuse(std::string("scollegamento non riuscito, nulla è stato lasciato a metà: ") + e.what());
    }
    steps.commit();
    // Removing the state folder happens after the commit, so it is never undone. Its failure is
    // reported as a line, not thrown.
    if (removeState) {
        std::error_code ec;
        fs::remove_all(state, ec);
        out.push_back(ec ? "- impossibile togliere la cartella di stato " + state.string() + ": " +
                               ec.message()
                         : "- cartella di stato " + state.string() + " tolta");
    } else if (fs::is_directory(state)) {
        out.push_back("  La cartella di stato " + state.string() + " resta (--elimina-stato la toglie).");
    }
    // The reload is needed only when the drop-in was removed.
    if (dropInText) reloadSystemd(o.root, out);
    out.push_back("Riavviare SvxLink perché lo lasci: sudo systemctl restart svxlink");
    return report;
}

}  // namespace ventoria
