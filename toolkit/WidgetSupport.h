// Small helpers shared by the concrete widgets: edit gestures through the
// owning frame, listener reports and bounded text copies (TextCopy.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "toolkit/EditorFrame.h"
#include "toolkit/TextCopy.h"
#include "toolkit/ValueListener.h"
#include "toolkit/ValueWidget.h"

namespace plug {

// Longest text a text widget keeps, terminator excluded.
constexpr size_t kMaxWidgetText = 255;

// UI thread: the frame turns the grab into the host's begin-edit notifications.
inline void beginWidgetGesture(ValueWidget* widget) {
    if (EditorFrame* frame = widget->ownerFrame()) frame->beginGesture(widget->tag());
}

inline void endWidgetGesture(ValueWidget* widget) {
    if (EditorFrame* frame = widget->ownerFrame()) frame->endGesture(widget->tag());
}

// UI thread: tells the listener about the widget's change.
inline void reportChange(ValueWidget* widget, Canvas* canvas) {
    if (ValueListener* l = widget->listener()) l->valueChanged(canvas, widget);
}

}  // namespace plug
