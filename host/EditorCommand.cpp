/*
 * Runs the editor subcommand: it reads the options, turns each --do action into a scripted
 * gesture, loads and starts the plug-in, applies the bank, program and state setup, then either
 * drives the editor headless (gestures, idle ticks, optional PNG) or opens a live window for a
 * number of seconds, and finally may save the plug-in's state. Menu, type and answer actions are
 * not gestures of their own; they collect in shared vectors that the next click or drag takes
 * over, so an answer must come before the gesture whose popup it answers. Builds without editor
 * support still check the arguments, then fail.
 */
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/PluginSetup.h"

#ifdef PLUG_HAVE_EDITOR_HOST
#include "toolkit/EditorSnapshot.h"
#include "toolkit/platform/System.h"
#endif

namespace plug::host {

namespace {

// Handed to CommandLine for its own reports and printed when the positional count is wrong.
const char kUsage[] =
    "usage: plughost editor PLUGIN [--png FILE] [--program N|NAME] [--state FILE] [--program-state FILE]\n"
    "                              [--seconds S] [--idle N] [--do ACTION]... [--save-state FILE]\n"
    "  ACTION: click:X,Y  drag:X0,Y0:X1,Y1  menu:N  type:TEXT  answer:yes|no|cancel\n"
    "          (click and drag take +shift +ctrl +alt +right; menu, type and answer answer the next click's\n"
    "          popup menu, text dialog and question)";

#ifdef PLUG_HAVE_EDITOR_HOST
// "X,Y" in window coordinates.
bool parsePoint(const std::string& text, int32_t& x, int32_t& y) {
    // strtol skips leading whitespace, so " 10, 20" passes, while "10", "10,", "10,20x" and ",20"
    // fail because each number needs a digit and exactly one comma between them.
    char* end = nullptr;
    const long px = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != ',') return false;
    const char* second = end + 1;
    const long py = std::strtol(second, &end, 10);
    if (end == second || *end != '\0') return false;
    // Coordinates must fit in 16 signed bits; on failure `x` and `y` keep their old values.
    if (px < -32768 || px > 32767 || py < -32768 || py > 32767) return false;
    x = static_cast<int32_t>(px);
    y = static_cast<int32_t>(py);
    return true;
}

// Adds one --do action to `gestures`; a menu answer waits for the next gesture.
bool parseAction(const std::string& action, std::vector<EditorGesture>& gestures, std::vector<int32_t>& menus,
                 std::vector<std::string>& dialogs, std::string& error) {
    // With no colon, `kind` is the whole action and `rest` is empty.
    const size_t colon = action.find(':');
    const std::string kind = action.substr(0, colon);
    std::string rest = colon == std::string::npos ? std::string() : action.substr(colon + 1);
    // Typed text is stored with a leading "=" so it stays apart from yes, no and cancel:
    // "type:hello" becomes "=hello", and "type:" gives "=". A bare "type" falls through and fails
    // as a bad action.
    if (kind == "type" && colon != std::string::npos) {
        dialogs.push_back("=" + rest);
        return true;
    }
    if (kind == "answer") {
        if (rest != "yes" && rest != "no" && rest != "cancel") {
            error = "bad answer in --do " + action + " (answer:yes, answer:no or answer:cancel)";
            return false;
        }
        dialogs.push_back(rest);
        return true;
    }
    if (kind == "menu") {
        char* end = nullptr;
        const long command = std::strtol(rest.c_str(), &end, 10);
        // The empty check matters because strtol on "" leaves `end` at the terminator and would
        // pass as zero.
        if (rest.empty() || *end != '\0' || command < -1 || command > 1000000) {
            error = "bad menu answer in --do " + action;
            return false;
        }
        menus.push_back(static_cast<int32_t>(command));
        return true;
    }
    // Input starts as the left button; modifiers are added to it.
    int32_t input = platform::kPhysicalLeft;
    // Each "+name" segment is cut out of `rest`, so the loop ends and only the coordinates remain:
    // "click:10,20+shift+right" leaves "10,20" with right and shift. A segment runs to the next
    // "+", so modifiers must come after the coordinates and a bare "+" is an unknown empty
    // modifier.
    for (size_t plus = rest.find('+'); plus != std::string::npos; plus = rest.find('+')) {
        const size_t next = rest.find('+', plus + 1);
        const std::string modifier = rest.substr(plus + 1, next == std::string::npos ? std::string::npos : next - plus - 1);
        rest.erase(plus, next == std::string::npos ? std::string::npos : next - plus);
        if (modifier == "shift") {
            input |= platform::kInputShift;
        } else if (modifier == "ctrl") {
            input |= platform::kInputControl;
        } else if (modifier == "alt") {
            input |= platform::kInputAlt;
        } else if (modifier == "right") {
            // Right replaces the left button but keeps the modifier bits already set.
            input = (input & ~platform::kPhysicalLeft) | platform::kPhysicalRight;
        } else {
            error = "unknown modifier +" + modifier + " in --do " + action;
            return false;
        }
    }
    EditorGesture gesture;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (kind == "click" && parsePoint(rest, x0, y0)) {
        // Press at 0 ms, release 50 ms later with no input bits.
        gesture.steps = {{0, x0, y0, input}, {50, x0, y0, 0}};
    } else if (kind == "drag" && rest.find(':') != std::string::npos &&
               parsePoint(rest.substr(0, rest.find(':')), x0, y0) && parsePoint(rest.substr(rest.find(':') + 1), x1, y1)) {
        // Eight moves, 10 ms apart, then the release where the drag ended.
        constexpr int32_t kMoves = 8;
        // Nine points, start and end included; integer division truncates, so 0 to 100 gives 0,
        // 12, 25, 37, 50 and on to 100.
        for (int32_t i = 0; i <= kMoves; ++i) {
            gesture.steps.push_back({static_cast<uint32_t>(i * 10), x0 + (x1 - x0) * i / kMoves,
                                     y0 + (y1 - y0) * i / kMoves, input});
        }
        // The release comes at 100 ms, 20 ms after the last move at 80 ms.
        gesture.steps.push_back({(kMoves + 2) * 10, x1, y1, 0});
    } else {
        error = "bad --do " + action + " (click:X,Y, drag:X0,Y0:X1,Y1, menu:N, type:TEXT or answer:yes|no|cancel)";
        return false;
    }
    // Swapping hands the pending answers to this gesture and empties the shared vectors, so each
    // answer belongs to one gesture only and runEditor can spot answers left over.
    gesture.menuCommands.swap(menus);
    gesture.dialogAnswers.swap(dialogs);
    gestures.push_back(std::move(gesture));
    return true;
}
#endif

}  // namespace

// Answers an exit status: 2 for bad arguments, 1 for failures while loading or running.
int runEditor(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {}, {"png", "program", "state", "program-state", "seconds", "idle", "do", "save-state"}, kUsage);
    if (const auto status = cl.finished()) return *status;
    if (cl.positional().size() != 1) return fail(2, kUsage);
    long seconds = 0, idleTicks = 0;
    // --seconds defaults to 0 within 0..86400; --idle defaults to 5 within 0..1000.
    if (!cl.intValue("seconds", 0, 0, 86400, seconds) || !cl.intValue("idle", 5, 0, 1000, idleTicks)) {
        return fail(2, cl.error());
    }
#ifdef PLUG_HAVE_EDITOR_HOST
    std::vector<EditorGesture> gestures;
    std::vector<int32_t> menus;
    std::vector<std::string> dialogs;
    std::string error;
    for (const std::string& action : cl.values("do")) {
        if (!parseAction(action, gestures, menus, dialogs, error)) return fail(2, error);
    }
    // Answers left after the last action have no gesture to ride on.
    if (!menus.empty()) return fail(2, "a menu answer needs a click or drag after it");
    if (!dialogs.empty()) return fail(2, "a dialog answer needs a click or drag after it");
    // The bank state, the program and the program state, as `process` sets them.
    PluginSetup setup;
    if (!readSetup(cl, setup, error)) return fail(2, error);
    auto plugin = loadPluginOrReport(cl.positional()[0]);
    if (!plugin) return 1;
    // The plug-in is started at 44100 Hz with 512-frame blocks before its editor flag is read.
    plugin->start(44100.0, 512);
    if (!(plugin->flags() & kFlagHasEditor)) return fail(1, "the plug-in has no editor");
    if (!applySetup(*plugin, setup, error)) return fail(1, error);
    // --save-state alone keeps the live window: what the user did in it is saved when it closes.
    const bool headless = cl.has("png") || cl.has("do");
    if (headless) {
        if (!runEditorHeadless(plugin->record(), gestures, cl.value("png"), static_cast<int32_t>(idleTicks), error)) {
            return fail(1, error);
        }
        if (cl.has("png")) std::cout << "wrote " << cl.value("png") << "\n";
    } else if (!runEditorWindow(plugin->record(), static_cast<uint32_t>(seconds * 1000), error)) {
        return fail(1, error);
    }
    // What the editor left behind, for `process --state` to play.
    if (cl.has("save-state")) {
        std::size_t saved = 0;
        if (!saveStateFile(*plugin, cl.value("save-state"), false, error, &saved)) return fail(1, error);
        std::cout << "saved " << saved << " bytes of state to " << cl.value("save-state") << "\n";
    }
    return 0;
#else
    return fail(1, "this build of plughost cannot open editors");
#endif
}

}  // namespace plug::host
