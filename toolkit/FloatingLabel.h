// A small boxed read-out of one to six text lines placed next to a point
// being dragged, inside the owner's plot area: above the point (flipping
// below it near the top), or diagonally off it towards the area's centre.
// Optionally a right-aligned column of unit texts beside the lines. The
// owning display decides when it is drawn; showAt only prepares it.
#pragma once

#include <cstdint>

#include "toolkit/Color.h"
#include "toolkit/Widget.h"

namespace plug {

enum LabelPlacement : int32_t {
    kLabelCorner = 0,
    kLabelAbove = 1,
};

class FloatingLabel : public Widget {
public:
    static constexpr int32_t kMaxLines = 6;
    // Longest line and unit text kept, terminator excluded.
    static constexpr int32_t kMaxLineText = 31;
    static constexpr int32_t kMaxUnitText = 7;

    // `owner` is the plot area the box is placed in; the text colour also
    // outlines the box.
    FloatingLabel(const Rect& owner, int32_t defaultWidth, int32_t defaultHeight, int32_t placement, Color textColor,
                  Color fillColor);

    void draw(Canvas* canvas) override;

    virtual void setLabelFont(int32_t id, int32_t size);
    virtual void setAlignment(int32_t alignment);
    // Places a box of width x height at (x, y) and splits `text` at "\n".
    // A negative width takes the default size; placement -1 keeps the current one.
    virtual void showAt(const char* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t placement);
    virtual Rect placeBox(int32_t x, int32_t y, int32_t width, int32_t height);
    // The first min(count, 6) unit texts become `text`, and the column is shown.
    virtual void setUnitColumn(const char* text, int32_t count);

    const Rect& box() const { return box_; }
    Point ownerCentre() const { return centre_; }
    int32_t placement() const { return placement_; }
    int32_t lineCount() const { return lineCount_; }
    const char* line(int32_t i) const { return i >= 0 && i < lineCount_ ? lines_[i] : nullptr; }
    Rect lineRect(int32_t i) const { return i >= 0 && i < lineCount_ ? lineRects_[i] : Rect(); }
    bool unitColumnShown() const { return unitShown_; }
    int32_t unitCount() const { return unitCount_; }
    const char* unit(int32_t i) const { return i >= 0 && i < unitCount_ ? units_[i] : nullptr; }
    Rect unitRect(int32_t i) const { return i >= 0 && i < unitCount_ ? unitRects_[i] : Rect(); }

protected:
    ~FloatingLabel() override = default;

private:
    Point centre_;
    Rect box_;
    int32_t defaultWidth_;
    int32_t defaultHeight_;
    int32_t placement_;
    Color textColor_;
    Color fillColor_;
    int32_t fontId_ = 3;
    int32_t fontSize_ = 9;
    int32_t alignment_ = 1;
    int32_t lineCount_ = 0;
    char lines_[kMaxLines][kMaxLineText + 1] = {};
    Rect lineRects_[kMaxLines];
    bool unitShown_ = false;
    int32_t unitCount_ = 0;
    char units_[kMaxLines][kMaxUnitText + 1] = {};
    Rect unitRects_[kMaxLines];
};

}  // namespace plug
