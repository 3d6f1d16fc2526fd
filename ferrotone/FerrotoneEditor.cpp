/*
 * Builds and drives the tape saturator's editor. openView creates the frame and the widgets from
 * the layout tables, then gives each one its parameter's default and current value. A widget edit
 * goes through valueChanged to the effect. A parameter set on another thread is only recorded as
 * one bit in changedElsewhere_; the next idleTick shows it and also moves the needles to the
 * table's meter readings. The entries of kKnobs and kFields line up by index with knobs_ and
 * fields_, so reordering a table reorders those arrays too.
 */
#include "ferrotone/FerrotoneEditor.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>

#include "ferrotone/FerrotoneEffect.h"
#include "ferrotone/FerrotoneParameterTable.h"
#include "ferrotone/FerrotoneParameters.h"
#include "ferrotone/NeedleMeter.h"
#include "ferrotone/NumberEntry.h"
#include "toolkit/AboutTextView.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/ModuleVersion.h"
#include "toolkit/Picture.h"
#include "toolkit/PositionSwitch.h"
#include "toolkit/RadioGroup.h"
#include "toolkit/ValueDisplay.h"

namespace plug {

namespace {

// The thirteen picture ids run from 1001 to 1013, the span given by kFirstPicture and
// kPictureCount for the PictureSet.
constexpr int32_t kBackground = 1001;
constexpr int32_t kAboutPicture = 1002;
constexpr int32_t kGainStrip = 1003;
constexpr int32_t kDriveStrip = 1004;
constexpr int32_t kDriveFieldPicture = 1005;
constexpr int32_t kInputButton = 1006;
constexpr int32_t kOutputButton = 1007;
constexpr int32_t kTapeButton = 1008;
constexpr int32_t kSpeedPicture = 1009;
constexpr int32_t kFieldPicture = 1010;
constexpr int32_t kLeftFace = 1011;
constexpr int32_t kRightFace = 1012;
constexpr int32_t kCharacteristicsStrip = 1013;

constexpr int32_t kFieldFont = 4;
constexpr Color kFieldText{188, 188, 188, 0};
// The speed switch's picture is cut into this many equal-height parts, one per position.
constexpr int32_t kSpeedPositions = 2;

struct KnobLayout {
    int32_t parameter;
    int32_t tag;
    Rect rect;
    int32_t strip;
};
// Entry i fills knobs_[i]. The number of frames in each knob's strip is the strip height divided
// by the rect height; a 2100-pixel strip over a knob 42 pixels high gives 50 frames.
constexpr KnobLayout kKnobs[] = {
    {FerrotoneParam::kGainIn, FerrotoneEditor::kTagGainInKnob, Rect(296, 173, 338, 215), kGainStrip},
    {FerrotoneParam::kGainOut, FerrotoneEditor::kTagGainOutKnob, Rect(363, 173, 405, 215), kGainStrip},
    {FerrotoneParam::kHighFrequencyAdjust, FerrotoneEditor::kTagHighFrequencyKnob, Rect(34, 173, 76, 215),
     kGainStrip},
    {FerrotoneParam::kCharacteristics, FerrotoneEditor::kTagCharacteristicsKnob, Rect(199, 173, 241, 215),
     kCharacteristicsStrip},
    {FerrotoneParam::kDrive, FerrotoneEditor::kTagDriveKnob, Rect(184, 56, 251, 128), kDriveStrip},
};

struct FieldLayout {
    int32_t parameter;
    int32_t tag;
    Rect rect;
    int32_t picture;
    int32_t decimals;
};
// Entry i fills fields_[i]. The decimals match the host text: Characteristics shows whole numbers,
// every other field shows one decimal.
constexpr FieldLayout kFields[] = {
    {FerrotoneParam::kGainIn, FerrotoneEditor::kTagGainInField, Rect(293, 158, 340, 171), kFieldPicture, 1},
    {FerrotoneParam::kGainOut, FerrotoneEditor::kTagGainOutField, Rect(360, 158, 407, 171), kFieldPicture, 1},
    {FerrotoneParam::kHighFrequencyAdjust, FerrotoneEditor::kTagHighFrequencyField, Rect(31, 158, 78, 171),
     kFieldPicture, 1},
    {FerrotoneParam::kCharacteristics, FerrotoneEditor::kTagCharacteristicsField, Rect(196, 158, 243, 171),
     kFieldPicture, 0},
    {FerrotoneParam::kDrive, FerrotoneEditor::kTagDriveField, Rect(199, 132, 242, 147), kDriveFieldPicture, 1},
};

const Rect kSpeedRect(101, 173, 143, 215);
const Rect kSpeedDisplayRect(98, 158, 145, 171);
// All four arrays are indexed by MeterSource: input, tape, output, in that order, left to right.
constexpr int32_t kMeterSourceLeft[FerrotoneEditor::kSourceCount] = {51, 111, 171};
constexpr int32_t kMeterSourceTop[FerrotoneEditor::kSourceCount] = {7, 7, 7};
constexpr int32_t kMeterSourcePicture[FerrotoneEditor::kSourceCount] = {kInputButton, kTapeButton, kOutputButton};
constexpr int32_t kMeterSourceParameter[FerrotoneEditor::kSourceCount] = {
    FerrotoneParam::kMeterInput, FerrotoneParam::kMeterTape, FerrotoneParam::kMeterOutput};
// A group value past its last member lights none: all three switches off.
constexpr float kNoMeterSource = 2.0f;

const Point kLeftMeterAt(22, 46);
const Point kRightMeterAt(286, 46);

// The converter for the speed display prints the speed's real value with one decimal.
void formatSpeed(float value, char* text, size_t capacity) {
    std::snprintf(text, capacity, "%.1f", static_cast<double>(value));
}

// The knob or switch tag of each host parameter, and the parameter of each
// knob, switch or field tag; -1 for none.
int32_t controlTag(int32_t parameter) {
    if (parameter == FerrotoneParam::kTapeSpeed) return FerrotoneEditor::kTagSpeedSwitch;
    for (const KnobLayout& k : kKnobs) {
        if (k.parameter == parameter) return k.tag;
    }
    return -1;
}

// Knob tags are searched before field tags. A knob and its field give the same parameter, so
// valueChanged uses isFieldTag to tell real units from normalised ones.
int32_t parameterOfTag(int32_t tag) {
    if (tag == FerrotoneEditor::kTagSpeedSwitch) return FerrotoneParam::kTapeSpeed;
    for (const KnobLayout& k : kKnobs) {
        if (k.tag == tag) return k.parameter;
    }
    for (const FieldLayout& f : kFields) {
        if (f.tag == tag) return f.parameter;
    }
    return -1;
}

bool isFieldTag(int32_t tag) {
    for (const FieldLayout& f : kFields) {
        if (f.tag == tag) return true;
    }
    return false;
}

}  // namespace

// The editor takes its size from the background picture. A missing background, or one with a zero
// size, falls back to 441 by 237.
FerrotoneEditor::FerrotoneEditor(EffectBase* effect, FerrotoneParameterTable* table)
    : GuiEditor(effect), table_(table), pictures_(kFirstPicture, kPictureCount, kBackground) {
    const Picture* background = pictures_.background();
    rect_.top = 0;
    rect_.left = 0;
    rect_.bottom = static_cast<int16_t>(background && background->height() > 0 ? background->height() : 237);
    rect_.right = static_cast<int16_t>(background && background->width() > 0 ? background->width() : 441);
}

// Closing the view here makes sure the frame is destroyed along with the editor.
FerrotoneEditor::~FerrotoneEditor() { closeView(); }

void FerrotoneEditor::attachTo(FerrotoneEffect& effect, FerrotoneParameterTable& table) {
    // The pointer is not kept here; the constructor registers the editor with the effect. If the
    // allocation fails, no editor exists and the effect runs without one.
    new (std::nothrow) FerrotoneEditor(&effect, &table);
}

Picture* FerrotoneEditor::picture(int32_t id) const {
    // An unloaded picture counts as missing, so every caller treats both cases with the same null
    // check.
    Picture* p = pictures_.picture(id);
    return p && p->loaded() ? p : nullptr;
}

// Searches kKnobs and returns the knobs_ slot at the same index. The result is null for a
// parameter with no knob, and for every parameter while the widgets are forgotten.
AnimatedKnob* FerrotoneEditor::knob(int32_t parameter) const {
    for (size_t i = 0; i < std::size(kKnobs); ++i) {
        if (kKnobs[i].parameter == parameter) return knobs_[i];
    }
    return nullptr;
}

NumberEntry* FerrotoneEditor::field(int32_t parameter) const {
    for (size_t i = 0; i < std::size(kFields); ++i) {
        if (kFields[i].parameter == parameter) return fields_[i];
    }
    return nullptr;
}

int32_t FerrotoneEditor::openView(void* parentWindow) {
    // The thread is recorded before anything is shown, so later parameterChanged calls from this
    // thread move the widgets at once.
    uiThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // The widgets start from the table: changes recorded before are shown.
    changedElsewhere_.store(0, std::memory_order_relaxed);
    GuiEditor::openView(parentWindow);
    // When there is no table or the frame cannot be made, the view stays closed and 0 tells the
    // host so.
    if (!table_ || !createFrame(parentWindow)) return 0;
    frame_->setBackground(pictures_.background());
    if (!buildWidgets()) {
        // A partial build is torn down at once, so no half-made widget set stays reachable.
        closeView();
        return 0;
    }
    // open_ must already be true here, because showParameter does nothing while the view is
    // closed.
    open_ = true;
    for (int32_t i = 0; i < kFerrotoneHostParameterCount; ++i) {
        // Defaults are turned into the normalised units that setValue receives, so a knob's
        // default and its value share one scale.
        const float defaultValue = table_->toNormalised(i, table_->defaultValue(i));
        if (AnimatedKnob* k = knob(i)) k->setDefaultValue(defaultValue);
        if (i == FerrotoneParam::kTapeSpeed) speedSwitch_->setDefaultValue(defaultValue);
        showParameter(i, table_->getNormalised(i));
    }
    showMeterSource();
    requestRefresh();
    return 1;
}

// Every stage runs only while fill.complete() holds. After the first failed add, the later widgets
// are not created and the function returns false.
bool FerrotoneEditor::buildWidgets() {
    FrameFiller fill(frame_);
    auto styleText = [](ValueDisplay* display) {
        display->setFont(kFieldFont);
        display->setFontColor(kFieldText);
        display->setBackgroundColor(kBlack);
        display->setDrawTransparent(true);
    };

    about_ = new (std::nothrow) AboutTextView(Rect(339, 6, 423, 27), this, kTagAbout, picture(kAboutPicture),
                                              Rect(0, 0, 441, 237), Point());
    if (about_) {
        ModuleVersion version;
        version.create();
        version.versionLine(versionLine_, sizeof versionLine_);
        // The about view shows two empty lines and the module's version line.
        about_->setLines("", "", versionLine_, Rect(20, 20, 170, 32), Rect(20, 40, 170, 52),
                         Rect(185, 215, 335, 227));
    }
    about_ = fill.add(about_);

    for (size_t i = 0; i < std::size(kKnobs) && fill.complete(); ++i) {
        const KnobLayout& k = kKnobs[i];
        Picture* strip = picture(k.strip);
        const int32_t frameHeight = k.rect.height();
        // A missing strip, or a rect with no height, fails the whole build. This also keeps the
        // frame count below from dividing by zero.
        if (!strip || frameHeight <= 0) return false;
        auto* knob = new (std::nothrow)
            AnimatedKnob(k.rect, this, k.tag, strip->height() / frameHeight, frameHeight, strip, Point());
        if (knob) knob->setDrawTransparent(true);
        knobs_[i] = fill.add(knob);
    }
    for (size_t i = 0; i < std::size(kFields) && fill.complete(); ++i) {
        const FieldLayout& f = kFields[i];
        auto* field = new (std::nothrow) NumberEntry(f.rect, this, f.tag, picture(f.picture), f.decimals);
        if (field) styleText(field);
        fields_[i] = fill.add(field);
    }
    if (fill.complete()) {
        Picture* states = picture(kSpeedPicture);
        // The switch needs its picture to size its positions, so a missing one fails the build.
        // The speed display below accepts a null picture.
        if (!states) return false;
        speedSwitch_ = new (std::nothrow) PositionSwitch(kSpeedRect, this, kTagSpeedSwitch,
                                                         states->height() / kSpeedPositions, kSpeedPositions, states,
                                                         Point());
        if (speedSwitch_) speedSwitch_->setDrawTransparent(true);
        speedSwitch_ = fill.add(speedSwitch_);
    }
    if (fill.complete()) {
        speedDisplay_ = new (std::nothrow) ValueDisplay(kSpeedDisplayRect, picture(kFieldPicture), 0);
        if (speedDisplay_) {
            styleText(speedDisplay_);
            speedDisplay_->setConverter(&formatSpeed);
        }
        speedDisplay_ = fill.add(speedDisplay_);
    }
    if (fill.complete()) {
        Picture* buttons[kSourceCount];
        for (int32_t s = 0; s < kSourceCount; ++s) buttons[s] = picture(kMeterSourcePicture[s]);
        const Picture* last = buttons[kSourceCount - 1];
        // The group spans from the first button's left edge to the last button's right edge, and
        // is half the first button's picture tall. With the output button 50 pixels wide, the
        // right edge is 171 + 50 = 221.
        const int32_t right = kMeterSourceLeft[kSourceCount - 1] + (last ? last->width() : 0);
        const int32_t bottom = kMeterSourceTop[0] + (buttons[0] ? buttons[0]->height() / 2 : 0);
        meterSource_ = new (std::nothrow) RadioGroup(Rect(kMeterSourceLeft[0], kMeterSourceTop[0], right, bottom), this,
                                                     kTagMeterSource, kSourceCount, kMeterSourceLeft,
                                                     kMeterSourceTop, buttons);
        meterSource_ = fill.add(meterSource_);
    }
    const Point meterAt[2] = {kLeftMeterAt, kRightMeterAt};
    const int32_t faces[2] = {kLeftFace, kRightFace};
    for (int32_t side = 0; side < 2 && fill.complete(); ++side) {
        Picture* face = picture(faces[side]);
        // A missing face still yields a meter, sized zero by zero.
        auto* meter = new (std::nothrow) NeedleMeter(meterAt[side].h, meterAt[side].v, face ? face->height() : 0,
                                                     face ? face->width() : 0, face);
        meters_[side] = fill.add(meter);
    }
    // The knobs and the switch bracket their drags with the host's edit
    // gestures; fields and meter buttons report none.
    bool ok = fill.complete();
    // Each host parameter 0..kFerrotoneHostParameterCount-1 gets a one-member group under its knob
    // or switch tag. The first refusal stops the loop and fails the build.
    for (int32_t p = 0; p < kFerrotoneHostParameterCount && ok; ++p) {
        ok = frame_->defineGroup(controlTag(p), 1, &p);
    }
    return ok;
}

// Only the pointers are dropped. closeView calls this before destroyFrame, so no accessor returns
// a widget once the frame is gone.
void FerrotoneEditor::forgetWidgets() {
    about_ = nullptr;
    for (auto*& k : knobs_) k = nullptr;
    for (auto*& f : fields_) f = nullptr;
    speedSwitch_ = nullptr;
    speedDisplay_ = nullptr;
    meterSource_ = nullptr;
    for (auto*& m : meters_) m = nullptr;
}

void FerrotoneEditor::closeView() {
    // Cleared first, so a parameter change that arrives during the teardown no longer touches the
    // widgets.
    open_ = false;
    forgetWidgets();
    destroyFrame();
}

void FerrotoneEditor::idleTick() {
    // The host's idle inside a widget's tracking loop: the widgets stay as
    // they are under the pointer; the changes stay recorded for a later idle.
    if (insideIdle()) return;
    if (open_ && table_) {
        // Acquire: pairs with the release of the threads that recorded the changes.
        const uint32_t changed = changedElsewhere_.exchange(0, std::memory_order_acq_rel);
        // Bit i stands for parameter i, so kFerrotoneParameterCount must stay at or below 32. The
        // value comes from the effect: normalised for host parameters and in real units for the
        // rest.
        for (int32_t i = 0; i < kFerrotoneParameterCount; ++i) {
            if (changed & (1u << i)) showParameter(i, effect()->parameterValue(i));
        }
        // The audio thread writes the readings after every processing call;
        // two of different calls may meet here, which only moves a needle.
        const int32_t readings[2] = {FerrotoneParam::kMeterLeft, FerrotoneParam::kMeterRight};
        for (int32_t side = 0; side < 2; ++side) {
            const int32_t reading = readings[side];
            // The needle gets the reading in real units, turned into the 0..1 range by the table.
            if (meters_[side]) meters_[side]->setValue(table_->toNormalised(reading, table_->getReal(reading)));
        }
    }
    // The base idle runs on every call outside a tracking loop, whether or not the view is open.
    GuiEditor::idleTick();
}

void FerrotoneEditor::parameterChanged(int32_t index, float value) {
    // Before any view has opened, uiThread_ holds the id of no thread, so every call takes the
    // recording path. openView then clears those bits and reads the table directly.
    if (std::this_thread::get_id() != uiThread_.load(std::memory_order_relaxed)) {
        // The range check keeps the shift inside the 32-bit mask. An out-of-range index from
        // another thread only asks for a redraw.
        if (index >= 0 && index < kFerrotoneParameterCount) {
            // Release makes the table writes done before this call visible to the idle that
            // collects the bit.
            changedElsewhere_.fetch_or(1u << index, std::memory_order_release);
        }
        requestRefresh();
        return;
    }
    showParameter(index, value);
}

// For knobs and the speed switch, value is normalised. Fields and the speed display ignore it and
// read real units from the table instead.
void FerrotoneEditor::showParameter(int32_t index, float value) {
    if (!table_ || !open_) return;
    switch (index) {
        case FerrotoneParam::kGainIn:
        case FerrotoneParam::kGainOut:
        case FerrotoneParam::kHighFrequencyAdjust:
        case FerrotoneParam::kCharacteristics:
        case FerrotoneParam::kDrive:
            if (AnimatedKnob* k = knob(index)) k->setValue(value);
            if (NumberEntry* f = field(index)) f->setValue(table_->getReal(index));
            break;
        case FerrotoneParam::kTapeSpeed:
            if (speedSwitch_) speedSwitch_->setValue(value);
            if (speedDisplay_) speedDisplay_->setValue(table_->getReal(index));
            break;
        case FerrotoneParam::kMeterInput:
        case FerrotoneParam::kMeterOutput:
        case FerrotoneParam::kMeterTape:
            // The lit button is worked out again from all three switches in the table, so the
            // value passed in does not matter here.
            showMeterSource();
            break;
        default:
            break;
    }
    requestRefresh();
}

// The lit button is the switch the engine follows: input before tape before output.
void FerrotoneEditor::showMeterSource() {
    if (!meterSource_ || !table_) return;
    float value = kNoMeterSource;
    // Example: with tape and output both at 1 and input at 0, input is skipped, tape matches s = 1
    // and the value becomes 1 * step(). The break keeps output from overriding it. When no switch
    // reaches magnitude 1, kNoMeterSource stays.
    for (int32_t parameter : {FerrotoneParam::kMeterInput, FerrotoneParam::kMeterTape, FerrotoneParam::kMeterOutput}) {
        if (std::fabs(table_->getReal(parameter)) < 1.0f) continue;
        for (int32_t s = 0; s < kSourceCount; ++s) {
            if (kMeterSourceParameter[s] == parameter) value = static_cast<float>(s) * meterSource_->step();
        }
        break;
    }
    meterSource_->setValue(value);
}

// The meter switches are not host parameters: they are set without telling
// the host, the chosen one first.
void FerrotoneEditor::selectMeterSource(int32_t source) {
    if (source < 0 || source >= kSourceCount) return;
    // Each call goes through the effect's applyParameter and so reaches parameterChanged. Between
    // calls the table may hold two switches at 1; after the last call exactly one is set.
    effect_->applyParameter(kMeterSourceParameter[source], 1.0f);
    for (int32_t s = 0; s < kSourceCount; ++s) {
        if (s != source) effect_->applyParameter(kMeterSourceParameter[s], 0.0f);
    }
}

void FerrotoneEditor::valueChanged(Canvas* canvas, ValueWidget* widget) {
    if (!widget || !effect_ || !table_) return;
    const int32_t tag = widget->tag();
    const float v = widget->value();
    if (tag == kTagMeterSource) {
        // The group's value 0, 0.5 or 1 rounds to source 0, 1 or 2.
        selectMeterSource(static_cast<int32_t>(std::lround(v * (kSourceCount - 1))));
    } else {
        const int32_t parameter = parameterOfTag(tag);
        if (parameter < 0) return;
        if (isFieldTag(tag)) {
            // A field holds real units. Typed values are clamped to the parameter's range and then
            // normalised; for example, a gain typed above the maximum is sent as the maximum.
            const float real = std::fmin(std::fmax(v, table_->minimum(parameter)), table_->maximum(parameter));
            effect_->applyAndReportParameter(parameter, table_->toNormalised(parameter, real));
        } else {
            // Knob and switch values are already normalised and go straight to the effect, which
            // also reports them to the host.
            effect_->applyAndReportParameter(parameter, v);
        }
    }
    // The widget is redrawn only while the view is open and a canvas was given.
    if (canvas && open_) widget->redrawIfNeeded(canvas);
}

}  // namespace plug
