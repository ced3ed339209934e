// aggiorna_brezzolo.exe: the updater on Windows (see main.cpp), its window with Win32.
// --help and --version write to the handles it was given, or to the starting program's console.
#include <iostream>

#include "common/RigaDiComando.h"
#include "platform/posix/ProgramFolder.h"
#include "platform/win32/Win32CommandLine.h"
#include "platform/win32/view/Win32Toolkit.h"
#include "updater/WindowedUpdater.h"

using namespace ventoria;

int main() {
    win32::attachParentConsole();
    UpdaterOptions o;
    auto leggi = [&](const std::vector<std::string>& words) { return parseUpdaterOptions(words, o); };
    if (auto code = rigaDiComando(win32::utf8Arguments(), "aggiorna_brezzolo", updaterUsage, leggi, std::cout,
                                  std::cerr))
        return *code;
    Win32Toolkit toolkit;
    return runWindowedUpdater(o, toolkit, programFolder(), std::cerr);
}
