// A widget that groups child widgets in its own coordinate space (children's
// rectangles are relative to the container's top-left corner), draws them over
// its background, composed off-screen by default, and routes clicks, drops and
// the wheel to them.
#pragma once

#include <cstdint>

#include "toolkit/Color.h"
#include "toolkit/Widget.h"

namespace plug {

class OffscreenCanvas;
class Picture;

class WidgetContainer : public Widget {
public:
    // The background picture (may be null) is retained.
    explicit WidgetContainer(const Rect& size, Picture* background = nullptr, Point backgroundOffset = Point());

    void draw(Canvas* canvas) override;
    void drawRect(Canvas* canvas, const Rect& area) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    bool handleDrop(const char* const* list, int32_t count, int32_t kind, Point where) override;
    bool handleWheel(Canvas* canvas, Point where, float distance) override;
    void redrawIfNeeded(Canvas* canvas) override;
    bool needsRedraw() const override;
    void setBounds(const Rect& size) override;
    bool onAttached(Widget* owner) override;
    bool onDetached(Widget* owner) override;

    // UI thread. Takes over the caller's reference; false (nothing taken)
    // when the list cannot grow.
    virtual bool addChild(Widget* widget);
    virtual bool removeChild(Widget* widget, bool release);
    virtual void removeAllChildren(bool release);
    virtual bool containsChild(const Widget* widget) const;
    virtual int32_t childCount() const;
    virtual Widget* childAt(int32_t index) const;
    virtual void setBackgroundColor(Color color);
    virtual void setUseOffscreen(bool flag);

    Color backgroundColor() const { return backgroundColor_; }
    bool usesOffscreen() const { return useOffscreen_; }
    bool hasOffscreen() const { return offscreen_ != nullptr; }

protected:
    ~WidgetContainer() override;

private:
    Point local(Point where) const { return Point(where.h - size_.left, where.v - size_.top); }
    // The off-screen canvas of the container's size, made when missing; null
    // when it cannot be made (drawing then goes to the given canvas).
    OffscreenCanvas* offscreen();
    void destroyOffscreen();
    // Draws the background and the children overlapping `area` (container
    // coordinates) into the given canvas or the off-screen one, and copies.
    void compose(Canvas* canvas, const Rect& area, bool everything);
    void detachChild(Widget* widget, bool release);

    Widget** children_ = nullptr;
    int32_t childCount_ = 0;
    int32_t childCapacity_ = 0;
    Picture* background_ = nullptr;
    Point backgroundOffset_;
    Color backgroundColor_ = kBlack;
    bool useOffscreen_ = true;
    OffscreenCanvas* offscreen_ = nullptr;
};

}  // namespace plug
