/*
 * Builds and drives the overdrive editor from fixed layout tables, so the index of each entry in
 * kKnobs, kSliders and kFields is also its slot in knobs_, sliders_ and fields_. Each widget
 * carries a tag, and parameterOfTag turns a tag into the parameter it edits, both for the frame's
 * groups and for edits sent back through the effect's applyAndReportParameter. A change made on
 * the thread that opened the view redraws the widgets at once. Changes from other threads only set
 * a bit in changedElsewhere_, and idleTick later shows them using the effect's current value.
 * computeSpectrum redraws the curve from the store whenever a tone, drive, speaker or style value
 * is shown.
 */
#include "overdrive/OverdriveEditor.h"

#include <cstdio>
#include <new>

#include "overdrive/OverdriveEffect.h"
#include "overdrive/SpectrumDisplay.h"
#include "shell/EffectBase.h"
#include "toolkit/AboutView.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/Canvas.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/ModuleVersion.h"
#include "toolkit/NumberField.h"
#include "toolkit/PopupMenu.h"
#include "toolkit/Slider.h"
#include "toolkit/ToggleButton.h"

namespace plug {

namespace {

// These eleven ids run from 1000 to 1010, the range given by kFirstPicture and kPictureCount when
// pictures_ is built; kPanel is also passed there as the background.
constexpr int32_t kPanel = 1000;
constexpr int32_t kAboutPicture = 1001;
constexpr int32_t kSliderHandle = 1002;
constexpr int32_t kSpeakerPicture = 1003;
constexpr int32_t kMenuButtonPicture = 1004;
constexpr int32_t kDriveStrip = 1005;
constexpr int32_t kToneStrip = 1006;
constexpr int32_t kKnobFieldPicture = 1007;
constexpr int32_t kSliderFieldPicture = 1008;
constexpr int32_t kMenuPicture = 1009;
constexpr int32_t kSpectrumPicture = 1010;

// Each knob rect in kKnobs is 42 pixels tall (157 to 199), matching one frame of the strip.
constexpr int32_t kKnobFrames = 65;
constexpr int32_t kKnobFrameHeight = 42;
constexpr int32_t kFieldFont = 6;
constexpr int32_t kMenuFont = 4;
// 53 is also the top of both slider rects in kSliders.
constexpr int32_t kSliderMinimumPosition = 53;
constexpr int32_t kSliderMaximumPosition = 172;
constexpr Color kTextWhite{255, 255, 255, 0};
constexpr Color kCurveYellow{255, 255, 0, 0};

// One row per knob: the parameter it shows, its tag, its place and the film strip it draws from.
struct KnobLayout {
    int32_t parameter;
    int32_t tag;
    Rect rect;
    int32_t strip;
};
// Row i builds knobs_[i], and knob() searches these rows by parameter. Only Drive uses a different
// strip from the three tone knobs.
constexpr KnobLayout kKnobs[4] = {
    {OverdriveParam::kBass, OverdriveEditor::kTagBassKnob, Rect(13, 157, 55, 199), kToneStrip},
    {OverdriveParam::kMid, OverdriveEditor::kTagMidKnob, Rect(63, 157, 105, 199), kToneStrip},
    {OverdriveParam::kHi, OverdriveEditor::kTagHiKnob, Rect(113, 157, 155, 199), kToneStrip},
    {OverdriveParam::kDrive, OverdriveEditor::kTagDriveKnob, Rect(163, 157, 205, 199), kDriveStrip},
};

// One row per slider; row i builds sliders_[i].
struct SliderLayout {
    int32_t parameter;
    int32_t tag;
    Rect rect;
};
constexpr SliderLayout kSliders[2] = {
    {OverdriveParam::kInput, OverdriveEditor::kTagInputSlider, Rect(234, 53, 246, 194)},
    {OverdriveParam::kOutput, OverdriveEditor::kTagOutputSlider, Rect(274, 53, 286, 194)},
};

// One row per value field: its parameter, its tag, its place and its background picture; row i
// builds fields_[i].
struct FieldLayout {
    int32_t parameter;
    int32_t tag;
    Rect rect;
    int32_t picture;
};
// The four knob fields sit just above their knobs (y 142 to 154, knobs from 157). The two slider
// fields sit above their sliders (y 37 to 49, sliders from 53).
constexpr FieldLayout kFields[6] = {
    {OverdriveParam::kBass, OverdriveEditor::kTagBassField, Rect(10, 142, 57, 154), kKnobFieldPicture},
    {OverdriveParam::kMid, OverdriveEditor::kTagMidField, Rect(60, 142, 107, 154), kKnobFieldPicture},
    {OverdriveParam::kHi, OverdriveEditor::kTagHiField, Rect(110, 142, 157, 154), kKnobFieldPicture},
    {OverdriveParam::kDrive, OverdriveEditor::kTagDriveField, Rect(160, 142, 207, 154), kKnobFieldPicture},
    {OverdriveParam::kInput, OverdriveEditor::kTagInputField, Rect(223, 37, 256, 49), kSliderFieldPicture},
    {OverdriveParam::kOutput, OverdriveEditor::kTagOutputField, Rect(263, 37, 296, 49), kSliderFieldPicture},
};

// The parameter each tag edits (and reports at the start and end of a gesture); -1 for none.
int32_t parameterOfTag(int32_t tag) {
    switch (tag) {
        case OverdriveEditor::kTagBassKnob:
        case OverdriveEditor::kTagBassField:
            return OverdriveParam::kBass;
        case OverdriveEditor::kTagMidKnob:
        case OverdriveEditor::kTagMidField:
            return OverdriveParam::kMid;
        case OverdriveEditor::kTagHiKnob:
        case OverdriveEditor::kTagHiField:
            return OverdriveParam::kHi;
        case OverdriveEditor::kTagDriveKnob:
        case OverdriveEditor::kTagDriveField:
        // Dragging the spectrum's handle edits drive, so the spectrum shares drive's parameter
        // with the drive knob and field.
        case OverdriveEditor::kTagSpectrum:
            return OverdriveParam::kDrive;
        case OverdriveEditor::kTagInputSlider:
        case OverdriveEditor::kTagInputField:
            return OverdriveParam::kInput;
        case OverdriveEditor::kTagOutputSlider:
        case OverdriveEditor::kTagOutputField:
            return OverdriveParam::kOutput;
        case OverdriveEditor::kTagSpeaker:
            return OverdriveParam::kSpeaker;
        case OverdriveEditor::kTagStyleMenu:
            return OverdriveParam::kStyle;
        // The about view and the menu button get -1, so buildWidgets defines no group for them,
        // and valueChanged handles them by tag instead.
        default:
            return -1;
    }
}

// How steeply the harmonics fall with drive, by style.
constexpr float kStyleSlope[kStyleCount] = {0.5f, 0.7f, 0.9f, 0.99f, 0.96f, 0.92f};

}  // namespace

// The editor takes the background picture's size, or 311 by 220 if that picture is missing.
OverdriveEditor::OverdriveEditor(EffectBase* effect, OverdriveParameters* store)
    : GuiEditor(effect), store_(store), pictures_(kFirstPicture, kPictureCount, kPanel) {
    const Picture* panel = pictures_.background();
    rect_.top = 0;
    rect_.left = 0;
    rect_.bottom = static_cast<int16_t>(panel ? panel->height() : 220);
    rect_.right = static_cast<int16_t>(panel ? panel->width() : 311);
}

OverdriveEditor::~OverdriveEditor() { closeView(); }

// With nothrow, a failed allocation yields null here instead of throwing into the host, and no
// editor is constructed.
void OverdriveEditor::attachTo(OverdriveEffect& effect, OverdriveParameters& store) {
    new (std::nothrow) OverdriveEditor(&effect, &store);
}

// A picture that exists but did not load is treated as absent, so widgets get null instead of an
// unloaded picture.
Picture* OverdriveEditor::picture(int32_t id) const {
    Picture* p = pictures_.picture(id);
    return p && p->loaded() ? p : nullptr;
}

// Returns null for a parameter that has no knob, and for every parameter before buildWidgets or
// after forgetWidgets.
AnimatedKnob* OverdriveEditor::knob(int32_t parameter) const {
    for (int32_t i = 0; i < 4; ++i) {
        if (kKnobs[i].parameter == parameter) return knobs_[i];
    }
    return nullptr;
}

NumberField* OverdriveEditor::field(int32_t parameter) const {
    for (int32_t i = 0; i < 6; ++i) {
        if (kFields[i].parameter == parameter) return fields_[i];
    }
    return nullptr;
}

Slider* OverdriveEditor::slider(int32_t parameter) const {
    for (int32_t i = 0; i < 2; ++i) {
        if (kSliders[i].parameter == parameter) return sliders_[i];
    }
    return nullptr;
}

// Decibel fields show one decimal, so 2.04 becomes "2.0dB". Drive is rounded by adding 0.5 and
// truncating, so 42.6 shows "43%". Any other tag gets two decimals. Nothing is written when there
// is no buffer or its capacity is zero.
void OverdriveEditor::formatValue(float value, char* text, size_t capacity, int32_t tag) {
    if (!text || capacity == 0) return;
    switch (tag) {
        case kTagBassField:
        case kTagMidField:
        case kTagHiField:
        case kTagInputField:
        case kTagOutputField:
            std::snprintf(text, capacity, "%.1fdB", static_cast<double>(value));
            break;
        case kTagDriveField:
            std::snprintf(text, capacity, "%d%%", static_cast<int>(value + 0.5f));
            break;
        default:
            std::snprintf(text, capacity, "%.2f", static_cast<double>(value));
            break;
    }
}

// buildWidgets stores each field's tag in the converter's data pointer; this casts it back to the
// tag and delegates to formatValue.
void OverdriveEditor::formatField(float value, char* text, size_t capacity, void* tag) {
    formatValue(value, text, capacity, static_cast<int32_t>(reinterpret_cast<intptr_t>(tag)));
}

// The opening thread is recorded first; from then on, parameter changes on that thread go straight
// to showParameter and changes from other threads are queued. If there is no store or the frame
// can't be made, 0 is returned. If any widget fails, the view is torn down and 0 is returned.
int32_t OverdriveEditor::openView(void* parentWindow) {
    uiThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // The widgets start from the store: changes recorded before are shown.
    changedElsewhere_.store(0, std::memory_order_relaxed);
    GuiEditor::openView(parentWindow);
    if (!store_ || !createFrame(parentWindow)) return 0;
    frame_->setBackground(pictures_.background());
    if (!buildWidgets()) {
        closeView();
        return 0;
    }
    // open_ must be set before the loop, because showParameter does nothing while it is false.
    open_ = true;
    for (int32_t p = OverdriveParam::kBass; p <= OverdriveParam::kSpeaker; ++p) showParameter(p, store_->getNormalised(p));
    // The menu button starts released.
    menuButton_->setValue(0.0f);
    // The style menu's entry index equals the style number, because buildWidgets adds the names in
    // style order.
    styleMenu_->setCurrent(static_cast<int32_t>(store_->getReal(OverdriveParam::kStyle)), true);
    computeSpectrum();
    requestRefresh();
    return 1;
}

// Every widget goes through fill.add, and the pointer fill.add returns is the one kept. Each later
// step checks fill.complete(), so nothing more is created after the first failure. The result is
// false if any widget or any group could not be made.
bool OverdriveEditor::buildWidgets() {
    FrameFiller fill(frame_);

    about_ = new (std::nothrow)
        AboutView(Rect(11, 7, 103, 22), this, kTagAbout, picture(kAboutPicture), Rect(0, 0, 311, 220), Point());
    about_ = fill.add(about_);
    if (about_) {
        ModuleVersion version;
        version.create();
        char value[AboutView::kMaxLineText - 16];
        char line[AboutView::kMaxLineText];
        const Rect versionArea(125, 175, 225, 190);
        // The version area is 100 by 15 pixels, so this test passes; a line with an empty area is
        // skipped, as legalArea's is.
        if (versionArea.width() + versionArea.height() > 0) {
            version.versionLine(line, sizeof line);
            about_->setLine1(line, versionArea, kTextWhite, 0);
        }
        // The legal notice has no place on this panel.
        const Rect legalArea;
        if (legalArea.width() + legalArea.height() > 0) {
            version.legalNotice(value, sizeof value);
            std::snprintf(line, sizeof line, "%s", value);
            about_->setLine2(line, legalArea, kTextWhite, 0);
        }
    }

    for (int32_t i = 0; i < 4 && fill.complete(); ++i) {
        const KnobLayout& k = kKnobs[i];
        auto* knob = new (std::nothrow)
            AnimatedKnob(k.rect, this, k.tag, kKnobFrames, kKnobFrameHeight, picture(k.strip), Point());
        // Knobs draw transparently over the panel behind them.
        if (knob) knob->setDrawTransparent(true);
        knobs_[i] = fill.add(knob);
    }
    for (int32_t i = 0; i < 2 && fill.complete(); ++i) {
        const SliderLayout& s = kSliders[i];
        auto* slider = new (std::nothrow)
            Slider(s.rect, this, s.tag, kSliderMinimumPosition, kSliderMaximumPosition, picture(kSliderHandle),
                   picture(kPanel), Point(), kSliderVertical | kSliderMinBottom);
        if (slider) slider->setDrawTransparent(true);
        sliders_[i] = fill.add(slider);
    }
    for (int32_t i = 0; i < 6 && fill.complete(); ++i) {
        const FieldLayout& f = kFields[i];
        // Each field gets its parameter's bounds from kOverdriveParameterInfo. It also gets its
        // own tag as converter data, so formatValue can choose the text format.
        auto* field = new (std::nothrow) NumberField(f.rect, this, f.tag, "", picture(f.picture), 0);
        if (field) {
            field->setFont(kFieldFont);
            field->setMinimum(kOverdriveParameterInfo[f.parameter].min);
            field->setMaximum(kOverdriveParameterInfo[f.parameter].max);
            field->setValueConverterWithData(&OverdriveEditor::formatField,
                                             reinterpret_cast<void*>(static_cast<intptr_t>(f.tag)));
        }
        fields_[i] = fill.add(field);
    }
    if (fill.complete()) {
        speaker_ = new (std::nothrow) ToggleButton(Rect(9, 109, 25, 125), this, kTagSpeaker, picture(kSpeakerPicture));
        speaker_ = fill.add(speaker_);
    }
    if (fill.complete()) {
        menuButton_ = new (std::nothrow)
            ToggleButton(Rect(194, 109, 210, 125), this, kTagMenuButton, picture(kMenuButtonPicture));
        menuButton_ = fill.add(menuButton_);
    }
    if (fill.complete()) {
        // Entries are added in style order, so current() is the style number; both openView and
        // valueChanged rely on this.
        styleMenu_ = new (std::nothrow) PopupMenu(Rect(113, 111, 189, 123), this, kTagStyleMenu, picture(kMenuPicture),
                                                  nullptr, kMenuOpensAtTop | kMenuCheckCurrent);
        if (styleMenu_) {
            styleMenu_->setFont(kMenuFont);
            styleMenu_->setFontColor(kTextWhite);
            styleMenu_->setAlignment(1);
            styleMenu_->setClickable(true);
            for (int32_t s = 0; s < kStyleCount; ++s) styleMenu_->addEntry(kOverdriveStyleNames[s]);
        }
        styleMenu_ = fill.add(styleMenu_);
    }
    if (fill.complete()) {
        spectrumDisplay_ =
            new (std::nothrow) SpectrumDisplay(Rect(11, 30, 206, 106), this, kTagSpectrum, picture(kSpectrumPicture));
        if (spectrumDisplay_) {
            spectrumDisplay_->setFlags(kDrawCurveA);
            spectrumDisplay_->setCurveColour(0, kCurveYellow);
        }
        spectrumDisplay_ = fill.add(spectrumDisplay_);
    }
    bool ok = fill.complete();
    // This walks the contiguous tags from 1 to 16 and links each one that has a parameter into a
    // one-parameter group. The menu button's -1 is skipped, and the first failing group stops the
    // walk.
    for (int32_t tag = kTagBassKnob; tag <= kTagSpectrum && ok; ++tag) {
        const int32_t parameter = parameterOfTag(tag);
        if (parameter >= 0) ok = frame_->defineGroup(tag, 1, &parameter);
    }
    return ok;
}

// Only the pointers are cleared, before destroyFrame. Later calls such as showParameter or
// computeSpectrum then find null and skip their widgets.
void OverdriveEditor::forgetWidgets() {
    about_ = nullptr;
    for (auto*& k : knobs_) k = nullptr;
    for (auto*& s : sliders_) s = nullptr;
    for (auto*& f : fields_) f = nullptr;
    speaker_ = nullptr;
    menuButton_ = nullptr;
    styleMenu_ = nullptr;
    spectrumDisplay_ = nullptr;
}

// open_ is cleared first so that showParameter and valueChanged's redraw stop at once. This runs
// from the destructor and from a failed openView.
void OverdriveEditor::closeView() {
    open_ = false;
    forgetWidgets();
    destroyFrame();
}

void OverdriveEditor::idleTick() {
    // The host's idle inside a widget's tracking loop: the widgets stay as
    // they are under the pointer; the changes stay recorded for a later idle.
    if (insideIdle()) return;
    // Acquire: pairs with the release of the threads that recorded the changes.
    const uint32_t changed = changedElsewhere_.exchange(0, std::memory_order_acq_rel);
    // exchange takes and clears the bits in one step, so a change recorded during this loop waits
    // for the next idle. The value comes from parameterValue, so only the latest value of a
    // parameter changed several times is shown. Bit i stands for parameter i, so the parameter
    // count must not exceed 32.
    for (int32_t i = 0; i < kOverdriveParameterCount; ++i) {
        if (changed & (1u << i)) showParameter(i, effect()->parameterValue(i));
    }
    GuiEditor::idleTick();
}

void OverdriveEditor::parameterChanged(int32_t index, float value) {
    // Before any openView, uiThread_ holds a default-constructed id, which matches no running
    // thread. Every change therefore goes to changedElsewhere_, and openView later clears those
    // bits.
    if (std::this_thread::get_id() != uiThread_.load(std::memory_order_relaxed)) {
        if (index >= 0 && index < kOverdriveParameterCount) {
            changedElsewhere_.fetch_or(1u << index, std::memory_order_release);
        }
        requestRefresh();
        return;
    }
    showParameter(index, value);
}

// Ignored until the view is open. Knob parameters move their knob and field. Drive also moves the
// spectrum's handle. Tone, drive, speaker and style changes redraw the spectrum curve.
void OverdriveEditor::showParameter(int32_t index, float value) {
    if (!store_ || !open_) return;
    switch (index) {
        case OverdriveParam::kBass:
        case OverdriveParam::kMid:
        case OverdriveParam::kHi:
        case OverdriveParam::kDrive:
            if (AnimatedKnob* k = knob(index)) k->setValue(value);
            if (NumberField* f = field(index)) f->setValue(value);
            if (index == OverdriveParam::kDrive && spectrumDisplay_) spectrumDisplay_->setHandle(value);
            computeSpectrum();
            break;
        case OverdriveParam::kInput:
        case OverdriveParam::kOutput:
            if (Slider* s = slider(index)) s->setValue(value);
            if (NumberField* f = field(index)) f->setValue(value);
            break;
        case OverdriveParam::kSpeaker:
            if (speaker_) speaker_->setValue(value);
            computeSpectrum();
            break;
        case OverdriveParam::kStyle:
            // The style is read back from the store as a number, not taken from value, because the
            // menu needs an entry index.
            if (styleMenu_) styleMenu_->setCurrent(static_cast<int32_t>(store_->getReal(OverdriveParam::kStyle)), true);
            computeSpectrum();
            break;
        default:
            break;
    }
    requestRefresh();
}

// The menu edit is wrapped in a gesture on the style tag. The gesture is closed only if the frame
// is still open once the edit returns.
void OverdriveEditor::openStyleMenu(Canvas* canvas) {
    if (!styleMenu_ || !frame_) return;
    EditorFrame* frame = frame_;
    frame->beginGesture(kTagStyleMenu);
    frame->setFocusWidget(styleMenu_);
    styleMenu_->beginTextEdit(canvas);
    if (frame->isOpen()) frame->endGesture(kTagStyleMenu);
}

// Each tag's edit goes to the effect through applyAndReportParameter. The widget is redrawn only
// if the view is still open and the widget reports it needs a redraw.
void OverdriveEditor::valueChanged(Canvas* canvas, ValueWidget* widget) {
    if (!widget || !effect_ || !store_) return;
    const int32_t tag = widget->tag();
    switch (tag) {
        case kTagAbout:
            return;
        case kTagStyleMenu:
            // A negative current() means no entry is chosen, and nothing is sent.
            if (styleMenu_ && styleMenu_->current() >= 0) {
                effect_->applyAndReportParameter(OverdriveParam::kStyle,
                                                 store_->toNormalised(OverdriveParam::kStyle, static_cast<float>(styleMenu_->current())));
            }
            break;
        case kTagMenuButton:
            openStyleMenu(canvas);
            // The menu may have closed the editor.
            if (!open_ || !menuButton_) return;
            // The button is reset to 0 after the menu, so each click acts as a single press.
            menuButton_->setValue(0.0f);
            break;
        case kTagSpectrum:
            // The handle's horizontal position is sent as drive's value.
            if (spectrumDisplay_) effect_->applyAndReportParameter(OverdriveParam::kDrive, spectrumDisplay_->horizontalHandle());
            break;
        default: {
            const int32_t parameter = parameterOfTag(tag);
            if (parameter < 0) return;
            effect_->applyAndReportParameter(parameter, widget->value());
            break;
        }
    }
    if (canvas && open_ && widget->needsRedraw()) widget->draw(canvas);
}

// Every column starts at -1 and column 10 is set to 0.8. Harmonic k (1 to 34) goes in column 10 +
// 5k at 0.6 - k*d, where d = 1 - drive*slope. At drive 0, d is 1, so column 15 is -0.4 and column
// 20 is -1.4. At full drive with slope 0.99, d is 0.01, so column 180 is 0.26. Columns between
// these multiples of 5 stay at -1, as do columns 181 to 184.
void OverdriveEditor::computeSpectrum() {
    if (!spectrumDisplay_ || !store_) return;
    float* v = spectrum_;
    for (float& x : spectrum_) x = -1.0f;
    v[10] = 0.8f;
    int32_t style = static_cast<int32_t>(store_->getReal(OverdriveParam::kStyle));
    // A style outside the table falls back to row 0, so kStyleSlope is never read out of range.
    if (style < 0 || style >= kStyleCount) style = 0;
    const float d = 1.0f - store_->getNormalised(OverdriveParam::kDrive) * kStyleSlope[style];
    for (int32_t k = 1; k <= 34; ++k) v[10 + 5 * k] = 0.6f - static_cast<float>(k) * d;
    // With the speaker on, columns 105 to 180 are replaced by a straight fall of 0.2 per step from
    // column 100's value.
    if (static_cast<int32_t>(store_->getReal(OverdriveParam::kSpeaker)) != 0) {
        for (int32_t k = 1; k <= 16; ++k) v[100 + 5 * k] = v[100] - 0.2f * static_cast<float>(k);
    }
    // Bass tilts columns 60 down to 10, adding k*fb at column 65 - 5k. Since 0.018181818 times 11
    // is 0.2, full bass lifts column 10 by 0.9*0.2 = 0.18, and zero bass lowers it by the same
    // amount.
    const float fb = (store_->getNormalised(OverdriveParam::kBass) - 0.5f) * 1.8f * 0.018181818f;
    for (int32_t k = 1; k <= 11; ++k) v[65 - 5 * k] += static_cast<float>(k) * fb;
    // Treble tilts columns 100 to 180 in the same way. 0.011764706 times 17 is 0.2, so column 180
    // moves by up to 0.18.
    const float fh = (store_->getNormalised(OverdriveParam::kHi) - 0.5f) * 1.8f * 0.011764706f;
    for (int32_t k = 1; k <= 17; ++k) v[95 + 5 * k] += static_cast<float>(k) * fh;
    // Mid rises from column 40 to a peak of 9*fm at column 80, then falls back to 2*fm at column
    // 115. At full mid, fm is 0.0225, so column 80 gains 0.2025.
    const float fm = (store_->getNormalised(OverdriveParam::kMid) - 0.5f) * 1.8f * 0.025f;
    for (int32_t k = 1; k <= 8; ++k) v[35 + 5 * k] += static_cast<float>(k) * fm;
    for (int32_t k = 0; k <= 7; ++k) v[80 + 5 * k] += static_cast<float>(9 - k) * fm;
    spectrumDisplay_->setCurve(0, v, kSpectrumColumns);
}

}  // namespace plug
