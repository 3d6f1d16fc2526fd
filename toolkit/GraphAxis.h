// The scale strip of a graph: "round" tick values for a range (linear,
// doubling for logarithmic axes, or a fixed decibel list), their pixel
// positions along the strip, and the ticks, labels and unit text drawn from
// them. Owned by a display, which draws it into its own canvas at an offset
// of its choice and feeds the major positions to a GraphGrid.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "toolkit/Color.h"
#include "toolkit/Widget.h"

namespace plug {

class Picture;

enum AxisOrientation : int32_t {
    kAxisTicksDown = 2,   // horizontal, ticks hanging from the top edge
    kAxisTicksUp = 3,     // horizontal, ticks rising from the bottom edge
    kAxisTicksRight = 4,  // vertical, ticks from the left edge
    kAxisTicksLeft = 5,   // vertical, ticks from the right edge
};

// Bits of the flag word. The minor-tick mask includes the label-all mask, so
// turning minor ticks off also stops labelling every tick.
constexpr int32_t kAxisLabelAllTicks = 0x64;
constexpr int32_t kAxisMinorTicks = 0x65;

class GraphAxis : public Widget {
public:
    static constexpr int32_t kMaxTicks = 64;

    // `strip` is the axis strip in the owner's coordinates; `background` may
    // be null (the strip is then filled with the back colour) and is retained.
    GraphAxis(const Rect& strip, float min, float max, Picture* background);

    // Draws the axis at the strip's own top-left corner.
    void draw(Canvas* canvas) override;

    // Lays the axis out again when it was laid out before; the ticks follow at
    // the next updateTicks.
    virtual void setRange(float min, float max);
    virtual void setBackColor(Color color);
    virtual void setTextColor(Color color);
    virtual void setOrientation(int32_t orientation);
    virtual void setTickFont(int32_t id, int32_t size);
    // (dx, dy) is the unit text's offset from the point the axis is drawn at.
    virtual void setUnitLabelAt(const char* text, int32_t dx, int32_t dy);
    // The unit at the right end under the labels (horizontal), or under the
    // strip (vertical).
    virtual void setUnitLabel(const char* text);
    virtual void setTickCount(int32_t count);
    virtual void setTickLengths(int32_t minor, int32_t major);
    // `start` and `end` are absolute coordinates along the axis.
    virtual void layoutAxis(int32_t start, int32_t end);
    virtual void setLabelAllTicks(bool on);
    virtual void setMinorTicks(bool on);
    virtual void setLogarithmic(bool on);
    virtual void setDecibelTicks(bool on);
    virtual void setLogBase(int32_t base);
    virtual void setVerticalLabelFactor(float factor);
    virtual void setHorizontalLabelFactor(float factor);
    // (x, y) is where the strip's top-left corner goes on `canvas`. Ticks that
    // were never generated for the current layout are generated first.
    virtual void drawAxis(Canvas* canvas, int32_t x, int32_t y);
    virtual void updateTicks();
    virtual void linearTicks();
    virtual void octaveTicks();
    virtual void decibelTickList();
    virtual void tickPositions();
    virtual void drawHorizontalTicks(Canvas* canvas, int32_t x, int32_t y);
    virtual void drawVerticalTicks(Canvas* canvas, int32_t x, int32_t y);
    virtual void setHorizontalExtent(int32_t start, int32_t end);
    virtual void setVerticalExtent(int32_t start, int32_t end);

    int32_t tickCount() const { return tickCount_; }
    float tickValue(int32_t i) const { return validTick(i) ? values_[i] : 0.0f; }
    bool isMajorTick(int32_t i) const { return validTick(i) && major_[i] != 0; }
    // Pixels along the axis, relative to the strip.
    int32_t tickPosition(int32_t i) const { return validTick(i) ? positions_[i] : 0; }
    // Whether tick i gets a value label when drawn.
    bool tickLabelled(int32_t i) const { return isMajorTick(i) || (validTick(i) && (flags_ & kAxisLabelAllTicks)); }
    int32_t majorCount() const { return majorCount_; }
    const int32_t* majorPositions() const { return majorPositions_.data(); }

    int32_t orientation() const { return orientation_; }
    bool horizontal() const { return orientation_ == kAxisTicksDown || orientation_ == kAxisTicksUp; }
    int32_t flags() const { return flags_; }
    int32_t origin() const { return origin_; }
    int32_t length() const { return length_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    int32_t horizontalLabelOffset() const { return horizontalLabelOffset_; }
    int32_t verticalLabelOffset() const { return verticalLabelOffset_; }
    int32_t majorTickLength() const { return majorLength_; }
    int32_t minorTickLength() const { return minorLength_; }
    Color textColor() const { return textColor_; }
    const std::string& unitText() const { return unitText_; }
    Point unitOffset() const { return unitOffset_; }
    bool unitShown() const { return unitShown_; }
    bool ticksValid() const { return ticksValid_; }

protected:
    ~GraphAxis() override;

private:
    using TickGenerator = void (GraphAxis::*)();
    using TickDrawing = void (GraphAxis::*)(Canvas*, int32_t, int32_t);

    bool validTick(int32_t i) const { return i >= 0 && i < tickCount_; }
    // Appends while there is room; answers false once the arrays are full.
    bool appendTick(float value, bool major);
    float logOf(float value) const;
    void setFlags(int32_t flags);

    Picture* background_;
    Color backColor_ = kBlack;
    Color textColor_{51, 131, 169};
    int32_t fontId_ = 6;
    int32_t fontSize_ = 9;
    float min_;
    float max_;
    float logMin_ = 0.0f;
    float logMax_ = 0.0f;
    bool logarithmic_ = false;
    int32_t logBase_ = 10;
    bool decibelTicks_ = false;
    int32_t flags_ = 0;
    int32_t orientation_ = kAxisTicksDown;
    int32_t start_ = 0;
    int32_t end_ = 0;
    int32_t origin_ = 0;
    int32_t length_ = 0;
    float pixelsPerUnit_ = 0.0f;
    int32_t majorLength_ = 0;
    int32_t minorLength_ = 0;
    float verticalLabelFactor_ = 0.0f;
    float horizontalLabelFactor_ = 0.0f;
    int32_t verticalLabelOffset_ = 0;
    int32_t horizontalLabelOffset_ = 0;
    int32_t tickCount_ = 0;
    std::array<float, kMaxTicks> values_{};
    std::array<uint8_t, kMaxTicks> major_{};
    std::array<int32_t, kMaxTicks> positions_{};
    std::array<int32_t, kMaxTicks> majorPositions_{};
    int32_t majorCount_ = 0;
    std::string unitText_;
    Point unitOffset_;
    bool unitShown_ = false;
    TickGenerator generator_ = &GraphAxis::linearTicks;
    TickDrawing drawTicks_ = &GraphAxis::drawHorizontalTicks;
    bool layoutDone_ = false;
    bool ticksValid_ = false;
};

}  // namespace plug
