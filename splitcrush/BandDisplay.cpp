/*
 * Draws and edits a split of the spectrum into bands. Each band lies between two neighbouring
 * edges, stored as log2 of Hz, and has a drive in dB. setEdge and setDrive keep values in range
 * and then call layoutHandles, which maps them through frequencyMap_ and levelMap_ to pixel points
 * and hit rectangles in handles_. Indices 0..count_-1 of handles_ are drive handles and
 * count_..2*count_ are edge handles. Mouse and wheel input find a handle, change its value, store
 * the band or edge index and kind of change in notify_ for takeNotifyFlags, and call reportChange.
 * draw paints everything offscreen and copies it to the canvas whenever redraw_ is set.
 */
#include "splitcrush/BandDisplay.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "toolkit/Canvas.h"
#include "toolkit/FloatingLabel.h"
#include "toolkit/GraphAxis.h"
#include "toolkit/GraphGrid.h"
#include "toolkit/OffscreenCanvas.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

namespace {

// Rows reserved at the bottom for the frequency axis.
constexpr int32_t kAxisHeight = 18;
// Columns reserved at the right for the level axis.
constexpr int32_t kLevelStripWidth = 5;
// Pixels around a handle's rectangle that still count as a hit.
constexpr int32_t kHandleTolerance = 5;
constexpr int32_t kCornerRadius = 9;
// Shift-drag steps: 0.01 dB per vertical pixel, 0.001 octave per horizontal pixel.
constexpr float kFineDrivePerPixel = 0.01f;
constexpr float kFineEdgePerPixel = 0.001f;
// One wheel unit moves a drive by 0.5 dB or an edge by a twelfth of an octave.
constexpr float kWheelDriveDb = 0.5f;
constexpr float kWheelEdgeOctaves = 1.0f / 12.0f;
constexpr int32_t kReadoutWidth = 40;
constexpr int32_t kReadoutHeight = 10;
// Positions beyond this are taken as wrapped negative coordinates.
constexpr int32_t kFarPosition = 30000;

// Rounds half up for non-negative inputs.
int32_t roundedPixel(float v) { return static_cast<int32_t>(v + 0.5f); }

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

float clampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// maxBands is held to 1..kMaxBands, and the display starts with all of them shown.
BandDisplay::BandDisplay(const Rect& size, ValueListener* listener, int32_t tag, int32_t maxBands, float sampleRate,
                         Picture* background)
    : ValueWidget(size, listener, tag, background),
      maxBands_(maxBands < 1 ? 1 : (maxBands > kMaxBands ? kMaxBands : maxBands)),
      count_(maxBands_),
      levelMap_(kMinDriveDb, kMaxDriveDb, 0.0f, 1.0f),
      frequencyMap_(0.0f, 1.0f, 0.0f, 1.0f) {
    const int32_t w = size.width();
    const int32_t h = size.height();
    fillArea_ = Rect(-1, -1, w, h);
    graph_ = Rect(0, 0, w - kLevelStripWidth, h - kAxisHeight);
    plot_ = Rect(5, 6, w - 10, h - 24);
    // Minimum drive maps to the plot's last row and maximum to its top row, so higher drive sits
    // higher on screen.
    levelMap_.setRanges(kMinDriveDb, kMaxDriveDb, static_cast<float>(plot_.bottom - 1), static_cast<float>(plot_.top));
    // Allocation failures leave null members, and every use below checks for null.
    frequencyAxis_ = new (std::nothrow) GraphAxis(Rect(0, h - kAxisHeight, w - kLevelStripWidth, h), 0.025f, 22.05f, nullptr);
    if (frequencyAxis_) {
        frequencyAxis_->setOrientation(kAxisTicksDown);
        frequencyAxis_->setLogarithmic(true);
        frequencyAxis_->setLogBase(2);
        frequencyAxis_->setMinorTicks(false);
        frequencyAxis_->setUnitLabel("kHz");
        frequencyAxis_->setBackColor(backgroundColor_);
        frequencyAxis_->layoutAxis(plot_.left, plot_.right);
    }
    levelAxis_ = new (std::nothrow) GraphAxis(Rect(w - kLevelStripWidth, 0, w, h - kAxisHeight), kMinDriveDb,
                                              kMaxDriveDb, nullptr);
    if (levelAxis_) {
        levelAxis_->setOrientation(kAxisTicksRight);
        levelAxis_->setMinorTicks(false);
        levelAxis_->setUnitLabel("dB");
        levelAxis_->setBackColor(backgroundColor_);
        levelAxis_->layoutAxis(plot_.top, plot_.bottom);
        levelAxis_->updateTicks();
    }
    grid_ = new (std::nothrow) GraphGrid(plot_, 0, 0, nullptr, nullptr, gridColor_);
    readout_ = new (std::nothrow) FloatingLabel(plot_, kReadoutWidth, kReadoutHeight, kLabelAbove, readoutColor_,
                                                backgroundColor_);
    setSampleRate(sampleRate);
    // Edges start evenly spaced on the log scale, so all bands are equally many octaves wide. With
    // 4 bands the edges sit at 0, 1/4, 1/2, 3/4 and 1 of the span.
    for (int32_t i = 0; i <= count_; ++i) edges_[i] = defaultEdge(i);
    for (int32_t b = 0; b < count_; ++b) drives_[b] = 0.0f;
    layoutHandles();
}

BandDisplay::~BandDisplay() {
    // The parts are reference counted and released, not deleted.
    if (frequencyAxis_) frequencyAxis_->releaseRef();
    if (levelAxis_) levelAxis_->releaseRef();
    if (grid_) grid_->releaseRef();
    if (readout_) readout_->releaseRef();
}

float BandDisplay::lowestEdge() const { return std::log2(kLowestHz); }

float BandDisplay::highestEdge() const { return std::log2(nyquist_); }

float BandDisplay::defaultEdge(int32_t i) const {
    return lowestEdge() + (highestEdge() - lowestEdge()) * static_cast<float>(i) / static_cast<float>(count_);
}

void BandDisplay::setSampleRate(float rate) {
    // A rate must exceed twice kLowestHz so that the highest edge lies above the lowest. A NaN
    // rate fails the comparison and is ignored.
    if (!(rate > 2.0f * kLowestHz) || !std::isfinite(rate)) return;
    rate_ = rate;
    nyquist_ = rate * 0.5f;
    frequencyMap_.setRanges(lowestEdge(), highestEdge(), static_cast<float>(plot_.left),
                            static_cast<float>(plot_.right - 1));
    if (frequencyAxis_) {
        frequencyAxis_->setRange(0.025f, nyquist_ / 1000.0f);
        frequencyAxis_->updateTicks();
    }
    if (grid_ && frequencyAxis_ && levelAxis_) {
        grid_->setLines(frequencyAxis_->majorCount(), levelAxis_->majorCount(), frequencyAxis_->majorPositions(),
                        levelAxis_->majorPositions());
    }
    // Edges are re-fitted top down so that each one's upper neighbour already lies in the new
    // range.
    for (int32_t i = count_; i >= 0; --i) setEdge(i, edges_[i]);
    // Drops any change flags still pending.
    notify_ = kNotifyNone;
}

void BandDisplay::setBandCount(int32_t n, bool rebuild) {
    // A count outside 1..maxBands_ is ignored.
    if (n <= 0 || n > maxBands_) return;
    count_ = n;
    // Without rebuild, stored edges and drives stay as they were, including those of bands that a
    // smaller count had hidden.
    if (rebuild) {
        for (int32_t i = 0; i <= count_; ++i) edges_[i] = defaultEdge(i);
        for (int32_t b = 0; b < count_; ++b) drives_[b] = 0.0f;
    }
    if (selectedBand_ >= count_) selectedBand_ = -1;
    layoutHandles();
}

void BandDisplay::setBands(const float* edgesHz, const float* drivesDb) {
    if (!edgesHz || !drivesDb) return;
    // Clearing first makes the top-down pass below compare each edge's lower neighbour against 0
    // instead of an old position, while the upper neighbour is already the new value.
    for (int32_t i = 0; i <= count_; ++i) edges_[i] = 0.0f;
    for (int32_t i = count_; i >= 0; --i) {
        const float hz = std::fabs(edgesHz[i]);
        // Negative frequencies are taken by magnitude, and zero or non-finite ones go to the
        // lowest edge.
        setEdge(i, hz > 0.0f && std::isfinite(hz) ? std::log2(hz) : lowestEdge());
    }
    for (int32_t b = 0; b < count_; ++b) setDrive(b, drivesDb[b]);
}

void BandDisplay::readBands(float* edgesHz, float* drivesDb) const {
    // A null array is skipped. edgesHz needs count_ + 1 slots, drivesDb needs count_.
    for (int32_t i = 0; edgesHz && i <= count_; ++i) edgesHz[i] = std::exp2(edges_[i]);
    for (int32_t b = 0; drivesDb && b < count_; ++b) drivesDb[b] = drives_[b];
}

void BandDisplay::setEdge(int32_t i, float e) {
    if (i < 0 || i > count_) return;
    if (!std::isfinite(e)) e = defaultEdge(i);
    e = clampFloat(e, lowestEdge(), highestEdge());
    // Keeps at least kMinSpacingOctaves above the lower neighbour.
    if (i > 0 && e < edges_[i - 1] + kMinSpacingOctaves) e = edges_[i - 1] + kMinSpacingOctaves;
    // The upper neighbour wins.
    if (i < count_ && e > edges_[i + 1] - kMinSpacingOctaves) e = edges_[i + 1] - kMinSpacingOctaves;
    edges_[i] = e;
    layoutHandles();
}

void BandDisplay::setDrive(int32_t i, float db) {
    if (i < 0 || i >= count_) return;
    // A non-finite drive resets to 0 dB instead of being clamped.
    drives_[i] = std::isfinite(db) ? clampFloat(db, kMinDriveDb, kMaxDriveDb) : 0.0f;
    layoutHandles();
}

void BandDisplay::selectBand(int32_t i) {
    selectedBand_ = i >= 0 && i < count_ ? i : -1;
    redraw_ = true;
}

void BandDisplay::setSoloHighlight(bool on) {
    soloHighlight_ = on;
    redraw_ = true;
}

void BandDisplay::setGridColor(Color color) {
    gridColor_ = color;
    if (grid_) grid_->setGridColor(color);
    redraw_ = true;
}

void BandDisplay::setBackgroundColor(Color color) {
    backgroundColor_ = color;
    if (frequencyAxis_) frequencyAxis_->setBackColor(color);
    if (levelAxis_) levelAxis_->setBackColor(color);
    redraw_ = true;
}

int32_t BandDisplay::takeNotifyFlags() {
    const int32_t code = notify_;
    notify_ = kNotifyNone;
    return code;
}

Point BandDisplay::edgeHandle(int32_t i) const {
    if (i < 0 || i > count_) return Point();
    return Point(size_.left + edgePoints_[i].h, size_.top + edgePoints_[i].v);
}

Point BandDisplay::levelHandle(int32_t band) const {
    if (band < 0 || band >= count_) return Point();
    return Point(size_.left + levelPoints_[band].h, size_.top + levelPoints_[band].v);
}

void BandDisplay::layoutHandles() {
    // The neighbour adjustments in setEdge can push the outer edges past the range, so they are
    // pulled back here.
    if (edges_[0] < lowestEdge()) edges_[0] = lowestEdge();
    if (edges_[count_] > highestEdge()) edges_[count_] = highestEdge();
    for (int32_t i = 0; i <= count_; ++i) {
        const int32_t x = roundedPixel(frequencyMap_.forward(edges_[i]));
        // Edge handles sit on the plot's bottom row, stored in handles_ after the count_ drive
        // handles.
        edgePoints_[i] = Point(clampInt(x, plot_.left, plot_.right - 1), plot_.bottom - 1);
        // A 7 by 7 pixel box centred on the point, with right and bottom exclusive.
        handles_[count_ + i] = Rect(edgePoints_[i].h - 3, edgePoints_[i].v - 3, edgePoints_[i].h + 4,
                                    edgePoints_[i].v + 4);
    }
    for (int32_t b = 0; b < count_; ++b) {
        const int32_t y = roundedPixel(levelMap_.forward(drives_[b]));
        // A drive handle sits halfway between its band's two edges.
        const int32_t x = (edgePoints_[b].h + edgePoints_[b + 1].h) / 2;
        levelPoints_[b] = Point(clampInt(x, plot_.left, plot_.right - 1), clampInt(y, plot_.top, plot_.bottom - 1));
        handles_[b] = Rect(levelPoints_[b].h - 3, levelPoints_[b].v - 3, levelPoints_[b].h + 4, levelPoints_[b].v + 4);
    }
    redraw_ = true;
}

int32_t BandDisplay::handleAt(int32_t x, int32_t y) const {
    // Searching from the top index down lets edge handles win over overlapping drive handles, and
    // higher edges over lower ones.
    for (int32_t i = 2 * count_; i >= 0; --i) {
        if (nearRect(Point(x, y), handles_[i], kHandleTolerance)) return i;
    }
    return -1;
}

int32_t BandDisplay::bandAt(int32_t x) const {
    for (int32_t b = count_ - 1; b >= 0; --b) {
        // Picks the highest band whose left edge is at or left of x. Points right of the last edge
        // still give the last band, and points left of the first edge give -1.
        if (edgePoints_[b].h <= x) return b;
    }
    return -1;
}

void BandDisplay::dragStep(Canvas* canvas, Point now, Point previous, int32_t buttons) {
    // Converts to widget coordinates and clamps to 5..limit. Values below 5, or huge values from
    // wrapped negative positions, become 5.
    auto local = [](int32_t v, int32_t limit) { return v < 5 || v > kFarPosition ? 5 : (v > limit ? limit : v); };
    const int32_t lx = local(now.h - size_.left, plot_.right - 1);
    const int32_t ly = local(now.v - size_.top, plot_.bottom - 1);
    // The handle is picked once at the start of a drag and kept until mouse-up resets grabbed_.
    if (grabbed_ < 0) grabbed_ = handleAt(lx, ly);
    char text[FloatingLabel::kMaxLineText + 1] = {};
    Point at;
    // A press away from every handle only selects the band under the pointer and shows no readout.
    if (grabbed_ < 0) {
        const int32_t b = bandAt(lx);
        if (b < 0) return;
        selectBand(b);
        notify_ = b | kNotifySelect;
    } else if (grabbed_ < count_) {
        const int32_t b = grabbed_;
        dragging_ = true;
        selectedBand_ = b;
        if (buttons & kKeyControl) {
            setDrive(b, 0.0f);
        } else if (buttons & kKeyShift) {
            // Dragging up, a negative vertical step, raises the drive.
            setDrive(b, drives_[b] - static_cast<float>(now.v - previous.v) * kFineDrivePerPixel);
        } else if (moved_) {
            setDrive(b, levelMap_.inverse(static_cast<float>(clampInt(ly, plot_.top, plot_.bottom - 1))));
        } else {
            // The press itself, before any movement, re-applies the current value so a click does
            // not make the handle jump to the pointer.
            setDrive(b, drives_[b]);
        }
        // The notify code combines the band index with the kind of change.
        notify_ = b | kNotifyDrive;
        std::snprintf(text, sizeof text, " %4.1f dB", static_cast<double>(drives_[b]));
        at = levelPoints_[b];
    } else {
        const int32_t e = grabbed_ - count_;
        dragging_ = true;
        if (buttons & kKeyControl) {
            // Control resets the edge to its evenly spaced default position.
            setEdge(e, defaultEdge(e));
        } else if (buttons & kKeyShift) {
            setEdge(e, edges_[e] + static_cast<float>(now.h - previous.h) * kFineEdgePerPixel);
        } else if (moved_) {
            setEdge(e, frequencyMap_.inverse(static_cast<float>(lx)));
        } else {
            setEdge(e, edges_[e]);
        }
        notify_ = e | kNotifyEdge;
        const float hz = std::exp2(edges_[e]);
        // Whatever would read "1000 Hz" reads "1.0 kHz" (1000 Hz itself comes
        // back from log2 a hair below 1000).
        if (hz >= 999.5f) {
            // 2500 Hz reads " 2.5 kHz".
            std::snprintf(text, sizeof text, " %2.1f kHz", static_cast<double>(hz / 1000.0f));
        } else {
            std::snprintf(text, sizeof text, " %3.0f Hz", static_cast<double>(hz));
        }
        at = edgePoints_[e];
    }
    // The readout is shown only for a grabbed handle and drawn only while dragging_ is set.
    if (grabbed_ >= 0 && readout_) readout_->showAt(text, at.h, at.v, -1, -1, kLabelAbove);
    redraw_ = true;
    reportChange(this, canvas);
}

void BandDisplay::handleMouseDown(Canvas* canvas, Point where) {
    if (!canvas || !clickable_) return;
    Point last = where;
    // The first step uses the buttons and keys held at the press. Later steps use the ones polled
    // during the drag.
    dragStep(canvas, where, last, canvas->pressButtons());
    redrawIfNeeded(canvas);
    int32_t buttons = 0;
    while ((buttons = canvas->mouseButtons()) & kButtonLeft) {
        Point now;
        canvas->mouseLocation(now);
        if (now != last) {
            // Set before the step so that moves after the first are placed by absolute pointer
            // position.
            moved_ = true;
            dragStep(canvas, now, last, buttons);
            redrawIfNeeded(canvas);
            last = now;
        }
        if (!keepResponsive()) return;
    }
    // After release, clearing dragging_ hides the readout on the final redraw.
    grabbed_ = -1;
    moved_ = false;
    dragging_ = false;
    redraw_ = true;
    redrawIfNeeded(canvas);
}

bool BandDisplay::handleWheel(Canvas* canvas, Point where, float distance) {
    // Wheel input is ignored while a handle is being dragged.
    if (!clickable_ || grabbed_ >= 0) return false;
    const int32_t n = handleAt(where.h - size_.left, where.v - size_.top);
    if (n < 0) return false;
    // Shift scales one wheel unit down to 0.05 dB or 1/120 octave.
    const float scale = canvas && (canvas->pressButtons() & kKeyShift) ? 0.1f * distance : distance;
    if (n < count_) {
        selectedBand_ = n;
        setDrive(n, drives_[n] + kWheelDriveDb * scale);
        notify_ = n | kNotifyDrive;
    } else {
        const int32_t e = n - count_;
        setEdge(e, edges_[e] + kWheelEdgeOctaves * scale);
        notify_ = e | kNotifyEdge;
    }
    redraw_ = true;
    reportChange(this, canvas);
    return true;
}

void BandDisplay::redrawIfNeeded(Canvas* canvas) {
    if (redraw_) draw(canvas);
}

void BandDisplay::drawBandFrame(Canvas* canvas, int32_t band) const {
    const int32_t left = edgePoints_[band].h;
    const int32_t right = edgePoints_[band + 1].h;
    const int32_t top = levelPoints_[band].v;
    const int32_t bottom = graph_.bottom - 1;
    // For shallow bands of 8 pixels or less, the corner radius shrinks to the band's height.
    const int32_t r = bottom - top <= 8 ? bottom - top : kCornerRadius;
    canvas->moveTo(Point(left, bottom - 2));
    canvas->lineTo(Point(left, top + r - 2));
    canvas->drawArc(Rect(left, top, left + 2 * r, top + 2 * r), Point(left + r, top), Point(left, top + r));
    // The top line is drawn only when the band is wider than its two corners.
    if (right - left > 2 * r) {
        canvas->moveTo(Point(left + r, top));
        canvas->lineTo(Point(right - r, top));
    }
    canvas->drawArc(Rect(right - 2 * r, top, right, top + 2 * r), Point(right, top + r), Point(right - r, top));
    canvas->moveTo(Point(right, top + r));
    canvas->lineTo(Point(right, bottom - 2));
}

void BandDisplay::drawHandle(Canvas* canvas, Point at, int32_t halfWidth, int32_t halfHeight) const {
    const Point diamond[4] = {Point(at.h - halfWidth, at.v), Point(at.h, at.v + halfHeight),
                              Point(at.h + halfWidth, at.v), Point(at.h, at.v - halfHeight)};
    canvas->setFillColor(handleFill_);
    canvas->setFrameColor(handleFill_);
    canvas->fillPolygon(diamond, 4);
    canvas->setFrameColor(handleOutline_);
    canvas->polyline(diamond, 4);
}

void BandDisplay::draw(Canvas* canvas) {
    // The flag is cleared first, so even a draw that returns early leaves no pending redraw.
    redraw_ = false;
    if (!canvas || size_.width() <= 0 || size_.height() <= 0) return;
    OffscreenCanvas off(frame_, size_.width(), size_.height(), backgroundColor_);
    Canvas* c = off.valid() ? static_cast<Canvas*>(&off) : nullptr;
    if (!c) return;
    if (background_) {
        background_->draw(c, Rect(0, 0, size_.width(), size_.height()), Point());
    } else {
        c->setFillColor(backgroundColor_);
        // fillArea_ starts at -1,-1 so the fill also reaches the first row and column.
        c->fillRect(fillArea_);
    }
    if (grid_) grid_->drawGrid(c);
    c->setLineStyle(0);
    c->setLineWidth(1);
    c->setFrameColor(bandFrameColor_);
    for (int32_t b = 0; b < count_; ++b) drawBandFrame(c, b);
    // The selected band is outlined again, two pixels wide, on top of the normal outlines.
    if (soloHighlight_ && selectedBand_ >= 0 && selectedBand_ < count_) {
        c->setFrameColor(selectedBandColor_);
        c->setLineWidth(2);
        drawBandFrame(c, selectedBand_);
        c->setLineWidth(1);
    }
    for (int32_t b = 0; b < count_; ++b) {
        // Drive diamonds are taller than they are wide, and edge diamonds wider than tall. Inner
        // edges are drawn once for each of their two bands.
        drawHandle(c, levelPoints_[b], 4, 6);
        drawHandle(c, edgePoints_[b], 6, 4);
        drawHandle(c, edgePoints_[b + 1], 6, 4);
    }
    if (frequencyAxis_) frequencyAxis_->drawAxis(c, 0, size_.height() - kAxisHeight);
    if (dragging_ && readout_) readout_->draw(c);
    // The finished offscreen image is copied to the widget's rectangle on the real canvas.
    off.copyTo(canvas, size_, Point());
}

}  // namespace plug
