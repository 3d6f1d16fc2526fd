/*
 * The display turns its value into text through a converter or with "%2.2f" and draws it in a box.
 * drawBoxWithText does the box work: a background picture or a fill and frame, a bevel, shadowed
 * text and an ellipsis. Subclasses that pass their own text share it. Most setters store a look
 * and mark for redraw only when it changed; setTextOffset, the converter setters and
 * setTextTransparent store without marking. kDisplayNothing skips drawing entirely.
 */
#include "toolkit/ValueDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "toolkit/Canvas.h"
#include "toolkit/FontTable.h"
#include "toolkit/Picture.h"

namespace plug {

ValueDisplay::ValueDisplay(const Rect& size, Picture* background, int32_t style)
    : ValueWidget(size, nullptr, 0, background), style_(style) {
    // A display that draws nothing starts out not needing a redraw.
    if (style_ & kDisplayNothing) markForRedraw(false);
}

void ValueDisplay::valueText(float value, char* text, size_t capacity) const {
    if (!text || capacity == 0) return;
    text[0] = '\0';
    if (converterWithData_) {
        converterWithData_(value, text, capacity, userData_);
    } else if (converter_) {
        converter_(value, text, capacity);
    } else {
        // Two decimals by default: 0.5 gives "0.50".
        std::snprintf(text, capacity, "%2.2f", static_cast<double>(value));
    }
    // The terminator is forced whatever the converter wrote.
    text[capacity - 1] = '\0';
}

void ValueDisplay::draw(Canvas* canvas) {
    char text[kDisplayTextCapacity];
    valueText(value_, text, sizeof text);
    drawBoxWithText(canvas, text);
}

void ValueDisplay::drawBoxWithText(Canvas* canvas, const char* text) {
    // Without a canvas, or with kDisplayNothing, only the redraw mark is cleared.
    if (!canvas || (style_ & kDisplayNothing)) {
        markForRedraw(false);
        return;
    }
    if (background_) {
        if (drawTransparent_) {
            background_->drawTransparent(canvas, size_, backgroundOffset_);
        } else {
            background_->draw(canvas, size_, backgroundOffset_);
        }
    } else if (!drawTransparent_) {
        canvas->setFillColor(backgroundColor_);
        canvas->fillRect(size_);
        if (!(style_ & (kDisplayBevelRaised | kDisplayBevelSunken))) {
            canvas->setFrameColor(frameColor_);
            canvas->drawRect(size_);
        }
    }
    if (style_ & (kDisplayBevelRaised | kDisplayBevelSunken)) {
        const bool raised = (style_ & kDisplayBevelRaised) != 0;
        // The upper line runs from bottom-left up to top-left and across past top-right, and the
        // lower one from top-right down and back to bottom-left. Raised draws the upper line in
        // the background colour and the lower one in the frame colour; sunken swaps them.
        const Point upper[3] = {Point(size_.left, size_.bottom), Point(size_.left, size_.top),
                                Point(size_.right + 1, size_.top)};
        const Point lower[3] = {Point(size_.right, size_.top + 1), Point(size_.right, size_.bottom),
                                Point(size_.left, size_.bottom)};
        canvas->setFrameColor(raised ? backgroundColor_ : frameColor_);
        canvas->polyline(upper, 3);
        canvas->setFrameColor(raised ? frameColor_ : backgroundColor_);
        canvas->polyline(lower, 3);
    }
    if (!(style_ & kDisplayNoText)) {
        canvas->setFont(fontId_, 0, fontStyle_);
        Rect box = size_;
        box.offset(textOffset_.h, textOffset_.v);
        // The shadow is drawn first, one pixel down and right, so the main text lies over it; it
        // uses the uncut text and alignment_.
        if (style_ & kDisplayShadow) {
            Rect shadow = box;
            shadow.offset(1, 1);
            canvas->setFontColor(shadowColor_);
            canvas->drawString(text, shadow, false, alignment_);
        }
        int32_t alignment = alignment_;
        char cut[kDisplayTextCapacity];
        if ((style_ & kDisplayEllipsis) && fitWithEllipsis(canvas, text, box.width(), cut, sizeof cut)) {
            text = cut;
            // A cut text is drawn left-aligned.
            alignment = platform::kAlignLeft;
        }
        canvas->setFontColor(fontColor_);
        if (!textTransparent_) canvas->setFillColor(backgroundColor_);
        // Opaque text is drawn over the background colour set just before.
        canvas->drawString(text, box, !textTransparent_, alignment);
    }
    markForRedraw(false);
}

bool ValueDisplay::fitWithEllipsis(Canvas* canvas, const char* text, int32_t width, char* out, size_t capacity) {
    // The text is left as it is when it fits, when it is null, or when capacity is under 4, the
    // room for "..." and its terminator.
    if (!text || capacity < 4 || canvas->textWidth(text) <= width) return false;
    size_t length = std::min(std::strlen(text), capacity - 4);
    for (;;) {
        // Never between the bytes of one UTF-8 character.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
        std::memcpy(out, text, length);
        std::memcpy(out + length, "...", 4);
        // Shrinks one byte at a time: "Volume" too wide tries "Volum...", then "Volu...", and at
        // length 0 gives "..." even if that is too wide.
        if (length == 0 || canvas->textWidth(out) <= width) return true;
        --length;
    }
}

void ValueDisplay::setBackgroundOffset(Point offset) {
    if (offset == backgroundOffset_) return;
    backgroundOffset_ = offset;
    markForRedraw(true);
}

void ValueDisplay::setFont(int32_t id) {
    if (id == fontId_) return;
    fontId_ = id;
    markForRedraw(true);
}

void ValueDisplay::setFontColor(Color color) {
    if (color.sameAs(fontColor_)) return;
    fontColor_ = color;
    markForRedraw(true);
}

void ValueDisplay::setBackgroundColor(Color color) {
    if (color.sameAs(backgroundColor_)) return;
    backgroundColor_ = color;
    markForRedraw(true);
}

void ValueDisplay::setFrameColor(Color color) {
    if (color.sameAs(frameColor_)) return;
    frameColor_ = color;
    markForRedraw(true);
}

void ValueDisplay::setShadowColor(Color color) {
    if (color.sameAs(shadowColor_)) return;
    shadowColor_ = color;
    markForRedraw(true);
}

void ValueDisplay::setAlignment(int32_t alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    markForRedraw(true);
}

// A new text offset is not marked for redraw.
void ValueDisplay::setTextOffset(Point offset) { textOffset_ = offset; }

void ValueDisplay::setConverterWithData(ValueToTextWithData converter, void* userData) {
    converterWithData_ = converter;
    userData_ = userData;
}

void ValueDisplay::setConverter(ValueToText converter) { converter_ = converter; }

void ValueDisplay::setStyle(int32_t bits) {
    if (bits == style_) return;
    style_ = bits;
    markForRedraw(true);
}

void ValueDisplay::setFontStyle(int32_t bits) {
    if (bits == fontStyle_) return;
    fontStyle_ = bits;
    markForRedraw(true);
}

void ValueDisplay::setTextTransparent(bool transparent) { textTransparent_ = transparent; }

}  // namespace plug
