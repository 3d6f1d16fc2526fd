// plughost: the command-line host that loads, drives, tests and benchmarks
// the suite's plug-ins.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/Commands.h"
#include "platform/Console.h"

namespace {

const char kUsage[] =
    "usage: plughost COMMAND ...\n"
    "  list [FOLDER]                             the plug-ins found beside plughost, or in FOLDER\n"
    "  info PLUGIN [--json]                      identity, programs and parameters\n"
    "  process PLUGIN IN OUT [options]           run an audio file through an effect\n"
    "  state save|load PLUGIN FILE [--program-only]\n"
    "  validate PLUGIN [--seed N] [--level 1..10] [--junit FILE]   the stress suite\n"
    "  bench PLUGIN [--program N] [--seconds S] [--rate R] [--block N] [--json]\n"
    "  render PLUGIN MIDI OUT [options]          render a MIDI file through an instrument\n"
    "  demo [--out DIR]                          the bundled demo through all five plug-ins\n"
    "  editor PLUGIN [--png FILE] [--program N]  open the editor live, or render it to a PNG\n"
    "PLUGIN is a library path or a plug-in name such as GainTest.\n"
    "plughost COMMAND --help shows the options of a command.\n";

}  // namespace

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
        std::cout << kUsage;
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    if (command == "list") return plug::host::runList(argc, argv);
    if (command == "info") return plug::host::runInfo(argc, argv);
    if (command == "process") return plug::host::runProcess(argc, argv);
    if (command == "state") return plug::host::runState(argc, argv);
    if (command == "validate") return plug::host::runValidate(argc, argv);
    if (command == "bench") return plug::host::runBench(argc, argv);
    if (command == "render") return plug::host::runRender(argc, argv);
    if (command == "demo") return plug::host::runDemo(argc, argv);
    if (command == "editor") return plug::host::runEditor(argc, argv);
    std::cerr << "plughost: unknown command " << command << "\n" << kUsage;
    return 2;
}
