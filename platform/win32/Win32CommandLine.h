#pragma once
#ifdef _WIN32
#include <string>
#include <vector>

namespace ventoria::win32 {

// The program's arguments as UTF-8, from the wide command line (the C runtime's narrow argv
// reads them in the ANSI code page, so "città" would lose its letter). The first is the program.
std::vector<std::string> utf8Arguments();

// A windowed program (GUI subsystem) has no console of its own: when it was not given standard
// handles (a pipe, a file, a console it inherited), its standard output and error go to the
// console of the process that started it, when that has one. Text reaches the console as UTF-8.
void attachParentConsole();

}  // namespace ventoria::win32
#endif
