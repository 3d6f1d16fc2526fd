/*
 * Builds and paints a boxed read-out of several lines. showAt does the layout: it picks the box
 * through placeBox, splits the text into at most six lines, and works out a row rectangle and a
 * right-aligned unit rectangle for every row, which draw then paints. Row heights and unit widths
 * use the font size and unit texts as they are when showAt runs, so setLabelFont and setUnitColumn
 * change the box only at the next showAt.
 */
#include "toolkit/FloatingLabel.h"

#include <cstring>

#include "toolkit/Canvas.h"
#include "toolkit/TextCopy.h"

namespace plug {

namespace {
// In corner placement the box keeps this distance from the point: more when
// it lies below and to the right, clear of the cursor.
constexpr int32_t kCursorClearance = 15;
// Gap between the point and the box in the two lower-half cases, where the box sits above the
// point.
constexpr int32_t kCornerGap = 5;
}  // namespace

// Any placement other than kLabelAbove, including -1, is taken as corner placement.
FloatingLabel::FloatingLabel(const Rect& owner, int32_t defaultWidth, int32_t defaultHeight, int32_t placement,
                             Color textColor, Color fillColor)
    : Widget(owner),
      centre_(owner.left + (owner.right - owner.left) / 2, owner.top + (owner.bottom - owner.top) / 2),
      defaultWidth_(defaultWidth),
      defaultHeight_(defaultHeight),
      placement_(placement == kLabelAbove ? kLabelAbove : kLabelCorner),
      textColor_(textColor),
      fillColor_(fillColor) {}

void FloatingLabel::setLabelFont(int32_t id, int32_t size) {
    fontId_ = id;
    fontSize_ = size;
}

void FloatingLabel::setAlignment(int32_t alignment) { alignment_ = alignment; }

void FloatingLabel::setUnitColumn(const char* text, int32_t count) {
    // The count is clamped to 0...6, so 9 gives 6, and every kept slot gets the same text.
    unitCount_ = count < 0 ? 0 : (count > kMaxLines ? kMaxLines : count);
    for (int32_t i = 0; i < unitCount_; ++i) copyBounded(units_[i], sizeof units_[i], text);
    unitShown_ = true;
}

Rect FloatingLabel::placeBox(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (placement_ == kLabelAbove) {
        const int32_t halfWidth = width / 2;
        const int32_t halfHeight = height / 2;
        // The box centre sits 1.5 heights above the point: with y 100 and height 20, cy is 70 and
        // the box spans 60...80.
        int32_t cy = y + static_cast<int32_t>(static_cast<float>(height) * -1.5f);
        int32_t cx = x;
        if (cx < size_.left + halfWidth) cx = size_.left + halfWidth;
        if (cx > size_.right - halfWidth) cx = size_.right - halfWidth;
        // No room above the point: the box goes as far below it.
        if (cy < size_.top + halfHeight) cy += 4 * height;
        return Rect(cx - halfWidth, cy - halfHeight, cx + halfWidth, cy + halfHeight);
    }
    // The box goes diagonally towards the owner's centre; a point exactly on the centre counts as
    // upper-left.
    const bool left = x <= centre_.h;
    const bool upper = y <= centre_.v;
    if (left && upper) {
        return Rect(x + kCursorClearance, y + kCursorClearance, x + kCursorClearance + width,
                    y + kCursorClearance + height);
    }
    if (upper) return Rect(x - width, y + kCursorClearance, x, y + kCursorClearance + height);
    if (left) return Rect(x + kCornerGap, y - height - kCornerGap, x + kCornerGap + width, y - kCornerGap);
    return Rect(x - width - kCornerGap, y - height - kCornerGap, x - kCornerGap, y - kCornerGap);
}

void FloatingLabel::showAt(const char* text, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t placement) {
    if (placement == kLabelCorner || placement == kLabelAbove) placement_ = placement;
    // A negative width replaces the height too, whatever height was passed.
    if (width < 0) {
        width = defaultWidth_;
        height = defaultHeight_;
    }
    box_ = placeBox(x, y, width, height);

    lineCount_ = 0;
    const char* rest = text;
    // A null text leaves no lines; lines past the sixth are dropped, and each line is cut to 31
    // characters.
    while (rest && lineCount_ < kMaxLines) {
        const char* end = std::strchr(rest, '\n');
        const size_t length = end ? static_cast<size_t>(end - rest) : std::strlen(rest);
        const size_t kept = length < static_cast<size_t>(kMaxLineText) ? length : kMaxLineText;
        std::memcpy(lines_[lineCount_], rest, kept);
        lines_[lineCount_][kept] = '\0';
        ++lineCount_;
        rest = end ? end + 1 : nullptr;
    }

    // Rows are 1.2 font sizes tall, with each edge truncated: at size 9, row 0 spans
    // top+1...top+11 and row 1 spans top+11...top+22.
    const float rowHeight = static_cast<float>(fontSize_) * 1.2f;
    for (int32_t i = 0; i < kMaxLines; ++i) {
        const int32_t top = box_.top + static_cast<int32_t>(static_cast<float>(i) * rowHeight) + 1;
        const int32_t bottom = box_.top + static_cast<int32_t>(static_cast<float>(i + 1) * rowHeight) + 1;
        lineRects_[i] = Rect(box_.left, top, box_.right, bottom);
        // Unit width is estimated at 0.8 font sizes per character, so "ms" at size 9 gets a
        // 14-pixel column against the box's right edge.
        const float unitWidth =
            static_cast<float>(std::strlen(units_[i])) * static_cast<float>(fontSize_) * 0.8f;
        unitRects_[i] = Rect(box_.right - static_cast<int32_t>(unitWidth), top, box_.right, bottom);
    }
}

// The outline is drawn last, over the text; a null canvas still clears the redraw mark.
void FloatingLabel::draw(Canvas* canvas) {
    if (canvas) {
        canvas->setFillColor(fillColor_);
        canvas->fillRect(box_);
        canvas->setFont(fontId_, fontSize_, 0);
        canvas->setFrameColor(textColor_);
        canvas->setFontColor(textColor_);
        canvas->setLineStyle(0);
        canvas->setLineWidth(1);
        for (int32_t i = 0; i < lineCount_; ++i) canvas->drawString(lines_[i], lineRects_[i], false, alignment_);
        if (unitShown_) {
            for (int32_t i = 0; i < unitCount_; ++i) canvas->drawString(units_[i], unitRects_[i], false, alignment_);
        }
        canvas->drawRect(box_);
    }
    markForRedraw(false);
}

}  // namespace plug
