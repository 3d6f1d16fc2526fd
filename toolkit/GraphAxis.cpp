#include "toolkit/GraphAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolkit/Canvas.h"
#include "toolkit/Picture.h"

namespace plug {

namespace {
// The axis extent starts and ends this far inside the strip.
constexpr int32_t kStripInset = 5;
// A range end of 0 on a logarithmic axis is taken as this.
constexpr float kLogFloor = 0.000001f;
constexpr float kLog10Of2 = 0.301029995663981f;
// Horizontal labels are centred in a box this wide; vertical ones are
// right-aligned in a box of kVerticalLabelWidth x 2 * kVerticalLabelHalfHeight.
constexpr int32_t kHorizontalLabelHalfWidth = 12;
constexpr int32_t kVerticalLabelWidth = 12;
constexpr int32_t kVerticalLabelHalfHeight = 5;
constexpr int32_t kUnitBoxWidth = 20;
// Horizontal labels closer than this to the one before are left out, and
// none comes closer than kLabelMargin to the strip's ends.
constexpr int32_t kLabelGap = 3;
constexpr int32_t kLabelMargin = 2;
// The unit box of a horizontal axis starts this far left of the strip's right edge.
constexpr int32_t kUnitRightInset = 13;
// Beyond this a pixel distance or a tick index means nothing on any display
// (and both stay far inside int32_t).
constexpr float kWholeLimit = 1.0e9f;

// Mantissas of the first tick of a doubling axis, in ascending order.
constexpr float kOctaveStarts[] = {1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 7.5f, 8.0f, 9.0f};

struct DecibelTick {
    float db;
    bool major;
};
// Level marks of an amplitude axis, from full scale downwards.
constexpr DecibelTick kDecibelTicks[] = {
    {0.0f, true},    {-0.5f, false}, {-1.0f, true},   {-1.5f, false},  {-2.0f, true},   {-2.5f, false},
    {-3.0f, true},   {-3.5f, false}, {-4.0f, true},   {-5.0f, true},   {-6.0f, false},  {-7.0f, false},
    {-8.0f, true},   {-9.0f, false}, {-10.0f, false}, {-11.0f, true},  {-12.0f, false}, {-15.0f, false},
    {-18.0f, true},  {-24.0f, false}, {-30.0f, false}, {-60.0f, false}, {-90.0f, true},
};

// Truncates toward zero; NaN and distances beyond any display give 0.
int32_t truncatedPixels(float value) {
    if (!(std::fabs(value) < kWholeLimit)) return 0;
    return static_cast<int32_t>(value);
}
}  // namespace

GraphAxis::GraphAxis(const Rect& strip, float min, float max, Picture* background)
    : Widget(strip), background_(background), min_(min), max_(max) {
    if (background_) background_->retain();
    setTickFont(6, 9);
    layoutAxis(strip.left + kStripInset, strip.right - kStripInset);
    setFlags(kAxisLabelAllTicks | kAxisMinorTicks);
    setVerticalLabelFactor(1.2f);
    setHorizontalLabelFactor(1.0f);
}

GraphAxis::~GraphAxis() {
    if (background_) background_->release();
}

void GraphAxis::draw(Canvas* canvas) {
    drawAxis(canvas, size_.left, size_.top);
    markForRedraw(false);
}

void GraphAxis::setRange(float min, float max) {
    min_ = min;
    max_ = max;
    if (layoutDone_) layoutAxis(start_, end_);
}

void GraphAxis::setBackColor(Color color) { backColor_ = color; }

void GraphAxis::setTextColor(Color color) { textColor_ = color; }

void GraphAxis::setOrientation(int32_t orientation) {
    if (orientation == orientation_ || orientation < kAxisTicksDown || orientation > kAxisTicksLeft) return;
    orientation_ = orientation;
    if (horizontal()) {
        start_ = size_.left + kStripInset;
        end_ = size_.right - kStripInset;
        setHorizontalLabelFactor(horizontalLabelFactor_);
    } else {
        start_ = size_.top + kStripInset;
        end_ = size_.bottom - kStripInset;
        setVerticalLabelFactor(verticalLabelFactor_);
    }
    layoutAxis(start_, end_);
}

void GraphAxis::setTickFont(int32_t id, int32_t size) {
    fontId_ = id;
    fontSize_ = size;
    majorLength_ = size;
    minorLength_ = static_cast<int32_t>(static_cast<float>(size) * 0.5f);
}

void GraphAxis::setUnitLabelAt(const char* text, int32_t dx, int32_t dy) {
    unitText_ = text ? text : "";
    unitOffset_ = Point(dx, dy);
    unitShown_ = true;
}

void GraphAxis::setUnitLabel(const char* text) {
    if (horizontal()) {
        setUnitLabelAt(text, size_.width() - kUnitRightInset, horizontalLabelOffset_);
    } else {
        setUnitLabelAt(text, verticalLabelOffset_, size_.height());
    }
}

void GraphAxis::setTickCount(int32_t count) {
    tickCount_ = count < 0 ? 0 : (count > kMaxTicks ? kMaxTicks : count);
}

void GraphAxis::setTickLengths(int32_t minor, int32_t major) {
    minorLength_ = minor;
    majorLength_ = major;
}

void GraphAxis::layoutAxis(int32_t start, int32_t end) {
    start_ = start;
    end_ = end;
    layoutDone_ = true;
    ticksValid_ = false;
    if (logarithmic_) {
        logMin_ = logOf(std::fabs(min_ == 0.0f ? kLogFloor : min_));
        logMax_ = logOf(std::fabs(max_ == 0.0f ? kLogFloor : max_));
    }
    if (horizontal()) {
        setHorizontalExtent(start, end);
    } else {
        setVerticalExtent(start, end);
    }
    const float pixels = static_cast<float>(length_ - 1);
    float units = max_ - min_;
    if (logarithmic_) {
        units = logMax_ - logMin_;
    } else if (decibelTicks_) {
        // Decibel ticks sit on an amplitude axis from 0 to full scale.
        units = 1.0f;
    }
    // An empty or unusable range puts every tick at the origin.
    pixelsPerUnit_ = (units != 0.0f && std::isfinite(pixels / units)) ? pixels / units : 0.0f;
}

void GraphAxis::setHorizontalExtent(int32_t start, int32_t end) {
    const int32_t localStart = start - size_.left;
    const int32_t localEnd = end - size_.left;
    origin_ = localStart;
    length_ = localEnd - localStart;
    drawTicks_ = &GraphAxis::drawHorizontalTicks;
}

// The minimum sits at the bottom: positions grow upwards from the last pixel.
void GraphAxis::setVerticalExtent(int32_t start, int32_t end) {
    const int32_t localStart = start - size_.top;
    const int32_t localEnd = end - size_.top;
    length_ = localEnd - localStart;
    origin_ = localEnd - 1;
    drawTicks_ = &GraphAxis::drawVerticalTicks;
}

void GraphAxis::setFlags(int32_t flags) {
    if (flags != flags_) ticksValid_ = false;
    flags_ = flags;
}

void GraphAxis::setLabelAllTicks(bool on) { setFlags(on ? flags_ | kAxisLabelAllTicks : flags_ & ~kAxisLabelAllTicks); }

void GraphAxis::setMinorTicks(bool on) { setFlags(on ? flags_ | kAxisMinorTicks : flags_ & ~kAxisMinorTicks); }

void GraphAxis::setLogarithmic(bool on) {
    if (on == logarithmic_) return;
    generator_ = on ? &GraphAxis::octaveTicks : &GraphAxis::linearTicks;
    logarithmic_ = on;
    setRange(min_, max_);
}

void GraphAxis::setDecibelTicks(bool on) {
    if (on == decibelTicks_) return;
    generator_ = on ? &GraphAxis::decibelTickList : &GraphAxis::linearTicks;
    decibelTicks_ = on;
    setRange(min_, max_);
}

void GraphAxis::setLogBase(int32_t base) {
    if (base == logBase_ || (base != 10 && base != 2)) return;
    logBase_ = base;
    // The logarithms of the range ends are kept in the base.
    if (logarithmic_ && layoutDone_) layoutAxis(start_, end_);
}

void GraphAxis::setVerticalLabelFactor(float factor) {
    verticalLabelFactor_ = factor;
    if (orientation_ == kAxisTicksRight) {
        verticalLabelOffset_ = truncatedPixels(static_cast<float>(majorLength_) * factor);
    } else if (orientation_ == kAxisTicksLeft) {
        verticalLabelOffset_ = 0;
    }
}

void GraphAxis::setHorizontalLabelFactor(float factor) {
    horizontalLabelFactor_ = factor;
    if (orientation_ == kAxisTicksDown) {
        horizontalLabelOffset_ = truncatedPixels(static_cast<float>(majorLength_) * factor);
    } else if (orientation_ == kAxisTicksUp) {
        horizontalLabelOffset_ = 0;
    }
}

float GraphAxis::logOf(float value) const {
    return logBase_ == 2 ? std::log2(value) : std::log2(value) * kLog10Of2;
}

bool GraphAxis::appendTick(float value, bool major) {
    if (tickCount_ >= kMaxTicks) return false;
    values_[tickCount_] = value;
    major_[tickCount_] = major ? 1 : 0;
    ++tickCount_;
    return tickCount_ < kMaxTicks;
}

void GraphAxis::updateTicks() {
    (this->*generator_)();
    tickPositions();
    ticksValid_ = true;
}

// Float arithmetic throughout, and every conversion to an index truncates
// toward zero: the tolerances below are tuned to that.
void GraphAxis::linearTicks() {
    tickCount_ = 0;
    const float span = max_ - min_;
    if (!(span > 0.0f) || !std::isfinite(span)) return;
    const float epsilon = span * 0.0001f;
    // The span as e x scale with e in [1, 10), a little tolerance at both ends.
    float e = span;
    float scale = 1.0f;
    while (e < 1.0001f) {
        e *= 10.0f;
        scale *= 0.1f;
    }
    while (e >= 10.001f) {
        e *= 0.1f;
        scale *= 10.0f;
    }
    int32_t k = static_cast<int32_t>(0.9999f * e);
    if (k < 1) k = 1;
    float step = scale;
    int32_t intervals = 5;
    if (k == 1) {
        step = 0.2f * scale;
        intervals = 4;
    } else if (k <= 4) {
        step = 0.5f * scale;
    }
    if (!(step > 0.0f)) return;
    const float minorStep = step / static_cast<float>(intervals);
    const float firstIndex = min_ > 0.0f ? min_ / step + 0.0001f : min_ / step - 0.9999f;
    const float lastIndex = max_ >= 0.0f ? max_ / step + 0.9999f : max_ / step - 0.0001f;
    if (!(std::fabs(firstIndex) < kWholeLimit) || !(std::fabs(lastIndex) < kWholeLimit)) return;
    const int32_t first = static_cast<int32_t>(firstIndex);
    const int32_t last = static_cast<int32_t>(lastIndex);
    const bool minors = (flags_ & kAxisMinorTicks) != 0;
    auto inRange = [this, epsilon](float v) { return min_ - epsilon < v && v < max_ + epsilon; };
    for (int32_t i = first; i <= last; ++i) {
        const float v = static_cast<float>(i) * step;
        if (inRange(v) && !appendTick(v, true)) return;
        if (!minors) continue;
        // Minor ticks follow their major even when it lies before the range.
        for (int32_t j = 1; j < intervals; ++j) {
            const float w = v + static_cast<float>(j) * minorStep;
            if (inRange(w) && !appendTick(w, false)) return;
        }
    }
}

// Majors double from a round start at or above the lower end; three minors
// split each octave in quarters. A lower end past the last round mantissa
// (9.x) starts at the next decade, and a range whose lower end is not
// positive gets no ticks.
void GraphAxis::octaveTicks() {
    tickCount_ = 0;
    const float lower = min_;
    const float upper = max_;
    if (!(lower > 0.0f) || !std::isfinite(lower)) return;
    float d = lower;
    float scale = 1.0f;
    while (d < 1.0f) {
        d *= 10.0f;
        scale *= 0.1f;
    }
    while (d >= 10.0f) {
        d *= 0.1f;
        scale *= 10.0f;
    }
    float entry = 10.0f;
    for (float start : kOctaveStarts) {
        if (start > d * 0.999f) {
            entry = start;
            break;
        }
    }
    float t = scale * entry;
    while (t <= upper) {
        if (!appendTick(t, true)) return;
        const float quarter = t * 0.25f;
        for (int32_t j = 1; j <= 3; ++j) {
            const float w = t + static_cast<float>(j) * quarter;
            if (w > upper) break;
            if (!appendTick(w, false)) return;
        }
        t *= 2.0f;
    }
}

void GraphAxis::decibelTickList() {
    tickCount_ = 0;
    for (const DecibelTick& tick : kDecibelTicks) {
        if (!appendTick(tick.db, tick.major)) return;
    }
}

void GraphAxis::tickPositions() {
    majorCount_ = 0;
    const float reference = logarithmic_ ? logMin_ : min_;
    for (int32_t i = 0; i < tickCount_; ++i) {
        const float v = values_[i];
        float mapped = v;
        if (logarithmic_) {
            mapped = logOf(std::fabs(v));
        } else if (decibelTicks_) {
            mapped = std::pow(10.0f, v * 0.05f);
        }
        const int32_t d = truncatedPixels((mapped - reference) * pixelsPerUnit_);
        positions_[i] = horizontal() ? origin_ + d : origin_ - d;
        if (major_[i]) majorPositions_[majorCount_++] = positions_[i];
    }
}

void GraphAxis::drawAxis(Canvas* canvas, int32_t x, int32_t y) {
    if (!canvas) return;
    if (!ticksValid_) updateTicks();
    const Rect strip(x, y, x + size_.width(), y + size_.height());
    if (background_) {
        background_->draw(canvas, strip, Point());
    } else {
        canvas->setFillColor(backColor_);
        canvas->fillRect(strip);
    }
    canvas->setFont(fontId_, fontSize_, 0);
    canvas->setFrameColor(textColor_);
    canvas->setFontColor(textColor_);
    canvas->setLineStyle(0);
    canvas->setLineWidth(1);
    (this->*drawTicks_)(canvas, x, y);
}

void GraphAxis::drawHorizontalTicks(Canvas* canvas, int32_t x, int32_t y) {
    if (!canvas) return;
    char text[32];
    const int32_t labelTop = y + horizontalLabelOffset_;
    int32_t drawnLeft = 0;
    int32_t drawnRight = 0;
    for (int32_t i = 0; i < tickCount_; ++i) {
        const int32_t length = major_[i] ? majorLength_ : minorLength_;
        const int32_t px = positions_[i] + x;
        const int32_t top = orientation_ == kAxisTicksUp ? y + size_.height() - length : y;
        canvas->moveTo(Point(px, top));
        canvas->lineTo(Point(px, top + length));
        if (!tickLabelled(i)) continue;
        std::snprintf(text, sizeof text, "%g", static_cast<double>(values_[i]));
        // A label is centred on its tick, moved inside the strip where an end
        // would cut it ("025" for 0.025), and left out where it would run
        // into the label before it.
        const int32_t width = canvas->textWidth(text);
        int32_t left = px - width / 2;
        if (width > 0 && width + 2 * kLabelMargin <= size_.width()) {
            left = std::clamp(left, x + kLabelMargin, x + size_.width() - kLabelMargin - width);
        }
        if (width > 0) {
            // Ticks may come in either direction: the label is checked
            // against the last one drawn.
            if (drawnRight > drawnLeft && left < drawnRight + kLabelGap && left + width + kLabelGap > drawnLeft) {
                continue;
            }
            drawnLeft = left;
            drawnRight = left + width;
        }
        const int32_t centre = width > 0 ? left + width / 2 : px;
        canvas->drawString(text,
                           Rect(centre - kHorizontalLabelHalfWidth, labelTop, centre + kHorizontalLabelHalfWidth,
                                labelTop + fontSize_),
                           false, 1);
    }
    if (unitShown_) {
        const int32_t ux = x + unitOffset_.h;
        const int32_t uy = y + unitOffset_.v;
        canvas->drawString(unitText_.c_str(), Rect(ux, uy, ux + kUnitBoxWidth, uy + fontSize_), false, 1);
    }
}

void GraphAxis::drawVerticalTicks(Canvas* canvas, int32_t x, int32_t y) {
    if (!canvas) return;
    char text[32];
    const int32_t labelLeft = x + verticalLabelOffset_;
    for (int32_t i = 0; i < tickCount_; ++i) {
        const int32_t length = major_[i] ? majorLength_ : minorLength_;
        const int32_t py = positions_[i] + y;
        const int32_t left = orientation_ == kAxisTicksLeft ? x + size_.width() - length : x;
        canvas->moveTo(Point(left, py));
        canvas->lineTo(Point(left + length, py));
        if (!tickLabelled(i)) continue;
        std::snprintf(text, sizeof text, "%g", static_cast<double>(values_[i]));
        canvas->drawString(text,
                           Rect(labelLeft, py - kVerticalLabelHalfHeight, labelLeft + kVerticalLabelWidth,
                                py + kVerticalLabelHalfHeight),
                           false, 2);
    }
    if (unitShown_) {
        const int32_t ux = x + unitOffset_.h;
        const int32_t uy = y + unitOffset_.v;
        canvas->drawString(unitText_.c_str(), Rect(ux, uy, ux + kUnitBoxWidth, uy + fontSize_), false, 0);
    }
}

}  // namespace plug
