/*
 * Drives the distortion's editor window: it sizes the window from the background picture, builds
 * the widgets when the view opens and keeps them in step with the parameter table and with the
 * shape preset it copies out of the table's preset list. Changes made on the thread that opened
 * the view are shown at once, while changes from other threads set a bit in changedElsewhere_ and
 * a new sample rate waits in pendingRate_, both taken up by the next idleTick. Widget edits reach
 * valueChanged, which writes to the effect inside a beginUpdate/endUpdate bracket. Preset creation
 * and deletion go through changePresetList, which asks its question before opening that bracket.
 * The ready_ flag gates every widget access, because a dialog's message loop can close the view in
 * the middle of a call.
 */
#include "splitcrush/SplitcrushEditor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "splitcrush/BandDisplay.h"
#include "splitcrush/SplitcrushEffect.h"
#include "splitcrush/SplitcrushParameters.h"
#include "splitcrush/TextLabel.h"
#include "toolkit/AboutView.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/ModuleVersion.h"
#include "toolkit/NumberField.h"
#include "toolkit/Picture.h"
#include "toolkit/RadioGroup.h"
#include "toolkit/Slider.h"
#include "toolkit/ToggleButton.h"
#include "toolkit/platform/NativeServices.h"

namespace plug {

namespace {

using P = SplitcrushParameters;

// Picture ids run from kFirstPicture upward; the background is the first and the knob strip is the
// thirteenth, which matches kPictureCount.
constexpr int32_t kBackground = 1000;
constexpr int32_t kAboutPicture = 1001;
constexpr int32_t kEditPicture = 1002;
constexpr int32_t kDeletePicture = 1003;
constexpr int32_t kSoloCreatePicture = 1004;
constexpr int32_t kClipPicture = 1005;
constexpr int32_t kFirstShapePicture = 1006;
constexpr int32_t kSliderHandle = 1011;
constexpr int32_t kKnobStrip = 1012;
// The knob strip holds 65 frames, each 42 pixels square.
constexpr int32_t kKnobFrames = 65;
constexpr int32_t kKnobSize = 42;

// Font index and panel colours shared by the number fields, the name label and the band display.
constexpr int32_t kTextFont = 6;
constexpr Color kPanel{0, 25, 48};
constexpr Color kGrid{6, 62, 87};
constexpr Color kBandFrame{89, 168, 209};
constexpr Color kSelectedBand{121, 207, 241};

// Top-left corners of the knobs and boxes of the fields of parameters 0-5.
constexpr Point kKnobAt[SplitcrushEditor::kGainCount] = {{41, 65}, {121, 65}, {201, 65}, {281, 65}, {41, 149}, {281, 149}};
// Each rectangle is given as left, top, right and bottom, and sits just above the matching knob in
// kKnobAt.
constexpr Rect kFieldRect[SplitcrushEditor::kGainCount] = {
    Rect(38, 50, 85, 62),   Rect(118, 50, 165, 62), Rect(198, 50, 245, 62),
    Rect(278, 50, 325, 62), Rect(38, 134, 85, 146), Rect(278, 134, 325, 146)};

const Rect kAboutClick(128, 192, 246, 212);
const Rect kVersionArea(12, 7, 124, 22);
// The slider handle travels between x 111 and 229 inside this rectangle. Each wheel notch moves
// the normalised value by 0.02.
const Rect kSliderRect(111, 153, 251, 165);
constexpr int32_t kSliderLeft = 111;
constexpr int32_t kSliderRight = 229;
constexpr float kSliderWheelStep = 0.02f;
const Point kEditAt(337, 187);
const Point kSoloAt(526, 9);
const Point kCreateAt(462, 9);
const Point kDeleteAt(398, 9);
const Point kClipAt(99, 132);
const Rect kShapeRect(683, 48, 717, 182);
// The five curve buttons share one column and are spaced 30 pixels apart, from y 48 to 168.
constexpr int32_t kShapeX[ShapePreset::kCurveCount] = {683, 683, 683, 683, 683};
constexpr int32_t kShapeY[ShapePreset::kCurveCount] = {48, 78, 108, 138, 168};
const Rect kLabelRect(122, 135, 241, 145);
const Rect kBandRect(387, 33, 635, 183);

const char kDeleteQuestion[] = "Do you realy want to delete \" %s \"?";

// Shows a field's value with one decimal and a dB suffix, for example -6.04 as "-6.0dB"; snprintf
// keeps the text within capacity.
void formatDecibels(float value, char* text, size_t capacity) {
    std::snprintf(text, capacity, "%.1fdB", static_cast<double>(value));
}

// The transfer curve a radio value stands for, as the group's normalised step.
float shapeValue(float v) {
    // Snaps a value from the five-button group to the nearest step of 0, 0.25, 0.5, 0.75 or 1. For
    // example, 0.4 falls below 0.55 and gives 0.5.
    if (v < 0.1f) return 0.0f;
    if (v < 0.3f) return 0.25f;
    if (v < 0.55f) return 0.5f;
    if (v < 0.8f) return 0.75f;
    return 1.0f;
}

// The rectangle is as wide as the picture and half as tall. With no picture it collapses to the
// point `at`.
Rect buttonRect(Point at, const Picture* picture) {
    return Rect(at.h, at.v, at.h + (picture ? picture->width() : 0), at.v + (picture ? picture->height() / 2 : 0));
}

}  // namespace

// Until the view opens, the editor size comes from the background picture, with the class
// constants used when the picture is absent or has no size.
SplitcrushEditor::SplitcrushEditor(SplitcrushEffect* effect, SplitcrushParameters* table)
    : GuiEditor(effect), splitcrush_(effect), table_(table), pictures_(kFirstPicture, kPictureCount, kBackground),
      presetCopy_(ShapePreset::newPresetTemplate()) {
    const Picture* background = pictures_.background();
    rect_.top = 0;
    rect_.left = 0;
    rect_.bottom = static_cast<int16_t>(background && background->height() > 0 ? background->height() : kHeight);
    rect_.right = static_cast<int16_t>(background && background->width() > 0 ? background->width() : kFullWidth);
    // This rate is used when the band display is built, unless a newer rate is waiting at open.
    if (effect) sampleRate_ = effect->sampleRate();
}

// closeView also runs here, so the widget pointers are cleared and the frame is released when the
// editor goes away.
SplitcrushEditor::~SplitcrushEditor() { closeView(); }

SplitcrushEditorLink* SplitcrushEditor::attachTo(SplitcrushEffect& effect, SplitcrushParameters& table) {
    // Returns null instead of throwing when allocation fails.
    return new (std::nothrow) SplitcrushEditor(&effect, &table);
}

// A picture that exists in the set but did not load counts as absent, so callers receive null and
// can skip or simplify the widget.
Picture* SplitcrushEditor::picture(int32_t id) const {
    Picture* p = pictures_.picture(id);
    return p && p->loaded() ? p : nullptr;
}

int32_t SplitcrushEditor::wantedWidth() {
    // An Edit value other than zero asks for the full 730-pixel width that includes the edit area;
    // zero asks for the 365-pixel left half.
    return table_ && table_->getReal(P::kEdit) != 0.0f ? kFullWidth : kHalfWidth;
}

int32_t SplitcrushEditor::openView(void* parentWindow) {
    // The thread id is recorded first, so parameterChanged calls made during the rest of the open
    // can tell whether they come from this thread.
    uiThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Everything is read from the table below: changes recorded before are shown.
    changedElsewhere_.store(0, std::memory_order_relaxed);
    GuiEditor::openView(parentWindow);
    if (!table_ || !splitcrush_) return 0;
    // A rate stored before the open is taken now, so the band display is built with the newest
    // rate.
    const float rate = pendingRate_.exchange(0.0f, std::memory_order_acq_rel);
    if (rate > 0.0f) sampleRate_ = rate;
    const int32_t width = wantedWidth();
    editAreaShown_ = width == kFullWidth;
    rect_.right = static_cast<int16_t>(width);
    rect_.bottom = static_cast<int16_t>(kHeight);
    if (!createFrame(parentWindow)) return 0;
    frame_->setBackground(pictures_.background());
    // The copy is loaded before the widgets are built, because the band display receives its edges
    // and drives while it is being constructed.
    loadPresetCopy();
    if (!buildWidgets()) {
        closeView();
        return 0;
    }
    // Set only after the build succeeds; until then parameterChanged and valueChanged ignore the
    // widgets.
    ready_ = true;
    for (int32_t i = 0; i < kGainCount; ++i) {
        const int32_t parameter = i;
        // Each knob and field tag is bound to the parameter with the same index, and its
        // double-click default is that parameter's default in normalised form.
        frame_->defineGroup(kTagFirstGain + i, 1, &parameter);
        const float defaultValue = table_->toNormalised(i, table_->defaultValue(i));
        knobs_[i]->setDefaultValue(defaultValue);
    }
    const int32_t shape = P::kShape;
    frame_->defineGroup(kTagShape, 1, &shape);
    // The preset slider's group covers the preset parameter together with parameters 0 through 6,
    // which the preset carries.
    const int32_t presetGroup[] = {P::kPreset, 0, 1, 2, 3, 4, 5, 6};
    frame_->defineGroup(kTagPreset, static_cast<int32_t>(sizeof presetGroup / sizeof presetGroup[0]), presetGroup);
    showSolo();
    showPreset();
    // Every parameter up to the curve is drawn from the table, so the widgets match it without
    // waiting for change notices.
    for (int32_t i = 0; i <= P::kShape; ++i) showParameter(i, table_->getNormalised(i));
    requestRefresh();
    return 1;
}

bool SplitcrushEditor::buildWidgets() {
    // Each widget passes through fill.add, and the pointer it returns is what the editor keeps;
    // fill.complete() decides whether the open succeeds.
    FrameFiller fill(frame_);

    about_ = new (std::nothrow) AboutView(kAboutClick, this, kTagAbout, picture(kAboutPicture),
                                          Rect(0, 0, kHalfWidth, kHeight), Point());
    if (about_) {
        ModuleVersion version;
        version.create();
        version.versionLine(versionLine_, sizeof versionLine_);
        about_->setLine2(versionLine_, kVersionArea, kWhite, 1);
    }
    // The about view covers the left half of the window and shows the module's version line inside
    // kVersionArea.
    about_ = fill.add(about_);

    Picture* strip = picture(kKnobStrip);
    for (int32_t i = 0; i < kGainCount; ++i) {
        const Rect r(kKnobAt[i].h, kKnobAt[i].v, kKnobAt[i].h + kKnobSize, kKnobAt[i].v + kKnobSize);
        // Without a loaded strip no knob is made, and that slot stays null.
        auto* k = strip ? new (std::nothrow) AnimatedKnob(r, this, kTagFirstGain + i, kKnobFrames, kKnobSize, strip, Point())
                        : nullptr;
        if (k) k->setDrawTransparent(true);
        knobs_[i] = fill.add(k);
    }

    // The background picture is passed in at the slider's own corner, as the backdrop drawn behind
    // the handle.
    slider_ = new (std::nothrow) Slider(kSliderRect, this, kTagPreset, kSliderLeft, kSliderRight, picture(kSliderHandle),
                                        picture(kBackground), kSliderRect.topLeft(), kSliderHorizontal | kSliderMinLeft);
    if (slider_) {
        slider_->setDefaultValue(0.0f);
        slider_->setWheelStep(kSliderWheelStep);
    }
    slider_ = fill.add(slider_);

    auto button = [&](Point at, int32_t tag, int32_t pictureId) -> ToggleButton* {
        Picture* p = picture(pictureId);
        auto* b = new (std::nothrow) ToggleButton(buttonRect(at, p), this, tag, p);
        return fill.add(b);
    };
    editButton_ = button(kEditAt, kTagEdit, kEditPicture);
    // The button starts from the table's Edit value, because the window width was chosen from that
    // same value.
    if (editButton_) editButton_->setValue(table_->getReal(P::kEdit) != 0.0f ? 1.0f : 0.0f);
    // Solo and Create use the same button picture.
    soloButton_ = button(kSoloAt, kTagSolo, kSoloCreatePicture);
    createButton_ = button(kCreateAt, kTagCreate, kSoloCreatePicture);
    deleteButton_ = button(kDeleteAt, kTagDelete, kDeletePicture);

    Picture* shapes[ShapePreset::kCurveCount];
    for (int32_t i = 0; i < ShapePreset::kCurveCount; ++i) shapes[i] = picture(kFirstShapePicture + i);
    shapeGroup_ = new (std::nothrow)
        RadioGroup(kShapeRect, this, kTagShape, ShapePreset::kCurveCount, kShapeX, kShapeY, shapes);
    shapeGroup_ = fill.add(shapeGroup_);

    for (int32_t i = 0; i < kGainCount; ++i) {
        // A field shares its tag with its knob, so both edit the same parameter, and its limits
        // are the parameter's own minimum and maximum.
        auto* f = new (std::nothrow) NumberField(kFieldRect[i], this, kTagFirstGain + i, "", nullptr, 0);
        if (f) {
            f->setFont(kTextFont);
            f->setFontColor(kWhite);
            f->setBackgroundColor(kPanel);
            f->setFrameColor(kPanel);
            f->setValueConverter(&formatDecibels);
            f->setMinimum(table_->minimum(i));
            f->setMaximum(table_->maximum(i));
        }
        fields_[i] = fill.add(f);
    }

    clipLamp_ = button(kClipAt, kTagClip, kClipPicture);
    // The clip lamp is a toggle that only displays; idleTick sets it from the clip value.
    if (clipLamp_) clipLamp_->setClickable(false);

    nameLabel_ = new (std::nothrow) TextLabel(kLabelRect, nullptr, 0);
    if (nameLabel_) {
        nameLabel_->setFont(kTextFont);
        nameLabel_->setTextColor(kWhite);
        nameLabel_->setFillColor(kPanel);
    }
    nameLabel_ = fill.add(nameLabel_);

    // The band display gets four bands, and the rate cut to whole hertz, for example 44100.0 for a
    // rate of 44100.5.
    bandDisplay_ = new (std::nothrow) BandDisplay(kBandRect, this, kTagBands, ShapePreset::kBandCount,
                                                  std::trunc(sampleRate_), nullptr);
    if (bandDisplay_) {
        bandDisplay_->setGridColor(kGrid);
        bandDisplay_->setBackgroundColor(kPanel);
        bandDisplay_->setBandFrameColor(kBandFrame);
        bandDisplay_->setSelectedBandColor(kSelectedBand);
        bandDisplay_->setBands(presetCopy_.edgeHz, presetCopy_.driveDb);
    }
    bandDisplay_ = fill.add(bandDisplay_);
    return fill.complete();
}

// With every pointer null, the accessors and the null checks around each widget use treat the
// editor as closed.
void SplitcrushEditor::forgetWidgets() {
    about_ = nullptr;
    for (auto*& k : knobs_) k = nullptr;
    for (auto*& f : fields_) f = nullptr;
    slider_ = nullptr;
    editButton_ = nullptr;
    soloButton_ = nullptr;
    createButton_ = nullptr;
    deleteButton_ = nullptr;
    clipLamp_ = nullptr;
    shapeGroup_ = nullptr;
    nameLabel_ = nullptr;
    bandDisplay_ = nullptr;
}

void SplitcrushEditor::closeView() {
    // Cleared first, so calls that arrive during the teardown no longer touch the widgets.
    ready_ = false;
    forgetWidgets();
    destroyFrame();
}

void SplitcrushEditor::loadPresetCopy() {
    if (!table_) return;
    currentPreset_ = presetIndex();
    // Copies the 100-byte record in slot currentPreset_ of the preset list. The last name byte is
    // then forced to a terminator, so the name can be shown and formatted even if the stored
    // record lacks one.
    table_->getData(P::kPresetList, &presetCopy_, ShapePreset::kByteSize, currentPreset_);
    presetCopy_.name[ShapePreset::kNameBytes - 1] = '\0';
}

// The preset's bands, slider position and name.
void SplitcrushEditor::showPreset() {
    if (bandDisplay_) bandDisplay_->setBands(presetCopy_.edgeHz, presetCopy_.driveDb);
    // The slider position is the index divided by the preset count; for example, preset 16 of 64
    // gives 0.25.
    if (slider_ && table_) slider_->setValue(static_cast<float>(currentPreset_) / static_cast<float>(table_->presetCount()));
    if (nameLabel_) nameLabel_->setText(presetCopy_.name);
}

void SplitcrushEditor::showSolo() {
    if (!table_) return;
    const float solo = table_->getReal(P::kSolo);
    // A negative solo value means no solo, and any other value is the number of the soloed band.
    // For example, 2 highlights the display and selects band 2.
    const bool on = solo >= 0.0f;
    if (bandDisplay_) {
        bandDisplay_->setSoloHighlight(on);
        if (on) bandDisplay_->selectBand(static_cast<int32_t>(solo));
    }
    if (soloButton_) soloButton_->setValue(on ? 1.0f : 0.0f);
}

void SplitcrushEditor::idleTick() {
    // The host's idle inside a widget's tracking loop: the widgets stay as
    // they are under the pointer; the changes stay recorded for a later idle.
    if (insideIdle()) return;
    if (ready_ && table_) {
        const float rate = pendingRate_.exchange(0.0f, std::memory_order_acq_rel);
        if (rate > 0.0f) {
            sampleRate_ = rate;
            // A new rate re-reads the preset and passes the display its edges again, so the bands
            // are placed for the new rate.
            loadPresetCopy();
            if (bandDisplay_) {
                bandDisplay_->setSampleRate(std::trunc(rate));
                bandDisplay_->setBands(presetCopy_.edgeHz, presetCopy_.driveDb);
            }
        }
        // Acquire: pairs with the release of the threads that recorded the changes.
        const uint32_t changed = changedElsewhere_.exchange(0, std::memory_order_acq_rel);
        for (int32_t i = 0; i < P::kEntryCount; ++i) {
            if (!(changed & (1u << i))) continue;
            // Host parameters are stored normalised, while the other entries are read as real
            // values, the same way showParameter receives them elsewhere.
            showParameter(i, i < P::kHostParameterCount ? table_->getNormalised(i) : table_->getReal(i));
        }
        // The clip hand-over: the audio side writes the next value only while
        // no reader is busy and after the request flag is raised again.
        table_->readerBusy().fetch_add(1, std::memory_order_acq_rel);
        if (clipLamp_) clipLamp_->setValue(table_->getReal(P::kClip) != 0.0f ? 1.0f : 0.0f);
        table_->readerBusy().fetch_sub(1, std::memory_order_acq_rel);
        table_->requestFlag().store(1, std::memory_order_release);
    }
    GuiEditor::idleTick();
}

void SplitcrushEditor::parameterChanged(int32_t index, float value) {
    if (!table_) return;
    // Other threads only record the change; opening reads everything anew.
    if (std::this_thread::get_id() != uiThread_.load(std::memory_order_relaxed)) {
        // Only indexes that have a bit in the mask are recorded; others still trigger a refresh,
        // and everything is read again at the next open.
        if (index >= 0 && index < P::kEntryCount) changedElsewhere_.fetch_or(1u << index, std::memory_order_release);
        requestRefresh();
        return;
    }
    // On the UI thread while closed the change is dropped, because openView reads every parameter
    // itself.
    if (!ready_) return;
    table_->beginUpdate();
    showParameter(index, value);
    table_->endUpdate();
    requestRefresh();
}

void SplitcrushEditor::showParameter(int32_t index, float value) {
    switch (index) {
        case P::kBand1Gain:
        case P::kBand2Gain:
        case P::kBand3Gain:
        case P::kBand4Gain:
        case P::kInputGain:
        case P::kOutputGain:
            // For parameters 0-5 the parameter index is also the index of its knob and field.
            if (knobs_[index]) knobs_[index]->setValue(value);
            if (fields_[index]) fields_[index]->setValue(value);
            break;
        case P::kShape:
            if (shapeGroup_) shapeGroup_->setValue(value);
            break;
        case P::kPreset:
            // Gains, In, Out and the curve live in the preset and change with it.
            loadPresetCopy();
            showPreset();
            // The gains, In, Out and the curve are shown from the table after the new preset has
            // been loaded.
            for (int32_t i = P::kBand1Gain; i <= P::kShape; ++i) showParameter(i, table_->getNormalised(i));
            break;
        case P::kEdit:
            if (editButton_) editButton_->setValue(value != 0.0f ? 1.0f : 0.0f);
            break;
        case P::kSolo:
            showSolo();
            break;
        case P::kDelete:
            // Create and Delete act only while pressed; a change of their parameter returns the
            // button to off.
            if (deleteButton_) deleteButton_->setValue(0.0f);
            break;
        case P::kCreate:
            if (createButton_) createButton_->setValue(0.0f);
            break;
        default:
            break;
    }
}

void SplitcrushEditor::dataChanged(int32_t index, const void* data, int32_t length, int32_t slot) {
    if (!table_ || !data || length <= 0) return;
    table_->beginUpdate();
    // The table is written before the copy is re-read, so the copy reflects the new block. The
    // widgets are updated only while the view is open.
    table_->setData(index, data, length, slot);
    if (index == P::kPresetList) {
        loadPresetCopy();
        if (ready_) {
            if (bandDisplay_) bandDisplay_->setBands(presetCopy_.edgeHz, presetCopy_.driveDb);
            if (nameLabel_) nameLabel_->setText(presetCopy_.name);
        }
    }
    table_->endUpdate();
    requestRefresh();
}

void SplitcrushEditor::sampleRateChanged(float rate) {
    // Rates that are zero, negative, NaN or infinite are dropped. A rate not yet taken is replaced
    // by the newer one, and only the newest reaches the display.
    if (rate > 0.0f && std::isfinite(rate)) pendingRate_.store(rate, std::memory_order_release);
    requestRefresh();
}

bool SplitcrushEditor::askPresetName() {
    // The buffer has room for 17 characters plus the terminator. The text is copied and terminated
    // again, and an empty name counts as a cancel.
    char name[sizeof typedName_] = {};
    if (!platform::askText(frame_ ? frame_->window() : nullptr, "Create", "Name of new Preset :",
                           "Don't forget to save your presets to disk!", name, sizeof name)) {
        return false;
    }
    std::memcpy(typedName_, name, sizeof typedName_);
    typedName_[sizeof typedName_ - 1] = '\0';
    return typedName_[0] != '\0';
}

bool SplitcrushEditor::confirmDelete() {
    // The question buffer has room for the format string plus a full name field; snprintf keeps
    // the text within the buffer in any case.
    char question[sizeof kDeleteQuestion + ShapePreset::kNameBytes];
    std::snprintf(question, sizeof question, kDeleteQuestion, presetCopy_.name);
    return platform::askYesNo(frame_ ? frame_->window() : nullptr, "Delete", question);
}

void SplitcrushEditor::valueChanged(Canvas* canvas, ValueWidget* widget) {
    if (!widget || !table_ || !ready_) return;
    const int32_t tag = widget->tag();
    const float v = widget->value();
    // Create and Delete open dialogs, so they are handled outside the update bracket that the
    // other tags use.
    if (tag == kTagCreate || tag == kTagDelete) {
        changePresetList(canvas, widget, tag == kTagCreate);
        return;
    }
    table_->beginUpdate();
    switch (tag) {
        case kTagPreset: {
            const int32_t n = table_->presetCount();
            // This rounds the slider position back to an index; for example, 0.25 × 64 + 0.5 =
            // 16.5, which gives 16. A value of 1.0 gives n, which the range check below rejects,
            // as it does the index already shown.
            const int32_t i = static_cast<int32_t>(v * static_cast<float>(n) + 0.5f);
            if (i != currentPreset_ && i >= 0 && i < n) {
                currentPreset_ = i;
                refreshAll(canvas);
            }
            break;
        }
        case kTagEdit: {
            effect_->applyParameter(P::kEdit, v);
            const int32_t width = wantedWidth();
            editAreaShown_ = width == kFullWidth;
            // The stored width changes even if the frame refuses the resize; the window is redrawn
            // only when the resize succeeds.
            rect_.right = static_cast<int16_t>(width);
            if (frame_ && frame_->resize(width, kHeight)) redrawAll();
            break;
        }
        case kTagBands:
            if (bandDisplay_) {
                // The table's preset is the newest: edits since the copy was
                // taken must not be written back over. Only the part dragged
                // is stored, as it was set.
                loadPresetCopy();
                const int32_t code = bandDisplay_->takeNotifyFlags();
                // The low four bits give the edge or band that was dragged. A negative code means
                // there is nothing to store, and when both flags are set the edge is the one
                // stored.
                const int32_t part = code & 0xF;
                bool store = false;
                if (code >= 0 && (code & BandDisplay::kNotifyEdge) && part < ShapePreset::kEdgeCount) {
                    // The display works in log2 of hertz; for example, a value of 10 is stored as
                    // 1024 Hz.
                    presetCopy_.edgeHz[part] = std::exp2(bandDisplay_->edge(part));
                    // kModify records which single part of the preset changed: the first-edge or
                    // first-drive code plus the part number.
                    table_->setReal(P::kModify, static_cast<float>(P::kModifyFirstEdge + part));
                    store = true;
                } else if (code >= 0 && (code & BandDisplay::kNotifyDrive) && part < ShapePreset::kBandCount) {
                    presetCopy_.driveDb[part] = bandDisplay_->drive(part);
                    table_->setReal(P::kModify, static_cast<float>(P::kModifyFirstDrive + part));
                    store = true;
                }
                if (store) table_->setData(P::kPresetList, &presetCopy_, ShapePreset::kByteSize, currentPreset_);
                // The solo follows the selected band.
                if (table_->getReal(P::kSolo) >= 0.0f && bandDisplay_->selectedBand() >= 0) {
                    effect_->applyParameter(P::kSolo, static_cast<float>(bandDisplay_->selectedBand()));
                }
            }
            break;
        case kTagSolo:
            if (v == 0.0f) {
                if (bandDisplay_) bandDisplay_->setSoloHighlight(false);
                // Switching Solo off sends -1, the value that showSolo reads as no solo.
                effect_->applyParameter(P::kSolo, -1.0f);
            } else if (bandDisplay_) {
                bandDisplay_->setSoloHighlight(true);
                // Switching Solo on with no band selected selects band 0, so the solo always has a
                // band to point to.
                if (bandDisplay_->selectedBand() < 0) bandDisplay_->selectBand(0);
                effect_->applyParameter(P::kSolo, static_cast<float>(bandDisplay_->selectedBand()));
            }
            break;
        case kTagShape:
            // The curve is snapped to one of the group's five steps before the host is told.
            effect_->applyAndReportParameter(P::kShape, shapeValue(v));
            break;
        default:
            // Tags 1-6 map to parameters 0-5.
            if (tag >= kTagFirstGain && tag <= kTagLastGain) effect_->applyAndReportParameter(tag - kTagFirstGain, v);
            break;
    }
    table_->endUpdate();
    // A dialog's message loop may have closed the editor meanwhile.
    if (canvas && ready_) widget->redrawIfNeeded(canvas);
}

// Create or Delete: the question is asked first, with the table open to the
// audio side all the while; only the list change is bracketed as an update.
void SplitcrushEditor::changePresetList(Canvas* canvas, ValueWidget* widget, bool create) {
    const int32_t parameter = create ? P::kCreate : P::kDelete;
    effect_->applyParameter(parameter, widget->value());
    const bool confirmed = create ? askPresetName() : confirmDelete();
    // The dialog's message loop may have closed the editor meanwhile.
    if (!ready_ || !table_) {
        effect_->applyParameter(parameter, 0.0f);
        return;
    }
    table_->beginUpdate();
    // The list changes only when the dialog answer was yes or OK and the effect accepted the
    // change. After that the index is clamped again and every widget is refreshed.
    if (confirmed && (create ? splitcrush_->createPreset(typedName_) : splitcrush_->deletePreset())) {
        currentPreset_ = presetIndex();
        refreshAll(canvas);
    }
    effect_->applyParameter(parameter, 0.0f);
    table_->endUpdate();
    if (canvas && ready_) widget->redrawIfNeeded(canvas);
}

// The current preset, limited to the presets that exist.
int32_t SplitcrushEditor::presetIndex() const {
    // This clamps the stored index to the list; for example, 70 with 64 presets gives 63, and -1
    // gives 0.
    return std::min(std::max(table_->currentPresetIndex(), 0), table_->presetCount() - 1);
}

void SplitcrushEditor::refreshAll(Canvas* canvas) {
    if (!table_ || !effect_) return;
    const int32_t n = table_->presetCount();
    // The new preset index is reported to the host first, in the same normalised form the slider
    // uses.
    effect_->applyAndReportParameter(P::kPreset, static_cast<float>(currentPreset_) / static_cast<float>(n));
    const bool drawing = canvas && ready_;
    if (drawing && nameLabel_) nameLabel_->redrawIfNeeded(canvas);
    // The preset's gains, In and Out are pushed to the effect and the host as normalised
    // parameters 0-5, and the curve follows them.
    const float fields[kGainCount] = {presetCopy_.bandGainDb[0], presetCopy_.bandGainDb[1], presetCopy_.bandGainDb[2],
                                      presetCopy_.bandGainDb[3], presetCopy_.inputGainDb,   presetCopy_.outputGainDb};
    for (int32_t i = 0; i < kGainCount; ++i) {
        effect_->applyAndReportParameter(i, table_->toNormalised(i, fields[i]));
        if (drawing && fields_[i]) fields_[i]->redrawIfNeeded(canvas);
        if (drawing && knobs_[i]) knobs_[i]->redrawIfNeeded(canvas);
    }
    effect_->applyAndReportParameter(P::kShape, table_->toNormalised(P::kShape, static_cast<float>(presetCopy_.curve)));
    // The curve buttons and the band display are redrawn only when the edit area is shown.
    if (drawing && editAreaShown_) {
        if (shapeGroup_) shapeGroup_->redrawIfNeeded(canvas);
        if (bandDisplay_) bandDisplay_->redrawIfNeeded(canvas);
    }
}

}  // namespace plug
