#include "toolkit/AboutTextView.h"

#include "toolkit/Canvas.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

namespace {
constexpr int32_t kAboutFont = 3;
constexpr int32_t kAboutFontPixels = 10;
}  // namespace

void AboutTextView::setLines(const char* text1, const char* text2, const char* text3, const Rect& area1,
                             const Rect& area2, const Rect& area3) {
    texts_[0] = text1;
    texts_[1] = text2;
    texts_[2] = text3;
    areas_[0] = area1;
    areas_[1] = area2;
    areas_[2] = area3;
}

void AboutTextView::draw(Canvas* canvas) {
    if (shown() && canvas) {
        drawSplash(canvas);
        // The lines belong together: without the first and the last none is drawn.
        if (texts_[0] && texts_[2]) {
            canvas->setFont(kAboutFont, kAboutFontPixels);
            canvas->setFontColor(textColor_);
            for (int32_t i = 0; i < 3; ++i) {
                // The caller's text is read no further than the drawn part.
                char line[kMaxDrawnText + 1];
                copyBounded(line, sizeof line, texts_[i]);
                canvas->drawString(line, areas_[i], false, 0);
            }
        }
    }
    markForRedraw(false);
}

}  // namespace plug
