/*
 * Holds the number in value_ and shows it as fixed-decimal text; setValue reformats, and
 * textEdited takes a parsed number into value_ or returns false, leaving value_ unchanged.
 */
#include "ferrotone/NumberEntry.h"

#include <cmath>
#include <cstdio>

#include "shell/TextFormat.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

NumberEntry::NumberEntry(const Rect& size, ValueListener* listener, int32_t tag, Picture* background,
                         int32_t decimals)
    : TextField(size, listener, tag, "", background, 0), decimals_(decimals) {}

bool NumberEntry::parse(const char* text, float& out) {
    // Null text counts as no number.
    if (!text) return false;
    return readTypedNumber(text, out);
}

void NumberEntry::setValue(float value) {
    value_ = value;
    showValue();
}

void NumberEntry::showValue() {
    char text[kDisplayTextCapacity];
    // Precision comes from decimals_: 3.14159 with 2 decimals shows 3.14.
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals_), static_cast<double>(value_));
    setText(text);
}

bool NumberEntry::textEdited() {
    float typed = 0.0f;
    if (!parse(text_, typed)) return false;
    value_ = typed;
    return true;
}

}  // namespace plug
