// Receives the user's edits of value widgets (the plug-in editor implements it).
#pragma once

namespace plug {

class Canvas;
class ValueWidget;

class ValueListener {
public:
    virtual ~ValueListener() = default;
    // UI thread. `canvas` is null for a change made without a drawing context.
    virtual void valueChanged(Canvas* canvas, ValueWidget* widget) = 0;
};

}  // namespace plug
