// A drawing surface with the primitives and pixel rules of a Windows device
// context: filled rectangles and ellipses leave out their right and bottom
// edges, lines leave out their end pixel. The toolkit's Canvas draws only
// through this interface; each platform provides one implementation.
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/Color.h"
#include "toolkit/Point.h"
#include "toolkit/Rect.h"

namespace plug::platform {

enum class PenStyle : int32_t { Solid = 0, Dotted = 1 };

// A font as the canvas asks for it: the table entry, the character height in
// pixels and the style bits (1 bold, 2 italic, 4 underline).
struct FontRequest {
    int32_t id = 0;
    int32_t heightPixels = 12;
    int32_t style = 0;
    bool symbol = false;
};

enum TextAlignment : int32_t { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

// A bitmap loaded from the module's resources (or made by a test); drawn only
// through a Surface's blits and never changed by them.
class Image {
public:
    virtual ~Image() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
};

class Surface {
public:
    virtual ~Surface() = default;

    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;

    // Current drawing objects, as a device context keeps them.
    virtual void setPen(PenStyle style, int32_t width, Color color) = 0;
    // Answers false (and keeps the previous brush) when no brush can be made.
    virtual bool setBrush(Color color) = 0;
    virtual void setFont(const FontRequest& font) = 0;
    virtual void setTextColor(Color color) = 0;
    virtual void setBackgroundColor(Color color) = 0;
    virtual void setBackgroundTransparent(bool transparent) = 0;

    // Lines with the current pen; lineTo leaves out the end pixel.
    virtual void moveTo(Point p) = 0;
    virtual void lineTo(Point p) = 0;
    virtual void polyline(const Point* points, int32_t count) = 0;
    // Filled with the brush, no outline; right and bottom edges left out.
    virtual void fillPolygon(const Point* points, int32_t count) = 0;
    virtual void fillRect(const Rect& r) = 0;
    // Ellipse inscribed in the box, right and bottom edges left out, no outline.
    virtual void fillEllipse(const Rect& box) = 0;
    // Counter-clockwise arc of the ellipse inscribed in the box, from the
    // direction of `start` to the direction of `end`, with the current pen.
    virtual void arc(const Rect& box, Point start, Point end) = 0;
    virtual void setPixel(Point p, Color color) = 0;
    virtual Color pixel(Point p) const = 0;

    // One line of text, vertically centred in the box and clipped to it.
    virtual void drawText(const char* text, int32_t length, const Rect& box, int32_t alignment, bool opaque) = 0;
    // Width and height of one line of text in the current font.
    virtual Point measureText(const char* text, int32_t length) = 0;

    // Copies `dst`'s size from the image at `srcOrigin` to `dst`.
    virtual void drawImage(const Image& image, const Rect& dst, Point srcOrigin) = 0;
    // The same, leaving the destination unchanged where the image has `key`.
    virtual void drawImageTransparent(const Image& image, const Rect& dst, Point srcOrigin, Color key) = 0;
    // Copies from another surface of the same platform.
    virtual void drawSurface(const Surface& source, const Rect& dst, Point srcOrigin) = 0;
    // Shows on screen what was drawn so far (a surface that keeps its window
    // image presents it when destroyed; a long-lived one, held while a widget
    // tracks the mouse, is flushed to show the drag as it happens).
    virtual void flush() {}
};

// Loads the bitmap resource `id` of the plug-in's own module; null when missing or malformed.
std::unique_ptr<Image> loadImage(int32_t id);

// An off-screen surface compatible with `reference` (may be null); null when it cannot be made.
std::unique_ptr<Surface> createOffscreenSurface(const Surface* reference, int32_t width, int32_t height);

}  // namespace plug::platform
