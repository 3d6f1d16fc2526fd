#include "platform/Console.h"

#include <unistd.h>

namespace plug::platform {

bool isTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) != 0; }

std::vector<std::string> programArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv && argv[i]; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

// Terminals here take the bytes as they come.
void useUtf8Console() {}

}  // namespace plug::platform
