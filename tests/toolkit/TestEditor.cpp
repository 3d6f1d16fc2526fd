/*
 * Builds a four-parameter test effect and its editor. The effect stores parameter values and
 * passes each applied value on to its editor. When the view opens, the editor builds three bars
 * and a film-strip knob. Widget tags equal parameter indices, so widgets read the effect's values
 * on opening and on refresh, and send user changes back through applyAndReportParameter.
 */
#include "tests/toolkit/TestEditor.h"

#include "tests/toolkit/TestSupport.h"
#include "toolkit/Canvas.h"
#include "toolkit/EditorFrame.h"

namespace plug::test {

ToolkitTestEffect::ToolkitTestEffect(HostCallback callback) : EffectBase(callback, 1, kTestParameterCount) {}

bool ToolkitTestEffect::initialize() {
    new ToolkitTestEditor(this);  // attaches itself; the effect owns it
    return true;
}

void ToolkitTestEffect::processAdd(float**, float**, int32_t) {}

void ToolkitTestEffect::applyParameter(int32_t index, float value) {
    // Out-of-range indices are ignored, so values_ is only written within its four slots.
    if (index < 0 || index >= kTestParameterCount) return;
    values_[index] = value;
    if (editor_) editor_->parameterChanged(index, value);
}

float ToolkitTestEffect::parameterValue(int32_t index) {
    return index >= 0 && index < kTestParameterCount ? values_[index] : 0.0f;
}

AbiWord ToolkitTestEffect::vendorCall(int32_t index, AbiWord value, void* ptr, float option) {
    return forwardMouseWheel(index, value, option);
}

StripKnob::StripKnob(const Rect& size, ValueListener* listener, int32_t tag, Picture* strip)
    : ValueWidget(size, listener, tag, strip) {}

void StripKnob::draw(Canvas* canvas) {
    const int32_t frameHeight = size_.height();
    // The frame count is the strip height divided by the knob height. For example, a 320-pixel
    // strip on a 32-pixel knob gives 10 frames. With no picture or a zero height it is 0, and
    // nothing is drawn.
    const int32_t frames = background_ && frameHeight > 0 ? background_->height() / frameHeight : 0;
    if (frames > 0) {
        float v = value_ < 0.0f ? 0.0f : (value_ > 1.0f ? 1.0f : value_);
        // Rounds to the nearest frame. With 10 frames, value 0.5 gives 0.5*9+0.5=5.0, so frame 5
        // is drawn from offset 5*frameHeight.
        const int32_t frame = static_cast<int32_t>(v * static_cast<float>(frames - 1) + 0.5f);
        background_->drawTransparent(canvas, size_, Point(0, frame * frameHeight));
    }
    markForRedraw(false);
}

ToolkitTestEditor::ToolkitTestEditor(EffectBase* effect)
    : GuiEditor(effect), pictures_(kTestBackgroundId, 2) {
    rect_.bottom = static_cast<int16_t>(pictures_.height(kTestBackgroundId));
    rect_.right = static_cast<int16_t>(pictures_.width(kTestBackgroundId));
    // A missing or empty background picture falls back to a fixed default size.
    if (rect_.bottom <= 0 || rect_.right <= 0) rect_ = ViewRect{0, 0, 120, 240};
}

int32_t ToolkitTestEditor::openView(void* parentWindow) {
    GuiEditor::openView(parentWindow);
    if (!createFrame(parentWindow)) return 0;
    frame_->setBackground(pictures_.background());
    const Color colours[3] = {Color(120, 200, 140), Color(81, 162, 200), Color(240, 150, 60)};
    for (int32_t i = 0; i < 3; ++i) {
        widgets_[i] = new BarWidget(Rect(21, 35 + i * 26, 159, 49 + i * 26), this, i, colours[i]);
    }
    widgets_[3] = new StripKnob(Rect(198, 2, 230, 34), this, 3, pictures_.picture(kTestKnobId));
    for (ValueWidget* w : widgets_) {
        w->setValue(effect_->parameterValue(w->tag()));
        frame_->addWidget(w);
    }
    return 1;
}

void ToolkitTestEditor::closeView() {
    destroyFrame();
    // Cleared so that refreshWidgets, which skips null entries, never reaches widgets of a closed
    // view.
    for (ValueWidget*& w : widgets_) w = nullptr;
}

void ToolkitTestEditor::refreshWidgets() {
    if (!frame_) return;
    for (ValueWidget* w : widgets_) {
        if (w) w->setValue(effect_->parameterValue(w->tag()));
    }
}

void ToolkitTestEditor::valueChanged(Canvas*, ValueWidget* widget) {
    if (widget) effect_->applyAndReportParameter(widget->tag(), widget->value());
}

}  // namespace plug::test
