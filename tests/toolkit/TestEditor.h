// A minimal plug-in with an editor: a background picture, three bars and a
// film-strip knob bound to its four parameters. It shows the editor path end
// to end (headless PNG rendering, live windows) before the real editors exist.
#pragma once

#include <cstdint>

#include "shell/EffectBase.h"
#include "toolkit/GuiEditor.h"
#include "toolkit/PictureSet.h"
#include "toolkit/ValueListener.h"
#include "toolkit/ValueWidget.h"

namespace plug::test {

constexpr int32_t kTestParameterCount = 4;
constexpr int32_t kTestBackgroundId = 100;
constexpr int32_t kTestKnobId = 101;

class ToolkitTestEffect : public EffectBase {
public:
    explicit ToolkitTestEffect(HostCallback callback);
    bool initialize() override;
    void processAdd(float** inputs, float** outputs, int32_t frames) override;
    void applyParameter(int32_t index, float value) override;
    float parameterValue(int32_t index) override;
    AbiWord vendorCall(int32_t index, AbiWord value, void* ptr, float option) override;

private:
    float values_[kTestParameterCount] = {0.25f, 0.5f, 0.75f, 0.4f};
};

// A knob drawn from a film strip of square frames, its value picking the frame.
class StripKnob : public ValueWidget {
public:
    StripKnob(const Rect& size, ValueListener* listener, int32_t tag, Picture* strip);
    void draw(Canvas* canvas) override;
};

class ToolkitTestEditor : public GuiEditor, public ValueListener {
public:
    explicit ToolkitTestEditor(EffectBase* effect);
    int32_t openView(void* parentWindow) override;
    void closeView() override;
    void refreshWidgets() override;
    void valueChanged(Canvas* canvas, ValueWidget* widget) override;

private:
    PictureSet pictures_;
    ValueWidget* widgets_[kTestParameterCount] = {};
};

}  // namespace plug::test
