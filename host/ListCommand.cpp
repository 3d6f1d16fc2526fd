#include <iostream>
#include <sstream>
#include <string>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/HostedPlugin.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"

namespace plug::host {

namespace {

// What list says of one library after its name.
std::string describeLibrary(const std::string& file) {
    std::string error;
    auto plugin = HostedPlugin::load(file, error);
    std::ostringstream line;
    if (!plugin) {
        // The reason without the path the loader puts before it.
        const std::size_t colon = error.rfind(": ");
        line << "not a plug-in: " << (colon == std::string::npos ? error : error.substr(colon + 2));
    } else {
        line << (plugin->isInstrument() ? "instrument" : "effect    ") << "  " << plugin->inputCount() << " in, "
             << plugin->outputCount() << " out, " << plugin->programCount() << " programs, "
             << plugin->parameterCount() << " parameters" << ((plugin->flags() & kFlagHasEditor) ? ", editor" : "");
    }
    return line.str();
}

int describeInChild(void* file) {
    std::cout << describeLibrary(*static_cast<const std::string*>(file));
    return 0;
}

// A library that crashes or hangs while it loads ends only the child
// process that loads it; where there are no child processes it loads here.
std::string probeLibrary(const std::string& file) {
    if (!platform::canFork()) return describeLibrary(file);
    std::string copy = file;
    const platform::ChildResult child = platform::runForked(describeInChild, &copy, 30.0);
    switch (child.status) {
        case platform::ChildResult::Status::Exited:
            if (child.exitCode == 0) return child.output;
            // A crash handler of the process (a sanitizer's, say) ends the
            // child with a status instead of the signal.
            return "not a plug-in: it crashed while loading (exit status " + std::to_string(child.exitCode) + ")";
        case platform::ChildResult::Status::Crashed: return "not a plug-in: it crashed while loading (" + child.reason + ")";
        case platform::ChildResult::Status::TimedOut: return "not a plug-in: it did not finish loading in 30 s";
        case platform::ChildResult::Status::NotStarted: break;
    }
    return describeLibrary(file);
}

}  // namespace

// Every plug-in library in a folder (the tool's plugins folder by default),
// loaded as a host would, each in a child process: name, kind, channels,
// programs, parameters and whether it has an editor; libraries that are no
// plug-in, or crash, say why.
int runList(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {}, {}, "usage: plughost list [FOLDER]\n"
                   "The plug-ins in FOLDER (default: the plugins folder beside plughost), each loaded in a child\n"
                   "process: kind, channels, programs, parameters, and why a library is none.");
    if (const auto status = cl.finished()) return *status;
    if (cl.positional().size() > 1) return fail(2, cl.usage());
    std::string folder;
    if (!cl.positional().empty()) {
        folder = cl.positional()[0];
        if (!platform::isFolder(folder)) return fail(1, folder + " is not a folder");
    } else {
        for (const std::string& candidate : pluginFolders()) {
            if (!pluginFilesIn(candidate).empty()) {
                folder = candidate;
                break;
            }
        }
        if (folder.empty()) return fail(1, "no plug-ins found beside plughost");
    }
    const std::vector<std::string> files = pluginFilesIn(folder);
    if (files.empty()) return fail(1, "no plug-in libraries in " + folder);
    std::cout << "plug-ins in " << folder << "\n";
    for (const std::string& file : files) {
        std::ostringstream line;
        line.width(16);
        line << std::left << platform::fileStem(file) << " " << probeLibrary(file);
        std::cout << line.str() << "\n";
    }
    return 0;
}

}  // namespace plug::host
