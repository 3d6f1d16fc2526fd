/*
 * The drum instrument's editor, which builds a fixed panel of pictures and widgets, sends widget
 * edits to the instrument's parameters and reports them to the host, and mirrors the instrument's
 * state back into the widgets. openView makes the frame, then buildWidgets and defineGroups; if
 * any step fails the view is closed again, and open_ is set only after all of them succeed.
 * selectedPad_ is shared state: the pan knob, the pan text, the pan edit group and the lamp
 * highlight all follow it. As the instrument's kit observer, the editor hears of kit loads through
 * kitLoaded, and refreshPads then rewrites the pad names. idleTick runs any pending kit reload and
 * updates the lamps.
 */
#include "padrack/PadrackEditor.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "padrack/PadLamp.h"
#include "padrack/Padrack.h"
#include "padrack/ParameterTextField.h"
#include "padrack/VersionSplash.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/MomentaryButton.h"
#include "toolkit/Picture.h"
#include "toolkit/Slider.h"
#include "toolkit/TextField.h"
#include "toolkit/WidgetContainer.h"

namespace plug {

namespace {

// Picture identifiers passed to pictures_. The picture() helper yields null for any of them that
// is absent or not loaded.
constexpr int32_t kLampPicture = 231;
constexpr int32_t kPadButtonPicture = 236;
constexpr int32_t kBackground = 250;
constexpr int32_t kAboutPicture = 251;
constexpr int32_t kVolumeHandle = 252;
constexpr int32_t kTuneHandle = 253;
constexpr int32_t kVelocityStrip = 260;
constexpr int32_t kPanStrip = 261;
constexpr int32_t kMasterHandle = 262;

// The fallback editor size, used when the background picture gives no positive width or height. It
// is also the area the splash covers.
constexpr int32_t kWidth = 425;
constexpr int32_t kHeight = 380;
constexpr int32_t kTextFont = 6;
constexpr int32_t kKnobFrames = 63;
constexpr int32_t kKnobSize = 32;
constexpr int32_t kButtonStateHeight = 36;
constexpr int32_t kLampStateHeight = 11;
// Pads sit six to a row, 48 pixels apart, so pad index 6 starts the second row at the first
// column.
constexpr int32_t kPadsPerRow = 6;
constexpr int32_t kPadSpacing = 48;
constexpr int32_t kSliderStyle = kSliderVertical | kSliderMinBottom;
// The values these sliders take as their default through setDefaultValue.
constexpr float kMasterDefault = 0.5f;
constexpr float kPadVolumeDefault = 0.75f;
constexpr float kPadTuneDefault = 0.5f;

// Square rects whose side equals the knob frame size, so each knob frame fills its rect.
const Rect kVelocityKnobRect(359, 66, 359 + kKnobSize, 66 + kKnobSize);
const Rect kPanKnobRect(359, 136, 359 + kKnobSize, 136 + kKnobSize);
// The master handle's top travels from y 204 to y 313.
const Rect kMasterSliderRect(367, 204, 381, 340);
// The master handle's travel limits, which lie inside kMasterSliderRect.
constexpr int32_t kMasterTravelTop = 204;
constexpr int32_t kMasterTravelBottom = 313;
const Rect kVelocityTextRect(354, 48, 394, 57);
const Rect kPanTextRect(354, 118, 394, 127);
const Rect kMasterTextRect(354, 188, 394, 197);
// The pad sliders' container ends above the first row of lamps (y 216).
const Rect kSliderArea(0, 0, 313, 216);
// The splash is opened by a click in the title strip, above the sliders (y 38).
const Rect kSplashClickArea(0, 0, kWidth, 38);
// Where the version text is drawn inside the splash picture.
const Point kVersionOrigin(0, 280);

// Top-left corners by row (pads 1-6, then 7-12) of pad 1's widgets of that row.
constexpr int32_t kVolumeSliderLeft = 34;
constexpr int32_t kTuneSliderLeft = 49;
// Row tops, indexed by pad / kPadsPerRow: entry 0 for pads 0-5 and entry 1 for pads 6-11.
constexpr int32_t kSliderTop[2] = {38, 122};
constexpr int32_t kSliderWidth = 9;
constexpr int32_t kSliderHeight = 68;
// A pad slider's handle travels the slider's height less its own (17).
constexpr int32_t kPadSliderTravel = 51;
constexpr int32_t kButtonLeft = 36;
constexpr int32_t kButtonTop[2] = {232, 302};
constexpr int32_t kButtonSize = 35;
constexpr int32_t kLampLeft = 49;
constexpr int32_t kLampTop[2] = {216, 286};
constexpr int32_t kLampWidth = 13;
constexpr int32_t kNameLeft = 32;
constexpr int32_t kNameTop[2] = {274, 344};
constexpr int32_t kNameWidth = 42;
constexpr int32_t kTextHeight = 9;

// Colours for sample groups 1 to 8, picked by groupColour.
constexpr Color kGroupColours[8] = {
    {210, 210, 240, 0}, {255, 255, 255, 0}, {128, 255, 128, 0}, {64, 255, 255, 0},
    {255, 128, 128, 0}, {200, 128, 255, 0}, {255, 64, 255, 0},  {255, 128, 64, 0},
};

// Worked example for a button: pad 7 with left 36 gives x = 36 + 48 * (7 % 6) = 84 and y =
// kButtonTop[1] = 302, so the rect is (84, 302, 119, 337). The pad must be 0-11, because pad / 6
// indexes a two-entry array.
Rect padRect(int32_t pad, int32_t left, const int32_t tops[2], int32_t width, int32_t height) {
    const int32_t x = left + kPadSpacing * (pad % kPadsPerRow);
    const int32_t y = tops[pad / kPadsPerRow];
    return Rect(x, y, x + width, y + height);
}

}  // namespace

// The editor takes its size from the background picture and falls back to 425 x 380. It then
// registers as the instrument's kit observer, which is how kitLoaded gets called.
PadrackEditor::PadrackEditor(Padrack* instrument)
    : GuiEditor(instrument), instrument_(instrument), pictures_(kFirstPicture, kPictureCount, kBackground) {
    const Picture* background = pictures_.background();
    rect_.top = 0;
    rect_.left = 0;
    rect_.bottom = static_cast<int16_t>(background && background->height() > 0 ? background->height() : kHeight);
    rect_.right = static_cast<int16_t>(background && background->width() > 0 ? background->width() : kWidth);
    // The editor is destroyed after the instrument's own part, which never
    // calls the observer from its destructor: no unregistering is needed.
    if (instrument_) instrument_->setKitObserver(this);
}

// Closing here clears open_, forgets the widget pointers and destroys the frame.
PadrackEditor::~PadrackEditor() { closeView(); }

// Matches Padrack::EditorMaker. The new editor is not kept here, and if allocation fails the
// instrument simply has no editor.
void PadrackEditor::attachTo(Padrack& instrument) { new (std::nothrow) PadrackEditor(&instrument); }

Picture* PadrackEditor::picture(int32_t id) const {
    Picture* p = pictures_.picture(id);
    return p && p->loaded() ? p : nullptr;
}

// Any group of 0 or below gets the default text colour. Otherwise the group wraps every eight:
// group 1 and group 9 both get the first colour.
Color PadrackEditor::groupColour(int32_t group) {
    return group > 0 ? kGroupColours[(group - 1) % 8] : kDefaultTextColor;
}

// Maps 0...1 to a pan label, with a centre band from 0.49 to 0.51. Out-of-range values are clamped
// and the result is truncated. For example, 0.25 gives "L 32", 0.48 gives "L 2", 0.75 gives "R
// 32", and 1.0 gives "R 64".
void PadrackEditor::formatPan(float value, char* text, size_t capacity) {
    if (!text || capacity == 0) return;
    const double p = value;
    if (!(p < 0.49 || p > 0.51)) {
        // NaN shows as the centre too.
        std::snprintf(text, capacity, "<C>");
    } else if (p < 0.5) {
        std::snprintf(text, capacity, "L %d", static_cast<int>((0.5 - (p < 0.0 ? 0.0 : p)) * 128.0));
    } else {
        std::snprintf(text, capacity, "R %d", static_cast<int>(((p > 1.0 ? 1.0 : p) - 0.5) * 128.0));
    }
}

// Returns 1 on success and 0 otherwise. The frame gets its background before any widget is made.
// open_ must be true before refreshWidgets is called, because that method returns early while it
// is false.
int32_t PadrackEditor::openView(void* parentWindow) {
    GuiEditor::openView(parentWindow);
    if (!instrument_ || !createFrame(parentWindow)) return 0;
    frame_->setBackground(pictures_.background());
    if (!buildWidgets() || !defineGroups()) {
        closeView();
        return 0;
    }
    open_ = true;
    refreshWidgets();
    return 1;
}

// Each widget is allocated without throwing and passed to the FrameFiller. The member then keeps
// whatever add returns, and complete() gives the overall result.
bool PadrackEditor::buildWidgets() {
    Picture* panel = pictures_.background();
    // A missing picture leaves a widget that draws nothing.
    FrameFiller fill(frame_);
    // Fields drawn over the panel get a background offset of their own top-left corner, so each
    // one shows the part of the panel behind it.
    auto styleText = [&](TextField* field, bool onPanel) {
        field->setFont(kTextFont);
        field->setFontColor(kDefaultTextColor);
        if (onPanel) field->setBackgroundOffset(field->size().topLeft());
    };

    velocityKnob_ = new (std::nothrow)
        AnimatedKnob(kVelocityKnobRect, this, kTagVelocity, kKnobFrames, kKnobSize, picture(kVelocityStrip), Point());
    velocityKnob_ = fill.add(velocityKnob_);
    panKnob_ =
        new (std::nothrow) AnimatedKnob(kPanKnobRect, this, kTagPan, kKnobFrames, kKnobSize, picture(kPanStrip), Point());
    panKnob_ = fill.add(panKnob_);
    masterSlider_ = new (std::nothrow) Slider(kMasterSliderRect, this, kTagMasterVolume, kMasterTravelTop,
                                              kMasterTravelBottom, picture(kMasterHandle), panel, Point(), kSliderStyle);
    if (masterSlider_) masterSlider_->setDefaultValue(kMasterDefault);
    masterSlider_ = fill.add(masterSlider_);

    for (int32_t pad = 0; pad < kPadrackPadCount; ++pad) {
        auto* button = new (std::nothrow)
            MomentaryButton(padRect(pad, kButtonLeft, kButtonTop, kButtonSize, kButtonSize), this,
                            kTagPadButtonFirst + pad, kButtonStateHeight, picture(kPadButtonPicture), Point());
        buttons_[pad] = fill.add(button);
    }
    for (int32_t pad = 0; pad < kPadrackPadCount; ++pad) {
        const Rect at = padRect(pad, kLampLeft, kLampTop, kLampWidth, kLampStateHeight);
        auto* lamp = new (std::nothrow)
            PadLamp(at, kTagPadLampFirst + pad, picture(kLampPicture), kLampStateHeight, panel, at.topLeft());
        lamps_[pad] = fill.add(lamp);
    }
    for (int32_t pad = 0; pad < kPadrackPadCount; ++pad) {
        auto* name = new (std::nothrow) TextField(padRect(pad, kNameLeft, kNameTop, kNameWidth, kTextHeight), this,
                                                  kTagPadNameFirst + pad, "", panel, 0);
        if (name) {
            styleText(name, true);
            name->setStyle(name->style() | kDisplayEllipsis);
        }
        names_[pad] = fill.add(name);
    }

    velocityText_ = new (std::nothrow) ParameterTextField(kVelocityTextRect, this, kTagVelocity, instrument_, panel);
    if (velocityText_) styleText(velocityText_, true);
    velocityText_ = fill.add(velocityText_);
    // The pan text is a plain field with no panel background. It edits the selected pad's pan
    // rather than a fixed tag, and its text comes from formatPan.
    panText_ = new (std::nothrow) TextField(kPanTextRect, this, kTagPan, "0", nullptr, 0);
    if (panText_) styleText(panText_, false);
    panText_ = fill.add(panText_);
    masterText_ = new (std::nothrow) ParameterTextField(kMasterTextRect, this, kTagMasterVolume, instrument_, panel);
    if (masterText_) styleText(masterText_, true);
    masterText_ = fill.add(masterText_);

    // The container joins the frame first: its sliders take the frame from it
    // when they are added.
    sliders_ = new (std::nothrow) WidgetContainer(kSliderArea, panel, kSliderArea.topLeft());
    sliders_ = fill.add(sliders_);
    if (!sliders_) return false;  // the sliders have no place without it
    // Volume and tune sliders are built by the same loop. Each kind differs only in its left edge,
    // first tag, handle picture, default value and the array its pointers go into.
    const struct {
        int32_t left;
        int32_t firstTag;
        int32_t handle;
        float defaultValue;
        Slider** slots;
    } kinds[] = {{kVolumeSliderLeft, kTagPadVolumeFirst, kVolumeHandle, kPadVolumeDefault, volumeSliders_},
                 {kTuneSliderLeft, kTagPadTuneFirst, kTuneHandle, kPadTuneDefault, tuneSliders_}};
    for (const auto& kind : kinds) {
        for (int32_t pad = 0; pad < kPadrackPadCount; ++pad) {
            const Rect at = padRect(pad, kind.left, kSliderTop, kSliderWidth, kSliderHeight);
            auto* slider = new (std::nothrow) Slider(at, this, kind.firstTag + pad, at.top, at.top + kPadSliderTravel,
                                                     picture(kind.handle), panel, Point(), kSliderStyle);
            if (slider) slider->setDefaultValue(kind.defaultValue);
            // These sliders are added to the sliders_ container rather than to the frame directly.
            kind.slots[pad] = fill.add(slider, sliders_);
        }
    }

    // The splash opens from a click in the title strip but is drawn over the whole 425 x 380 area.
    splash_ = new (std::nothrow) VersionSplash(kSplashClickArea, this, kTagSplash, picture(kAboutPicture),
                                               Rect(0, 0, kWidth, kHeight), kVersionWord, kVersionOrigin);
    if (splash_) splash_->setTextColor(kSplashTextColor);
    splash_ = fill.add(splash_);
    return fill.complete();
}

// Parameter tags bracket their edits with their own parameter, the pan knob
// and text with the selected pad's pan; the buttons, lamps, names and the
// splash are no parameters and tell the host nothing.
bool PadrackEditor::defineGroups() {
    // Tags below the first pad pan tag are parameter indices, so each one is grouped with itself.
    for (int32_t tag = 0; tag < PadrackParam::kPadPanFirst; ++tag) {
        if (!frame_->defineGroup(tag, 1, &tag)) return false;
    }
    for (int32_t tag = PadrackParam::kPadPanFirst; tag < kTagPan; ++tag) {
        if (!frame_->defineGroup(tag, 0, nullptr)) return false;
    }
    // The pan knob's group starts on the pad selected when the view opens. selectPad rebinds it
    // later.
    const int32_t pan = padPanParameter(selectedPad_);
    return frame_->defineGroup(kTagPan, 1, &pan);
}

// Only the pointers are cleared here. closeView then destroys the frame.
void PadrackEditor::forgetWidgets() {
    velocityKnob_ = nullptr;
    panKnob_ = nullptr;
    masterSlider_ = nullptr;
    velocityText_ = nullptr;
    masterText_ = nullptr;
    panText_ = nullptr;
    sliders_ = nullptr;
    splash_ = nullptr;
    for (int32_t pad = 0; pad < kPadrackPadCount; ++pad) {
        volumeSliders_[pad] = nullptr;
        tuneSliders_[pad] = nullptr;
        buttons_[pad] = nullptr;
        lamps_[pad] = nullptr;
        names_[pad] = nullptr;
    }
}

// open_ is cleared first, so refreshWidgets, refreshPads and valueChanged return early instead of
// using pointers that are being cleared.
void PadrackEditor::closeView() {
    open_ = false;
    forgetWidgets();
    destroyFrame();
}

// Returns at once while insideIdle() reports that an idle call is already under way.
void PadrackEditor::idleTick() {
    if (insideIdle()) return;
    // A program change (or a new rate) leaves the kit load to an idle call;
    // every host that shows the editor calls this one, so the pads follow
    // the new kit's names at once.
    if (open_ && instrument_ && instrument_->reloadPending()) instrument_->reloadIfNeeded();
    // The lamps first, so the frame's idle draws them in this same tick.
    if (open_) showLamps();
    GuiEditor::idleTick();
}

// Pulls every shown parameter from the instrument into its widget. refreshPads then covers the
// lamps, the pan and the names.
void PadrackEditor::refreshWidgets() {
    if (!open_ || !instrument_) return;
    auto value = [this](int32_t index) { return instrument_->parameterValue(index); };
    masterSlider_->setValue(value(PadrackParam::kMasterVolume));
    velocityKnob_->setValue(value(PadrackParam::kVelocitySensitivity));
    for (int32_t pad = 0; pad < kPadrackPadCount; ++pad) {
        volumeSliders_[pad]->setValue(value(padVolumeParameter(pad)));
        tuneSliders_[pad]->setValue(value(padTuneParameter(pad)));
    }
    velocityText_->setValue(value(PadrackParam::kVelocitySensitivity));
    masterText_->setValue(value(PadrackParam::kMasterVolume));
    refreshPads();
}

// A lamp has four states: off, sounding, selected, and selected and sounding. Each lamp gets a new
// value only when its state differs, so unchanged lamps are not redrawn.
void PadrackEditor::showLamps() {
    const SampleBank& bank = instrument_->bank();
    for (int32_t pad = 0; pad < kPadrackPadCount; ++pad) {
        // Written by the audio thread; each flag is read as it stands.
        const bool sounding = bank.padSounding(pad);
        float lamp = sounding ? kLampSounding : kLampOff;
        if (pad == selectedPad_) lamp = sounding ? kLampSelectedSounding : kLampSelected;
        if (lamps_[pad]->value() != lamp) lamps_[pad]->setValue(lamp);
    }
}

// Does nothing while the user is typing in the field, so a text being edited is not overwritten.
void PadrackEditor::showPanText() {
    if (panText_->editing()) return;
    char text[16];
    formatPan(instrument_->parameterValue(padPanParameter(selectedPad_)), text, sizeof text);
    panText_->setText(text);
}

// Each name field shows one of three things. With a sample, it shows the sample name in the
// group's colour. With no sample but a refused name, it shows kMissingMark followed by that name
// in the missing colour. With neither, it shows kNoSampleName in the default colour.
void PadrackEditor::refreshPads() {
    if (!open_ || !instrument_) return;
    showLamps();
    panKnob_->setValue(instrument_->parameterValue(padPanParameter(selectedPad_)));
    showPanText();
    const SampleBank& bank = instrument_->bank();
    for (int32_t pad = 0; pad < kPadrackPadCount; ++pad) {
        TextField* name = names_[pad];
        if (name->editing()) continue;
        const KitSample* sample = bank.padSample(pad);
        const std::string& refused = bank.refusedPadName(pad);
        // A pad with a sample, or with an empty refused name, gets an empty string here, which
        // selects the sample name or kNoSampleName below.
        const std::string missing = sample || refused.empty() ? std::string() : kMissingMark + refused;
        const char* wanted = sample ? sample->name.c_str() : (missing.empty() ? kNoSampleName : missing.c_str());
        if (kitChanged_ || std::strcmp(name->text(), wanted) != 0) {
            name->setText(wanted);
            name->setFontColor(sample ? groupColour(sample->group) : missing.empty() ? kDefaultTextColor : kMissingTextColor);
            // Rewritten even when equal: a new kit may colour the same name differently.
            name->markForRedraw(true);
        }
    }
    // Cleared after one pass, so the next refresh rewrites only names whose text differs.
    kitChanged_ = false;
}

// Called by the instrument through the kit observer. It only marks the change and asks for a
// refresh.
void PadrackEditor::kitLoaded() {
    kitChanged_ = true;
    // The names follow at the next idle, whichever call loaded the kit.
    requestRefresh();
}

// Out-of-range pads are ignored. Rebinding the kTagPan group to the new pad's pan parameter makes
// host edit grouping follow the selection.
void PadrackEditor::selectPad(int32_t pad) {
    if (!inPad(pad)) return;
    selectedPad_ = pad;
    const int32_t pan = padPanParameter(pad);
    if (frame_) frame_->defineGroup(kTagPan, 1, &pan);
}

// The checks run in this order: the text fields first, then the pan knob, then the button and lamp
// tag ranges, and last any other tag taken as a parameter index.
void PadrackEditor::valueChanged(Canvas* canvas, ValueWidget* widget) {
    if (!widget || !instrument_ || !open_) return;
    const int32_t tag = widget->tag();
    const float v = widget->value();
    if (widget == velocityText_ || widget == masterText_ || widget == panText_) {
        const int32_t parameter = widget == panText_ ? padPanParameter(selectedPad_) : tag;
        // The host hears of a typed value like of any other edit.
        if (instrument_->parameterFromText(parameter, static_cast<TextField*>(widget)->text())) {
            // Reports the value read back from the instrument after parsing, so the host sees the
            // stored value rather than the typed text.
            instrument_->applyAndReportParameter(parameter, instrument_->parameterValue(parameter));
        }
        // A refused text is rewritten from the parameter at the next idle.
        requestRefresh();
        return;
    }
    if (tag == kTagPan) {
        // The pan knob writes the selected pad's pan parameter. refreshPads then updates the pan
        // text to match.
        instrument_->applyAndReportParameter(padPanParameter(selectedPad_), v);
        refreshPads();
    } else if (tag >= kTagPadButtonFirst && tag < kTagPadLampFirst) {
        // Only a press, which has a nonzero value, selects and auditions the pad. A release just
        // refreshes the pads.
        if (v != 0.0f) {
            selectPad(tag - kTagPadButtonFirst);
            instrument_->auditionPad(selectedPad_);
        }
        refreshPads();
    } else if (tag >= kTagPadLampFirst && tag < kTagPan) {
        refreshPads();
    } else if (tag >= 0 && tag < kPadrackParameterCount) {
        instrument_->applyAndReportParameter(tag, v);
        refreshWidgets();
    }
    // Redraws the widget at once when a canvas was supplied.
    if (canvas) widget->redrawIfNeeded(canvas);
}

}  // namespace plug
