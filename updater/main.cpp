// aggiorna_brezzolo: the updater. Ventoria starts it without arguments from the program folder;
// it replaces Ventoria with the newest signed version published for download and starts it again.
// For the demo, --screenshot FILE --quit-after SECONDS saves a picture of the window and ends.
#include <QApplication>
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "common/RigaDiComando.h"
#include "platform/posix/ProgramFolder.h"
#include "platform/qt/QtToolkit.h"
#include "updater/WindowedUpdater.h"

using namespace ventoria;

int main(int argc, char** argv) {
    // Before any window: --help and --version need no display.
    UpdaterOptions o;
    auto leggi = [&](const std::vector<std::string>& words) { return parseUpdaterOptions(words, o); };
    if (auto code = rigaDiComando(std::vector<std::string>(argv, argv + argc), "aggiorna_brezzolo", updaterUsage,
                                  leggi, std::cout, std::cerr))
        return *code;

    QApplication qapp(argc, argv);
    // Qt takes the user's locale for the C library too; numbers in pages and files are read
    // with a decimal point whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    QtToolkit toolkit;
    return runWindowedUpdater(o, toolkit, programFolder(), std::cerr);
}
