// Host side of the editors: opens the editor of a loaded plug-in, either
// headless to render it into a PNG file or in a live window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/PluginAbi.h"
#include "toolkit/platform/HeadlessParent.h"

namespace plug {

// The size of the editor behind `record` (opcode 13), or false with a reason
// when the plug-in has no editor or reports an empty one.
bool editorViewSize(PluginRecord* record, int32_t& width, int32_t& height, std::string& error);

// A scripted mouse gesture on a headless editor, and the answers of the popup
// menus and dialogs it opens (see HeadlessParent).
struct EditorGesture {
    std::vector<platform::HeadlessStep> steps;
    std::vector<int32_t> menuCommands;
    std::vector<std::string> dialogAnswers;
};

// Opens the editor of the plug-in behind `record` in a headless window, lets
// it paint, plays the gestures in order (each followed by an idle call and a
// paint), runs `idleTicks` editor idle calls, writes the window's pixels to
// `pngPath` unless it is empty, and closes the editor. Answers false with a
// one-line reason in `error`.
bool runEditorHeadless(PluginRecord* record, const std::vector<EditorGesture>& gestures, const std::string& pngPath,
                       int32_t idleTicks, std::string& error);

// Opens the editor of the plug-in behind `record` (after the host's open
// call) in a headless window, lets it paint, runs `idleTicks` editor idle
// calls, writes the window's pixels to `pngPath` and closes the editor.
// Answers false with a one-line reason in `error`.
bool renderEditorToPng(PluginRecord* record, const std::string& pngPath, int32_t idleTicks, std::string& error);

// Opens the editor in a top-level window of the desktop and runs it, calling
// the editor's idle about every 20 ms, until the window is closed or
// `timeoutMs` passed (0: no limit). Answers false with a reason when no
// window or editor could be opened.
bool runEditorWindow(PluginRecord* record, uint32_t timeoutMs, std::string& error);

// The window an editor opened inside a host's X window, watched over a
// connection of its own: which it is (the parent's newest child, 0 when there
// is none or no X server) and whether it still exists.
class EmbeddedEditorWindow {
public:
    explicit EmbeddedEditorWindow(uintptr_t parent);
    ~EmbeddedEditorWindow();
    EmbeddedEditorWindow(const EmbeddedEditorWindow&) = delete;
    EmbeddedEditorWindow& operator=(const EmbeddedEditorWindow&) = delete;

    uintptr_t window() const { return window_; }
    // One round trip to the X server.
    bool exists();

private:
    void* display_ = nullptr;
    uintptr_t window_ = 0;
};

}  // namespace plug
