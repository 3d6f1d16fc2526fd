/*
 * Keeps a control's value state and decides redraws by comparing the value with the value last
 * drawn, besides the redraw mark. The background picture is retained for the widget's lifetime and
 * swapped by retaining the new one before releasing the old. noteClickEnd records the time and
 * point of a click that moved nothing, using the frame's tick count, and the next isSecondClick
 * uses up that record.
 */
#include "toolkit/ValueWidget.h"

#include <cstdlib>

#include "toolkit/GuiEditor.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/Picture.h"
#include "toolkit/ValueListener.h"
#include "toolkit/platform/System.h"

namespace plug {

ValueWidget::ValueWidget(const Rect& size, ValueListener* listener, int32_t tag, Picture* background)
    : Widget(size), listener_(listener), tag_(tag), background_(background) {
    if (background_) background_->retain();
}

ValueWidget::~ValueWidget() {
    if (background_) background_->release();
}

bool ValueWidget::needsRedraw() const { return value_ != drawnValue_ || redrawMark_; }

void ValueWidget::markForRedraw(bool flag) {
    redrawMark_ = flag;
    if (!flag) {
        drawnValue_ = value_;
    } else {
        // Picks a drawn value that surely differs from the current one: 0.3 gives -1 and -1 gives
        // 0. So needsRedraw answers true from the value comparison alone, while the value stays as
        // it is, until the drawn value is synced again.
        drawnValue_ = value_ == -1.0f ? 0.0f : -1.0f;
    }
}

bool ValueWidget::keepResponsive() {
    // Read once into a local, because the idle call may detach this widget, and detaching sets
    // frame_ to null.
    EditorFrame* frame = frame_;
    if (!frame || !frame->isOpen()) return false;
    // The frame stays allocated while it dispatches the click that led here,
    // even when the host closes the editor during its idle call.
    if (GuiEditor* editor = frame->editor()) editor->idleWhileTracking();
    return frame->isOpen();
}

namespace {
// Farthest the second click of a double click may be from the first, each way.
constexpr int32_t kDoubleClickSlop = 4;
}  // namespace

bool ValueWidget::isSecondClick(Point where) {
    if (!frame_ || !clickRecorded_) return false;
    clickRecorded_ = false;
    // Unsigned subtraction survives the tick counter wrapping: a click at 0xFFFFFFF0 and a press
    // at 0x10 give an elapsed 32.
    const uint32_t elapsed = frame_->tickCount() - lastClickTime_;
    return elapsed < platform::doubleClickTimeMs() && std::abs(where.h - lastClickPoint_.h) <= kDoubleClickSlop &&
           std::abs(where.v - lastClickPoint_.v) <= kDoubleClickSlop;
}

void ValueWidget::noteClickEnd(Point where, bool moved) {
    clickRecorded_ = !moved && frame_;
    lastClickTime_ = frame_ ? frame_->tickCount() : 0;
    lastClickPoint_ = where;
}

void ValueWidget::resetToDefault(Canvas* canvas) {
    setValue(defaultValue_);
    // Silent when the default equals the value last drawn and no redraw is pending.
    if (needsRedraw() && listener_) listener_->valueChanged(canvas, this);
}

void ValueWidget::setValue(float value) { value_ = value; }
float ValueWidget::value() const { return value_; }
void ValueWidget::setMinimum(float value) { minimum_ = value; }
float ValueWidget::minimum() const { return minimum_; }
void ValueWidget::setMaximum(float value) { maximum_ = value; }
float ValueWidget::maximum() const { return maximum_; }
void ValueWidget::setDrawnValue(float value) { drawnValue_ = value; }
float ValueWidget::drawnValue() const { return drawnValue_; }
void ValueWidget::setDefaultValue(float value) { defaultValue_ = value; }
float ValueWidget::defaultValue() const { return defaultValue_; }
void ValueWidget::setTag(int32_t tag) { tag_ = tag; }

void ValueWidget::setBackgroundPicture(Picture* picture) {
    // Retaining before releasing keeps the picture alive when the same one is set again.
    if (picture) picture->retain();
    if (background_) background_->release();
    background_ = picture;
}

Picture* ValueWidget::backgroundPicture() const { return background_; }
void ValueWidget::setWheelStep(float step) { wheelStep_ = step; }
float ValueWidget::wheelStep() const { return wheelStep_; }

void ValueWidget::clampValue() {
    // The maximum is applied first, so with a minimum of 1 above a maximum of 0, a value of 0.5
    // ends at 1.
    if (value_ > maximum_) value_ = maximum_;
    if (value_ < minimum_) value_ = minimum_;
}

}  // namespace plug
