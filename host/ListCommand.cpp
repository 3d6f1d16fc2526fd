#include <iostream>
#include <sstream>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/HostedPlugin.h"
#include "platform/FileSystem.h"

namespace plug::host {

// Every plug-in library in a folder (the tool's plugins folder by default),
// loaded as a host would: name, kind, channels, programs, parameters and
// whether it has an editor; libraries that are no plug-in say why.
int runList(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {}, {}, "usage: plughost list [FOLDER]");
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
        const std::string name = platform::fileStem(file);
        std::string error;
        auto plugin = HostedPlugin::load(file, error);
        std::ostringstream line;
        line.width(16);
        line << std::left << name << " ";
        if (!plugin) {
            // The reason without the path the loader puts before it.
            const std::size_t colon = error.rfind(": ");
            line << "not a plug-in: " << (colon == std::string::npos ? error : error.substr(colon + 2));
        } else {
            line << (plugin->isInstrument() ? "instrument" : "effect    ") << "  " << plugin->inputCount() << " in, "
                 << plugin->outputCount() << " out, " << plugin->programCount() << " programs, "
                 << plugin->parameterCount() << " parameters"
                 << ((plugin->flags() & kFlagHasEditor) ? ", editor" : "");
        }
        std::cout << line.str() << "\n";
    }
    return 0;
}

}  // namespace plug::host
