/*
 * Gives every widget neutral input answers, a redraw mark behind needsRedraw, and a reference
 * count that starts at 1 and deletes the widget when it is released to zero.
 */
#include "toolkit/Widget.h"

#include "toolkit/EditorFrame.h"

namespace plug {

// The hit area starts as the bounds; setBounds later moves only the bounds, never the hit area.
Widget::Widget(const Rect& size) : size_(size), hitArea_(size) {}

Widget::~Widget() = default;

void Widget::draw(Canvas*) { redrawMark_ = false; }
// The area is ignored and the whole widget is drawn.
void Widget::drawRect(Canvas* canvas, const Rect&) { draw(canvas); }
bool Widget::overlaps(const Rect& area) const { return size_.overlaps(area); }
void Widget::handleMouseDown(Canvas*, Point) {}

void Widget::redrawIfNeeded(Canvas* canvas) {
    if (needsRedraw()) {
        draw(canvas);
        // Cleared here as well, for a draw override that leaves the mark set.
        redrawMark_ = false;
    }
}

int32_t Widget::notify(Widget*, const char*) { return 0; }
int32_t Widget::handleKeyDown(const KeyRecord&) { return -1; }
int32_t Widget::handleKeyUp(const KeyRecord&) { return -1; }
bool Widget::handleDrop(const char* const*, int32_t, int32_t, Point) { return false; }
bool Widget::handleWheel(Canvas*, Point, float) { return false; }
void Widget::endTextEdit(Canvas*) {}
void Widget::beginTextEdit(Canvas*) {}
bool Widget::needsRedraw() const { return redrawMark_; }
void Widget::markForRedraw(bool flag) { redrawMark_ = flag; }
void Widget::setClickable(bool clickable) { clickable_ = clickable; }
bool Widget::isClickable() const { return clickable_; }
void Widget::setHitArea(const Rect& area) { hitArea_ = area; }
void Widget::hitArea(Rect& out) const { out = hitArea_; }
bool Widget::hitTest(Point where) const { return hitArea_.contains(where); }
void Widget::setDrawTransparent(bool transparent) { drawTransparent_ = transparent; }
bool Widget::drawsTransparent() const { return drawTransparent_; }

void Widget::setBounds(const Rect& size) {
    size_ = size;
    markForRedraw(true);
}

void Widget::bounds(Rect& out) const { out = size_; }
void Widget::setOwnerFrame(EditorFrame* frame) { frame_ = frame; }
void Widget::setParentWidget(Widget* parent) { parent_ = parent; }
GuiEditor* Widget::editorOf() const { return frame_ ? frame_->editor() : nullptr; }
bool Widget::onAttached(Widget*) { return true; }
bool Widget::onDetached(Widget*) { return true; }

int32_t Widget::releaseRef() {
    // A count already at or below zero is answered unchanged, and nothing is deleted.
    if (refCount_ <= 0) return refCount_;
    const int32_t count = --refCount_;
    // The answer comes from the local count, so no member is read after the delete.
    if (count == 0) delete this;
    return count;
}

void Widget::addRef() { ++refCount_; }
int32_t Widget::refCount() const { return refCount_; }

}  // namespace plug
