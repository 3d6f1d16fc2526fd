#include <iostream>

#include "host/CommandLine.h"
#include "host/Commands.h"

#ifdef PLUG_HAVE_EDITOR_HOST
#include "toolkit/EditorSnapshot.h"
#endif

namespace plug::host {

int runEditor(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {});
    if (!cl.ok()) return fail(2, cl.error());
    for (const auto& u : cl.unknown({"png", "program", "seconds", "idle"})) return fail(2, "unknown option " + u);
    if (cl.positional().size() != 1) {
        return fail(2, "usage: plughost editor PLUGIN [--png FILE] [--program N|NAME] [--seconds S] [--idle N]");
    }
    long seconds = 0, idleTicks = 0;
    if (!cl.intValue("seconds", 0, 0, 86400, seconds) || !cl.intValue("idle", 5, 0, 1000, idleTicks)) {
        return fail(2, cl.error());
    }
#ifdef PLUG_HAVE_EDITOR_HOST
    auto plugin = loadPluginOrReport(cl.positional()[0]);
    if (!plugin) return 1;
    plugin->start(44100.0, 512);
    if (!(plugin->flags() & kFlagHasEditor)) return fail(1, "the plug-in has no editor");
    if (cl.has("program")) {
        const int32_t index = plugin->findProgram(cl.value("program"));
        if (index < 0) return fail(1, "no program " + cl.value("program"));
        plugin->selectProgram(index);
    }
    std::string error;
    if (cl.has("png")) {
        if (!renderEditorToPng(plugin->record(), cl.value("png"), static_cast<int32_t>(idleTicks), error)) {
            return fail(1, error);
        }
        std::cout << "wrote " << cl.value("png") << "\n";
        return 0;
    }
    if (!runEditorWindow(plugin->record(), static_cast<uint32_t>(seconds * 1000), error)) return fail(1, error);
    return 0;
#else
    return fail(1, "this build of plughost cannot open editors");
#endif
}

}  // namespace plug::host
