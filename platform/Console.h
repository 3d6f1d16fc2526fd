// The command line and the terminal of command-line tools.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace plug::platform {

// True when the stream is an interactive terminal (progress bars go there only).
bool isTerminal(std::FILE* stream);

// The program's arguments (argv[0] first) in UTF-8. Windows passes `argv` in
// the system code page, which has no spelling for most names, so there they
// are read again from the UTF-16 command line; elsewhere they are `argv`.
std::vector<std::string> programArguments(int argc, char** argv);

// Makes UTF-8 written to the standard streams show as text in a console
// (Windows consoles otherwise read it in the system code page).
void useUtf8Console();

}  // namespace plug::platform
