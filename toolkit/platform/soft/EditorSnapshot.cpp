/*
 * Drives a plug-in's editor without a display. It zeroes a HeadlessParent, announces its address
 * through an environment variable and opens the editor, which fills the parent's window pointer
 * and callbacks. Each gesture is then replayed through those callbacks, followed by one idle call
 * and a pump, before the extra idle ticks run. Finally the window image may be captured and
 * written as a PNG, and an editor that opened is closed again. Builds without X11 get live-window
 * stubs that only report failure.
 */
#include "toolkit/EditorSnapshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/EditorCore.h"
#include "toolkit/platform/HeadlessParent.h"
#include "platform/PngFile.h"

namespace plug {

namespace {

// Every editor request goes through the record's own entry point, with the trailing float argument
// fixed at zero.
AbiWord dispatch(PluginRecord* record, int32_t opcode, int32_t index, AbiWord value, void* ptr) {
    return record->dispatchEntry(record, opcode, index, value, ptr, 0.0f);
}

// Announces the headless parent to the plug-in for as long as it lives.
class Announcement {
public:
    // The address is written with %p so the plug-in, living in this process, can find the parent;
    // the final 1 overwrites any earlier value.
    explicit Announcement(const void* parent) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", parent);
        setenv(platform::kHeadlessParentVariable, address, 1);
    }
    // Removing the variable keeps later editor opens from seeing the address of a parent that no
    // longer exists.
    ~Announcement() { unsetenv(platform::kHeadlessParentVariable); }
};

}  // namespace

// A PNG render is a headless run with an empty gesture list.
bool renderEditorToPng(PluginRecord* record, const std::string& pngPath, int32_t idleTicks, std::string& error) {
    return runEditorHeadless(record, {}, pngPath, idleTicks, error);
}

// Answers false with `error` set when the view size is unknown, the editor does not open, its
// window disappears, or capture or writing fails. An empty pngPath only checks that the window
// survived.
bool runEditorHeadless(PluginRecord* record, const std::vector<EditorGesture>& gestures, const std::string& pngPath,
                       int32_t idleTicks, std::string& error) {
    int32_t width = 0;
    int32_t height = 0;
    if (!editorViewSize(record, width, height, error)) return false;

    platform::HeadlessParent parent;
    // Zeroing first leaves every callback the plug-in does not install null, and each later use
    // checks for that.
    std::memset(&parent, 0, sizeof parent);
    parent.magic = platform::kHeadlessMagic;
    parent.version = platform::kHeadlessVersion;
    Announcement announcement(&parent);
    // An open that reports failure but still published a window is closed before returning.
    if (dispatch(record, kOpEditorOpen, 0, 0, &parent) == 0 || !parent.window) {
        if (parent.window) dispatch(record, kOpEditorClose, 0, 0, nullptr);
        error = "the editor did not open";
        return false;
    }
    // Knobs follow straight drags here, as in the live window.
    dispatch(record, kOpEditorKnobMode, 0, kKnobModeLinear, nullptr);
    // This first pump paints the full-window request that every new window starts with, before any
    // gesture runs.
    if (parent.pump) parent.pump(parent.window);
    for (const EditorGesture& gesture : gestures) {
        // A gesture can destroy the window, which clears parent.window, so the window is checked
        // again before each gesture.
        if (!parent.window || !parent.gesture || gesture.steps.empty()) continue;
        std::vector<const char*> answers;
        for (const std::string& a : gesture.dialogAnswers) answers.push_back(a.c_str());
        if (parent.answerDialogs) {
            parent.answerDialogs(parent.window, answers.data(), static_cast<int32_t>(answers.size()));
        }
        parent.gesture(parent.window, gesture.steps.data(), static_cast<int32_t>(gesture.steps.size()),
                       gesture.menuCommands.data(), static_cast<int32_t>(gesture.menuCommands.size()));
        // Answers left over must not reach later dialogs.
        if (parent.answerDialogs && parent.window) parent.answerDialogs(parent.window, nullptr, 0);
        dispatch(record, kOpEditorIdle, 0, 0, nullptr);
        if (parent.pump && parent.window) parent.pump(parent.window);
    }
    // The idle ticks stop early once the window is gone.
    for (int32_t i = 0; i < idleTicks && parent.window; ++i) {
        dispatch(record, kOpEditorIdle, 0, 0, nullptr);
        if (parent.pump && parent.window) parent.pump(parent.window);
    }
    bool ok = false;
    int32_t w = 0;
    int32_t h = 0;
    if (!parent.window) {
        error = "the editor window went away";
    } else if (pngPath.empty()) {
        ok = true;
    } else if (parent.size && parent.capture && parent.size(parent.window, &w, &h) && w > 0 && h > 0 &&
               w <= platform::kMaxPngSide && h <= platform::kMaxPngSide) {
        // The size_t product avoids int32 overflow. For example, 400 x 300 gives 120000 pixels and
        // a 480000-byte buffer.
        const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
        std::vector<uint8_t> rgba(pixels * 4);
        if (parent.capture(parent.window, rgba.data(), w, h)) {
            // Drops the alpha bytes in place: the RGB picture fills the front of the buffer.
            for (size_t i = 0; i < pixels; ++i) std::memmove(&rgba[i * 3], &rgba[i * 4], 3);
            ok = platform::writePngFile(pngPath, w, h, rgba.data(), error);
        } else {
            error = "cannot read the editor's pixels";
        }
    } else {
        error = "the editor reports no usable size";
    }
    dispatch(record, kOpEditorClose, 0, 0, nullptr);
    return ok;
}

}  // namespace plug

#ifndef PLUG_HAVE_X11
namespace plug {

// Without X11 there is no live window, so these entry points report failure and the embedded
// window never exists.
bool runEditorWindow(PluginRecord*, uint32_t, std::string& error) {
    error = "this build has no window system support";
    return false;
}

EmbeddedEditorWindow::EmbeddedEditorWindow(uintptr_t) {}
EmbeddedEditorWindow::~EmbeddedEditorWindow() = default;
bool EmbeddedEditorWindow::exists() { return false; }

}  // namespace plug
#endif
