#include "platform/Console.h"

#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include "platform/win32/WideText.h"

namespace plug::platform {

bool isTerminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

std::vector<std::string> programArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        for (int i = 0; i < count; ++i) arguments.push_back(utf8Text(wide[i], wcslen(wide[i])));
        LocalFree(wide);
        return arguments;
    }
    for (int i = 0; i < argc && argv && argv[i]; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

void useUtf8Console() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

}  // namespace plug::platform
