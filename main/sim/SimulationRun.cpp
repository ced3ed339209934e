/*
 * Runs the program once in virtual time from a Scenario. It builds the simulated world in a fixed
 * order: time zone, loop and clock, timeline, scripted message boxes, simulated processes,
 * simulated node, program folder and installation values. These pass as Services to FrmTemp. The
 * scenario's events and Form_Load are then scheduled, and the loop runs up to the scenario's
 * duration. Afterwards it records the end reason and a final snapshot, and it removes the program
 * folder only when it created a temporary one.
 */
#include "main/sim/SimulationRun.h"

#include "platform/Utf8Path.h"
#include "main/sim/UserEvents.h"

#include <fstream>
#include <random>
#include <stdexcept>

#include "main/frame/FrmTemp.h"
#include "main/frame/InstallCheck.h"
#include "common/InstallationSettings.h"
#include "main/ground/Services.h"
#include "platform/sim/FormJson.h"
#include "platform/sim/JsonLinesTimeline.h"
#include "platform/sim/NodeCommands.h"
#include "platform/sim/ScriptedMessageBoxes.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimulatedNode.h"
#include "platform/sim/VirtualClock.h"
#include "platform/sim/VirtualEventLoop.h"

namespace ventoria {

namespace fs = std::filesystem;

namespace {

// The files and folders of from into to, a file there replaced. Not fs::copy: the Windows build's
// library takes any two existing files for the same one (it compares inode numbers, which Windows
// does not give) and refuses to copy into a folder that exists.
void copyTree(const fs::path& from, const fs::path& to) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(from)) {
        // lexically_relative gives the part below from, so from/a/b.txt lands at to/a/b.txt.
        const fs::path target = to / e.path().lexically_relative(from);
        // The recursive iterator yields a folder before its contents, so each target folder exists
        // before files are copied into it.
        if (e.is_directory()) {
            fs::create_directories(target);
        } else {
            // Removing first lets an existing file be replaced; removing a path that does not
            // exist just returns false.
            fs::remove(target);
            fs::copy_file(e.path(), target);
        }
    }
}

fs::path prepareProgramFolder(const Scenario& s) {
    fs::path folder;
    if (s.programFolder) {
        folder = *s.programFolder;
    } else {
        std::random_device rd;
        // Each run gets a new folder under the system temporary folder, named with a random
        // number.
        folder = fs::temp_directory_path() / ("ventoria-sim-" + std::to_string(rd()));
    }
    fs::create_directories(folder);
    for (const fs::path& from : s.copyFrom) {
        // A copyFrom entry that is not a folder stops the run before any "files" entry is written.
        if (!fs::is_directory(from)) throw std::invalid_argument("scenario: copyFrom is not a folder: " + from.string());
        copyTree(from, folder);
    }
    for (const auto& [name, content] : s.files) {
        fs::path p = folder / fs::path(name);
        // A name whose normalised path does not start with the folder's normalised path, such as
        // "../x.ini", is refused.
        if (p.lexically_normal().string().rfind(folder.lexically_normal().string(), 0) != 0)
            throw std::invalid_argument("scenario: file outside the program folder: " + name);
        fs::create_directories(p.parent_path());
        // Binary mode keeps the line ends exactly as the scenario gives them.
        std::ofstream(p, std::ios::binary) << content;
    }
    return folder;
}

}  // namespace

int runSimulation(const Scenario& s, std::ostream& out) {
    TimeZoneRule rule = TimeZoneRule::parse(s.timezone);
    VirtualEventLoop loop;
    // The scenario's local start time is converted to UTC with the zone rule to start the clock.
    VirtualClock clock(loop, utcFromLocal(s.year, s.month, s.day, s.hour, s.minute, s.second, rule), rule);
    JsonLinesTimeline timeline(out, loop, clock);
    // Exceptions that no handler caught are recorded as "unhandled" timeline events.
    loop.setUnhandledReporter([&](const std::string& where, const std::string& what) {
        timeline.record("unhandled", {{"where", where}, {"what", what}});
    });

    ScriptedMessageBoxes boxes(&loop, &timeline);
    for (const std::string& a : s.answers) boxes.queueAnswer(answerFromString(a));
    boxes.setDefaultYesNo(answerFromString(s.defaultYesNo));

    SimProcesses processes(loop, &timeline);
    for (const auto& d : s.downloads) processes.serve(d.url, d.fixture, d.durationMs);

    SimulatedNode node(loop, clock, &timeline);
    for (const std::string& c : s.node) applyNodeCommand(node, c);
    // The callback registered for the EchoLink.exe image terminates the simulated node.
    processes.registerImage("EchoLink.exe", [&node] { node.terminate(); });

    fs::path folder = prepareProgramFolder(s);
    if (s.recordings) {
        fs::create_directories(*s.recordings);
        node.setRecordingFolder(*s.recordings);
    }

    std::optional<InstallationSettings> installation;
    // Scenario installation values become key=value lines in key order and are parsed as
    // installation text. They are then saved into the folder, so the program finds them there.
    // Without them, the folder's own installazione.ini is loaded.
    if (!s.installation.empty()) {
        nlohmann::json values(s.installation);
        std::string text;
        for (auto it = values.begin(); it != values.end(); ++it)
            text += it.key() + "=" + it.value().get<std::string>() + "\n";
        installation = InstallationSettings::parse(text);
        installation->save(folder);
    } else {
        installation = InstallationSettings::load(folder);
    }
    // Either path can yield no settings; the run then stops before any form exists.
    if (!installation)
        throw std::invalid_argument("scenario: no installation values (give \"installation\" or an installazione.ini)");

    // The program receives the simulated clock, loop, boxes, processes, node, timeline and folder
    // through Services.
    Services services{clock, loop, boxes, processes, node, timeline, folder, {}};
    // A simulation runs from the scenario's program folder as from an installed one.
    services.installationFolders = {kCartellaInstallazione, folder};
    FrmTemp app(services, *installation);
    timeline.record("start", {{"programFolder", utf8Name(folder)}, {"scenarioDuration", s.durationMs}});

    // The node is another program: its commands apply at their own time, also while a
    // bulletin holds Ventoria's thread; the events they raise wait for the thread.
    node.setThreadBusy([&loop] { return loop.threadHeld(); });
    // Each lambda captures its event by value, because e refers into s.events only for this loop
    // iteration.
    for (const Scenario::Event& e : s.events) {
        if (e.type == "node") {
            loop.scheduleOutside(e.atMs, [&, e] {
                timeline.record("scenario", {{"node", e.text}});
                applyNodeCommand(node, e.text);
            }, "scenario");
            continue;
        }
        loop.schedule(e.atMs, [&, e] {
            if (e.type == "clock") {
                timeline.record("scenario", {{"clockJumpMs", e.clockJumpMs}});
                clock.jump(e.clockJumpMs);
            } else if (e.type == "quit") {
                // "quit" ends the run by throwing ProgramEnd with exit code 0 from the scheduled
                // call.
                throw ProgramEnd{0, "scenario: quit"};
            } else if (e.type == "screenshot") {
                timeline.record("scenario", {{"screenshot", e.text}, {"note", "no window in simulation"}});
            } else if (e.type == "answer") {
                timeline.record("scenario", {{"answer", e.text}, {"note", "boxes take the answers list in simulation"}});
            } else {
                applyUserEvent(app, e, timeline);
            }
        }, "scenario");
    }

    loop.setHorizon(s.durationMs);
    // Form_Load is scheduled at time 0, after all scenario events have been queued.
    loop.schedule(0, [&] { app.Form_Load(); }, "Form_Load");
    int code = loop.run();

    nlohmann::json forms = nlohmann::json::array();
    for (Form* f : app.forms()) forms.push_back(formToJson(*f));
    // The reason is the loop's quit reason when the program quit, otherwise the scenario's time
    // running out.
    timeline.record("end", {{"reason", loop.quitting() ? loop.quitReason() : "scenario time over"},
                            {"exitCode", code}});
    timeline.record("final", {{"state", app.stateJson()}, {"forms", forms},
                              {"timers", app.timersJson()}});
    // Only a folder made by prepareProgramFolder is removed; the error_code overload keeps a
    // failed removal from throwing once the run is over.
    if (!s.programFolder) {
        std::error_code ec;
        fs::remove_all(folder, ec);  // a temporary folder of ours
    }
    return code;
}

}  // namespace ventoria
