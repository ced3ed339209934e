// Ventoria: the program. With --simulate it runs headless in virtual time; otherwise
// it opens its windows with Qt in real time, beside the node software.
#include <QApplication>
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "common/RigaDiComando.h"
#include "main/frame/WindowedProgram.h"
#include "platform/posix/ProgramFolder.h"
#include "platform/qt/QtToolkit.h"

using namespace ventoria;

int main(int argc, char** argv) {
    // Before any window: --help and --version need no display.
    ProgramOptions o;
    auto leggi = [&](const std::vector<std::string>& words) { return parseProgramOptions(words, o); };
    if (auto code = rigaDiComando(std::vector<std::string>(argv, argv + argc), "Ventoria", ventoriaUsage, leggi,
                                  std::cout, std::cerr))
        return *code;
    if (!o.simulate.empty()) return simulateScenario(o, std::cout, std::cerr);

    QApplication qapp(argc, argv);
    // Qt takes the user's locale for the C library too; numbers in pages and files are read
    // with a decimal point whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    QtToolkit toolkit;
    return runWindowedVentoria(o, toolkit, programFolder(), VENTORIA_DEV_FOLDER, std::cerr);
}
