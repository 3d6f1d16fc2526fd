/*
 * Keeps its own copies of up to two text lines, each with an area, colour and alignment, and draws
 * them over the splash picture. Each setter fills a fixed buffer and marks its line present. draw
 * paints the splash and then every present line in one font.
 */
#include "toolkit/AboutView.h"

#include "toolkit/Canvas.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

namespace {
constexpr int32_t kAboutFont = 3;
constexpr int32_t kAboutFontPixels = 10;
}  // namespace

void AboutView::setLine(Line& line, const char* text, const Rect& area, Color color, int32_t alignment) {
    // The copy goes into the line's own 129-byte buffer, so the caller's string need not outlive
    // the view.
    copyBounded(line.text, sizeof line.text, text);
    line.area = area;
    line.color = color;
    line.alignment = alignment;
    line.present = true;
}

void AboutView::setLine1(const char* text, const Rect& area, Color color, int32_t alignment) {
    setLine(lines_[0], text, area, color, alignment);
}

void AboutView::setLine2(const char* text, const Rect& area, Color color, int32_t alignment) {
    setLine(lines_[1], text, area, color, alignment);
}

void AboutView::draw(Canvas* canvas) {
    if (shown() && canvas) {
        drawSplash(canvas);
        canvas->setFont(kAboutFont, kAboutFontPixels);
        for (const Line& line : lines_) {
            if (!line.present) continue;
            canvas->setFontColor(line.color);
            canvas->drawString(line.text, line.area, false, line.alignment);
        }
    }
    // The redraw mark is cleared even when the view is hidden or has no canvas.
    markForRedraw(false);
}

}  // namespace plug
