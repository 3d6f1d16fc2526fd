/*
 * Implements a numeric text field. value_ holds the real value, kept within minimum_..maximum_,
 * while value() and setValue work in 0..1 mapped linearly onto that range. The shown text comes
 * from a value converter, with the one taking user data preferred; otherwise the text converter
 * formats the field's text to one decimal. The value changes through typed text (textEdited), the
 * wheel, and a vertical drag when the style allows one. A click that neither drags nor carries
 * Control starts text editing.
 */
#include "toolkit/NumberField.h"

#include <cstdio>
#include <cstdlib>

#include "shell/TextFormat.h"
#include "toolkit/Canvas.h"
#include "toolkit/FontTable.h"

namespace plug {

NumberField::NumberField(const Rect& size, ValueListener* listener, int32_t tag, const char* text,
                         Picture* background, int32_t style)
    : TextField(size, listener, tag, text, background, style) {
    textConverter_ = &NumberField::formatNumber;
}

// Commas become points so either decimal separator parses; "1,25" gives 1.25, and text that does
// not parse gives 0.
float NumberField::parseNumber(const char* text) {
    if (!text) return 0.0f;
    char copy[kMaxWidgetText + 1];
    copyBounded(copy, sizeof copy, text);
    for (char* c = copy; *c; ++c) {
        if (*c == ',') *c = '.';
    }
    char* end = nullptr;
    const double v = std::strtod(copy, &end);
    return end == copy ? 0.0f : static_cast<float>(v);
}

void NumberField::formatNumber(const char* text, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    // For example, "3,14159" becomes "3.1".
    std::snprintf(out, capacity, "%.1f", static_cast<double>(parseNumber(text)));
}

void NumberField::clampReal(float& value) const {
    if (value > maximum_) value = maximum_;
    if (value < minimum_) value = minimum_;
    // NaN fails both comparisons above; only the self-comparison catches it.
    if (value != value) value = minimum_;
}

void NumberField::showReal(float real) {
    clampReal(real);
    // The clamped real value is always stored, but the text changes only when a value converter is
    // set.
    value_ = real;
    char shown[kDisplayTextCapacity];
    if (valueConverterWithData_) {
        shown[0] = '\0';
        valueConverterWithData_(real, shown, sizeof shown, valueUserData_);
        // Forces termination in case the converter filled the buffer.
        shown[sizeof shown - 1] = '\0';
        setText(shown);
    } else if (valueConverter_) {
        shown[0] = '\0';
        valueConverter_(real, shown, sizeof shown);
        shown[sizeof shown - 1] = '\0';
        setText(shown);
    }
}

// The argument is normalised; with min 10 and max 20, 0.25 shows 12.5.
void NumberField::setValue(float value) { showReal(minimum_ + (maximum_ - minimum_) * value); }

void NumberField::setRealValue(float value) { showReal(value); }

float NumberField::realValue() const {
    float real = value_;
    clampReal(real);
    return real;
}

float NumberField::value() const {
    const float range = maximum_ - minimum_;
    // A zero range answers 0 instead of dividing.
    return range != 0.0f ? (realValue() - minimum_) / range : 0.0f;
}

bool NumberField::textEdited() {
    float real = 0.0f;
    // Text that fails to parse leaves value_ unchanged and answers false.
    if (!readTypedNumber(text_, real)) return false;
    clampReal(real);
    value_ = real;
    return true;
}

void NumberField::draw(Canvas* canvas) {
    if (editing()) return;
    char shown[kDisplayTextCapacity];
    shown[0] = '\0';
    if (valueConverterWithData_) {
        valueConverterWithData_(value_, shown, sizeof shown, valueUserData_);
    } else if (valueConverter_) {
        valueConverter_(value_, shown, sizeof shown);
    } else {
        // Without a value converter the field shows its text as the text converter formats it.
        displayText(shown, sizeof shown);
    }
    shown[sizeof shown - 1] = '\0';
    drawBoxWithText(canvas, shown);
}

bool NumberField::handleWheel(Canvas* canvas, Point, float distance) {
    if (!clickable_ || editing()) return false;
    const bool fine = canvas && (canvas->pressButtons() & kKeyShift);
    beginWidgetGesture(this);
    const float before = value_;
    // The steps are in normalised units; a normal step of 0.01 moves the value by one percent of
    // the range per wheel unit.
    setValue(value() + distance * (fine ? fineStep_ : normalStep_));
    if (value_ != before) {
        markForRedraw(true);
        reportChange(this, canvas);
    }
    endWidgetGesture(this);
    return true;
}

void NumberField::setValueConverterWithData(ValueToTextWithData converter, void* userData) {
    valueConverterWithData_ = converter;
    valueUserData_ = userData;
}

void NumberField::setValueConverter(ValueToText converter) { valueConverter_ = converter; }

void NumberField::setFontSize(int32_t pixels) {
    // A size of zero or less keeps the previous one; every font whose height matches is selected
    // in turn, so the last match wins.
    if (pixels > 0) fontSize_ = pixels;
    for (int32_t id = 0; id < kFontCount; ++id) {
        if (fontEntry(id).heightPixels == fontSize_) setFont(id);
    }
}

void NumberField::setDragSteps(float normal, float fine) {
    normalStep_ = normal;
    fineStep_ = fine;
}

void NumberField::dragValue(Canvas* canvas, Point now, Point before) {
    const int32_t buttons = canvas ? canvas->mouseButtons() : 0;
    float next;
    // Only exactly Left plus Control jumps to defaultValue_, which setValue treats as normalised.
    if (buttons == (kButtonLeft | kKeyControl)) {
        next = defaultValue_;
    } else {
        const float step = buttons == (kButtonLeft | kKeyShift) ? fineStep_ : normalStep_;
        // Moving up raises the value; 3 pixels up with a step of 0.01 adds 0.03.
        next = value() - static_cast<float>(now.v - before.v) * step;
    }
    setValue(next);
    dragged_ = true;
}

void NumberField::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_) return;
    int32_t buttons = canvas->pressButtons();
    if (!(buttons & kButtonLeft)) return;
    const int32_t pressed = buttons;
    dragged_ = false;
    beginWidgetGesture(this);
    EditorFrame* frame = frame_;
    Point where;
    canvas->mouseLocation(where);
    if ((style_ & kNumberDraggable) && !editing()) {
        // Control at the press applies the default before any drag.
        if (buttons & kKeyControl) setValue(defaultValue_);
        if (frame) frame->setCursorShape(platform::kCursorResizeVertical);
        draw(canvas);
        Point last = where;
        while ((buttons = canvas->mouseButtons()) & kButtonLeft) {
            canvas->mouseLocation(where);
            if (where != last) {
                dragValue(canvas, where, last);
                draw(canvas);
                reportChange(this, canvas);
                last = where;
            }
            // The editor repaints and the host idles while the field is dragged.
            if (!keepResponsive()) return;
        }
        reportChange(this, canvas);
    }
    if (frame) frame->setCursorShape(platform::kCursorStandard);
    // Text editing starts only if the release is inside, the field is not focused already, Control
    // was not held at the press and nothing was dragged.
    if (frame && size_.contains(where) && frame->focusWidget() != this && !(pressed & kKeyControl) &&
        !dragged_) {
        frame->setFocusWidget(this);
        beginTextEdit(canvas);
    }
    endWidgetGesture(this);
}

}  // namespace plug
