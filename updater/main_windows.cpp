// aggiorna_brezzolo.exe: the updater on Windows (see main.cpp), its window with Win32.
// --help and --version write to the handles it was given, or to the starting program's console.
#include <iostream>
#include <string>
#include <vector>

#include "common/RigaDiComando.h"
#include "platform/posix/ProgramFolder.h"
#include "platform/win32/Win32CommandLine.h"
#include "platform/win32/view/Win32Toolkit.h"
#include "updater/WindowedUpdater.h"

using namespace ventoria;

int main() {
    win32::attachParentConsole();
    const std::vector<std::string> args = win32::utf8Arguments();
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    if (auto code = aiutoOVersione(int(argv.size()), argv.data(), "aggiorna_brezzolo", updaterUsage, std::cout))
        return *code;
    UpdaterOptions o;
    if (!parseUpdaterOptions(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()), o)) {
        updaterUsage(std::cerr);
        return 2;
    }
    Win32Toolkit toolkit;
    return runWindowedUpdater(o, toolkit, programFolder(), std::cerr);
}
