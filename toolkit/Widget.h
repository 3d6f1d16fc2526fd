// Base of everything an editor shows: a rectangle with a reference count, a
// hit area, a redraw mark and input operations with neutral defaults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/EditorCore.h"
#include "toolkit/Point.h"
#include "toolkit/Rect.h"

namespace plug {

class Canvas;
class EditorFrame;
class GuiEditor;

class Widget {
public:
    explicit Widget(const Rect& size);

    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual void draw(Canvas* canvas);
    virtual void drawRect(Canvas* canvas, const Rect& area);
    virtual bool overlaps(const Rect& area) const;
    virtual void handleMouseDown(Canvas* canvas, Point where);
    virtual void redrawIfNeeded(Canvas* canvas);
    virtual int32_t notify(Widget* sender, const char* message);
    virtual int32_t handleKeyDown(const KeyRecord& key);
    virtual int32_t handleKeyUp(const KeyRecord& key);
    // `kind` 0: `list` holds `count` file names; kind 1: `list[0]` is text of
    // `count` bytes that need not be terminated.
    virtual bool handleDrop(const char* const* list, int32_t count, int32_t kind, Point where);
    virtual bool handleWheel(Canvas* canvas, Point where, float distance);
    virtual void endTextEdit(Canvas* canvas);
    virtual void beginTextEdit(Canvas* canvas);
    virtual bool needsRedraw() const;
    virtual void markForRedraw(bool flag);
    virtual void setClickable(bool clickable);
    virtual bool isClickable() const;
    virtual void setHitArea(const Rect& area);
    virtual void hitArea(Rect& out) const;
    virtual bool hitTest(Point where) const;
    virtual void setDrawTransparent(bool transparent);
    virtual bool drawsTransparent() const;
    virtual void setBounds(const Rect& size);
    virtual void bounds(Rect& out) const;
    virtual void setOwnerFrame(EditorFrame* frame);
    virtual void setParentWidget(Widget* parent);
    virtual GuiEditor* editorOf() const;
    virtual bool onAttached(Widget* owner);
    virtual bool onDetached(Widget* owner);
    // Drops one reference; the widget is deleted at zero. Answers the new count.
    virtual int32_t releaseRef();
    virtual void addRef();
    virtual int32_t refCount() const;

    const Rect& size() const { return size_; }
    EditorFrame* ownerFrame() const { return frame_; }
    Widget* parentWidget() const { return parent_; }

protected:
    // Widgets are deleted through releaseRef only.
    virtual ~Widget();

    int32_t refCount_ = 1;
    Rect size_;
    Rect hitArea_;
    EditorFrame* frame_ = nullptr;
    Widget* parent_ = nullptr;
    bool redrawMark_ = false;
    bool clickable_ = true;
    bool drawTransparent_ = false;
};

}  // namespace plug
