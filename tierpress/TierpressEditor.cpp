/*
 * Connects the effect's parameter table to a window with a gain knob and dB readout, toggle
 * buttons for solo, limiter and a two-way type, a band graph of crossover borders and band gains,
 * and a curve view with one curve per band. Changes arriving on threads other than the one that
 * opened the view are only recorded as bits in changedElsewhere_, and idleTick shows them later;
 * changes on that thread are shown at once. Widget edits come back through valueChanged and are
 * applied to the effect, with band-graph notifications going through bandGraphChanged. A new
 * sample rate waits in pendingRate_ until opening or the next idle.
 */
#include "tierpress/TierpressEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "tierpress/BandGraph.h"
#include "tierpress/CurveView.h"
#include "tierpress/TierpressEffect.h"
#include "tierpress/TierpressParameterTable.h"
#include "toolkit/AboutView.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/ModuleVersion.h"
#include "toolkit/Picture.h"
#include "toolkit/ToggleButton.h"
#include "toolkit/ValueDisplay.h"

namespace plug {

namespace {

using P = TierpressParam;
using L = TierpressCurveLayout;

// Eight picture ids in a row starting at kBackground, matching kPictureCount, for the picture set
// built in the constructor.
constexpr int32_t kBackground = 1001;
constexpr int32_t kAboutPicture = 1002;
constexpr int32_t kKnobStrip = 1003;
constexpr int32_t kSoloPicture = 1004;
constexpr int32_t kType1Picture = 1005;
constexpr int32_t kType0Picture = 1006;
constexpr int32_t kLimiterPicture = 1007;
constexpr int32_t kReadoutPicture = 1008;
constexpr int32_t kPictureCount = 8;
constexpr int32_t kKnobFrames = 65;
constexpr int32_t kKnobSize = 42;
constexpr int32_t kReadoutFont = 4;

const Rect kAboutClick(8, 8, 216, 25);
const Rect kVersionArea(20, 286, 300, 336);
const Point kSoloAt(267, 282);
const Point kLimiterAt(267, 262);
const Point kType1At(267, 176);
const Point kType0At(267, 196);
const Rect kKnobRect(273, 332, 315, 374);
const Rect kReadoutRect(270, 317, 317, 330);
const Rect kBandRect(13, 31, 325, 146);
const Rect kCurveRect(14, 159, 248, 393);

constexpr Color kGrid{6, 62, 87};
constexpr Color kOutline{81, 162, 200};
constexpr Color kPanel{0, 25, 48};
constexpr Color kInactiveCurve{51, 132, 170};
// The about view's version line, light on its dark picture.
constexpr Color kVersionText{200, 204, 210};

// Converter for the gain readout, one decimal place; for example -6.04 shows as "-6.0 dB".
void formatDecibels(float value, char* text, size_t capacity) {
    std::snprintf(text, capacity, "%.1f dB", static_cast<double>(value));
}

// A button is as wide as its picture and half as tall; with no picture, the rect is empty at `at`.
Rect buttonRect(Point at, const Picture* picture) {
    return Rect(at.h, at.v, at.h + (picture ? picture->width() : 0), at.v + (picture ? picture->height() / 2 : 0));
}

// memcpy reads the int32 count without needing the byte block to be aligned.
int32_t curveCount(const uint8_t* curve) {
    int32_t count = 0;
    std::memcpy(&count, curve + L::kCountOffset, sizeof count);
    return count;
}

// Each band's curve takes kBandBytes consecutive bytes, band 0 first.
uint8_t* curveAt(uint8_t* block, int32_t band) { return block + static_cast<size_t>(band) * L::kBandBytes; }

}  // namespace

TierpressEditor::TierpressEditor(TierpressEffect* effect, TierpressParameterTable* table)
    : GuiEditor(effect), tierpress_(effect), table_(table), pictures_(kBackground, kPictureCount, kBackground) {
    // Hosts may ask for the size before the first opening.
    rect_.top = 0;
    rect_.left = 0;
    rect_.bottom = kHeight;
    rect_.right = kWidth;
    // A rate below kMinSampleRate leaves sampleRate_ at its default; curves are read now so
    // curves_ holds data before the first opening.
    if (effect && effect->sampleRate() >= kMinSampleRate) sampleRate_ = effect->sampleRate();
    if (table_) readCurvesFromTable();
}

TierpressEditor::~TierpressEditor() { closeView(); }

TierpressEditorLink* TierpressEditor::attachTo(TierpressEffect& effect, TierpressParameterTable& table) {
    // nothrow new answers null when allocation fails.
    return new (std::nothrow) TierpressEditor(&effect, &table);
}

// Maps the stored value to 1 ... kMaxBands, truncating; for example 3.7 gives 3, and NaN fails the
// first test and gives 1.
int32_t TierpressEditor::usableBandCount(float stored) {
    if (!(stored >= 1.0f)) return 1;
    if (stored >= static_cast<float>(P::kMaxBands)) return P::kMaxBands;
    return static_cast<int32_t>(stored);
}

// Maps to 0 ... bandCount-1, a band count below 1 being taken as 1; for example 4.0 with 3 bands
// gives 2, and NaN gives 0.
int32_t TierpressEditor::usableActiveBand(float stored, int32_t bandCount) {
    if (!(stored >= 0.0f)) return 0;
    const int32_t last = std::max(bandCount, 1) - 1;
    if (stored >= static_cast<float>(last)) return last;
    return static_cast<int32_t>(stored);
}

// Pictures that failed to load count as absent, so the widgets that need them are not built.
Picture* TierpressEditor::picture(int32_t id) const {
    Picture* p = pictures_.picture(id);
    return p && p->loaded() ? p : nullptr;
}

int32_t TierpressEditor::openView(void* parentWindow) {
    // Recorded first, so calls from this thread are taken as UI-thread calls from now on.
    uiThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Everything is read from the table below: changes recorded before are shown.
    changedElsewhere_.store(0, std::memory_order_relaxed);
    GuiEditor::openView(parentWindow);
    rect_.bottom = kHeight;
    rect_.right = kWidth;
    if (!table_ || !tierpress_) return 0;
    // A rate parked while closed is taken before the widgets are built, because the band graph
    // receives sampleRate_ when it is constructed.
    const float rate = pendingRate_.exchange(0.0f, std::memory_order_acq_rel);
    if (rate > 0.0f) sampleRate_ = rate;
    if (!createFrame(parentWindow)) return 0;
    frame_->setBackground(pictures_.background());
    if (!buildWidgets()) {
        // A failed build tears the frame down again, and the view reports failure.
        closeView();
        return 0;
    }
    const int32_t gain = P::kGain;
    const int32_t solo = P::kSolo;
    // Each of these widget tags is tied to exactly one parameter index in the frame.
    frame_->defineGroup(kTagGain, 1, &gain);
    frame_->defineGroup(kTagSolo, 1, &solo);
    for (int32_t b = 0; b < P::kMaxBands; ++b) {
        const int32_t bandGain = P::kBandGain1 + b;
        frame_->defineGroup(kTagBandGainFirst + b, 1, &bandGain);
    }
    knob_->setDefaultValue(table_->toNormalised(P::kGain, table_->defaultValue(P::kGain)));
    readCurvesFromTable();

    bandCount_ = usableBandCount(table_->getReal(P::kBands));
    activeBand_ = usableActiveBand(table_->getReal(P::kActiveBand), bandCount_);
    bandGraph_->setBandCount(bandCount_, true);
    bandGraph_->setActiveBand(activeBand_);
    bandGraph_->setGainRange(table_->minimum(P::kBandGain1), table_->maximum(P::kBandGain1));
    bandGraph_->setAddRemoveBands(true);
    bandGraph_->setFixedOuterBorders(true);
    bandGraph_->setHighlightActive(true);
    bandGraph_->setGridColor(kGrid);
    bandGraph_->setBandColor(kOutline);
    bandGraph_->setBackColor(kPanel);
    bandGraph_->setAxisTextColor(kOutline);

    curveView_->setGridColor(kGrid);
    curveView_->setActiveColor(kOutline);
    curveView_->setBackColor(kPanel);
    curveView_->setInactiveColor(kInactiveCurve);
    curveView_->setCurveCount(bandCount_);
    showCurves();
    curveView_->setActiveCurve(activeBand_);
    curveView_->setAxisTextColor(kOutline);

    // Set before the loop below because showParameter does nothing while open_ is false.
    open_ = true;
    for (int32_t i = P::kGain; i <= P::kLimiter; ++i) {
        // The active band, band count and borders were shown above or are shown by showBorders.
        // Host parameters (below kHostCount) are passed normalised, the others as real values.
        if (i == P::kActiveBand || i == P::kBands || (i >= P::kBorder1 && i <= P::kBorder4)) continue;
        showParameter(i, i < P::kHostCount ? table_->getNormalised(i) : table_->getReal(i));
    }
    showBorders();
    requestRefresh();
    return 1;
}

bool TierpressEditor::buildWidgets() {
    // Every widget passes through fill.add and its result is kept. Success needs fill.complete()
    // and every widget except the about view and the readout, which may be missing.
    FrameFiller fill(frame_);

    about_ = new (std::nothrow) AboutView(kAboutClick, this, kTagNone, picture(kAboutPicture),
                                          Rect(0, 0, kWidth, kHeight), Point());
    if (about_) {
        ModuleVersion version;
        version.create();
        version.versionLine(versionLine_, sizeof versionLine_);
        about_->setLine1(versionLine_, kVersionArea, kVersionText, 1);
    }
    about_ = fill.add(about_);

    auto button = [&](Point at, int32_t tag, int32_t pictureId) -> ToggleButton* {
        Picture* p = picture(pictureId);
        // A button whose picture is missing is not created, which then fails the build.
        auto* b = p ? new (std::nothrow) ToggleButton(buttonRect(at, p), this, tag, p) : nullptr;
        return fill.add(b);
    };
    solo_ = button(kSoloAt, kTagSolo, kSoloPicture);
    limiter_ = button(kLimiterAt, kTagLimiter, kLimiterPicture);
    type1_ = button(kType1At, kTagType1, kType1Picture);
    type0_ = button(kType0At, kTagType0, kType0Picture);

    Picture* strip = picture(kKnobStrip);
    knob_ = strip ? new (std::nothrow) AnimatedKnob(kKnobRect, this, kTagGain, kKnobFrames, kKnobSize, strip, Point())
                  : nullptr;
    if (knob_) knob_->setDrawTransparent(true);
    knob_ = fill.add(knob_);

    readout_ = new (std::nothrow) ValueDisplay(kReadoutRect, picture(kReadoutPicture), 0);
    if (readout_) {
        readout_->setFont(kReadoutFont);
        readout_->setFontColor(kWhite);
        readout_->setBackgroundColor(kBlack);
        readout_->setConverter(&formatDecibels);
    }
    readout_ = fill.add(readout_);

    bandGraph_ = new (std::nothrow)
        BandGraph(kBandRect, this, kTagBands, P::kMaxBands, static_cast<int32_t>(sampleRate_), nullptr);
    bandGraph_ = fill.add(bandGraph_);
    curveView_ = new (std::nothrow) CurveView(kCurveRect, this, kTagCurves, P::kMaxBands, picture(kBackground),
                                              kCurveRect.topLeft());
    curveView_ = fill.add(curveView_);
    return fill.complete() && solo_ && limiter_ && type0_ && type1_ && knob_ && bandGraph_ && curveView_;
}

// Only clears the pointers; closeView does this before destroying the frame so that the show
// methods, which test these pointers, skip the widgets afterwards.
void TierpressEditor::forgetWidgets() {
    about_ = nullptr;
    solo_ = nullptr;
    type0_ = nullptr;
    type1_ = nullptr;
    limiter_ = nullptr;
    knob_ = nullptr;
    readout_ = nullptr;
    bandGraph_ = nullptr;
    curveView_ = nullptr;
}

void TierpressEditor::closeView() {
    open_ = false;
    forgetWidgets();
    destroyFrame();
}

void TierpressEditor::takePendingRate() {
    // The exchange takes and clears the rate in one step, so of several rates stored between ticks
    // only the latest is taken, once.
    const float rate = pendingRate_.exchange(0.0f, std::memory_order_acq_rel);
    if (!(rate > 0.0f)) return;
    sampleRate_ = rate;
    if (!open_ || !bandGraph_) return;
    // The graph shows the borders limited to the new rate; the program keeps
    // them as set, since the crossover limits them itself.
    bandGraph_->setSampleRate(static_cast<int32_t>(rate));
    reportBandGains();
}

void TierpressEditor::idleTick() {
    // The host's idle inside a widget's tracking loop: the widgets stay as
    // they are under the pointer; the changes stay recorded for a later idle.
    if (insideIdle()) return;
    if (open_ && table_) {
        takePendingRate();
        // Acquire: pairs with the release of the threads that recorded the changes.
        const uint32_t changed = changedElsewhere_.exchange(0, std::memory_order_acq_rel);
        // Layout bits: the separate layout flag, active band, band count and the four borders (0xF
        // shifted to kBorder1).
        constexpr uint32_t kLayout = kLayoutBit | (1u << P::kActiveBand) | (1u << P::kBands) | (0xFu << P::kBorder1);
        // Curves are read before the layout is shown, because showBandLayout may call showCurves,
        // which draws from curves_.
        if (changed & (1u << P::kCurves)) readCurvesFromTable();
        if (changed & kLayout) showBandLayout();
        if (changed & (1u << P::kCurves)) showCurves();
        for (int32_t i = P::kGain; i <= P::kLimiter; ++i) {
            // Layout parameters were already handled by showBandLayout. For example, with only the
            // solo bit set, just showParameter(kSolo) runs.
            if (!(changed & (1u << i)) || (kLayout & (1u << i))) continue;
            showParameter(i, i < P::kHostCount ? table_->getNormalised(i) : table_->getReal(i));
        }
        // The meter hand-over: the audio side writes the next value only
        // while no reader is busy and after the request flag is raised again.
        table_->readerBusy().fetch_add(1, std::memory_order_acq_rel);
        // The peak is read while readerBusy is raised, and the request flag is raised only after
        // the read.
        const float level = table_->getReal(P::kPeak);
        table_->readerBusy().fetch_sub(1, std::memory_order_acq_rel);
        if (curveView_) curveView_->setLevel(level);
        table_->requestFlag().store(1, std::memory_order_release);
    }
    GuiEditor::idleTick();
}

void TierpressEditor::parameterChanged(int32_t index, float value) {
    if (!table_) return;
    // Other threads only record the change; opening reads everything anew.
    if (std::this_thread::get_id() != uiThread_.load(std::memory_order_relaxed)) {
        // Only indexes below P::kCount set a bit; the refresh request makes the host's idle come
        // round.
        if (index >= 0 && index < P::kCount) changedElsewhere_.fetch_or(1u << index, std::memory_order_release);
        requestRefresh();
        return;
    }
    if (!open_) return;
    showParameter(index, value);
    requestRefresh();
}

void TierpressEditor::dataChanged(int32_t index, const void* data, int32_t size) {
    if (index != P::kCurves || !data || size <= 0) return;
    if (std::this_thread::get_id() != uiThread_.load(std::memory_order_relaxed)) {
        changedElsewhere_.fetch_or(1u << P::kCurves, std::memory_order_release);
        requestRefresh();
        return;
    }
    // Copies at most kCurveBlockBytes; shorter data leaves the rest of curves_ as it was.
    std::memcpy(curves_, data, static_cast<size_t>(std::min(size, kCurveBlockBytes)));
    if (open_) showCurves();
    requestRefresh();
}

void TierpressEditor::sampleRateChanged(float rate) {
    // NaN fails the first test and infinity the second; rates below kMinSampleRate are refused.
    if (!(rate >= kMinSampleRate) || !std::isfinite(rate)) return;
    pendingRate_.store(rate, std::memory_order_release);
    requestRefresh();
}

void TierpressEditor::programLoading() {
    if (std::this_thread::get_id() != uiThread_.load(std::memory_order_relaxed)) {
        // Off the UI thread, the layout flag makes the next idle run showBandLayout.
        changedElsewhere_.fetch_or(kLayoutBit, std::memory_order_release);
        return;
    }
    if (open_ && bandGraph_) bandGraph_->parkBorders();
}

void TierpressEditor::showType(bool typeOne) {
    // A radio pair in which only the button that is off reacts.
    if (type0_) {
        // typeOne true: type 1 is lit and cannot be clicked, while type 0 is dark and clickable.
        type0_->setValue(typeOne ? 0.0f : 1.0f);
        type0_->setClickable(typeOne);
    }
    if (type1_) {
        type1_->setValue(typeOne ? 1.0f : 0.0f);
        type1_->setClickable(!typeOne);
    }
}

void TierpressEditor::showParameter(int32_t index, float value) {
    if (!table_ || !open_) return;
    switch (index) {
        case P::kGain:
            if (knob_) knob_->setValue(value);
            // The knob takes the normalised value, while the readout shows the table's real gain.
            if (readout_) readout_->setValue(table_->getReal(P::kGain));
            break;
        case P::kSolo:
            if (bandGraph_) bandGraph_->setSolo(value > 0.5f);
            if (solo_) solo_->setValue(value > 0.5f ? 1.0f : 0.0f);
            break;
        case P::kBandGain1:
        case P::kBandGain2:
        case P::kBandGain3:
        case P::kBandGain4:
        case P::kBandGain5:
            // Band gains are shown from the table's real value, not from the value passed in.
            if (bandGraph_) bandGraph_->setBandGain(index - P::kBandGain1, table_->getReal(index));
            break;
        case P::kActiveBand:
            activeBand_ = usableActiveBand(table_->getReal(P::kActiveBand), bandCount_);
            if (bandGraph_) bandGraph_->setActiveBand(activeBand_);
            if (curveView_) curveView_->setActiveCurve(activeBand_);
            break;
        case P::kBands: {
            const int32_t count = usableBandCount(table_->getReal(P::kBands));
            // The band graph's own additions and removals arrive here with
            // the count it already has.
            if (count == bandCount_ && bandGraph_ && bandGraph_->bandCount() == count) break;
            bandCount_ = count;
            activeBand_ = usableActiveBand(table_->getReal(P::kActiveBand), bandCount_);
            if (curveView_) {
                // The active curve is clamped into the new count before the count changes, then
                // set to the stored active band once the curves are shown.
                curveView_->setActiveCurve(std::min(curveView_->activeCurve(), count - 1));
                curveView_->setCurveCount(count);
                showCurves();
                curveView_->setActiveCurve(activeBand_);
            }
            if (bandGraph_) {
                bandGraph_->setBandCount(count, false);
                bandGraph_->setActiveBand(activeBand_);
                showBorders();
                for (int32_t b = 0; b < P::kMaxBands; ++b) bandGraph_->setBandGain(b, table_->getReal(P::kBandGain1 + b));
            }
            break;
        }
        case P::kBorder1:
        case P::kBorder2:
        case P::kBorder3:
        case P::kBorder4:
            // Borders follow kBands in the index order, so index - kBands gives border numbers 1
            // to 4.
            if (bandGraph_) bandGraph_->setBorder(index - P::kBands, value);
            break;
        case P::kType:
            showType(value != 0.0f);
            break;
        case P::kLimiter:
            if (limiter_) limiter_->setValue(value > 0.5f ? 1.0f : 0.0f);
            break;
        default:
            break;
    }
}

// Parks the graph's borders, then sets borders 1 to kMaxBands-1 from the table entries at kBands +
// k.
void TierpressEditor::showBorders() {
    if (!bandGraph_ || !table_) return;
    bandGraph_->parkBorders();
    for (int32_t k = 1; k <= P::kMaxBands - 1; ++k) bandGraph_->setBorder(k, table_->getReal(P::kBands + k));
}

void TierpressEditor::showBandLayout() {
    if (!bandGraph_ || !curveView_ || !table_) return;
    const int32_t count = usableBandCount(table_->getReal(P::kBands));
    activeBand_ = usableActiveBand(table_->getReal(P::kActiveBand), count);
    // The band count is rebuilt only if the editor or the graph disagrees with the table; active
    // band, borders and gains are always refreshed.
    if (count != bandCount_ || bandGraph_->bandCount() != count) {
        bandCount_ = count;
        curveView_->setActiveCurve(std::min(curveView_->activeCurve(), count - 1));
        curveView_->setCurveCount(count);
        showCurves();
        bandGraph_->setBandCount(count, false);
    }
    bandGraph_->setActiveBand(activeBand_);
    curveView_->setActiveCurve(activeBand_);
    showBorders();
    for (int32_t b = 0; b < P::kMaxBands; ++b) bandGraph_->setBandGain(b, table_->getReal(P::kBandGain1 + b));
}

void TierpressEditor::readCurvesFromTable() {
    table_->getData(P::kCurves, curves_, kCurveBlockBytes, 0);
}

void TierpressEditor::showCurves() {
    if (!curveView_) return;
    // Works on a copy, so curves_ keeps the stored bytes while any band whose point count lies
    // outside 2 ... kMaxPoints is shown as a straight curve.
    uint8_t shown[kCurveBlockBytes];
    std::memcpy(shown, curves_, sizeof shown);
    for (int32_t b = 0; b < P::kMaxBands; ++b) {
        const int32_t count = curveCount(curveAt(shown, b));
        if (count < 2 || count > L::kMaxPoints) TierpressParameterTable::writeStraightCurve(curveAt(shown, b));
    }
    curveView_->setCurves(shown);
}

void TierpressEditor::writeCurves() {
    // The write is bracketed by beginUpdate and endUpdate on the table.
    table_->beginUpdate();
    table_->setData(P::kCurves, curves_, kCurveBlockBytes, 0);
    table_->endUpdate();
}

void TierpressEditor::reportBandGains() {
    // The graph's gains for the bands it has (they move with added and
    // removed bands); the program's own for the others.
    for (int32_t b = 0; b < P::kMaxBands; ++b) {
        const int32_t index = P::kBandGain1 + b;
        // Graph gains are in real units and are converted to normalised values before being
        // applied and reported.
        const float value = b < bandGraph_->bandCount() ? table_->toNormalised(index, bandGraph_->bandGain(b))
                                                         : table_->getNormalised(index);
        effect_->applyAndReportParameter(index, value);
    }
}

void TierpressEditor::limitHighestBorder() {
    const int32_t highest = bandGraph_->bandCount() - 1;
    const float quarter = sampleRate_ / 4.0f;
    // Nothing to do with fewer than two bands, a non-positive rate, or the highest border already
    // at or below a quarter of the rate.
    if (highest < 1 || !(quarter > 0.0f) || bandGraph_->borderHz(highest) <= quarter) return;
    // The borders below make room first, lowest first: the rule that keeps
    // neighbours apart would otherwise hold the highest one above the quarter.
    const float top = std::log2(quarter);
    for (int32_t k = 1; k < highest; ++k) {
        // Borders are in log2 Hz. With 48000 Hz and 4 bands, top is log2(12000); border 1 is kept
        // at most two kMinBandOctaves below top and border 2 at most one below.
        const float room = top - static_cast<float>(highest - k) * BandGraph::kMinBandOctaves;
        if (bandGraph_->border(k) > room) bandGraph_->setBorder(k, room);
    }
    bandGraph_->setBorderHz(highest, quarter);
}

void TierpressEditor::sendBorders() {
    // The borders that exist; the program keeps the others as they are.
    for (int32_t k = 1; k <= std::min(bandGraph_->bandCount(), P::kMaxBands - 1); ++k) {
        effect_->applyParameter(P::kBands + k, bandGraph_->border(k));
    }
}

void TierpressEditor::bandGraphChanged() {
    BandGraph& graph = *bandGraph_;
    const int32_t code = graph.takeNotification();
    const int32_t n = code & 0xF;
    // Bit 0x80 marks a band added or removed; the low four bits carry a band index.
    if (code & 0x80) {
        // A band was added or removed: the curves move with their bands.
        const int32_t before = bandCount_;
        // The view's curves, including edits not yet written, are taken before shifting. Example:
        // adding a low band with 3 bands moves curves 0 to 2 up to slots 1 to 3 and gives band 0 a
        // straight curve.
        curveView_->getCurves(curves_);
        const size_t bandBytes = L::kBandBytes;
        if (code == kBandGraphLowBandAdded && before < P::kMaxBands) {
            std::memmove(curveAt(curves_, 1), curveAt(curves_, 0), bandBytes * static_cast<size_t>(before));
            TierpressParameterTable::writeStraightCurve(curveAt(curves_, 0));
        } else if (code == kBandGraphLowBandRemoved && before > 1) {
            std::memmove(curveAt(curves_, 0), curveAt(curves_, 1), bandBytes * static_cast<size_t>(before - 1));
            TierpressParameterTable::writeStraightCurve(curveAt(curves_, before - 1));
        } else if (code == kBandGraphHighBandRemoved && before > 1) {
            TierpressParameterTable::writeStraightCurve(curveAt(curves_, before - 1));
        } else if (code == kBandGraphHighBandAdded && before < P::kMaxBands) {
            TierpressParameterTable::writeStraightCurve(curveAt(curves_, before));
        }
        bandCount_ = graph.bandCount();
        activeBand_ = std::clamp(graph.activeBand(), 0, bandCount_ - 1);
        curveView_->setActiveCurve(std::min(curveView_->activeCurve(), bandCount_ - 1));
        curveView_->setCurveCount(bandCount_);
        showCurves();
        curveView_->setActiveCurve(activeBand_);
        // Borders are limited before sendBorders so the limited values are the ones applied;
        // writeCurves comes last, after the count and active band.
        limitHighestBorder();
        reportBandGains();
        sendBorders();
        effect_->applyParameter(P::kBands, static_cast<float>(bandCount_));
        effect_->applyParameter(P::kActiveBand, static_cast<float>(activeBand_));
        writeCurves();
    } else if (code & kBandGraphGainChanged) {
        const int32_t index = P::kBandGain1 + n;
        // The low nibble can reach 15, so only real band indexes are applied.
        if (n < P::kMaxBands) {
            // Through the frame: the notches of a wheel burst make one gesture.
            frame_->beginGesture(kTagBandGainFirst + n);
            effect_->applyAndReportParameter(index, table_->toNormalised(index, graph.bandGain(n)));
            frame_->endGesture(kTagBandGainFirst + n);
        }
    } else if (code & kBandGraphBorderMoved) {
        // Moves of the lowest border send nothing: it stays at the bottom.
        limitHighestBorder();
        sendBorders();
    }
    // Any of bits 0x20, 0x40 and 0x80 also takes the active band from the graph, clamped to the
    // band count.
    if (code & 0xE0) {
        activeBand_ = std::clamp(graph.activeBand(), 0, bandCount_ - 1);
        curveView_->setActiveCurve(activeBand_);
        effect_->applyParameter(P::kActiveBand, static_cast<float>(activeBand_));
    }
}

void TierpressEditor::valueChanged(Canvas* canvas, ValueWidget* widget) {
    if (!widget || !table_ || !effect_ || !open_) return;
    const float v = widget->value();
    switch (widget->tag()) {
        case kTagGain:
            effect_->applyAndReportParameter(P::kGain, v);
            if (canvas && readout_) readout_->redrawIfNeeded(canvas);
            break;
        case kTagBands:
            if (widget == bandGraph_ && curveView_) bandGraphChanged();
            break;
        case kTagCurves:
            if (widget == curveView_ && curveView_->activeCurve() >= 0) {
                curveView_->getCurves(curves_);
                writeCurves();
            }
            break;
        case kTagSolo:
            effect_->applyAndReportParameter(P::kSolo, v);
            break;
        case kTagType0:
            // Each type button acts only when it turns on, setting the type it stands for.
            if (v != 0.0f) effect_->applyParameter(P::kType, 0.0f);
            break;
        case kTagType1:
            if (v != 0.0f) effect_->applyParameter(P::kType, 1.0f);
            break;
        case kTagLimiter:
            effect_->applyParameter(P::kLimiter, v);
            break;
        default:
            break;
    }
    // Redrawn only while still open, since handling the change may have closed the view.
    if (canvas && open_) widget->redrawIfNeeded(canvas);
}

}  // namespace plug
