// Ventoria.exe: the program on Windows. With --simulate it runs in virtual time without
// windows; otherwise it opens its windows with Win32 in real time, beside the node software.
// A windowed program: --help, --version and --simulate write to the handles it was given, or to
// the console of the program that started it.
#include <iostream>

#include "common/RigaDiComando.h"
#include "main/frame/WindowedProgram.h"
#include "platform/Utf8Path.h"
#include "platform/posix/ProgramFolder.h"
#include "platform/win32/Win32CommandLine.h"
#include "platform/win32/view/Win32Toolkit.h"
#include "ventoria_dev_folder.h"

using namespace ventoria;

int main() {
    win32::attachParentConsole();
    ProgramOptions o;
    auto leggi = [&](const std::vector<std::string>& words) { return parseProgramOptions(words, o); };
    if (auto code = rigaDiComando(win32::utf8Arguments(), "Ventoria", ventoriaUsage, leggi, std::cout, std::cerr))
        return *code;
    if (!o.simulate.empty()) return simulateScenario(o, std::cout, std::cerr);

    Win32Toolkit toolkit;
    return runWindowedVentoria(o, toolkit, programFolder(), pathFromUtf8(VENTORIA_DEV_FOLDER), std::cerr);
}
