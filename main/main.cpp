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
    if (auto code = aiutoOVersione(argc, argv, "Ventoria", ventoriaUsage, std::cout)) return *code;
    ProgramOptions o;
    if (!parseProgramOptions(std::vector<std::string>(argv + 1, argv + argc), o)) {
        ventoriaUsage(std::cerr);
        return 2;
    }
    if (!o.simulate.empty()) return simulateScenario(o, std::cout, std::cerr);

    QApplication qapp(argc, argv);
    // Qt takes the user's locale for the C library too; numbers in pages and files are read
    // with a decimal point whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    QtToolkit toolkit;
    return runWindowedVentoria(o, toolkit, programFolder(), VENTORIA_DEV_FOLDER, std::cerr);
}
