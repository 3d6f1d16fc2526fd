// A splash view with up to two text lines drawn over its picture.
#pragma once

#include <cstdint>

#include "toolkit/Color.h"
#include "toolkit/SplashView.h"

namespace plug {

class AboutView : public SplashView {
public:
    // Most characters kept per line; the buffer holds one byte more for the terminator.
    static constexpr size_t kMaxLineText = 128;

    using SplashView::SplashView;

    void draw(Canvas* canvas) override;
    virtual void setLine1(const char* text, const Rect& area, Color color, int32_t alignment);
    virtual void setLine2(const char* text, const Rect& area, Color color, int32_t alignment);

    // Null until the matching setter has run. Nothing clears present, so once set, a line stays
    // set.
    const char* line1() const { return lines_[0].present ? lines_[0].text : nullptr; }
    const char* line2() const { return lines_[1].present ? lines_[1].text : nullptr; }

protected:
    ~AboutView() override = default;

private:
    // Line storage, zero-filled and not present until setLine copies text into it.
    struct Line {
        char text[kMaxLineText + 1] = {};
        Rect area;
        Color color;
        int32_t alignment = 0;
        bool present = false;
    };
    void setLine(Line& line, const char* text, const Rect& area, Color color, int32_t alignment);

    Line lines_[2];
};

}  // namespace plug
