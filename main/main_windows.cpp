// Ventoria.exe: the program on Windows. With --simulate it runs in virtual time without
// windows; otherwise it opens its windows with Win32 in real time, beside the node software.
// A windowed program: --help, --version and --simulate write to the handles it was given, or to
// the console of the program that started it.
#include <iostream>
#include <string>
#include <vector>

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
    const std::vector<std::string> args = win32::utf8Arguments();
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    if (auto code = aiutoOVersione(int(argv.size()), argv.data(), "Ventoria", ventoriaUsage, std::cout))
        return *code;
    ProgramOptions o;
    if (!parseProgramOptions(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()), o)) {
        ventoriaUsage(std::cerr);
        return 2;
    }
    if (!o.simulate.empty()) return simulateScenario(o, std::cout, std::cerr);

    Win32Toolkit toolkit;
    return runWindowedVentoria(o, toolkit, programFolder(), pathFromUtf8(VENTORIA_DEV_FOLDER), std::cerr);
}
