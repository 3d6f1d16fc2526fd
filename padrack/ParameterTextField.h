// A text field bound to one parameter of a plug-in: it shows the plug-in's
// display text of the parameter (the widget's tag) and hands typed text to
// the plug-in's own parser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/TextField.h"

namespace plug {

class EffectBase;

class ParameterTextField : public TextField {
public:
    // Longest text shown.
    static constexpr size_t kMaxTextLength = 30;

    ParameterTextField(const Rect& size, ValueListener* listener, int32_t tag, EffectBase* plugin, Picture* background);

    // Asks the plug-in for the text first, so the field always shows the
    // parameter as it is (a refused typed text is replaced at the next draw).
    void draw(Canvas* canvas) override;
    // As a text field; an edit that has already ended when the click
    // returns is read at once.
    void handleMouseDown(Canvas* canvas, Point where) override;

    // UI thread: the parameter's display text, cut to kMaxTextLength.
    void updateText();

protected:
    ~ParameterTextField() override = default;

private:
    EffectBase* plugin_;
};

}  // namespace plug
