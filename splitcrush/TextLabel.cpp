/*
 * Keeps up to 127 bytes of text, terminated with a zero, and paints it over a background picture
 * or a filled box. When the shadow style is set, the text is first drawn one pixel right and down
 * in the shadow colour. setText raises changed_, redrawIfNeeded draws only while it is raised, and
 * draw lowers it.
 */
#include "splitcrush/TextLabel.h"

#include "toolkit/Canvas.h"
#include "toolkit/Picture.h"

namespace plug {

TextLabel::TextLabel(const Rect& size, Picture* background, int32_t style)
    : ValueWidget(size, nullptr, -1, background), style_(style) {}

void TextLabel::setText(const char* text) {
    int32_t n = 0;
    for (; text && n < kTextBytes - 1 && text[n]; ++n) text_[n] = text[n];
    text_[n] = '\0';
    changed_ = true;
}

void TextLabel::draw(Canvas* canvas) {
    // The flag drops even without a canvas, so a label skipped that way waits for its next setText
    // before it draws.
    changed_ = false;
    if (!canvas) return;
    if (background_) {
        background_->draw(canvas, size_, backgroundOffset_);
    } else {
        canvas->setFillColor(fillColor_);
        canvas->fillRect(size_);
    }
    canvas->setFont(fontId_);
    if (style_ & kStyleShadow) {
        Rect shadow = size_;
        shadow.offset(1, 1);
        canvas->setFontColor(shadowColor_);
        canvas->drawString(text_, shadow, false, alignment_);
    }
    canvas->setFontColor(textColor_);
    canvas->drawString(text_, size_, false, alignment_);
}

void TextLabel::redrawIfNeeded(Canvas* canvas) {
    if (changed_) draw(canvas);
}

}  // namespace plug
