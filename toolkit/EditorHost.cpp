/*
 * Asks a plug-in's dispatch entry for its editor rectangle and turns it into a positive width and
 * height, or fails with a one-line reason.
 */
#include "shell/EditorCore.h"
#include "toolkit/EditorSnapshot.h"

namespace plug {

bool editorViewSize(PluginRecord* record, int32_t& width, int32_t& height, std::string& error) {
    if (!record || !record->dispatchEntry || !(record->featureFlags & kFlagHasEditor)) {
        error = "the plug-in has no editor";
        return false;
    }
    ViewRect* rect = nullptr;
    // The dispatcher writes a rectangle pointer into `rect`; a zero answer and a null pointer both
    // mean no size.
    if (record->dispatchEntry(record, kOpEditorRect, 0, 0, &rect, 0.0f) == 0 || !rect) {
        error = "the editor reports no size";
        return false;
    }
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0) {
        error = "the editor reports an empty size";
        return false;
    }
    return true;
}

}  // namespace plug
