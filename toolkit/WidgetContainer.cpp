/*
 * Holds children in a growable pointer array, with one reference each, laid out in container
 * coordinates. compose paints the background and the children into an off-screen canvas of the
 * container's size and copies the painted part to the caller's canvas. Without that canvas it
 * paints straight onto the caller's canvas, with the origin moved to the container's top-left.
 * Clicks, drops and the wheel go, in local coordinates, to the first matching child in insertion
 * order.
 */
#include "toolkit/WidgetContainer.h"

#include <algorithm>
#include <new>

#include "toolkit/Canvas.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/OffscreenCanvas.h"
#include "toolkit/Picture.h"

namespace plug {

namespace {
// The child array grows by this many entries.
constexpr int32_t kChildGrowth = 10;

// Moves the canvas origin to `origin` (relative to the current one) for one scope.
class OriginShift {
public:
    OriginShift(Canvas* canvas, Point origin) : canvas_(canvas) {
        if (!canvas_) return;
        saved_ = canvas_->offset();
        canvas_->setOffset(Point(saved_.h + origin.h, saved_.v + origin.v));
    }
    ~OriginShift() {
        if (canvas_) canvas_->setOffset(saved_);
    }
    OriginShift(const OriginShift&) = delete;
    OriginShift& operator=(const OriginShift&) = delete;

private:
    Canvas* canvas_;
    Point saved_;
};
}  // namespace

WidgetContainer::WidgetContainer(const Rect& size, Picture* background, Point backgroundOffset)
    : Widget(size), background_(background), backgroundOffset_(backgroundOffset) {
    if (background_) background_->retain();
}

WidgetContainer::~WidgetContainer() {
    // Drops the one reference the container holds on each child.
    removeAllChildren(true);
    destroyOffscreen();
    if (background_) background_->release();
}

OffscreenCanvas* WidgetContainer::offscreen() {
    if (offscreen_) return offscreen_;
    if (size_.width() <= 0 || size_.height() <= 0) return nullptr;
    offscreen_ = new (std::nothrow) OffscreenCanvas(frame_, size_.width(), size_.height(), backgroundColor_);
    // A canvas that failed to set up is freed, so null is answered and compose draws directly.
    if (offscreen_ && !offscreen_->valid()) destroyOffscreen();
    return offscreen_;
}

void WidgetContainer::destroyOffscreen() {
    delete offscreen_;
    offscreen_ = nullptr;
}

// UI thread.
void WidgetContainer::compose(Canvas* canvas, const Rect& area, bool everything) {
    OffscreenCanvas* off = useOffscreen_ ? offscreen() : nullptr;
    Canvas* target = off ? static_cast<Canvas*>(off) : canvas;
    {
        // The off-screen canvas already has the container's top-left at its origin, so only direct
        // drawing needs the shift.
        OriginShift shift(off ? nullptr : canvas, size_.topLeft());
        if (background_) {
            // The picture is read at the area's place plus the offset: offset (100, 40) and area
            // top-left (10, 5) read from (110, 45).
            const Point from(backgroundOffset_.h + area.left, backgroundOffset_.v + area.top);
            if (drawTransparent_) {
                background_->drawTransparent(target, area, from);
            } else {
                background_->draw(target, area, from);
            }
        } else if (!drawTransparent_) {
            target->setFillColor(backgroundColor_);
            // The canvas fills inside the rectangle's top and left edges.
            target->fillRect(Rect(area.left - 1, area.top - 1, area.right, area.bottom));
        }
        for (int32_t i = 0; i < childCount_; ++i) {
            Widget* child = children_[i];
            // A full draw paints every child whole; a partial draw paints only the children
            // overlapping the area, each asked for just that area.
            if (everything) {
                child->draw(target);
            } else if (child->overlaps(area)) {
                child->drawRect(target, area);
            }
        }
    }
    if (off) {
        Rect dst = area;
        // The area (10, 5, 60, 25) in a container at (200, 100) is copied from (10, 5) of the
        // off-screen canvas to (210, 105, 260, 125).
        dst.offset(size_.left, size_.top);
        off->copyTo(canvas, dst, area.topLeft());
    }
}

void WidgetContainer::draw(Canvas* canvas) {
    if (canvas) compose(canvas, Rect(0, 0, size_.width(), size_.height()), true);
    redrawMark_ = false;
}

void WidgetContainer::drawRect(Canvas* canvas, const Rect& area) {
    // `area` is in the parent's space, like size_: bounds (200, 100, 300, 150) and area (250, 0,
    // 400, 120) give (250, 100, 300, 120), which becomes (50, 0, 100, 20) after the shift.
    Rect part(std::max(area.left, size_.left), std::max(area.top, size_.top), std::min(area.right, size_.right),
              std::min(area.bottom, size_.bottom));
    // An empty overlap draws nothing and leaves the redraw mark as it was.
    if (!canvas || part.right <= part.left || part.bottom <= part.top) return;
    part.offset(-size_.left, -size_.top);
    compose(canvas, part, false);
    redrawMark_ = false;
}

// UI thread: the first child in insertion order under the point takes the click.
void WidgetContainer::handleMouseDown(Canvas* canvas, Point where) {
    const Point p = local(where);
    for (int32_t i = 0; i < childCount_; ++i) {
        Widget* child = children_[i];
        if (!child->isClickable() || !child->hitTest(p)) continue;
        // The child may be removed while it tracks the mouse; keep it alive.
        child->addRef();
        {
            OriginShift shift(canvas, size_.topLeft());
            child->handleMouseDown(canvas, p);
        }
        child->releaseRef();
        // The first child hit ends the search, whatever that child does with the click.
        return;
    }
}

bool WidgetContainer::handleDrop(const char* const* list, int32_t count, int32_t kind, Point where) {
    const Point p = local(where);
    for (int32_t i = 0; i < childCount_; ++i) {
        Widget* child = children_[i];
        if (child->isClickable() && child->hitTest(p)) return child->handleDrop(list, count, kind, p);
    }
    return false;
}

bool WidgetContainer::handleWheel(Canvas* canvas, Point where, float distance) {
    const Point p = local(where);
    for (int32_t i = 0; i < childCount_; ++i) {
        Widget* child = children_[i];
        // The wheel is routed by the child's bounds, not its hit area, and whether the child is
        // clickable is ignored.
        if (!child->size().contains(p)) continue;
        OriginShift shift(canvas, size_.topLeft());
        return child->handleWheel(canvas, p, distance);
    }
    return false;
}

void WidgetContainer::redrawIfNeeded(Canvas* canvas) {
    if (needsRedraw()) draw(canvas);
}

bool WidgetContainer::needsRedraw() const {
    // Dirty when the container itself or any child is, so nested containers report changes from
    // any depth.
    if (redrawMark_) return true;
    for (int32_t i = 0; i < childCount_; ++i) {
        if (children_[i]->needsRedraw()) return true;
    }
    return false;
}

void WidgetContainer::setBounds(const Rect& size) {
    Widget::setBounds(size);
    const bool had = offscreen_ != nullptr;
    destroyOffscreen();
    // The canvas is remade at the new size only when one existed or the container has a frame;
    // otherwise it waits until it is next needed.
    if (useOffscreen_ && (had || frame_)) offscreen();
}

bool WidgetContainer::onAttached(Widget* owner) {
    // Children added before the container was placed learn its frame now.
    for (int32_t i = 0; i < childCount_; ++i) children_[i]->setOwnerFrame(frame_);
    // Made now, with the frame just received, rather than at the first draw.
    if (useOffscreen_) offscreen();
    return Widget::onAttached(owner);
}

bool WidgetContainer::onDetached(Widget* owner) {
    // The off-screen canvas was built with frame_, so it goes before the frame is taken away.
    destroyOffscreen();
    // The frame may go before the container: no child keeps a pointer to it.
    for (int32_t i = 0; i < childCount_; ++i) children_[i]->setOwnerFrame(nullptr);
    return Widget::onDetached(owner);
}

bool WidgetContainer::addChild(Widget* widget) {
    // Null, the container itself and a child already present are refused, so each child is listed
    // once.
    if (!widget || widget == this || containsChild(widget)) return false;
    if (childCount_ == childCapacity_) {
        // Capacity grows 0, 10, 20 and so on; when allocation fails nothing changes and the caller
        // keeps its reference.
        const int32_t capacity = childCapacity_ + kChildGrowth;
        auto* grown = new (std::nothrow) Widget*[static_cast<size_t>(capacity)];
        if (!grown) return false;
        if (childCount_ > 0) std::copy(children_, children_ + childCount_, grown);
        delete[] children_;
        children_ = grown;
        childCapacity_ = capacity;
    }
    children_[childCount_++] = widget;
    // The frame is set before onAttached so that a child container can pass it on to its own
    // children there.
    widget->setOwnerFrame(frame_);
    widget->setParentWidget(this);
    widget->onAttached(this);
    widget->markForRedraw(true);
    return true;
}

void WidgetContainer::detachChild(Widget* widget, bool release) {
    // A child that edits text or is modal gives that up before it goes.
    if (EditorFrame* frame = widget->ownerFrame()) {
        if (frame->focusWidget() == widget) frame->setFocusWidget(nullptr);
        if (frame->modalWidget() == widget) frame->setModalWidget(nullptr);
    }
    widget->onDetached(this);
    widget->setParentWidget(nullptr);
    widget->setOwnerFrame(nullptr);
    // Released last, because dropping the reference may delete the widget.
    if (release) widget->releaseRef();
}

bool WidgetContainer::removeChild(Widget* widget, bool release) {
    for (int32_t i = 0; i < childCount_; ++i) {
        if (children_[i] != widget) continue;
        // Later entries shift down one place, which keeps insertion order and therefore click
        // priority.
        std::copy(children_ + i + 1, children_ + childCount_, children_ + i);
        --childCount_;
        detachChild(widget, release);
        markForRedraw(true);
        return true;
    }
    return false;
}

void WidgetContainer::removeAllChildren(bool release) {
    // Detach from a snapshot: a child's detach may not change the list we walk.
    Widget** list = children_;
    const int32_t count = childCount_;
    children_ = nullptr;
    childCount_ = 0;
    childCapacity_ = 0;
    for (int32_t i = 0; i < count; ++i) detachChild(list[i], release);
    delete[] list;
    if (count > 0) markForRedraw(true);
}

bool WidgetContainer::containsChild(const Widget* widget) const {
    return widget && std::find(children_, children_ + childCount_, widget) != children_ + childCount_;
}

int32_t WidgetContainer::childCount() const { return childCount_; }

Widget* WidgetContainer::childAt(int32_t index) const {
    return index >= 0 && index < childCount_ ? children_[index] : nullptr;
}

void WidgetContainer::setBackgroundColor(Color color) {
    if (color.sameAs(backgroundColor_)) return;
    backgroundColor_ = color;
    markForRedraw(true);
}

void WidgetContainer::setUseOffscreen(bool flag) {
    useOffscreen_ = flag;
    // When turned back on, the canvas is created lazily at the next compose, attach or bounds
    // change.
    if (!flag) destroyOffscreen();
}

}  // namespace plug
