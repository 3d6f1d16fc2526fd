// plughost: the command-line host that loads, drives, tests and benchmarks
// the suite's plug-ins.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/Commands.h"
#include "platform/Console.h"

// argc and argv are rebuilt from the UTF-8 strings so commands see a conventional null-terminated
// argv. `arguments` must outlive every use of argv, which it does as a local of main.
int main(int nativeCount, char** nativeArguments) {
    // Every argument in UTF-8 from here on, whatever the platform passed.
    std::vector<std::string> arguments = plug::platform::programArguments(nativeCount, nativeArguments);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    char** argv = pointers.data();
    plug::platform::useUtf8Console();
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        std::cout << plug::host::toolUsage();
        // Running with no arguments is a usage error with status 2, while an explicit help request
        // succeeds with 0.
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0) {
        std::cout << "plughost " << PLUG_SUITE_VERSION << "\n";
        return 0;
    }
    // A matching command takes over with the full argv. An unknown name gets a suggestion from the
    // command names plus the usage text, and exits with 2.
    if (const plug::host::Command* command = plug::host::findCommand(argv[1])) return command->run(argc, argv);
    std::vector<std::string> names;
    for (const plug::host::Command& c : plug::host::commands()) names.push_back(c.name);
    std::cerr << "plughost: unknown command " << argv[1] << plug::host::didYouMean(argv[1], names) << "\n"
              << plug::host::toolUsage();
    return 2;
}
