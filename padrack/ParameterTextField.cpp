/*
 * Binds a text field to one plug-in parameter. draw pulls the plug-in's display text unless an
 * edit is open. A click whose edit has ended with changed text goes to the plug-in's parser, and
 * the parsed value is then set and reported.
 */
#include "padrack/ParameterTextField.h"

#include <cstring>

#include "shell/EffectBase.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

ParameterTextField::ParameterTextField(const Rect& size, ValueListener* listener, int32_t tag, EffectBase* plugin,
                                       Picture* background)
    : TextField(size, listener, tag, "", background, 0), plugin_(plugin) {}

void ParameterTextField::updateText() {
    if (!plugin_) return;
    // Room for any display text a plug-in writes, whatever its length.
    char text[kDisplayTextCapacity] = {};
    plugin_->copyParameterText(tag_, text);
    // Cuts a longer display text to kMaxTextLength characters.
    text[kMaxTextLength] = '\0';
    setText(text);
}

void ParameterTextField::draw(Canvas* canvas) {
    if (!editing()) updateText();
    TextField::draw(canvas);
}

void ParameterTextField::handleMouseDown(Canvas* canvas, Point where) {
    char before[kMaxWidgetText + 1];
    std::memcpy(before, text_, sizeof before);
    TextField::handleMouseDown(canvas, where);
    // Nothing is parsed while editing, or when the text is unchanged.
    if (!clickable_ || !plugin_ || editing() || std::strcmp(before, text_) == 0) return;
    if (!plugin_->parameterFromText(tag_, text_)) return;
    setValue(plugin_->parameterValue(tag_));
    markForRedraw(true);
    reportChange(this, canvas);
}

}  // namespace plug
