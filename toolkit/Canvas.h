// The drawing context handed to every widget: a platform surface plus a
// coordinate offset, the current pen, brush and font settings, and the mouse
// and modifier state as the widgets read it.
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/Color.h"
#include "toolkit/Point.h"
#include "toolkit/Rect.h"
#include "toolkit/platform/NativeWindow.h"
#include "toolkit/platform/Surface.h"

namespace plug {

class EditorFrame;

// Mouse buttons and modifier keys as reported by Canvas::mouseButtons.
enum MouseState : int32_t {
    kButtonLeft = 1,
    kButtonMiddle = 2,
    kButtonRight = 4,
    kKeyShift = 8,
    kKeyControl = 16,
    kKeyAlt = 32,
};

// Whether the physical right button acts as the left one; read when the
// first editor window of the process is created.
void setMouseButtonsSwapped(bool swapped);
bool mouseButtonsSwapped();

class Canvas {
public:
    // Draws on `surface` (not owned; may be null: the canvas then only keeps
    // its offset and colours). `window` gives the origin for mouse positions.
    Canvas(EditorFrame* frame, platform::Surface* surface, platform::NativeWindow* window);
    // The same, owning the surface (released with the canvas).
    Canvas(EditorFrame* frame, std::unique_ptr<platform::Surface> surface, platform::NativeWindow* window);
    virtual ~Canvas();

    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void moveTo(Point p);
    void lineTo(Point p);
    void drawRect(const Rect& r);
    void fillRect(const Rect& r);
    void polyline(const Point* points, int32_t count);
    void fillPolygon(const Point* points, int32_t count);
    void drawArc(const Rect& r, Point start, Point end);
    void fillEllipse(const Rect& r);
    void drawPoint(Point p, Color color);
    void drawString(const char* text, const Rect& r, bool opaque = false, int32_t alignment = 1);
    // Width in pixels of `text` in the current font; 0 without a surface.
    int32_t textWidth(const char* text) const;

    void setFrameColor(Color color);
    void setFillColor(Color color);
    void setFontColor(Color color);
    void setLineStyle(int32_t style);
    void setLineWidth(int32_t width);
    void setFont(int32_t id, int32_t size = 0, int32_t style = 0);

    Color frameColor() const { return frameColor_; }
    Color fillColor() const { return fillColor_; }
    Color fontColor() const { return fontColor_; }
    int32_t lineStyle() const { return lineStyle_; }
    int32_t lineWidth() const { return lineWidth_; }
    int32_t fontId() const { return fontId_; }
    int32_t fontSize() const { return fontSize_; }

    // Buttons (swap applied) and modifier keys, from the asynchronous state:
    // what a tracking loop polls once it has seen its press.
    int32_t mouseButtons() const;
    // The buttons and keys of the press (or wheel turn) being handled, as the
    // window's event carried them: a press and release delivered together
    // still read as a press. The polled state when no event was given.
    int32_t pressButtons() const;
    // The event's physical input state (platform::InputBit), swap applied here.
    void setPressInput(int32_t input);
    // Shows what was drawn through the canvas so far.
    void flush();
    // Cursor position relative to the window's top-left corner.
    void mouseLocation(Point& out) const;

    Point offset() const { return offset_; }
    void setOffset(Point p) { offset_ = p; }
    Point windowOrigin() const { return windowOrigin_; }
    const Rect& clipRect() const { return clipRect_; }

    EditorFrame* frame() const { return frame_; }
    platform::Surface* surface() const { return surface_; }
    platform::NativeWindow* window() const { return window_; }

protected:
    Canvas(EditorFrame* frame, platform::NativeWindow* window, std::unique_ptr<platform::Surface> surface,
           const Rect& clip);

private:
    void initialise();
    void applyPen();
    Point shifted(Point p) const { return Point(p.h + offset_.h, p.v + offset_.v); }
    template <typename Draw>
    void withShiftedPoints(const Point* points, int32_t count, Draw draw) const;

    std::unique_ptr<platform::Surface> ownedSurface_;
    platform::Surface* surface_;
    platform::NativeWindow* window_;
    EditorFrame* frame_;
    Point offset_;
    Point windowOrigin_;
    int32_t fontId_ = 0;
    int32_t fontSize_ = 0;
    Color fontColor_ = kWhite;
    Color frameColor_ = kWhite;
    Color fillColor_ = kBlack;
    int32_t lineWidth_ = 1;
    int32_t lineStyle_ = 0;
    Rect clipRect_{0, 0, 1000, 1000};
    int32_t pressState_ = -1;
};

// Mouse state (swap applied) of a physical input state (platform::InputBit).
int32_t mouseStateOf(int32_t input);

}  // namespace plug
