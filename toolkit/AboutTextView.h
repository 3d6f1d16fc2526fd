// A splash view with three text lines drawn over its picture. The texts stay
// owned by the caller and must outlive the view.
#pragma once

#include <cstdint>

#include "toolkit/Color.h"
#include "toolkit/SplashView.h"

namespace plug {

class AboutTextView : public SplashView {
public:
    // Longest part of a line that is drawn, terminator excluded.
    static constexpr int32_t kMaxDrawnText = 255;

    using SplashView::SplashView;

    void draw(Canvas* canvas) override;
    virtual void setLines(const char* text1, const char* text2, const char* text3, const Rect& area1,
                          const Rect& area2, const Rect& area3);

    const char* text(int32_t line) const { return line >= 0 && line < 3 ? texts_[line] : nullptr; }
    Color textColor() const { return textColor_; }

protected:
    ~AboutTextView() override = default;

private:
    const char* texts_[3] = {};
    Rect areas_[3];
    Color textColor_ = kBlack;
};

}  // namespace plug
