#include "ferrotone/NumberEntry.h"

#include <cmath>
#include <cstdio>

#include "toolkit/WidgetSupport.h"

namespace plug {

NumberEntry::NumberEntry(const Rect& size, ValueListener* listener, int32_t tag, Picture* background,
                         int32_t decimals)
    : TextField(size, listener, tag, "", background, 0), decimals_(decimals) {}

bool NumberEntry::parse(const char* text, float& out) {
    if (!text) return false;
    char buffer[kMaxWidgetText + 1];
    copyBounded(buffer, sizeof buffer, text);
    for (char* p = buffer; *p; ++p) {
        if (*p == ',') *p = '.';
    }
    float value = 0.0f;
    if (std::sscanf(buffer, "%f", &value) != 1 || !std::isfinite(value)) return false;
    out = value;
    return true;
}

void NumberEntry::setValue(float value) {
    value_ = value;
    showValue();
}

void NumberEntry::showValue() {
    char text[kDisplayTextCapacity];
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals_), static_cast<double>(value_));
    setText(text);
}

void NumberEntry::textEdited() {
    float typed = 0.0f;
    if (parse(text_, typed)) {
        value_ = typed;
    } else {
        showValue();
    }
}

}  // namespace plug
