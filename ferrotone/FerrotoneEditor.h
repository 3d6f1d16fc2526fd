// The tape saturator's editor: film-strip knobs with a text field each, the
// tape-speed switch, the three meter-source buttons as a radio group, two
// needle meters fed from the engine's readings and the about view.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "toolkit/GuiEditor.h"
#include "toolkit/PictureSet.h"
#include "toolkit/ValueListener.h"

namespace plug {

class AboutTextView;
class AnimatedKnob;
class FerrotoneEffect;
class FerrotoneParameterTable;
class NeedleMeter;
class NumberEntry;
class Picture;
class PositionSwitch;
class RadioGroup;
class ValueDisplay;

class FerrotoneEditor : public GuiEditor, public ValueListener {
public:
    enum Tag : int32_t {
        kTagAbout = 0,
        kTagGainInKnob = 1,
        kTagGainOutKnob = 2,
        kTagHighFrequencyKnob = 3,
        kTagSpeedSwitch = 4,
        kTagDriveKnob = 5,
        kTagMeterSource = 6,
        kTagGainInField = 9,
        kTagDriveField = 10,
        kTagHighFrequencyField = 11,
        kTagGainOutField = 12,
        kTagCharacteristicsKnob = 13,
        kTagCharacteristicsField = 14,
    };
    // Members of the meter-source group, left to right on the panel.
    enum MeterSource : int32_t { kSourceInput = 0, kSourceTape = 1, kSourceOutput = 2, kSourceCount = 3 };
    static constexpr int32_t kFirstPicture = 1001;
    static constexpr int32_t kPictureCount = 13;

    // UI thread. Registers itself as the effect's editor.
    FerrotoneEditor(EffectBase* effect, FerrotoneParameterTable* table);
    // UI thread: the effect's editor maker; the editor registers itself.
    static void attachTo(FerrotoneEffect& effect, FerrotoneParameterTable& table);
    ~FerrotoneEditor() override;

    int32_t openView(void* parentWindow) override;
    void closeView() override;
    // UI thread: moves the needles to the engine's latest readings.
    void idleTick() override;
    // Any thread that sets a parameter: on the editor's own thread the widgets
    // move at once; from any other thread the change is only recorded, and
    // the next idle moves them.
    void parameterChanged(int32_t index, float value) override;
    // UI thread.
    void valueChanged(Canvas* canvas, ValueWidget* widget) override;

    bool isOpen() const { return open_; }
    // The widgets of host parameter `parameter` (0..5); null while closed or
    // where it has none.
    AnimatedKnob* knob(int32_t parameter) const;
    NumberEntry* field(int32_t parameter) const;
    PositionSwitch* speedSwitch() const { return speedSwitch_; }
    ValueDisplay* speedDisplay() const { return speedDisplay_; }
    RadioGroup* meterSource() const { return meterSource_; }
    NeedleMeter* meter(int32_t side) const { return side == 0 || side == 1 ? meters_[side] : nullptr; }
    AboutTextView* aboutView() const { return about_; }

private:
    Picture* picture(int32_t id) const;
    bool buildWidgets();
    void forgetWidgets();
    // UI thread.
    void showParameter(int32_t index, float value);
    void showMeterSource();
    void selectMeterSource(int32_t source);

    FerrotoneParameterTable* table_;
    PictureSet pictures_;
    bool open_ = false;
    // The thread that opened the view, compared by every thread that sets a
    // parameter, and the parameters other threads changed since the last idle
    // (one bit each). Relaxed: a thread compares the id only with its own.
    std::atomic<std::thread::id> uiThread_{};
    static_assert(std::atomic<std::thread::id>::is_always_lock_free, "read on any host thread");
    std::atomic<uint32_t> changedElsewhere_{0};
    char versionLine_[96] = {};
    AboutTextView* about_ = nullptr;
    AnimatedKnob* knobs_[6] = {};
    NumberEntry* fields_[6] = {};
    PositionSwitch* speedSwitch_ = nullptr;
    ValueDisplay* speedDisplay_ = nullptr;
    RadioGroup* meterSource_ = nullptr;
    NeedleMeter* meters_[2] = {};
};

}  // namespace plug
