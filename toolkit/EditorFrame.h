// The top-level container of an editor: owns the native child window and the
// widgets, draws them over a background picture, routes clicks, keys, the
// wheel and drops, keeps the focus and modal widgets, turns grabs into the
// host's edit gestures and redraws changed widgets when the editor idles.
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/Widget.h"
#include "toolkit/platform/NativeWindow.h"
#include "toolkit/platform/System.h"

namespace plug {

class Canvas;
class GuiEditor;
class WidgetContainer;
class Picture;

class EditorFrame : public Widget, private platform::WindowHandler {
public:
    // Most parameters one gesture group holds.
    static constexpr int32_t kMaxGroupSize = 20;
    // Tags from this value on cannot carry a group (bounds the table).
    static constexpr int32_t kMaxGroupTag = 65536;
    // Most tags with a begun and not yet ended gesture the frame keeps count of.
    static constexpr int32_t kMaxOpenGestures = 16;
    // The wheel's gesture on a control ends after it rested this long.
    static constexpr uint32_t kWheelRestMs = 300;

    // UI thread. Creates the child window of `parentWindow` over `size`.
    EditorFrame(const Rect& size, void* parentWindow, GuiEditor* editor);

    // Destroys the frame, its window and its widgets. While the frame is
    // dispatching an event (a widget may be tracking the mouse and the host
    // may close the editor from its idle call), the frame is only closed at
    // once and deleted when the dispatch has unwound.
    void destroy();

    void draw(Canvas* canvas) override;
    void drawRect(Canvas* canvas, const Rect& area) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    void redrawIfNeeded(Canvas* canvas) override;
    int32_t handleKeyDown(const KeyRecord& key) override;
    int32_t handleKeyUp(const KeyRecord& key) override;
    bool handleDrop(const char* const* list, int32_t count, int32_t kind, Point where) override;
    bool handleWheel(Canvas* canvas, Point where, float distance) override;

    virtual GuiEditor* editor() const;
    virtual bool addWidget(Widget* widget);
    // Adds a widget just made (null when it could not be made) to the frame,
    // or to `container` when one is given; either owns it from then on. A
    // widget that cannot be added is released. Answers whether it was added.
    bool adoptWidget(Widget* widget, WidgetContainer* container = nullptr);
    virtual bool removeWidget(Widget* widget, bool release);
    virtual bool addWidgetWithGroup(Widget* widget, int32_t tag, int32_t count, const int32_t* parameters);
    virtual bool defineGroup(int32_t tag, int32_t count, const int32_t* parameters);
    virtual void removeAllWidgets(bool release);
    virtual bool containsWidget(const Widget* widget) const;
    virtual int32_t widgetCount() const;
    virtual Widget* widgetAt(int32_t index) const;

    void setBackground(Picture* picture);
    Picture* background() const { return background_; }
    bool setModalWidget(Widget* widget);
    Widget* modalWidget() const { return modal_; }
    void setFocusWidget(Widget* widget);
    Widget* focusWidget() const { return focus_; }
    void beginGesture(int32_t tag);
    void endGesture(int32_t tag);
    Widget* widgetUnderMouse() const;
    void mouseLocation(Point& out) const;
    void setCursorShape(int32_t kind);
    uint32_t tickCount() const;
    void idle();
    // UI thread, from tracking loops: shows what the tracking widget drew and
    // draws every widget that changed since, at once.
    void showChanges();
    void redrawWidget(Widget* widget);
    bool resize(int32_t width, int32_t height);

    static int32_t knobMode();
    static void setKnobMode(int32_t mode);

    bool isOpen() const { return open_; }
    bool firstPaintPending() const { return firstPaintPending_; }
    void* parentWindow() const { return parentWindow_; }
    platform::NativeWindow* window() const { return window_.get(); }
    bool dropTargetRegistered() const { return dropTargetRegistered_; }

protected:
    ~EditorFrame() override;

private:
    // Keeps the frame allocated while an outside call is being handled.
    class Dispatch;

    struct Group {
        int32_t count = 0;
        int32_t parameters[kMaxGroupSize] = {};
    };

    // Gestures of a tag that began and have not ended yet.
    struct OpenGesture {
        int32_t tag = 0;
        int32_t count = 0;
    };

    void onPaint(platform::Surface& surface, const Rect& update) override;
    void onMouseDown(Point p, int32_t input) override;
    bool onWheel(Point p, float distance, int32_t input) override;
    // The wheel turned over `where`: the widget there (or the modal one) takes it.
    bool wheelAt(Canvas* canvas, Point where, float distance);
    void endWheelBurst();
    bool changesPending() const;
    void onDestroyed() override;
    bool onDropFiles(const char* const* names, int32_t count, Point p) override;
    bool onDropText(const char* text, size_t size, Point p) override;
    void gesture(int32_t tag, bool begin);
    void notifyGesture(int32_t tag, bool begin);
    // Sends the end of every open gesture to the host: a widget whose editor
    // closes (or whose window goes away) while it tracks leaves without one.
    void endOpenGestures();
    std::unique_ptr<Canvas> windowCanvas();

    platform::OleScope ole_;
    GuiEditor* editor_;
    void* parentWindow_;
    Picture* background_ = nullptr;
    int32_t widgetCount_ = 0;
    int32_t widgetCapacity_ = 0;
    Widget** widgets_ = nullptr;
    Widget* modal_ = nullptr;
    Widget* focus_ = nullptr;
    Group* groups_ = nullptr;
    int32_t groupCapacity_ = -1;
    OpenGesture openGestures_[kMaxOpenGestures] = {};
    int32_t openGestureCount_ = 0;
    bool firstPaintPending_ = true;
    bool open_ = true;
    bool dropTargetRegistered_ = false;
    std::unique_ptr<platform::NativeWindow> window_;
    int32_t busy_ = 0;
    bool destroyPending_ = false;
    // The canvas of the press being handled, which its widget may draw on while it tracks.
    Canvas* trackingCanvas_ = nullptr;
    bool wheelTurning_ = false;
    bool wheelBurstOpen_ = false;
    int32_t wheelBurstTag_ = 0;
    uint32_t lastWheelTime_ = 0;
};

// Puts an editor's widgets into its frame as they are made: each goes to the
// frame (or to a container of it) at once, which owns it from then on, and
// `complete` tells whether every widget offered was there and taken.
class FrameFiller {
public:
    explicit FrameFiller(EditorFrame* frame) : frame_(frame) {}

    // Answers the widget, or null when it is missing or was refused (and released).
    template <class W>
    W* add(W* widget, WidgetContainer* container = nullptr) {
        if (frame_ && frame_->adoptWidget(widget, container)) return widget;
        complete_ = false;
        return nullptr;
    }
    bool complete() const { return complete_; }

private:
    EditorFrame* frame_;
    bool complete_ = true;
};

}  // namespace plug
