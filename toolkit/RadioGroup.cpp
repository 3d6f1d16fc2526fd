/*
 * Creates one RadioButton per picture, each with this group as its listener and its index as its
 * tag. A member's change comes back through valueChanged, which selects that member alone and sets
 * the group value to its tag times the step. setValue maps a value back to a member by thresholds
 * halfway between members.
 */
#include "toolkit/RadioGroup.h"

#include <algorithm>

#include "toolkit/Canvas.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

RadioGroup::RadioGroup(const Rect& size, ValueListener* listener, int32_t tag, int32_t count, const int32_t* x,
                       const int32_t* y, Picture* const* pictures)
    : ValueWidget(size, listener, tag, nullptr) {
    // The arrays hold `count` entries; fewer than two members are spaced as two.
    count = std::max(count, 0);
    // With 4 members the step is 1/3, so the members sit at 0, 0.333, 0.667 and 1.
    step_ = 1.0f / static_cast<float>(std::max(count, 2) - 1);
    members_.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Picture* picture = pictures ? pictures[i] : nullptr;
        const int32_t left = x ? x[i] : 0;
        const int32_t top = y ? y[i] : 0;
        const int32_t width = picture ? picture->width() : 0;
        // Each member's picture holds two states stacked, so the button is half the picture's
        // height.
        const int32_t height = picture ? picture->height() / 2 : 0;
        members_.push_back(new RadioButton(Rect(left, top, left + width, top + height), this, i, picture));
    }
    if (!members_.empty()) members_[0]->setValue(1.0f);
}

RadioGroup::~RadioGroup() {
    for (RadioButton* m : members_) m->releaseRef();
}

RadioButton* RadioGroup::member(int32_t index) const {
    return index >= 0 && index < memberCount() ? members_[static_cast<size_t>(index)] : nullptr;
}

void RadioGroup::setOwnerFrame(EditorFrame* frame) {
    ValueWidget::setOwnerFrame(frame);
    for (RadioButton* m : members_) m->setOwnerFrame(frame);
}

void RadioGroup::draw(Canvas* canvas) {
    for (RadioButton* m : members_) m->draw(canvas);
    markForRedraw(false);
}

void RadioGroup::handleMouseDown(Canvas* canvas, Point where) {
    if (!canvas || !clickable_) return;
    // A member's click may end in a closed frame; keep the group while it runs.
    addRef();
    beginWidgetGesture(this);
    bool open = true;
    for (RadioButton* m : members_) {
        // Clicks go only to members whose rectangle holds the point, and the loop stops once the
        // frame has closed.
        if (!m->size().contains(where)) continue;
        m->handleMouseDown(canvas, where);
        open = frame_ && frame_->isOpen();
        if (!open) break;
    }
    if (open) endWidgetGesture(this);
    releaseRef();
}

void RadioGroup::select(int32_t index) {
    for (RadioButton* m : members_) m->setValue(0.0f);
    if (RadioButton* m = member(index)) m->setValue(1.0f);
}

void RadioGroup::valueChanged(Canvas* canvas, ValueWidget* member) {
    const float previous = value_;
    select(member ? member->tag() : 0);
    value_ = static_cast<float>(member ? member->tag() : 0) * step_;
    if (value_ != previous) reportChange(this, canvas);
    if (canvas) draw(canvas);
}

void RadioGroup::setValue(float value) {
    if (value == value_) return;
    const int32_t count = memberCount();
    int32_t chosen = -1;
    for (int32_t i = 0; i < count && chosen < 0; ++i) {
        // A member is chosen when the value is below its midpoint with the next member. With step
        // 1/3, 0.5 is not below 0.5, so member 2 is chosen. Values above the last threshold choose
        // none and clear every member.
        if (value < step_ * (static_cast<float>(i) + 0.5f)) chosen = i;
    }
    select(chosen);
    value_ = value;
}

}  // namespace plug
