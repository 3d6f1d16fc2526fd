/*
 * Runs the state command: checks for save or load, a plug-in and a file, loads and starts the
 * plug-in, selects the requested program if any, then writes its bank or one program to the file
 * or reads the file into it. Bad arguments return 2, every other failure 1.
 */
#include <iostream>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/PluginSetup.h"

namespace plug::host {

int runState(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {"program-only", "force"}, {"program"},
                   "usage: plughost state save|load PLUGIN FILE [options]\n"
                   "Saves the plug-in's state to FILE (- for standard output), or loads FILE into it and says so.\n"
                   "  --program-only     one program instead of the whole bank (default: the bank)\n"
                   "  --program N|NAME   the program selected first (default: the plug-in's current one)\n"
                   "  --force            save over a read-only file of your own\n"
                   "  --                 the end of the options");
    if (const auto status = cl.finished()) return *status;
    const auto& args = cl.positional();
    if (args.size() != 3 || (args[0] != "save" && args[0] != "load")) return fail(2, cl.usage());
    auto plugin = loadPluginOrReport(args[1]);
    if (!plugin) return 1;
    // Started before any program or state call, at a fixed 44100 Hz and 1024 frames, since no
    // audio is processed here.
    plugin->start(44100.0, 1024);
    if (cl.has("program")) {
        const int32_t index = plugin->findProgram(cl.value("program"));
        if (index < 0) {
            // An unknown name or index fails with a suggestion drawn from the plug-in's own
            // program names.
            return fail(1, "no program " + cl.value("program") + didYouMean(cl.value("program"), programNames(*plugin)));
        }
        plugin->selectProgram(index);
    }
    const bool programOnly = cl.has("program-only");
    std::string error;
    if (args[0] == "save") {
        std::size_t saved = 0;
        // When FILE is -, the state goes to standard output, so the report line goes to standard
        // error instead.
        if (!saveStateFile(*plugin, args[2], programOnly, error, &saved, cl.has("force"))) return fail(1, error);
        (args[2] == "-" ? std::cerr : std::cout) << "saved " << saved << " bytes (" << (programOnly ? "program" : "bank") << ") to " << args[2]
                  << "\n";
        return 0;
    }
    std::size_t loaded = 0;
    if (!loadStateFile(*plugin, args[2], programOnly, error, &loaded)) return fail(1, error);
    std::cout << "loaded " << loaded << " bytes (" << (programOnly ? "program" : "bank")
              << "); current program: " << printableText(plugin->programName()) << "\n";
    return 0;
}

}  // namespace plug::host
