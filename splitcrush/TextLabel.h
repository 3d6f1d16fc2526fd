// A line of text in a box: over a background picture or a fill colour,
// optionally with a drop shadow. Draws itself again only when its text changed.
#pragma once

#include <cstdint>

#include "toolkit/Color.h"
#include "toolkit/ValueWidget.h"

namespace plug {

class TextLabel : public ValueWidget {
public:
    static constexpr int32_t kStyleShadow = 1 << 4;
    static constexpr int32_t kTextBytes = 128;

    // `background` may be null (the box is then filled); it is retained.
    TextLabel(const Rect& size, Picture* background, int32_t style);

    void draw(Canvas* canvas) override;
    void redrawIfNeeded(Canvas* canvas) override;

    void setFont(int32_t id) { fontId_ = id; }
    void setTextColor(Color color) { textColor_ = color; }
    void setFillColor(Color color) { fillColor_ = color; }
    void setShadowColor(Color color) { shadowColor_ = color; }
    void setAlignment(int32_t alignment) { alignment_ = alignment; }
    // Copies at most kTextBytes - 1 bytes of `text` (null: empty) and marks the label changed.
    void setText(const char* text);

    const char* text() const { return text_; }
    bool changed() const { return changed_; }

protected:
    ~TextLabel() override = default;

private:
    Point backgroundOffset_;
    int32_t alignment_ = 1;
    int32_t style_;
    int32_t fontId_ = 6;
    Color textColor_ = kWhite;
    Color fillColor_ = kBlack;
    Color shadowColor_ = kBlack;
    char text_[kTextBytes] = {};
    bool changed_ = false;
};

}  // namespace plug
