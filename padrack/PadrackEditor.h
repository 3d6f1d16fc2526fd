// The drum instrument's editor: twelve pads in two rows of six, each with a
// button that auditions and selects it, a lamp, its name from the kit and a
// volume and a tune slider; the selected pad's velocity-sensitivity and pan
// knobs with their texts, the master volume and the version splash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "padrack/KitObserver.h"
#include "padrack/PadrackParameters.h"
#include "toolkit/Color.h"
#include "toolkit/GuiEditor.h"
#include "toolkit/PictureSet.h"
#include "toolkit/ValueListener.h"

namespace plug {

class AnimatedKnob;
class MomentaryButton;
class PadLamp;
class Padrack;
class ParameterTextField;
class Picture;
class Slider;
class TextField;
class VersionSplash;
class WidgetContainer;

class PadrackEditor : public GuiEditor, public ValueListener, public KitObserver {
public:
    // Tags 0-25 are the parameters the widget shows.
    enum Tag : int32_t {
        kTagMasterVolume = PadrackParam::kMasterVolume,
        kTagVelocity = PadrackParam::kVelocitySensitivity,
        kTagPadVolumeFirst = PadrackParam::kPadVolumeFirst,
        kTagPadTuneFirst = PadrackParam::kPadTuneFirst,
        kTagPadButtonFirst = 38,
        kTagPadLampFirst = 50,
        kTagPadNameFirst = 62,
        kTagPan = 74,
        kTagSplash = 1000000,
    };
    static constexpr int32_t kFirstPicture = 231;
    static constexpr int32_t kPictureCount = 32;
    // The plug-in's version as the splash's version word (major << 16 | minor << 4 | patch).
    static constexpr uint32_t kVersionWord = PLUG_PADRACK_VERSION_WORD;
    static constexpr Color kDefaultTextColor{210, 210, 240, 0};
    static constexpr Color kSplashTextColor{167, 235, 249, 0};
    // Lamp values: the selected pad sounding and silent, another pad sounding and silent.
    static constexpr float kLampSelectedSounding = 1.0f;
    static constexpr float kLampSelected = 0.67f;
    static constexpr float kLampSounding = 0.34f;
    static constexpr float kLampOff = 0.0f;
    // Shown for a pad without samples.
    static constexpr const char* kNoSampleName = "XXX";
    // A pad whose samples were all refused shows its name after this mark, in this colour.
    static constexpr const char* kMissingMark = "?";
    static constexpr Color kMissingTextColor{255, 90, 90, 0};

    // UI thread. Registers itself as the instrument's editor and kit observer.
    explicit PadrackEditor(Padrack* instrument);
    // UI thread: the instrument's editor maker; the editor registers itself.
    static void attachTo(Padrack& instrument);
    ~PadrackEditor() override;

    int32_t openView(void* parentWindow) override;
    void closeView() override;
    // UI thread: the refresh the instrument asked for, then the lamps.
    void idleTick() override;
    // UI thread: every widget from the instrument's parameters, then the pads.
    void refreshWidgets() override;
    // UI thread: lamps, the pan of the selected pad and the pad names.
    void refreshPads();
    // UI thread.
    void valueChanged(Canvas* canvas, ValueWidget* widget) override;
    void kitLoaded() override;

    // The colour of a pad name of voice group `group` (0: the default text colour).
    static Color groupColour(int32_t group);
    // The pan text of a pan value: "<C>", "L n" or "R n".
    static void formatPan(float value, char* text, size_t capacity);

    bool isOpen() const { return open_; }
    int32_t selectedPad() const { return selectedPad_; }
    bool kitChanged() const { return kitChanged_; }
    // Widgets while open, null otherwise (or out of range).
    AnimatedKnob* velocityKnob() const { return velocityKnob_; }
    AnimatedKnob* panKnob() const { return panKnob_; }
    Slider* masterSlider() const { return masterSlider_; }
    ParameterTextField* velocityText() const { return velocityText_; }
    ParameterTextField* masterText() const { return masterText_; }
    TextField* panText() const { return panText_; }
    WidgetContainer* sliderContainer() const { return sliders_; }
    VersionSplash* splash() const { return splash_; }
    Slider* padVolumeSlider(int32_t pad) const { return inPad(pad) ? volumeSliders_[pad] : nullptr; }
    Slider* padTuneSlider(int32_t pad) const { return inPad(pad) ? tuneSliders_[pad] : nullptr; }
    MomentaryButton* padButton(int32_t pad) const { return inPad(pad) ? buttons_[pad] : nullptr; }
    PadLamp* padLamp(int32_t pad) const { return inPad(pad) ? lamps_[pad] : nullptr; }
    TextField* padName(int32_t pad) const { return inPad(pad) ? names_[pad] : nullptr; }

private:
    static bool inPad(int32_t pad) { return pad >= 0 && pad < kPadrackPadCount; }
    Picture* picture(int32_t id) const;
    bool buildWidgets();
    bool defineGroups();
    void forgetWidgets();
    void selectPad(int32_t pad);
    void showLamps();
    void showPanText();

    Padrack* instrument_;
    PictureSet pictures_;
    bool open_ = false;
    int32_t selectedPad_ = 0;
    bool kitChanged_ = true;

    AnimatedKnob* velocityKnob_ = nullptr;
    AnimatedKnob* panKnob_ = nullptr;
    Slider* masterSlider_ = nullptr;
    ParameterTextField* velocityText_ = nullptr;
    ParameterTextField* masterText_ = nullptr;
    TextField* panText_ = nullptr;
    WidgetContainer* sliders_ = nullptr;
    VersionSplash* splash_ = nullptr;
    Slider* volumeSliders_[kPadrackPadCount] = {};
    Slider* tuneSliders_[kPadrackPadCount] = {};
    MomentaryButton* buttons_[kPadrackPadCount] = {};
    PadLamp* lamps_[kPadrackPadCount] = {};
    TextField* names_[kPadrackPadCount] = {};
};

}  // namespace plug
