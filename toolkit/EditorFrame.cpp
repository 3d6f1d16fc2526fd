/*
 * Hosts an editor's widgets in a native child window and turns window callbacks (paint, press,
 * wheel, drop) and host calls (keys, idle) into widget calls, each wrapped in a Dispatch so that
 * destroy() during a call only marks the frame and deletion waits until the outermost call
 * unwinds. Widgets live in a growable array whose last entry is topmost: drawing walks it upward,
 * while hit tests and key routing walk it downward, with a modal widget drawn over it and taking
 * presses and wheel turns before it. Widget grabs become host begin/end edit calls through
 * gesture(), which counts open gestures per tag, merges the notches of a wheel burst and can map a
 * tag to a group of parameters. Idle and showChanges redraw only what changed, and not before the
 * first full paint.
 */
#include "toolkit/EditorFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "shell/EffectBase.h"
#include "toolkit/GuiEditor.h"
#include "toolkit/Canvas.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetContainer.h"

namespace plug {

namespace {
// Shared by every frame of the process; read and set through knobMode and setKnobMode.
int32_t gKnobMode = 0;
// Number of live frames; the first one created reads the mouse button swap.
int32_t gFrameCount = 0;
// The widget array grows by this many entries.
constexpr int32_t kWidgetGrowth = 20;
}  // namespace

// Counts nested outside calls in busy_; the last one to unwind deletes a frame whose destroy()
// came in meanwhile, which is why every entry point makes one before touching widgets.
class EditorFrame::Dispatch {
public:
    explicit Dispatch(EditorFrame* frame) : frame_(frame) { ++frame_->busy_; }
    ~Dispatch() {
        if (--frame_->busy_ == 0 && frame_->destroyPending_) delete frame_;
    }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

private:
    EditorFrame* frame_;
};

EditorFrame::EditorFrame(const Rect& size, void* parentWindow, GuiEditor* editor)
    : Widget(size), editor_(editor), parentWindow_(parentWindow) {
    // The first frame of the process reads the button swap, as the window
    // class registration does.
    if (gFrameCount++ == 0) setMouseButtonsSwapped(platform::mouseButtonsSwapped());
    // A failed window leaves the frame closed, so every entry point that checks open_ does
    // nothing.
    window_ = platform::createChildWindow(parentWindow, size.width(), size.height(), this);
    if (!window_) {
        open_ = false;
        return;
    }
    dropTargetRegistered_ = window_->acceptsDrops();
}

EditorFrame::~EditorFrame() {
    if (window_) window_->setCursorShape(platform::kCursorStandard);
    // Widgets go before the window, so their detach still runs against a live window.
    removeAllWidgets(true);
    if (background_) background_->release();
    background_ = nullptr;
    window_.reset();
    --gFrameCount;
}

// Gestures are ended first, while editor_ is still set, so the host receives an end for every
// begin.
void EditorFrame::destroy() {
    wheelBurstOpen_ = false;
    endOpenGestures();
    if (busy_ > 0) {
        open_ = false;
        editor_ = nullptr;
        destroyPending_ = true;
        return;
    }
    delete this;
}

GuiEditor* EditorFrame::editor() const { return editor_; }

std::unique_ptr<Canvas> EditorFrame::windowCanvas() {
    // With no window the canvas has no surface and draws nothing, but it still carries offset and
    // colours.
    if (!window_) return std::make_unique<Canvas>(this, nullptr, nullptr);
    return std::make_unique<Canvas>(this, window_->acquireSurface(), window_.get());
}

void EditorFrame::draw(Canvas* canvas) {
    // The background is drawn whole at the origin, then each widget from bottom to top, and the
    // modal widget last so it stays on top.
    if (background_) background_->draw(canvas, Rect(0, 0, background_->width(), background_->height()), Point());
    for (int32_t i = 0; i < widgetCount_; ++i) widgets_[i]->draw(canvas);
    if (modal_) modal_->draw(canvas);
    firstPaintPending_ = false;
}

void EditorFrame::drawRect(Canvas* canvas, const Rect& area) {
    // Only the damaged area of the background is copied, taken from the same position it covers in
    // the frame.
    if (background_) background_->draw(canvas, area, area.topLeft());
    for (int32_t i = 0; i < widgetCount_; ++i) {
        if (widgets_[i]->overlaps(area)) widgets_[i]->drawRect(canvas, area);
    }
    if (modal_ && modal_->overlaps(area)) modal_->draw(canvas);
    firstPaintPending_ = false;
}

void EditorFrame::handleMouseDown(Canvas* canvas, Point where) {
    // focus_ is cleared before endTextEdit so that anything the edit's end triggers no longer sees
    // a focused widget.
    if (focus_) {
        Widget* focus = focus_;
        focus_ = nullptr;
        focus->endTextEdit(canvas);
    }
    Widget* target = nullptr;
    // A modal widget blocks every other widget, even when the press falls outside it.
    if (modal_) {
        if (modal_->hitTest(where)) target = modal_;
    } else {
        for (int32_t i = widgetCount_ - 1; i >= 0; --i) {
            if (widgets_[i]->isClickable() && widgets_[i]->hitTest(where)) {
                target = widgets_[i];
                break;
            }
        }
    }
    if (!target) return;
    // The widget may be removed while it tracks the mouse; keep it alive.
    target->addRef();
    target->handleMouseDown(canvas, where);
    target->releaseRef();
}

void EditorFrame::redrawIfNeeded(Canvas* canvas) {
    if (!open_) return;
    if (modal_) {
        modal_->redrawIfNeeded(canvas);
        return;
    }
    if (redrawMark_) {
        draw(canvas);
        redrawMark_ = false;
        return;
    }
    for (int32_t i = 0; i < widgetCount_; ++i) widgets_[i]->redrawIfNeeded(canvas);
}

int32_t EditorFrame::handleKeyDown(const KeyRecord& key) {
    Dispatch busy(this);
    // A key press ends a pending wheel gesture at once instead of waiting for the wheel to rest.
    endWheelBurst();
    if (focus_) {
        const int32_t answer = focus_->handleKeyDown(key);
        // -1 means not handled; the key goes first to the focus widget, then the modal one, then
        // the widgets from top to bottom.
        if (answer != -1) return answer;
    }
    if (modal_) {
        const int32_t answer = modal_->handleKeyDown(key);
        if (answer != -1) return answer;
    }
    for (int32_t i = widgetCount_ - 1; i >= 0; --i) {
        const int32_t answer = widgets_[i]->handleKeyDown(key);
        if (answer != -1) return answer;
    }
    return -1;
}

int32_t EditorFrame::handleKeyUp(const KeyRecord& key) {
    Dispatch busy(this);
    if (focus_) {
        const int32_t answer = focus_->handleKeyUp(key);
        if (answer != -1) return answer;
    }
    if (modal_) {
        const int32_t answer = modal_->handleKeyUp(key);
        if (answer != -1) return answer;
    }
    for (int32_t i = widgetCount_ - 1; i >= 0; --i) {
        const int32_t answer = widgets_[i]->handleKeyUp(key);
        if (answer != -1) return answer;
    }
    return -1;
}

bool EditorFrame::handleDrop(const char* const* list, int32_t count, int32_t kind, Point where) {
    // Drops are refused while a modal widget or text edit is active; only clickable widgets under
    // the point are offered the list, topmost first.
    if (modal_ || focus_ || !list) return false;
    for (int32_t i = widgetCount_ - 1; i >= 0; --i) {
        Widget* w = widgets_[i];
        if (w->isClickable() && w->size().contains(where) && w->handleDrop(list, count, kind, where)) return true;
    }
    return false;
}

bool EditorFrame::handleWheel(Canvas* canvas, Point, float distance) {
    if (!open_) return false;
    Dispatch busy(this);
    std::unique_ptr<Canvas> own;
    if (!canvas) {
        own = windowCanvas();
        canvas = own.get();
    }
    Point where;
    // The given point is ignored: the cursor's current position relative to the window is used.
    mouseLocation(where);
    return wheelAt(canvas, where, distance);
}

bool EditorFrame::wheelAt(Canvas* canvas, Point where, float distance) {
    // Zero, NaN and infinite distances are ignored and reach no widget.
    if (!std::isfinite(distance) || distance == 0.0f) return false;
    Widget* target = modal_;
    for (int32_t i = widgetCount_ - 1; !target && i >= 0; --i) {
        if (widgets_[i]->size().contains(where)) target = widgets_[i];
    }
    if (!target) return false;
    target->addRef();
    // wheelTurning_ lets gesture() know that begins and ends made inside this handler come from a
    // wheel notch.
    wheelTurning_ = true;
    const bool taken = target->handleWheel(canvas, where, distance);
    wheelTurning_ = false;
    target->releaseRef();
    // The time of the last notch is what idle() measures the rest against.
    lastWheelTime_ = platform::tickCount();
    return taken;
}

void EditorFrame::endWheelBurst() {
    if (!wheelBurstOpen_) return;
    wheelBurstOpen_ = false;
    const bool turning = wheelTurning_;
    // Both flags are cleared for the call so gesture() counts down and notifies this end as an
    // ordinary one; wheelTurning_ is restored because this can run inside a wheel handler.
    wheelTurning_ = false;
    gesture(wheelBurstTag_, false);
    wheelTurning_ = turning;
}

bool EditorFrame::addWidget(Widget* widget) {
    if (!widget) return false;
    if (widgetCount_ == widgetCapacity_) {
        // Capacity grows 0, 20, 40 and so on; if allocation fails the old array is kept and the
        // widget is not added.
        const int32_t capacity = widgetCapacity_ + kWidgetGrowth;
        auto* grown = new (std::nothrow) Widget*[static_cast<size_t>(capacity)];
        if (!grown) return false;
        if (widgetCount_ > 0) std::copy(widgets_, widgets_ + widgetCount_, grown);
        delete[] widgets_;
        widgets_ = grown;
        widgetCapacity_ = capacity;
    }
    widgets_[widgetCount_++] = widget;
    widget->setOwnerFrame(this);
    widget->onAttached(this);
    return true;
}

bool EditorFrame::removeWidget(Widget* widget, bool release) {
    for (int32_t i = 0; i < widgetCount_; ++i) {
        if (widgets_[i] != widget) continue;
        // Shifting down keeps the stacking order of the remaining widgets.
        std::copy(widgets_ + i + 1, widgets_ + widgetCount_, widgets_ + i);
        --widgetCount_;
        if (modal_ == widget) modal_ = nullptr;
        if (focus_ == widget) focus_ = nullptr;
        widget->onDetached(this);
        if (release) widget->releaseRef();
        return true;
    }
    return false;
}

bool EditorFrame::adoptWidget(Widget* widget, WidgetContainer* container) {
    if (!widget) return false;
    if (container ? container->addChild(widget) : addWidget(widget)) return true;
    // The widget is released whichever place refused it, so the caller must not use it after
    // false.
    widget->releaseRef();
    return false;
}

bool EditorFrame::addWidgetWithGroup(Widget* widget, int32_t tag, int32_t count, const int32_t* parameters) {
    if (!addWidget(widget)) return false;
    return defineGroup(tag, count, parameters);
}

bool EditorFrame::defineGroup(int32_t tag, int32_t count, const int32_t* parameters) {
    // Example: tag 5 with no table yet (capacity -1) allocates 25 groups and copies nothing; a
    // count above 20 keeps only the first 20 parameters, and defining a tag again overwrites it.
    if (tag < 0 || tag >= kMaxGroupTag || count < 0 || (count > 0 && !parameters)) return false;
    if (tag >= groupCapacity_) {
        const int32_t capacity = tag + kWidgetGrowth;
        auto* grown = new (std::nothrow) Group[static_cast<size_t>(capacity)];
        if (!grown) return false;
        if (groups_) std::copy(groups_, groups_ + groupCapacity_, grown);
        delete[] groups_;
        groups_ = grown;
        groupCapacity_ = capacity;
    }
    Group& group = groups_[tag];
    group.count = std::min(count, kMaxGroupSize);
    std::copy(parameters, parameters + group.count, group.parameters);
    return true;
}

void EditorFrame::removeAllWidgets(bool release) {
    if (focus_) {
        Widget* focus = focus_;
        focus_ = nullptr;
        focus->endTextEdit(nullptr);
    }
    if (modal_) {
        modal_->onDetached(this);
        modal_ = nullptr;
    }
    // Detach from a snapshot: a widget's detach may not change the list we walk.
    Widget** list = widgets_;
    // The array is detached from the frame before any callback, so a detach that adds or removes
    // widgets works on a fresh, empty list.
    const int32_t count = widgetCount_;
    widgets_ = nullptr;
    widgetCount_ = 0;
    widgetCapacity_ = 0;
    for (int32_t i = 0; i < count; ++i) {
        list[i]->onDetached(this);
        if (release) list[i]->releaseRef();
    }
    delete[] list;
    delete[] groups_;
    groups_ = nullptr;
    // Dropping the group table makes notifyGesture treat tags as parameter indices again.
    groupCapacity_ = -1;
}

bool EditorFrame::containsWidget(const Widget* widget) const {
    return std::find(widgets_, widgets_ + widgetCount_, widget) != widgets_ + widgetCount_;
}

int32_t EditorFrame::widgetCount() const { return widgetCount_; }

Widget* EditorFrame::widgetAt(int32_t index) const {
    return index >= 0 && index < widgetCount_ ? widgets_[index] : nullptr;
}

void EditorFrame::setBackground(Picture* picture) {
    // Retaining before releasing keeps the picture alive when the same one is set again.
    if (picture) picture->retain();
    if (background_) background_->release();
    background_ = picture;
}

bool EditorFrame::setModalWidget(Widget* widget) {
    // One modal widget at a time: setting another fails until null clears the first.
    if (widget && modal_) return false;
    Widget* old = modal_;
    // modal_ is cleared before onDetached so the old widget does not see itself as still modal.
    modal_ = nullptr;
    if (old) old->onDetached(this);
    modal_ = widget;
    if (widget) widget->onAttached(this);
    return true;
}

void EditorFrame::setFocusWidget(Widget* widget) {
    Widget* previous = focus_;
    focus_ = widget;
    // The previous widget's text edit ends only when the focus really moves to another widget.
    if (previous && previous != widget) previous->endTextEdit(nullptr);
}

void EditorFrame::gesture(int32_t tag, bool begin) {
    if (!editor_ || !editor_->effect()) return;
    // The notches of one wheel burst on one control make one gesture: it
    // begins with the first and ends when the wheel rests (or something else
    // is grabbed); the steps' own ends are held until then.
    if (wheelTurning_) {
        // Example: notches on tag 7 begin it once; each notch's own end and later begins return
        // here, until idle finds 300 ms of rest and endWheelBurst sends the one end. A notch on
        // tag 9 first ends 7's burst.
        if (wheelBurstOpen_ && wheelBurstTag_ == tag) return;
        if (begin) {
            endWheelBurst();
            wheelBurstOpen_ = true;
            wheelBurstTag_ = tag;
        }
    }
    OpenGesture* const end = openGestures_ + openGestureCount_;
    OpenGesture* open = std::find_if(openGestures_, end, [tag](const OpenGesture& g) { return g.tag == tag; });
    if (begin) {
        if (open != end) {
            ++open->count;
        } else if (openGestureCount_ < kMaxOpenGestures) {
            openGestures_[openGestureCount_++] = OpenGesture{tag, 1};
        }
    } else if (open != end) {
        if (--open->count == 0) {
            *open = openGestures_[--openGestureCount_];
        }
    } else if (!open_) {
        // The ends of a closed frame's gestures were sent when it closed.
        return;
    }
    notifyGesture(tag, begin);
}

void EditorFrame::endOpenGestures() {
    while (openGestureCount_ > 0) {
        const OpenGesture g = openGestures_[--openGestureCount_];
        // One end per counted begin of the tag.
        for (int32_t i = 0; i < g.count; ++i) notifyGesture(g.tag, false);
    }
}

void EditorFrame::notifyGesture(int32_t tag, bool begin) {
    if (!editor_ || !editor_->effect()) return;
    EffectBase* effect = editor_->effect();
    auto notify = [effect, begin](int32_t index) {
        if (begin) {
            effect->hostBeginEdit(index);
        } else {
            effect->hostEndEdit(index);
        }
    };
    if (!groups_) {
        // Without a group table the tag itself is the parameter index.
        notify(tag);
        return;
    }
    // Tags outside the table, or groups never defined (count 0), notify no parameter.
    if (tag < 0 || tag >= groupCapacity_) return;
    const Group& group = groups_[tag];
    for (int32_t i = 0; i < group.count; ++i) notify(group.parameters[i]);
}

void EditorFrame::beginGesture(int32_t tag) { gesture(tag, true); }
void EditorFrame::endGesture(int32_t tag) { gesture(tag, false); }

Widget* EditorFrame::widgetUnderMouse() const {
    // Unlike handleMouseDown this ignores whether the widget is clickable.
    if (modal_) return modal_;
    Point where;
    mouseLocation(where);
    for (int32_t i = widgetCount_ - 1; i >= 0; --i) {
        if (widgets_[i]->size().contains(where)) return widgets_[i];
    }
    return nullptr;
}

void EditorFrame::mouseLocation(Point& out) const {
    const Point screen = platform::cursorScreenPosition();
    // Without a window the position stays in screen coordinates.
    const Point origin = window_ ? window_->screenOrigin() : Point();
    out = Point(screen.h - origin.h, screen.v - origin.v);
}

void EditorFrame::setCursorShape(int32_t kind) {
    if (window_ && kind >= platform::kCursorStandard && kind <= platform::kCursorResizeNwSe) {
        window_->setCursorShape(kind);
    }
}

uint32_t EditorFrame::tickCount() const { return editor_ ? platform::tickCount() : 0; }

void EditorFrame::idle() {
    Dispatch busy(this);
    if (open_ && window_) window_->processEvents();
    // Unsigned subtraction keeps the rest time correct across a wrap of the tick counter.
    if (wheelBurstOpen_ && platform::tickCount() - lastWheelTime_ >= kWheelRestMs) endWheelBurst();
    // Nothing is drawn before the first full paint, which draws everything anyway.
    if (!open_ || firstPaintPending_ || !changesPending()) return;
    std::unique_ptr<Canvas> canvas = windowCanvas();
    redrawIfNeeded(canvas.get());
}

bool EditorFrame::changesPending() const {
    // A modal widget always counts as a change, so it is redrawn on every idle.
    bool needed = modal_ != nullptr || redrawMark_;
    for (int32_t i = 0; !needed && i < widgetCount_; ++i) needed = widgets_[i]->needsRedraw();
    return needed;
}

void EditorFrame::showChanges() {
    if (!open_) return;
    Dispatch busy(this);
    // The tracking canvas is flushed first, so the widget's own drawing shows before other
    // changes.
    if (trackingCanvas_) trackingCanvas_->flush();
    if (firstPaintPending_ || !changesPending()) return;
    std::unique_ptr<Canvas> canvas = windowCanvas();
    redrawIfNeeded(canvas.get());
}

void EditorFrame::redrawWidget(Widget* widget) {
    if (!open_) return;
    Dispatch busy(this);
    std::unique_ptr<Canvas> canvas = windowCanvas();
    // A widget that is not in the array, and null, cause a redraw of the whole frame.
    if (widget && containsWidget(widget)) {
        widget->draw(canvas.get());
    } else {
        draw(canvas.get());
    }
}

bool EditorFrame::resize(int32_t width, int32_t height) {
    if (!open_ || !window_ || width <= 0 || height <= 0) return false;
    if (width == size_.width() && height == size_.height()) return false;
    EffectBase* effect = editor_ ? editor_->effect() : nullptr;
    // The frame takes the new size on both paths so that it draws and clips
    // the area the window now has.
    size_.right = size_.left + width;
    size_.bottom = size_.top + height;
    // If the host cannot resize, the window and its ancestors are resized here instead.
    if (effect && effect->hostSupports("sizeWindow") && effect->hostResizeWindow(width, height)) {
        window_->resize(width, height);
    } else {
        window_->resizeWithAncestors(width, height);
    }
    return true;
}

int32_t EditorFrame::knobMode() { return gKnobMode; }
void EditorFrame::setKnobMode(int32_t mode) { gKnobMode = mode; }

void EditorFrame::onPaint(platform::Surface& surface, const Rect& update) {
    if (!open_) return;
    Dispatch busy(this);
    // The canvas draws on the paint's surface without owning it.
    Canvas canvas(this, &surface, window_.get());
    drawRect(&canvas, update);
}

void EditorFrame::onMouseDown(Point p, int32_t input) {
    if (!open_) return;
    Dispatch busy(this);
    endWheelBurst();
    std::unique_ptr<Canvas> canvas = windowCanvas();
    canvas->setPressInput(input);
    // The previous tracking canvas is restored afterwards, so a press handled inside another's
    // tracking loop leaves the outer one intact.
    Canvas* const outer = trackingCanvas_;
    trackingCanvas_ = canvas.get();
    handleMouseDown(canvas.get(), p);
    trackingCanvas_ = outer;
}

bool EditorFrame::onWheel(Point p, float distance, int32_t input) {
    if (!open_) return false;
    Dispatch busy(this);
    std::unique_ptr<Canvas> canvas = windowCanvas();
    canvas->setPressInput(input);
    return wheelAt(canvas.get(), p, distance);
}

void EditorFrame::onDestroyed() {
    wheelBurstOpen_ = false;
    // Gestures end while editor_ is still set; with open_ false afterwards, later ends of
    // uncounted tags are dropped by gesture().
    endOpenGestures();
    open_ = false;
    parentWindow_ = nullptr;
}

bool EditorFrame::onDropFiles(const char* const* names, int32_t count, Point p) {
    if (!open_) return false;
    Dispatch busy(this);
    return handleDrop(names, count, 0, p);
}

bool EditorFrame::onDropText(const char* text, size_t size, Point p) {
    if (!open_ || !text) return false;
    Dispatch busy(this);
    const char* list[1] = {text};
    // The byte size stands in as the count, capped at INT32_MAX; kind 1 marks text and 0 marks
    // files.
    const auto count = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
    return handleDrop(list, count, 1, p);
}

}  // namespace plug
