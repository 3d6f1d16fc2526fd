/*
 * Implements the band display widget. Borders are stored in octaves (log2 of Hz) and gains in dB.
 * Every edit passes through setBorder or setBandGain, which clamp the value and then call
 * layoutHandles. layoutHandles maps the values through xMap_ and yMap_ to handle points and hit
 * rects, and raises redraw_. A press enters handleMouseDown, which polls the mouse and runs
 * trackStep on each move. trackStep edits whatever handle grabbed_ names and reports a
 * notification code to the listener. layoutGeneration_ lets a relayout by the owner cut a running
 * drag short.
 */
#include "tierpress/BandGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "toolkit/Canvas.h"
#include "toolkit/FloatingLabel.h"
#include "toolkit/GraphAxis.h"
#include "toolkit/GraphGrid.h"
#include "toolkit/OffscreenCanvas.h"
#include "toolkit/Picture.h"
#include "toolkit/ValueListener.h"

namespace plug {

namespace {

// Margin passed to nearRect around each handle's small rect when hit testing, so handles can be
// grabbed a few pixels off.
constexpr int32_t kHandleGrowth = 5;
constexpr float kGainStepDb = 0.01f;        // per pixel with Control
constexpr float kBorderStepOctaves = 0.001f;  // per pixel with Control
constexpr float kWheelGainDb = 0.5f;           // per wheel notch
constexpr float kWheelBorderOctaves = 1.0f / 12.0f;
// The axes of the compressor's displays space their labels wider than the
// toolkit's default.
constexpr float kHorizontalLabelFactor = 1.4f;
constexpr Color kReadoutText{81, 162, 200};

// Nyquist, capped at 24 kHz: 44100 gives 22050 Hz and 96000 gives 24000 Hz.
float maxFrequencyFor(int32_t sampleRate) {
    return std::min(static_cast<float>(sampleRate) / 2.0f, BandGraph::kMaxFrequencyHz);
}

int32_t roundPixel(float v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

BandGraph::BandGraph(const Rect& size, ValueListener* listener, int32_t tag, int32_t maxBands, int32_t sampleRate,
                     Picture* background)
    : ValueWidget(size, listener, tag, background),
      maxBands_(std::max(1, maxBands)),
      bandCount_(maxBands_),
      maxHz_(maxFrequencyFor(sampleRate)),
      borders_(static_cast<size_t>(maxBands_) + 2, 0.0f),
      gains_(static_cast<size_t>(maxBands_) + 1, 0.0f),
      gainPoints_(static_cast<size_t>(maxBands_) + 1),
      borderPoints_(static_cast<size_t>(maxBands_) + 2),
      handleRects_(static_cast<size_t>(2 * maxBands_) + 2),
      xMap_(0.0f, 1.0f, 0.0f, 1.0f),
      yMap_(0.0f, 1.0f, 0.0f, 1.0f) {
    const int32_t w = size.width();
    const int32_t h = size.height();
    // plot_ leaves the gain axis strip on the right and the frequency strip at the bottom; inner_
    // is inset further. For example, a 300 x 200 widget gives plot (0, 0, 276, 180) and inner (5,
    // 6, 271, 174).
    plot_ = Rect(0, 0, w - kAxisWidth, h - kAxisHeight);
    inner_ = Rect(5, 6, w - 29, h - 26);
    frequencyStrip_ = Rect(0, h - kAxisHeight, w - kAxisWidth, h);
    gainStrip_ = Rect(w - kAxisWidth, 0, w, h - kAxisHeight);
    // Both maps must exist before resetBands at the end of the constructor, because its
    // layoutHandles converts values to pixels through them.
    rebuildXMap(false);
    rebuildYMap();

    // The axis is labelled in kHz on a log2 scale, so its ticks line up with the octave-based
    // borders.
    frequencyAxis_ = new GraphAxis(frequencyStrip_, kMinFrequencyHz / 1000.0f, maxHz_ / 1000.0f, nullptr);
    frequencyAxis_->setHorizontalLabelFactor(kHorizontalLabelFactor);
    frequencyAxis_->setBackColor(backColor_);
    frequencyAxis_->setTextColor(gridColor_);
    frequencyAxis_->setOrientation(kAxisTicksDown);
    frequencyAxis_->setLogBase(2);
    frequencyAxis_->setLogarithmic(true);
    frequencyAxis_->setLabelAllTicks(false);
    frequencyAxis_->setUnitLabel("kHz");
    frequencyAxis_->updateTicks();

    gainAxis_ = new GraphAxis(gainStrip_, minGain_, maxGain_, nullptr);
    gainAxis_->setHorizontalLabelFactor(kHorizontalLabelFactor);
    gainAxis_->setOrientation(kAxisTicksRight);
    gainAxis_->setBackColor(backColor_);
    gainAxis_->setTextColor(gridColor_);
    gainAxis_->setLabelAllTicks(false);
    gainAxis_->setUnitLabel("dB");
    gainAxis_->updateTicks();

    // The grid copies the axes' major tick positions, so after either axis re-ticks, updateGrid
    // must run.
    grid_ = new GraphGrid(inner_, frequencyAxis_->majorCount(), gainAxis_->majorCount(),
                          frequencyAxis_->majorPositions(), gainAxis_->majorPositions(), gridColor_);
    readout_ = new FloatingLabel(inner_, 40, 10, kLabelAbove, kReadoutText, kBlack);
    resetBands();
}

// The four helpers were made with new in the constructor and are released by reference count
// rather than deleted.
BandGraph::~BandGraph() {
    frequencyAxis_->releaseRef();
    gainAxis_->releaseRef();
    grid_->releaseRef();
    readout_->releaseRef();
}

float BandGraph::logMin() const { return std::log2(kMinFrequencyHz); }
float BandGraph::logMax() const { return std::log2(maxHz_); }

void BandGraph::rebuildXMap(bool fullWidth) {
    const float right = static_cast<float>(fullWidth ? inner_.right : inner_.right - 1);
    xMap_.setRanges(logMin(), logMax(), static_cast<float>(inner_.left), right);
}

void BandGraph::rebuildYMap() {
    // Inverted vertical mapping, so higher gain sits higher: minGain goes to inner_.bottom - 1 and
    // maxGain to inner_.top. With -20 ... 20 dB and inner top 6, bottom 174, 0 dB lands at pixel
    // 89.5.
    yMap_.setRanges(minGain_, maxGain_, static_cast<float>(inner_.bottom - 1), static_cast<float>(inner_.top));
}

void BandGraph::updateGrid() {
    grid_->setLines(frequencyAxis_->majorCount(), gainAxis_->majorCount(), frequencyAxis_->majorPositions(),
                    gainAxis_->majorPositions());
}

bool BandGraph::needsRedraw() const { return redraw_; }

void BandGraph::markForRedraw(bool flag) { redraw_ = flag; }

bool BandGraph::onAttached(Widget* owner) {
    // The offscreen buffer exists only while attached; draw falls back to drawing straight on the
    // canvas without it.
    offscreen_ = OffscreenCanvas::create(frame_, size_.width(), size_.height(), kBlack);
    return ValueWidget::onAttached(owner);
}

bool BandGraph::onDetached(Widget* owner) {
    offscreen_.reset();
    return ValueWidget::onDetached(owner);
}

void BandGraph::setBandCount(int32_t count, bool reset) {
    if (count < 1 || count > maxBands_) return;
    // Bumping the generation makes a drag in progress in handleMouseDown stop at its next poll.
    if (count != bandCount_ || reset) ++layoutGeneration_;
    bandCount_ = count;
    if (reset) resetBands();
    redraw_ = true;
}

void BandGraph::resetBands() {
    // The borders are cleared and then set from the top down. Each setBorder call then clamps
    // against an upper neighbour that is already placed and a lower one still at 0. Zero is far
    // below logMin (about 4.64), so it never pushes the border up.
    std::fill(borders_.begin(), borders_.end(), 0.0f);
    for (int32_t k = bandCount_; k >= 0; --k) setBorder(k, defaultBorder(k));
    std::fill(gains_.begin(), gains_.end(), 0.0f);
    layoutHandles();
}

float BandGraph::defaultBorder(int32_t k) const {
    // Equal octave split of the whole range. At 48 kHz with 4 bands the span is log2(24000 / 25) ≈
    // 9.91 octaves, so border 1 ≈ 4.64 + 2.48 = 7.12, about 139 Hz.
    return logMin() + std::log2(maxHz_ / kMinFrequencyHz) * static_cast<float>(k) / static_cast<float>(bandCount_);
}

void BandGraph::setSolo(bool on) {
    solo_ = on;
    redraw_ = true;
}

void BandGraph::setHighlightActive(bool on) {
    highlightActive_ = on;
    redraw_ = true;
}

void BandGraph::setGainRange(float minDb, float maxDb) {
    // Non-finite, equal or inverted ranges are ignored.
    if (!std::isfinite(minDb) || !std::isfinite(maxDb) || !(minDb < maxDb)) return;
    minGain_ = minDb;
    maxGain_ = maxDb;
    rebuildYMap();
    gainAxis_->setRange(minDb, maxDb);
    gainAxis_->updateTicks();
    updateGrid();
    // Existing gains are pulled into the new range before the handles are relaid.
    for (int32_t b = 0; b < bandCount_; ++b) gains_[b] = std::clamp(gains_[b], minGain_, maxGain_);
    layoutHandles();
}

void BandGraph::setSampleRate(int32_t sampleRate) {
    if (sampleRate <= 0) return;
    maxHz_ = maxFrequencyFor(sampleRate);
    rebuildXMap(true);
    frequencyAxis_->setRange(kMinFrequencyHz / 1000.0f, maxHz_ / 1000.0f);
    frequencyAxis_->updateTicks();
    updateGrid();
    // Each border is reapplied from the top down so that all of them clamp into the new upper
    // limit while keeping their spacing.
    for (int32_t k = bandCount_; k >= 0; --k) setBorder(k, borders_[k]);
}

void BandGraph::parkBorders() {
    ++layoutGeneration_;
    // With every border at fmax, layoutHandles piles all border handles at the right edge.
    for (int32_t k = 0; k <= bandCount_; ++k) borders_[k] = logMax();
    layoutHandles();
}

void BandGraph::setBordersHzAndGains(const float* bordersHz, const float* gainsDb) {
    if (bordersHz) {
        // Same clear-then-descend order as resetBands, so the incoming list is not clamped against
        // stale lower borders.
        std::fill(borders_.begin(), borders_.end(), 0.0f);
        for (int32_t k = bandCount_; k >= 0; --k) setBorderHz(k, bordersHz[k]);
    }
    if (gainsDb) {
        for (int32_t b = 0; b < bandCount_; ++b) setBandGain(b, gainsDb[b]);
    }
}

void BandGraph::getBordersHzAndGains(float* bordersHz, float* gainsDb) const {
    // bordersHz needs bandCount + 1 slots and gainsDb needs bandCount.
    for (int32_t k = 0; bordersHz && k <= bandCount_; ++k) bordersHz[k] = borderHz(k);
    for (int32_t b = 0; gainsDb && b < bandCount_; ++b) gainsDb[b] = gains_[b];
}

void BandGraph::setBorderHz(int32_t k, float hz) {
    const float magnitude = std::fabs(hz);
    // Zero and non-finite frequencies land on the nearer end of the range.
    setBorder(k, magnitude > 0.0f ? std::log2(magnitude) : logMin());
}

void BandGraph::setBorder(int32_t k, float octave) {
    if (!validBorder(k)) return;
    const float low = logMin();
    const float high = logMax();
    // NaN goes to the low end; anything else is clamped into the range before the neighbour rules.
    float x = std::isnan(octave) ? low : std::clamp(octave, low, high);
    // The stored outer borders are rewritten too, so inner borders clamp against the pinned ends.
    if (fixedOuterBorders_) {
        if (k == 0) x = low;
        if (k == bandCount_) x = high;
        borders_[0] = low;
        borders_[bandCount_] = high;
    }
    // Example: with neighbours at 7.0 and 9.0, a request of 7.2 becomes 7.5.
    if (k > 0) x = std::max(x, borders_[k - 1] + kMinBandOctaves);
    // Applied second: between neighbours less than an octave apart the upper
    // one wins.
    if (k < bandCount_) x = std::min(x, borders_[k + 1] - kMinBandOctaves);
    borders_[k] = x;
    layoutHandles();
}

void BandGraph::setBandGain(int32_t b, float db) {
    if (!validBand(b)) return;
    // A NaN gain is set to 0 dB rather than clamped.
    gains_[b] = std::isnan(db) ? 0.0f : std::clamp(db, minGain_, maxGain_);
    layoutHandles();
}

float BandGraph::bandGain(int32_t b) const { return validBand(b) ? gains_[b] : 0.0f; }

float BandGraph::borderHz(int32_t k) const { return validBorder(k) ? std::exp2(borders_[k]) : 0.0f; }

float BandGraph::border(int32_t k) const { return validBorder(k) ? borders_[k] : 0.0f; }

Point BandGraph::gainHandle(int32_t b) const { return validBand(b) ? gainPoints_[b] : Point(); }

Point BandGraph::borderHandle(int32_t k) const { return validBorder(k) ? borderPoints_[k] : Point(); }

int32_t BandGraph::hitHandle(int32_t x, int32_t y) const {
    const Point p(x, y);
    // Handles are scanned from the highest index down. Border handles (B ... 2B) therefore win
    // over gain handles where rects overlap, and higher borders win over lower ones.
    for (int32_t n = 2 * bandCount_; n >= 0; --n) {
        if (nearRect(p, handleRects_[n], kHandleGrowth)) return n;
    }
    return -1;
}

int32_t BandGraph::bandAt(int32_t x) const {
    // Returns the highest band whose left border pixel is at or left of x. Points right of the top
    // border still give the top band; points left of border 0 give -1.
    for (int32_t b = bandCount_ - 1; b >= 0; --b) {
        if (borderPoints_[b].h <= x) return b;
    }
    return -1;
}

void BandGraph::setBorderFromPixel(int32_t k, int32_t x, int32_t y) {
    const Point p = clampPoint(Point(x, y), inner_);
    setBorder(k, xMap_.inverse(static_cast<float>(p.h)));
    if (!addRemoveBands_) return;
    const int32_t d = kAddRemoveDistance;
    const float minWidth = 2.0f * kMinBandOctaves;
    // With inner_.left at 5 and d at 10, dragging border 0 past pixel 18 splits off a low band,
    // and dragging border 1 under pixel 12 removes band 0. The 6-pixel gap keeps one drag from
    // flipping between adding and removing a band. Adding also requires the end band to be wider
    // than one octave, so both halves can keep the half-octave minimum.
    if (k == 0 && p.h > inner_.left + d + 3 && borders_[1] - borders_[0] > minWidth) {
        addBand(3);
    } else if (k == bandCount_ && p.h < inner_.right - d - 3 &&
               borders_[bandCount_] - borders_[bandCount_ - 1] > minWidth) {
        addBand(4);
    } else if (k == 1 && p.h < inner_.left + d - 3) {
        removeBand(1);
    } else if (k == bandCount_ - 1 && p.h > inner_.right - d + 3) {
        removeBand(2);
    }
}

void BandGraph::setGainFromPixel(int32_t b, int32_t x, int32_t y) {
    const Point p = clampPoint(Point(x, y), inner_);
    setBandGain(b, yMap_.inverse(static_cast<float>(p.v)));
}

void BandGraph::setHandleRect(int32_t handle, Point p) {
    if (handle < 0 || handle > 2 * bandCount_) return;
    // The rect spans from p - 3 to p + 4 on both axes.
    handleRects_[handle] = Rect(p.h - 3, p.v - 3, p.h + 4, p.v + 4);
}

// Handles below B show the band's gain; B + k shows border k's frequency. Any other index leaves
// the readout untouched.
void BandGraph::updateReadout(int32_t handle) {
    Point at;
    if (validBand(handle)) {
        std::snprintf(readoutText_, sizeof readoutText_, " %4.1f dB", static_cast<double>(gains_[handle]));
        at = gainPoints_[handle];
    } else if (validBorder(handle - bandCount_)) {
        const int32_t k = handle - bandCount_;
        const double hz = std::exp2(static_cast<double>(borders_[k]));
        // From where the Hz text would read 1000 (a border set to 1 kHz
        // comes back from log2 a hair below it).
        if (hz >= 999.5) {
            // For example, 1024 Hz reads " 1.0 kHz" and 500 Hz reads " 500 Hz".
            std::snprintf(readoutText_, sizeof readoutText_, " %2.1f kHz", hz / 1000.0);
        } else {
            std::snprintf(readoutText_, sizeof readoutText_, " %3.0f Hz", hz);
        }
        at = borderPoints_[k];
    } else {
        return;
    }
    readout_->showAt(readoutText_, at.h, at.v, -1, -1, -1);
}

void BandGraph::layoutHandles() {
    // The ends are clamped here as well, because addBand writes 0 and 100000 into new outer slots
    // and relies on this to bring them into range.
    borders_[0] = std::max(borders_[0], logMin());
    borders_[bandCount_] = std::min(borders_[bandCount_], logMax());
    for (int32_t k = 0; k <= bandCount_; ++k) {
        // Border handles sit on the bottom line of inner_, at the border's mapped x, clamped into
        // inner_.
        const Point p = clampPoint(Point(roundPixel(xMap_.forward(borders_[k])), inner_.bottom), inner_);
        borderPoints_[k] = p;
        setHandleRect(bandCount_ + k, p);
    }
    for (int32_t b = 0; b < bandCount_; ++b) {
        const int32_t left = borderPoints_[b].h;
        // A gain handle sits midway between its band's two border pixels, at the height mapped
        // from its gain.
        const int32_t x = left + (borderPoints_[b + 1].h - left) / 2;
        const Point p = clampPoint(Point(x, roundPixel(yMap_.forward(gains_[b]))), inner_);
        gainPoints_[b] = p;
        setHandleRect(b, p);
    }
    redraw_ = true;
}

void BandGraph::addBand(int32_t where) {
    if (bandCount_ >= maxBands_ || (where != 3 && where != 4)) return;
    const int32_t n = bandCount_;
    if (where == 3) {
        // Shifts everything up one slot. The new border 0 is set to 0, which layoutHandles clamps
        // to logMin. The new low band keeps gains_[0], so it copies the old lowest band's gain.
        for (int32_t k = n + 1; k >= 1; --k) borders_[k] = borders_[k - 1];
        borders_[0] = 0.0f;
        for (int32_t b = n; b >= 1; --b) gains_[b] = gains_[b - 1];
        // A grabbed border handle B + k becomes (B + 1) + (k + 1), hence the +2.
        if (grabbed_ >= 0) grabbed_ += 2;
        if (activeBand_ >= 0) ++activeBand_;
    } else {
        // The new top border is clamped to fmax by layoutHandles; the new top band copies its
        // neighbour's gain. A border handle B + k becomes (B + 1) + k.
        borders_[n + 1] = 100000.0f;
        gains_[n] = gains_[n - 1];
        if (grabbed_ >= 0) grabbed_ += 1;
    }
    bandCount_ = n + 1;
    layoutHandles();
    // 0x83 or 0x84, matching kBandGraphLowBandAdded and kBandGraphHighBandAdded.
    report(nullptr, 0x80 + where);
}

void BandGraph::removeBand(int32_t where) {
    if (bandCount_ < 2 || (where != 1 && where != 2)) return;
    const int32_t n = bandCount_;
    if (where == 1) {
        // Drops border 0 and band 0, so the dragged border 1 becomes the new border 0. Handle B +
        // 1 becomes (B - 1) + 0, hence -2.
        for (int32_t k = 0; k < n; ++k) borders_[k] = borders_[k + 1];
        for (int32_t b = 0; b < n - 1; ++b) gains_[b] = gains_[b + 1];
        if (grabbed_ >= 2) grabbed_ -= 2;
        if (activeBand_ > 0) --activeBand_;
    } else {
        // The top band is dropped by the count alone, and the dragged border B - 1 becomes the top
        // border. Handle B + (B - 1) becomes (B - 1) + (B - 1), hence -1.
        if (grabbed_ >= 1) grabbed_ -= 1;
        if (activeBand_ >= n - 1) --activeBand_;
    }
    bandCount_ = n - 1;
    layoutHandles();
    report(nullptr, 0x80 + where);
}

void BandGraph::report(Canvas* canvas, int32_t code) {
    // The code is stored before the listener is called, so valueChanged can read it through
    // takeNotification.
    notification_ = code;
    if (listener_) listener_->valueChanged(canvas, this);
}

int32_t BandGraph::takeNotification() {
    const int32_t code = notification_;
    notification_ = 0;
    return code;
}

void BandGraph::trackStep(Canvas* canvas, Point where, Point previous, int32_t keys) {
    Point p = relative(where);
    // Coordinates under 5 or over 30000 snap to 5; the rest are capped one pixel inside inner_'s
    // far edges.
    p.v = (p.v < 5 || p.v > 30000) ? 5 : std::min(p.v, inner_.bottom - 1);
    p.h = (p.h < 5 || p.h > 30000) ? 5 : std::min(p.h, inner_.right - 1);
    // The handle is picked only on a gesture's first step and stays grabbed until endGesture.
    if (grabbed_ < 0) grabbed_ = hitHandle(p.h, p.v);
    const bool shift = (keys & kKeyShift) != 0;
    const bool control = (keys & kKeyControl) != 0;

    // Without a grabbed handle, the click only selects the band under the pointer.
    if (grabbed_ < 0 || grabbed_ > 2 * bandCount_) {
        const int32_t b = bandAt(p.h);
        if (b < 0) return;
        activeBand_ = b;
        report(canvas, kBandGraphBandSelected + b);
    } else if (grabbed_ < bandCount_) {
        const int32_t b = grabbed_;
        readoutShown_ = true;
        activeBand_ = b;
        if (!control) fineGainHeld_ = false;
        if (shift) {
            setBandGain(b, 0.0f);
        } else if (control) {
            if (!fineGainHeld_) fineGain_ = gains_[b];
            fineGainHeld_ = true;
            // Moving up 10 pixels raises the gain by 0.1 dB.
            fineGain_ -= static_cast<float>(where.v - previous.v) * kGainStepDb;
            fineGain_ = std::clamp(fineGain_, minGain_, maxGain_);
            setBandGain(b, fineGain_);
        } else if (dragging_) {
            setGainFromPixel(b, p.h, p.v);
        } else {
            // A press without movement reapplies the current gain, so the readout and report still
            // fire.
            setBandGain(b, gains_[b]);
        }
        updateReadout(b);
        report(canvas, kBandGraphGainChanged + b);
    } else {
        const int32_t k = grabbed_ - bandCount_;
        readoutShown_ = true;
        if (shift) {
            setBorder(k, defaultBorder(k));
        } else if (control) {
            // 100 pixels to the right move the border by 0.1 octave.
            setBorder(k, borders_[k] + static_cast<float>(where.h - previous.h) * kBorderStepOctaves);
        } else if (dragging_) {
            setBorderFromPixel(k, p.h, p.v);
        } else {
            setBorder(k, borders_[k]);
        }
        // Adding or removing a band re-indexes the grabbed border.
        const int32_t moved = grabbed_ - bandCount_;
        updateReadout(grabbed_);
        report(canvas, kBandGraphBorderMoved + moved);
    }
}

void BandGraph::handleMouseDown(Canvas* canvas, Point where) {
    if (!canvas || !clickable_) return;
    // The first step passes the same point twice, so Control deltas start at zero.
    trackStep(canvas, where, where, canvas->pressButtons());
    redraw_ = true;
    // Draws at once so the grab and its readout show before any movement.
    redrawIfNeeded(canvas);
    Point previous = where;
    // The owner's idle may close the editor or lay the bands out anew (a
    // program loaded mid-drag): the gesture ends there.
    const uint32_t generation = layoutGeneration_;
    int32_t keys = 0;
    while ((keys = canvas->mouseButtons()) & kButtonLeft) {
        Point now;
        canvas->mouseLocation(now);
        if (now != previous) {
            dragging_ = true;
            trackStep(canvas, now, previous, keys);
            previous = now;
            redraw_ = true;
        }
        // The gesture also ends when keepResponsive returns false.
        if (!keepResponsive() || layoutGeneration_ != generation) break;
    }
    // Clearing the grab here makes the next press hit-test anew.
    endGesture();
}

bool BandGraph::handleWheel(Canvas* canvas, Point where, float distance) {
    // The wheel is ignored while a handle is grabbed.
    if (!clickable_ || grabbed_ >= 0) return false;
    const Point p = relative(where);
    const int32_t n = hitHandle(p.h, p.v);
    if (n < 0 || n > 2 * bandCount_) return false;
    // A null canvas means no Shift scaling. One notch over a gain handle is 0.5 dB, or 0.05 dB
    // with Shift.
    const float scale = canvas && (canvas->pressButtons() & kKeyShift) ? 0.1f * distance : distance;
    if (n < bandCount_) {
        activeBand_ = n;
        setBandGain(n, gains_[n] + kWheelGainDb * scale);
        report(canvas, kBandGraphGainChanged + n);
    } else {
        const int32_t k = n - bandCount_;
        setBorder(k, borders_[k] + kWheelBorderOctaves * scale);
        report(canvas, kBandGraphBorderMoved + k);
    }
    redraw_ = true;
    return true;
}

void BandGraph::endGesture() {
    fineGainHeld_ = false;
    grabbed_ = -1;
    dragging_ = false;
    readoutShown_ = false;
    redraw_ = true;
}

void BandGraph::redrawIfNeeded(Canvas* canvas) {
    if (redraw_) draw(canvas);
}

// Draws a tab outline: the left edge rises from the bottom, a corner arc of radius c leads into
// the top edge at the gain height, and a matching arc and edge close the right side.
void BandGraph::drawBandShape(Canvas* canvas, int32_t b) {
    if (!canvas || !validBand(b)) return;
    int32_t left = borderPoints_[b].h;
    int32_t right = borderPoints_[b + 1].h;
    int32_t top = gainPoints_[b].v;
    int32_t bottom = plot_.bottom - 1;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    int32_t c = bottom - top;
    // c is capped at 9, so a low band gets smaller corners: a gain 5 pixels above the bottom gives
    // c = 5.
    if (c > 8) c = 9;
    canvas->moveTo(Point(left, bottom - 2));
    canvas->lineTo(Point(left, top + c - 2));
    canvas->drawArc(Rect(left, top, left + 2 * c, top + 2 * c), Point(left + c, top), Point(left, top + c));
    // The straight top line is skipped when the band is narrower than its two corners.
    if (right - 2 * c - left > 0) {
        canvas->moveTo(Point(left + c, top));
        canvas->lineTo(Point(right - c, top));
    }
    canvas->drawArc(Rect(right - 2 * c, top, right, top + 2 * c), Point(right, top + c), Point(right - c, top));
    canvas->moveTo(Point(right, top + c));
    canvas->lineTo(Point(right, bottom - 2));
}

void BandGraph::drawBandHandles(Canvas* canvas, int32_t b) {
    if (!canvas || !validBand(b)) return;
    // Each handle is filled, then outlined. Gain handles are taller than wide; border handles are
    // wider than tall.
    const auto diamond = [&](Point at, int32_t dx, int32_t dy) {
        const Point corners[4] = {Point(at.h - dx, at.v), Point(at.h, at.v + dy), Point(at.h + dx, at.v),
                                  Point(at.h, at.v - dy)};
        canvas->setFillColor(handleFill_);
        canvas->setFrameColor(handleFill_);
        canvas->fillPolygon(corners, 4);
        canvas->setFrameColor(handleOutline_);
        canvas->polyline(corners, 4);
    };
    diamond(gainPoints_[b], 4, 6);
    diamond(borderPoints_[b], 6, 4);
    diamond(borderPoints_[b + 1], 6, 4);
}

void BandGraph::drawAllHandles(Canvas* canvas) {
    for (int32_t b = 0; b < bandCount_; ++b) drawBandHandles(canvas, b);
}

// Paint order from back to front: background, grid, band shapes, handles, axes, then the readout.
void BandGraph::compose(Canvas* canvas) {
    const Rect whole(0, 0, size_.width(), size_.height());
    if (background_) {
        background_->draw(canvas, whole, Point());
    } else {
        canvas->setFillColor(backColor_);
        canvas->fillRect(whole);
    }
    grid_->drawGrid(canvas);
    canvas->setFrameColor(bandColor_);
    // Solo draws only the active band, thick, with its handles.
    if (solo_ && validBand(activeBand_)) {
        canvas->setLineWidth(2);
        drawBandShape(canvas, activeBand_);
        canvas->setLineWidth(1);
        drawBandHandles(canvas, activeBand_);
    } else {
        canvas->setLineWidth(1);
        for (int32_t b = 0; b < bandCount_; ++b) drawBandShape(canvas, b);
        // The highlight redraws the active band thick on top of the thin outlines.
        if (highlightActive_ && validBand(activeBand_)) {
            canvas->setLineWidth(2);
            drawBandShape(canvas, activeBand_);
            canvas->setLineWidth(1);
        }
        drawAllHandles(canvas);
    }
    frequencyAxis_->drawAxis(canvas, frequencyStrip_.left, frequencyStrip_.top);
    gainAxis_->drawAxis(canvas, gainStrip_.left, gainStrip_.top);
    if (readoutShown_) readout_->draw(canvas);
}

void BandGraph::draw(Canvas* canvas) {
    if (canvas) {
        // compose works in widget-origin coordinates. Offscreen, it draws into the buffer, which
        // is copied to size_. Otherwise the canvas offset is moved by the widget's origin and
        // restored afterwards.
        if (offscreen_) {
            compose(offscreen_.get());
            offscreen_->copyTo(canvas, size_, Point());
        } else {
            const Point saved = canvas->offset();
            canvas->setOffset(Point(saved.h + size_.left, saved.v + size_.top));
            compose(canvas);
            canvas->setOffset(saved);
        }
    }
    // Cleared even with a null canvas.
    redraw_ = false;
}

void BandGraph::setBackColor(Color color) {
    backColor_ = color;
    // The axes paint their own background, so they get the colour too.
    frequencyAxis_->setBackColor(color);
    gainAxis_->setBackColor(color);
    redraw_ = true;
}

void BandGraph::setAxisTextColor(Color color) {
    frequencyAxis_->setTextColor(color);
    gainAxis_->setTextColor(color);
    redraw_ = true;
}

void BandGraph::setBandColor(Color color) {
    bandColor_ = color;
    redraw_ = true;
}

void BandGraph::setGridColor(Color color) {
    gridColor_ = color;
    // Grid lines take the new colour; the axis text keeps its own colour.
    grid_->setGridColor(color);
    redraw_ = true;
}

}  // namespace plug
