/*
 * Implements the band-curve editor view. It keeps one CurveModel per band, a byte block with each
 * band's stored points, and a CurveTable built from the active band for placing the level-meter
 * dot. Curves come in through setCurves (block to models and table) and go out through getCurves
 * (models to block and caller). Mouse gestures run in handleMouseDown's polling loop as pressAt,
 * repeated dragTo and release, and each edit is reported to the listener. Drawing composes into an
 * offscreen canvas and keeps a copy without the dot in plain_, so a moving dot costs only small
 * copies; generation_ counts model replacements so that a drag stops when its models change.
 */
#include "tierpress/CurveView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

constexpr int32_t kXOffset = TierpressCurveLayout::kXOffset;
constexpr int32_t kYOffset = TierpressCurveLayout::kYOffset;
constexpr int32_t kCountOffset = TierpressCurveLayout::kCountOffset;
// Control-drags move a value by this much per pixel.
constexpr float kFineStep = 0.0001f;
// Distance in pixels from a segment within which a click inserts a point instead of starting a
// rubber band.
constexpr int32_t kSegmentTolerance = 5;
constexpr float kHorizontalLabelFactor = 1.4f;
constexpr Color kAxisText{255, 255, 255};
constexpr Color kHandleFill{150, 150, 150};
constexpr Color kSelectedFill{250, 250, 250};
constexpr Color kRubberBand{150, 150, 150};
constexpr int32_t kReadoutWidth = 82;
constexpr Color kLevelDot{81, 162, 200};
constexpr Color kLevelDotAbove{250, 0, 0};
constexpr Color kReadoutText{81, 162, 200};
// Line style for the rubber band; composeContent sets style 0 afterwards so later lines are solid
// again.
constexpr int32_t kDottedLine = 1;

// Level 1 gives 0 dB and 0.001 gives -60 dB; a level of 0 gives minus infinity.
float levelDb(float level) { return 20.0f * std::log10(level); }

}  // namespace

// The plot is the view less the kAxisSize strips, with the input axis along the bottom and the
// output axis on the right. inner_ lies 5 pixels inside the plot on each side and bounds every
// click and drag. block_ starts zeroed, so each record's point count is 0 and loads nothing until
// setCurves fills it. pixelYMap_ puts value 1 on the top row, so values rise upwards. table_ gets
// no flags, so it holds output levels rather than gains or decibels.
CurveView::CurveView(const Rect& size, ValueListener* listener, int32_t tag, int32_t maxCurves, Picture* background,
                     Point backgroundOffset)
    : ValueWidget(size, listener, tag, background),
      maxCurves_(std::max(1, maxCurves)),
      models_(static_cast<size_t>(maxCurves_)),
      block_(static_cast<size_t>(maxCurves_) * kCurveBytes, 0),
      plot_(0, 0, size.width() - kAxisSize, size.height() - kAxisSize),
      inner_(5, 5, size.width() - 29, size.height() - 29),
      inputStrip_(0, size.height() - kAxisSize, size.width() - kAxisSize, size.height()),
      outputStrip_(size.width() - kAxisSize, 0, size.width(), size.height() - kAxisSize),
      levelXMap_(0.0f, 1.0f, CurveTable::kFloor, 1.0f),
      levelYMap_(0.0f, 1.0f, CurveTable::kFloor, 1.0f),
      pixelXMap_(0.0f, 1.0f, static_cast<float>(inner_.left), static_cast<float>(inner_.right - 1)),
      pixelYMap_(0.0f, 1.0f, static_cast<float>(inner_.bottom - 1), static_cast<float>(inner_.top)),
      table_(0),
      backgroundOffset_(backgroundOffset) {
    // curveCount_ starts at 1, so only the first model exists; none is active until setActiveCurve
    // picks one.
    models_[0] = makeModel();

    inputAxis_ = new GraphAxis(inputStrip_, 0.0f, 120.0f, nullptr);
    inputAxis_->setHorizontalLabelFactor(kHorizontalLabelFactor);
    inputAxis_->setTextColor(kAxisText);
    inputAxis_->setBackColor(backColor_);
    inputAxis_->setOrientation(kAxisTicksDown);
    inputAxis_->setLogBase(10);
    inputAxis_->setDecibelTicks(true);
    inputAxis_->setLabelAllTicks(false);
    inputAxis_->setUnitLabelAt("dB", size.width() - kAxisSize, 6);
    inputAxis_->updateTicks();

    outputAxis_ = new GraphAxis(outputStrip_, 0.0f, 120.0f, nullptr);
    outputAxis_->setHorizontalLabelFactor(kHorizontalLabelFactor);
    outputAxis_->setTextColor(kAxisText);
    outputAxis_->setOrientation(kAxisTicksRight);
    outputAxis_->setBackColor(backColor_);
    outputAxis_->setLogBase(10);
    outputAxis_->setDecibelTicks(true);
    outputAxis_->setLabelAllTicks(false);
    outputAxis_->updateTicks();

    // The grid lines sit at the axes' major tick positions, so updateTicks must have run on both
    // axes before this.
    grid_ = new GraphGrid(inner_, inputAxis_->majorCount(), outputAxis_->majorCount(), inputAxis_->majorPositions(),
                          outputAxis_->majorPositions(), gridColor_);
    // Wide enough that the longest number ("-120.0") ends before the unit column.
    readout_ = new FloatingLabel(inner_, kReadoutWidth, 33, kLabelCorner, kReadoutText, kBlack);
    readout_->setLabelFont(6, 9);
    readout_->setAlignment(0);
    readout_->setUnitColumn("dB", 3);
}

// The axes, grid and read-out were made with new in the constructor and are given back through
// their reference counts, not deleted.
CurveView::~CurveView() {
    inputAxis_->releaseRef();
    outputAxis_->releaseRef();
    grid_->releaseRef();
    readout_->releaseRef();
}

std::unique_ptr<CurveModel> CurveView::makeModel() const {
    return std::make_unique<CurveModel>(plot_, kMaxPoints, CurveModel::kConstrainX | CurveModel::kConstrainY,
                                        inactiveColor_, kHandleFill, kSelectedFill);
}

const CurveModel* CurveView::model(int32_t i) const {
    return i >= 0 && i < curveCount_ ? models_[i].get() : nullptr;
}

CurveModel* CurveView::activeModel() {
    return activeCurve_ >= 0 && activeCurve_ < curveCount_ ? models_[activeCurve_].get() : nullptr;
}

bool CurveView::needsRedraw() const { return redraw_ || dotMoved_; }

// Clearing also drops a pending dot move; setting only marks the full redraw.
void CurveView::markForRedraw(bool flag) {
    redraw_ = flag;
    if (!flag) dotMoved_ = false;
}

bool CurveView::onAttached(Widget* owner) {
    // Two canvases the size of the view: offscreen_ holds the composed image and plain_ the same
    // image without dot or read-out. They need the frame, so they exist only while the view is
    // attached; once onDetached drops them, draw paints straight to the target.
    offscreen_ = OffscreenCanvas::create(frame_, size_.width(), size_.height(), kBlack);
    plain_ = OffscreenCanvas::create(frame_, size_.width(), size_.height(), kBlack);
    redraw_ = true;
    return ValueWidget::onAttached(owner);
}

bool CurveView::onDetached(Widget* owner) {
    offscreen_.reset();
    plain_.reset();
    return ValueWidget::onDetached(owner);
}

void CurveView::setGridColor(Color color) {
    gridColor_ = color;
    grid_->setGridColor(color);
    redraw_ = true;
}

void CurveView::setBackColor(Color color) {
    backColor_ = color;
    inputAxis_->setBackColor(color);
    outputAxis_->setBackColor(color);
    redraw_ = true;
}

void CurveView::setAxisTextColor(Color color) {
    inputAxis_->setTextColor(color);
    outputAxis_->setTextColor(color);
    redraw_ = true;
}

// Only the active model shows handles, drawn in activeColor_ two pixels wide; the other models are
// thin lines in inactiveColor_.
void CurveView::styleModel(int32_t i, bool active) {
    CurveModel* m = models_[i].get();
    if (!m) return;
    m->setShowHandles(active);
    m->setCurveColor(active ? activeColor_ : inactiveColor_);
    m->setLineWidth(active ? 2 : 1);
}

// Bumping generation_ stops a drag in progress, since its model is replaced. The new models hold
// only their default points, while the table is reloaded from block_, which keeps the stored
// curves.
void CurveView::recreateModels() {
    ++generation_;
    for (int32_t i = 0; i < curveCount_; ++i) models_[i] = makeModel();
    if (activeModel()) {
        styleModel(activeCurve_, true);
        loadTable();
    }
    grabbed_ = -1;
    groupMove_ = false;
    redraw_ = true;
}

void CurveView::setInactiveColor(Color color) {
    inactiveColor_ = color;
    recreateModels();
}

void CurveView::setActiveColor(Color color) {
    activeColor_ = color;
    recreateModels();
}

void CurveView::setCurveCount(int32_t count) {
    // A count below 1 or above maxCurves_ is ignored. Example: going from 4 curves to 2 with curve
    // 3 active drops models 2 and 3 and makes curve 1 active.
    if (count < 1 || count > maxCurves_) return;
    if (count != curveCount_) ++generation_;
    for (int32_t i = count; i < curveCount_; ++i) models_[i].reset();
    for (int32_t i = curveCount_; i < count; ++i) models_[i] = makeModel();
    curveCount_ = count;
    if (activeCurve_ >= count) {
        // The old active model is gone: choose the new one from scratch.
        activeCurve_ = -1;
        setActiveCurve(count - 1);
    }
    redraw_ = true;
}

void CurveView::setActiveCurve(int32_t i) {
    // Any negative index means none; an index at or past the curve count is ignored.
    if (i == activeCurve_ || i >= curveCount_) return;
    ++generation_;
    if (activeModel()) styleModel(activeCurve_, false);
    activeCurve_ = i < 0 ? -1 : i;
    if (activeModel()) {
        styleModel(activeCurve_, true);
        loadTable();
    }
    redraw_ = true;
}

int32_t CurveView::unpackCurve(int32_t i, float* x, float* y) const {
    const uint8_t* curve = block_.data() + static_cast<size_t>(i) * kCurveBytes;
    int32_t count = 0;
    // memcpy reads the floats and the count out of the byte block whatever its alignment.
    std::memcpy(x, curve + kXOffset, sizeof(float) * kMaxPoints);
    std::memcpy(y, curve + kYOffset, sizeof(float) * kMaxPoints);
    std::memcpy(&count, curve + kCountOffset, sizeof count);
    return count;
}

void CurveView::loadTable() {
    if (activeCurve_ < 0) return;
    float x[kMaxPoints];
    float y[kMaxPoints];
    // A stored count outside 2 ... 32 leaves the table as it was.
    const int32_t count = unpackCurve(activeCurve_, x, y);
    // Output levels across, input levels up: the table answers the input
    // level that gives a metered output level.
    table_.load(y, x, count);
}

void CurveView::loadModel(int32_t i) {
    float x[kMaxPoints];
    float y[kMaxPoints];
    const int32_t count = unpackCurve(i, x, y);
    models_[i]->loadCurve(x, y, count);
}

void CurveView::setCurves(const uint8_t* block) {
    if (!block) return;
    ++generation_;
    // Only the first curveCount_ records are taken from the caller, and the rest of block_ keeps
    // what it had. Bumping generation_ ends any drag over the old points.
    for (int32_t i = 0; i < curveCount_; ++i) {
        std::memcpy(block_.data() + static_cast<size_t>(i) * kCurveBytes, block + static_cast<size_t>(i) * kCurveBytes,
                    kCurveBytes);
        loadModel(i);
    }
    loadTable();
    redraw_ = true;
}

void CurveView::getCurves(uint8_t* block) {
    if (!block) return;
    for (int32_t i = 0; i < curveCount_; ++i) {
        uint8_t* curve = block_.data() + static_cast<size_t>(i) * kCurveBytes;
        // Zeroed so that slots past the stored count are written as 0, not left over from earlier
        // points.
        float x[kMaxPoints] = {};
        float y[kMaxPoints] = {};
        const int32_t count = models_[i]->storeCurve(x, y);
        std::memcpy(curve + kXOffset, x, sizeof x);
        std::memcpy(curve + kYOffset, y, sizeof y);
        std::memcpy(curve + kCountOffset, &count, sizeof count);
        std::memcpy(block + static_cast<size_t>(i) * kCurveBytes, curve, kCurveBytes);
    }
    // The table follows the edited active curve.
    loadTable();
}

void CurveView::setLevel(float level) {
    if (!activeModel()) return;
    const bool shownBefore = level_ > 0.0f;
    const int32_t codeBefore = levelCode_;
    const Rect dotBefore = dot_;
    // NaN becomes -1, which hides the dot like any level at or below 0.
    level_ = std::isnan(level) ? -1.0f : level;
    float u = 0.0f;
    float v = 0.0f;
    // The table has output levels across, so u is the metered level in output-curve units and v is
    // the input that gives it: v picks the column and u the row. levelCode_ 1 means the meter is
    // above the curve's last point, and composeDot then draws the dot red.
    levelCode_ = table_.evaluate(level_, &u, &v);
    const auto cx = static_cast<int32_t>(pixelXMap_.forward(v));
    const auto cy = static_cast<int32_t>(pixelYMap_.forward(u) + 1.0f);
    // An 11-by-11 box centred on (cx, cy).
    dot_ = Rect(cx - 5, cy - 5, cx + 6, cy + 6);
    // The meter is read at every idle: the view is drawn again only when the
    // dot shows, goes, moves or changes its colour.
    const bool shown = level_ > 0.0f;
    if (shown != shownBefore || (shown && (dot_ != dotBefore || levelCode_ != codeBefore))) dotMoved_ = true;
}

void CurveView::showReadout(int32_t i) {
    CurveModel* m = activeModel();
    if (!m || i < 0 || i >= m->pointCount()) return;
    float x = 0.0f;
    float y = 0.0f;
    m->pointValues(i, x, y);
    // Both values go through the level maps to decibels, and gain is their difference: In -20.0
    // and Out -10.0 show Gain 10.0.
    const float in = levelDb(levelXMap_.forward(x));
    const float out = levelDb(levelYMap_.forward(y));
    char lines[3][32];
    std::snprintf(lines[0], sizeof lines[0], " In:      %-5.1f", static_cast<double>(in));
    std::snprintf(lines[1], sizeof lines[1], " Out:    %-5.1f", static_cast<double>(out));
    std::snprintf(lines[2], sizeof lines[2], " Gain:  %-5.1f", static_cast<double>(out - in));
    std::snprintf(readoutText_.data(), readoutText_.size(), "%s\n%s\n%s", lines[0], lines[1], lines[2]);
    const Point p = m->pointAt(i);
    readout_->showAt(readoutText_.data(), p.h, p.v, -1, -1, kLabelCorner);
    readoutShown_ = true;
}

void CurveView::pressAt(int32_t x, int32_t y, int32_t keys) {
    CurveModel* m = activeModel();
    if (!editable_ || !m) return;
    // A click outside the inner area acts at the nearest point on its edge.
    const Point p = clampPoint(Point(x, y), inner_);
    grabbed_ = m->hitPoint(p.h, p.v);
    if (grabbed_ < 0) {
        const int32_t s = m->hitSegment(p.h, p.v, kSegmentTolerance);
        // insertPoint may refuse, so only a grown point count counts as an insertion; the grab
        // then follows index s.
        const int32_t before = m->pointCount();
        if (s >= 0) m->insertPoint(s, p.h, p.v);
        if (s >= 0 && m->pointCount() > before) {
            grabbed_ = s;
            showReadout(s);
            // Reported at once: the click alone is an edit, kept even when
            // the editor closes before the point moves.
            if (listener_) listener_->valueChanged(nullptr, this);
        } else {
            // Empty space, or a segment too short to take a point.
            grabbed_ = -1;
            rubberBand_ = true;
            rubberStart_ = p;
            rubberRect_ = Rect(p.h, p.v, p.h, p.v);
            groupMove_ = false;
            readoutShown_ = false;
        }
    } else if (keys & kKeyShift) {
        // Shift-click deletes the point and reports at once. Nothing stays grabbed, so later drags
        // in this gesture move nothing.
        m->removePoint(grabbed_);
        if (listener_) listener_->valueChanged(nullptr, this);
        grabbed_ = -1;
    } else {
        m->selectPoint(grabbed_);
        showReadout(grabbed_);
    }
}

void CurveView::dragTo(int32_t x, int32_t y, int32_t previousX, int32_t previousY, int32_t keys) {
    CurveModel* m = activeModel();
    if (!editable_ || !m) return;
    // Fine offsets come from this step's movement, not from the press: 10 pixels right with
    // Control adds 0.001 to x. Screen y grows downwards, so the y difference is reversed.
    const float fx = static_cast<float>(x - previousX) * kFineStep;
    const float fy = static_cast<float>(previousY - y) * kFineStep;
    const Point p = clampPoint(Point(x, y), inner_);
    const bool control = (keys & kKeyControl) != 0;
    // Index 0 is the first point, which stays on the left edge; with it grabbed, or no point at
    // all, nothing moves.
    if (grabbed_ < 1) {
        groupMove_ = false;
        readoutShown_ = false;
    } else if (groupMove_) {
        if (control) {
            m->moveSelectedByValue(fx, fy);
        } else {
            m->moveSelectedTo(grabbed_, p.h, p.v);
        }
        readoutShown_ = false;
    } else {
        if (control) {
            m->movePointByValue(grabbed_, fx, fy);
        } else {
            m->movePointTo(grabbed_, p.h, p.v);
        }
        showReadout(grabbed_);
    }
    if (rubberBand_) {
        rubberRect_ = Rect(std::min(rubberStart_.h, p.h), std::min(rubberStart_.v, p.v), std::max(rubberStart_.h, p.h),
                           std::max(rubberStart_.v, p.v));
        // A band under 5 pixels tall changes no selection, and one 4 pixels wide or less selects
        // nothing. Once points are selected, groupMove_ stays raised for the next gesture.
        if (rubberRect_.height() < 5) return;
        if (rubberRect_.width() > 4) {
            m->selectInRect(rubberRect_);
            groupMove_ = true;
        }
    }
}

void CurveView::release() {
    // A point gesture ends by clearing the selection and group mode; a rubber-band gesture keeps
    // both for the next drag.
    if (CurveModel* m = activeModel(); m && !rubberBand_) {
        m->clearSelection();
        groupMove_ = false;
    }
    rubberRect_ = Rect();
    rubberBand_ = false;
    readoutShown_ = false;
    grabbed_ = -1;
    redraw_ = true;
}

void CurveView::handleMouseDown(Canvas* canvas, Point where) {
    if (!canvas || !clickable_ || !activeModel()) return;
    // relative turns window coordinates into the view coordinates that pressAt and dragTo expect.
    Point previous = relative(where);
    const uint32_t generation = generation_;
    pressAt(previous.h, previous.v, canvas->pressButtons());
    // Draws the result of the press, such as an inserted point or the read-out, before the first
    // movement.
    redraw_ = true;
    redrawIfNeeded(canvas);
    int32_t buttons = 0;
    // Polls the mouse until the left button is let go; the button state is passed to dragTo as its
    // keys.
    while ((buttons = canvas->mouseButtons()) & kButtonLeft) {
        Point now;
        canvas->mouseLocation(now);
        now = relative(now);
        if (now != previous) {
            dragTo(now.h, now.v, previous.h, previous.v, buttons);
            previous = now;
            redraw_ = true;
            // Every movement is reported, so the owner sees the curve change during the drag.
            if (listener_) listener_->valueChanged(canvas, this);
        }
        // The owner's idle may close the editor or load other curves (a
        // program loaded mid-drag): the gesture ends there.
        if (!keepResponsive() || generation_ != generation) break;
    }
    release();
}

void CurveView::composeContent(Canvas* canvas) {
    grid_->drawGrid(canvas);
    for (int32_t i = 0; i < curveCount_; ++i) models_[i]->draw(canvas);
    // The active curve is drawn a second time so its line and handles lie over the other curves.
    if (CurveModel* m = activeModel()) m->draw(canvas);
    if (rubberBand_) {
        canvas->setLineStyle(kDottedLine);
        canvas->setFrameColor(kRubberBand);
        canvas->drawRect(rubberRect_);
        canvas->setLineStyle(0);
    }
    redraw_ = false;
}

void CurveView::composeDot(Canvas* canvas) {
    shownDot_ = Rect();
    // The read-out takes the dot's place. shownDot_ then stays empty, so a later dot-only pass has
    // no old dot to erase.
    if (readoutShown_) {
        readout_->draw(canvas);
    } else if (level_ > 0.0f && activeModel()) {
        const Color dot = levelCode_ == 1 ? kLevelDotAbove : kLevelDot;
        canvas->setFrameColor(dot);
        canvas->setFillColor(dot);
        canvas->fillEllipse(dot_);
        shownDot_ = dot_;
    }
    dotMoved_ = false;
}

void CurveView::keepPlain() {
    // Runs after composeContent and before composeDot, so plain_ holds the view without dot or
    // read-out.
    if (offscreen_ && plain_) offscreen_->copyTo(plain_.get(), Rect(0, 0, size_.width(), size_.height()), Point());
}

void CurveView::composePlot(Canvas* canvas) {
    if (background_) {
        background_->draw(canvas, plot_, backgroundOffset_);
    } else {
        canvas->setFillColor(backColor_);
        canvas->fillRect(plot_);
    }
}

void CurveView::draw(Canvas* canvas) {
    if (!canvas) return;
    // With offscreen canvases, everything including the axes is composed in view coordinates and
    // copied out in one step.
    if (offscreen_) {
        composePlot(offscreen_.get());
        inputAxis_->drawAxis(offscreen_.get(), inputStrip_.left, inputStrip_.top);
        outputAxis_->drawAxis(offscreen_.get(), outputStrip_.left, outputStrip_.top);
        composeContent(offscreen_.get());
        keepPlain();
        composeDot(offscreen_.get());
        offscreen_->copyTo(canvas, size_, Point());
        return;
    }
    // Without them, the canvas offset moves to the view's corner so the same view coordinates
    // work, and it is restored afterwards.
    const Point saved = canvas->offset();
    canvas->setOffset(Point(saved.h + size_.left, saved.v + size_.top));
    composePlot(canvas);
    inputAxis_->drawAxis(canvas, inputStrip_.left, inputStrip_.top);
    outputAxis_->drawAxis(canvas, outputStrip_.left, outputStrip_.top);
    composeContent(canvas);
    composeDot(canvas);
    canvas->setOffset(saved);
}

void CurveView::redrawIfNeeded(Canvas* canvas) {
    if (!(redraw_ || dotMoved_) || !canvas) return;
    // Without both canvases there is nothing to patch, so the whole view is drawn.
    if (!offscreen_ || !plain_) {
        draw(canvas);
        return;
    }
    if (redraw_) {
        // The axes do not change while the curves are edited: only the plot
        // area is composed again.
        composePlot(offscreen_.get());
        composeContent(offscreen_.get());
        keepPlain();
        composeDot(offscreen_.get());
        Rect target = plot_;
        target.offset(size_.left, size_.top);
        offscreen_->copyTo(canvas, target, plot_.topLeft());
        return;
    }
    // Only the dot moved: the view without it comes back where it was, and
    // it is drawn where it is now; only those two places are copied out.
    const Rect before = shownDot_;
    // The old dot's area is restored from plain_ before the new dot is drawn.
    if (before.width() > 0) plain_->copyTo(offscreen_.get(), before, before.topLeft());
    composeDot(offscreen_.get());
    // Example: an old dot at (10, 10, 21, 21) and a new one at (14, 12, 25, 23) give one copy of
    // (10, 10, 25, 23), shifted by the view's corner.
    Rect changed = before.width() > 0 ? before : shownDot_;
    if (shownDot_.width() > 0) {
        changed.left = std::min(changed.left, shownDot_.left);
        changed.top = std::min(changed.top, shownDot_.top);
        changed.right = std::max(changed.right, shownDot_.right);
        changed.bottom = std::max(changed.bottom, shownDot_.bottom);
    }
    // With neither an old nor a new dot there is nothing to copy.
    if (changed.width() <= 0) return;
    Rect target = changed;
    target.offset(size_.left, size_.top);
    offscreen_->copyTo(canvas, target, changed.topLeft());
}

}  // namespace plug
