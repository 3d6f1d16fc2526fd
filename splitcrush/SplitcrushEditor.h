// The distortion's editor: on the left the band gain, In and Out knobs with
// their fields, the shape-preset slider with the preset's name and the clip
// lamp; on the right, shown with Edit, the band display, the transfer-curve
// buttons and Solo, Create and Delete.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "splitcrush/ShapePreset.h"
#include "splitcrush/SplitcrushEditorLink.h"
#include "toolkit/GuiEditor.h"
#include "toolkit/PictureSet.h"
#include "toolkit/ValueListener.h"

namespace plug {

class AboutView;
class AnimatedKnob;
class BandDisplay;
class NumberField;
class Picture;
class RadioGroup;
class Slider;
class SplitcrushEffect;
class SplitcrushParameters;
class TextLabel;
class ToggleButton;

class SplitcrushEditor : public GuiEditor, public ValueListener, public SplitcrushEditorLink {
public:
    enum Tag : int32_t {
        kTagAbout = 0,
        kTagFirstGain = 1,  // 1-6: parameters 0-5, knob and field alike
        kTagLastGain = 6,
        kTagPreset = 7,
        kTagEdit = 8,
        kTagBands = 9,
        kTagSolo = 10,
        kTagShape = 11,
        kTagDelete = 12,
        kTagCreate = 13,
        kTagClip = 14,
    };
    static constexpr int32_t kFirstPicture = 1000;
    static constexpr int32_t kPictureCount = 13;
    static constexpr int32_t kFullWidth = 730;
    static constexpr int32_t kHalfWidth = 365;
    static constexpr int32_t kHeight = 213;
    static constexpr int32_t kGainCount = 6;

    // UI thread. Registers itself as the effect's editor.
    SplitcrushEditor(SplitcrushEffect* effect, SplitcrushParameters* table);
    // UI thread: the effect's editor maker.
    static SplitcrushEditorLink* attachTo(SplitcrushEffect& effect, SplitcrushParameters& table);
    ~SplitcrushEditor() override;

    // UI thread.
    int32_t openView(void* parentWindow) override;
    void closeView() override;
    void idleTick() override;
    // Any thread: on the thread that opened the view the widgets follow at
    // once; from others, and while closed, the next idle or open shows it.
    void parameterChanged(int32_t index, float value) override;
    // UI thread: hands a data block to the table and shows what it changed.
    virtual void dataChanged(int32_t index, const void* data, int32_t length, int32_t slot);
    // Any thread: only stored; the band display takes it at the next idle.
    void sampleRateChanged(float rate) override;
    // UI thread: the name dialog and the delete question; true for OK and yes.
    virtual bool askPresetName();
    virtual bool confirmDelete();
    // UI thread.
    void valueChanged(Canvas* canvas, ValueWidget* widget) override;
    void refreshAll(Canvas* canvas);
    void changePresetList(Canvas* canvas, ValueWidget* widget, bool create);
    int32_t presetIndex() const;

    bool isOpen() const { return ready_; }
    bool editAreaShown() const { return editAreaShown_; }
    int32_t currentPreset() const { return currentPreset_; }
    const ShapePreset& presetCopy() const { return presetCopy_; }
    const char* typedName() const { return typedName_; }
    // The widgets, null while closed.
    AnimatedKnob* knob(int32_t parameter) const { return validGain(parameter) ? knobs_[parameter] : nullptr; }
    NumberField* field(int32_t parameter) const { return validGain(parameter) ? fields_[parameter] : nullptr; }
    Slider* presetSlider() const { return slider_; }
    ToggleButton* editButton() const { return editButton_; }
    ToggleButton* soloButton() const { return soloButton_; }
    ToggleButton* createButton() const { return createButton_; }
    ToggleButton* deleteButton() const { return deleteButton_; }
    ToggleButton* clipLamp() const { return clipLamp_; }
    RadioGroup* shapeGroup() const { return shapeGroup_; }
    TextLabel* nameLabel() const { return nameLabel_; }
    BandDisplay* bandDisplay() const { return bandDisplay_; }

private:
    static bool validGain(int32_t i) { return i >= 0 && i < kGainCount; }
    Picture* picture(int32_t id) const;
    bool buildWidgets();
    void forgetWidgets();
    // UI thread: moves the widgets of parameter `index` to `value` (normalised).
    void showParameter(int32_t index, float value);
    void loadPresetCopy();
    void showPreset();
    void showSolo();
    // The width the Edit parameter asks for.
    int32_t wantedWidth();

    SplitcrushEffect* splitcrush_;
    SplitcrushParameters* table_;
    PictureSet pictures_;
    bool ready_ = false;
    bool editAreaShown_ = true;
    int32_t currentPreset_ = 0;
    ShapePreset presetCopy_;
    char typedName_[ShapePreset::kMaxTypedNameChars + 1] = {};
    char versionLine_[96] = {};
    // The thread that opened the view; parameters changed on other threads
    // (one bit each) and the latest rate wait for the next idle. Relaxed for
    // the id: a thread compares it only with its own.
    std::atomic<std::thread::id> uiThread_{};
    std::atomic<uint32_t> changedElsewhere_{0};
    std::atomic<float> pendingRate_{0.0f};
    float sampleRate_ = 44100.0f;

    AboutView* about_ = nullptr;
    AnimatedKnob* knobs_[kGainCount] = {};
    NumberField* fields_[kGainCount] = {};
    Slider* slider_ = nullptr;
    ToggleButton* editButton_ = nullptr;
    ToggleButton* soloButton_ = nullptr;
    ToggleButton* createButton_ = nullptr;
    ToggleButton* deleteButton_ = nullptr;
    ToggleButton* clipLamp_ = nullptr;
    RadioGroup* shapeGroup_ = nullptr;
    TextLabel* nameLabel_ = nullptr;
    BandDisplay* bandDisplay_ = nullptr;
};

}  // namespace plug
