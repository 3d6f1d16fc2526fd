#include "platform/Console.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <iostream>

#include "platform/win32/WideText.h"

namespace plug::platform {

namespace {
// An output operation up to this size reaches the console in one write; only
// a longer one may be cut inside a character.
constexpr std::size_t kConsoleBufferBytes = 64 * 1024;
}  // namespace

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
    // What goes to a console must reach it as the program wrote it: in text
    // mode the C library may re-encode it from its locale's code page (the
    // "C" locale reads UTF-8 as Latin-1), and an unbuffered stream is written
    // a byte at a time, which splits every multi-byte character. So a console
    // stream is switched to binary mode and buffered, and the C++ streams flush
    // after every output operation, so nothing waits in the buffer. Files and
    // pipes are left as they are.
    for (std::FILE* stream : {stdout, stderr}) {
        DWORD mode = 0;
        const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
        if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) continue;
        std::fflush(stream);
        _setmode(_fileno(stream), _O_BINARY);
        std::setvbuf(stream, nullptr, _IOFBF, kConsoleBufferBytes);
        (stream == stdout ? std::cout : std::cerr).setf(std::ios::unitbuf);
    }
}

}  // namespace plug::platform
