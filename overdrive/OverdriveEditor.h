// The overdrive's editor: four film-strip knobs, two sliders, six value
// fields, the speaker switch, the style menu with its button, the harmonic
// spectrum and the about view, bound both ways to the effect's parameters.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "overdrive/OverdriveParameters.h"
#include "toolkit/GuiEditor.h"
#include "toolkit/PictureSet.h"
#include "toolkit/ValueListener.h"

namespace plug {

class AboutView;
class AnimatedKnob;
class OverdriveEffect;
class NumberField;
class Picture;
class PopupMenu;
class Slider;
class SpectrumDisplay;
class ToggleButton;

class OverdriveEditor : public GuiEditor, public ValueListener {
public:
    // Widget tags.
    enum Tag : int32_t {
        kTagAbout = 0,
        kTagBassKnob = 1,
        kTagBassField = 2,
        kTagMidKnob = 3,
        kTagMidField = 4,
        kTagHiKnob = 5,
        kTagHiField = 6,
        kTagDriveKnob = 7,
        kTagDriveField = 8,
        kTagInputSlider = 9,
        kTagInputField = 10,
        kTagOutputSlider = 11,
        kTagOutputField = 12,
        kTagSpeaker = 13,
        kTagStyleMenu = 14,
        kTagMenuButton = 15,
        kTagSpectrum = 16,
    };
    static constexpr int32_t kFirstPicture = 1000;
    static constexpr int32_t kPictureCount = 11;
    static constexpr int32_t kSpectrumColumns = 185;

    // UI thread. Registers itself as the effect's editor.
    OverdriveEditor(EffectBase* effect, OverdriveParameters* store);
    // UI thread: the effect's editor maker; the editor registers itself.
    static void attachTo(OverdriveEffect& effect, OverdriveParameters& store);
    ~OverdriveEditor() override;

    int32_t openView(void* parentWindow) override;
    void closeView() override;
    void idleTick() override;
    // Any thread that sets a parameter: on the editor's own thread the widgets
    // move at once; from any other thread (host automation) the change is
    // only recorded, and the next idle moves them.
    void parameterChanged(int32_t index, float value) override;
    // UI thread.
    void valueChanged(Canvas* canvas, ValueWidget* widget) override;

    // The value fields' texts by tag.
    static void formatValue(float value, char* text, size_t capacity, int32_t tag);

    void computeSpectrum();
    bool isOpen() const { return open_; }
    const float* spectrumValues() const { return spectrum_; }

    AnimatedKnob* knob(int32_t parameter) const;
    NumberField* field(int32_t parameter) const;
    Slider* slider(int32_t parameter) const;
    ToggleButton* speakerSwitch() const { return speaker_; }
    ToggleButton* menuButton() const { return menuButton_; }
    PopupMenu* styleMenu() const { return styleMenu_; }
    SpectrumDisplay* spectrumDisplay() const { return spectrumDisplay_; }
    AboutView* aboutView() const { return about_; }

private:
    static void formatField(float value, char* text, size_t capacity, void* tag);
    Picture* picture(int32_t id) const;
    bool buildWidgets();
    void forgetWidgets();
    void openStyleMenu(Canvas* canvas);
    // UI thread.
    void showParameter(int32_t index, float value);

    OverdriveParameters* store_;
    PictureSet pictures_;
    AboutView* about_ = nullptr;
    bool open_ = false;
    // The thread that opened the view, read by every thread that sets a
    // parameter (the audio thread too, so it must not lock), and the
    // parameters other threads changed since the last idle (one bit each).
    // Relaxed: a thread compares it only with its own id, and the opening
    // thread sees its own store.
    std::atomic<std::thread::id> uiThread_{};
    static_assert(std::atomic<std::thread::id>::is_always_lock_free, "read on the audio thread");
    std::atomic<uint32_t> changedElsewhere_{0};
    AnimatedKnob* knobs_[4] = {};
    Slider* sliders_[2] = {};
    NumberField* fields_[6] = {};
    ToggleButton* speaker_ = nullptr;
    ToggleButton* menuButton_ = nullptr;
    PopupMenu* styleMenu_ = nullptr;
    SpectrumDisplay* spectrumDisplay_ = nullptr;
    float spectrum_[kSpectrumColumns] = {};
};

}  // namespace plug
