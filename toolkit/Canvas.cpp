/*
 * Wraps a platform surface with drawing calls that shift coordinates by the canvas offset. It
 * keeps the surface's pen, brush, text colour and font in step with the canvas's own state. Each
 * call does nothing without a surface. A constructor either borrows a surface or owns one, then
 * initialise records the window origin, clips to the frame bounds and pushes the current state.
 * Mouse queries map physical buttons through a swap flag shared by all canvases.
 */
#include "toolkit/Canvas.h"

#include <cstring>
#include <new>

#include "toolkit/EditorFrame.h"
#include "toolkit/FontTable.h"
#include "toolkit/platform/System.h"

namespace plug {

namespace {
// Shared by every canvas; mouseStateOf reads it on each call.
bool gButtonsSwapped = false;
// Polylines up to this many points are converted on the stack.
constexpr int32_t kLocalPoints = 30;
}  // namespace

void setMouseButtonsSwapped(bool swapped) { gButtonsSwapped = swapped; }
bool mouseButtonsSwapped() { return gButtonsSwapped; }

Canvas::Canvas(EditorFrame* frame, platform::Surface* surface, platform::NativeWindow* window)
    : surface_(surface), window_(window), frame_(frame) {
    initialise();
}

// surface_ points at the owned surface, which lives as long as the canvas.
Canvas::Canvas(EditorFrame* frame, std::unique_ptr<platform::Surface> surface, platform::NativeWindow* window)
    : ownedSurface_(std::move(surface)), surface_(ownedSurface_.get()), window_(window), frame_(frame) {
    initialise();
}

// This clip replaces the frame-bounds clip that initialise sets, so it must be assigned after that
// call.
Canvas::Canvas(EditorFrame* frame, platform::NativeWindow* window, std::unique_ptr<platform::Surface> surface,
               const Rect& clip)
    : ownedSurface_(std::move(surface)), surface_(ownedSurface_.get()), window_(window), frame_(frame) {
    initialise();
    clipRect_ = clip;
}

Canvas::~Canvas() = default;

void Canvas::initialise() {
    // mouseLocation uses this origin to turn the screen cursor position into window coordinates.
    if (window_) windowOrigin_ = window_->screenOrigin();
    if (frame_) {
        Rect size;
        frame_->bounds(size);
        clipRect_ = size;
    }
    if (!surface_) return;
    // Text is drawn on a transparent background by default; drawString turns the background opaque
    // only around one call.
    surface_->setBackgroundTransparent(true);
    applyPen();
    surface_->setBrush(fillColor_);
    surface_->setTextColor(fontColor_);
}

// Pens always reflect the current style, width and colour together.
void Canvas::applyPen() {
    if (!surface_) return;
    // Style 1 is dotted; any other style is solid.
    surface_->setPen(lineStyle_ == 1 ? platform::PenStyle::Dotted : platform::PenStyle::Solid, lineWidth_,
                     frameColor_);
}

void Canvas::moveTo(Point p) {
    if (surface_) surface_->moveTo(shifted(p));
}

void Canvas::lineTo(Point p) {
    if (surface_) surface_->lineTo(shifted(p));
}

void Canvas::drawRect(const Rect& r) {
    moveTo(Point(r.left, r.top));
    lineTo(Point(r.right, r.top));
    lineTo(Point(r.right, r.bottom));
    lineTo(Point(r.left, r.bottom));
    lineTo(Point(r.left, r.top));
}

void Canvas::fillRect(const Rect& r) {
    if (!surface_) return;
    // The fill starts one pixel in from the left and top, while the right and bottom edges pass
    // unchanged. Example: (0,0,10,10) at offset (5,5) fills (6,6,15,15).
    surface_->fillRect(Rect(r.left + 1 + offset_.h, r.top + 1 + offset_.v, r.right + offset_.h, r.bottom + offset_.v));
}

// Hands the points, moved by the offset, to `draw` (on the stack for the usual counts).
template <typename Draw>
void Canvas::withShiftedPoints(const Point* points, int32_t count, Draw draw) const {
    if (!surface_ || !points || count <= 0) return;
    Point local[kLocalPoints];
    Point* converted = local;
    std::unique_ptr<Point[]> heap;
    // Beyond 30 points a heap buffer is used. If that allocation fails, nothing is drawn.
    if (count > kLocalPoints) {
        heap.reset(new (std::nothrow) Point[static_cast<size_t>(count)]);
        if (!heap) return;
        converted = heap.get();
    }
    for (int32_t i = 0; i < count; ++i) converted[i] = shifted(points[i]);
    draw(converted, count);
}

void Canvas::polyline(const Point* points, int32_t count) {
    withShiftedPoints(points, count, [this](const Point* p, int32_t n) { surface_->polyline(p, n); });
}

void Canvas::fillPolygon(const Point* points, int32_t count) {
    withShiftedPoints(points, count, [this](const Point* p, int32_t n) { surface_->fillPolygon(p, n); });
}

void Canvas::drawArc(const Rect& r, Point start, Point end) {
    if (!surface_) return;
    // The arc's box grows one pixel on the right and bottom.
    surface_->arc(Rect(r.left + offset_.h, r.top + offset_.v, r.right + 1 + offset_.h, r.bottom + 1 + offset_.v),
                  shifted(start), shifted(end));
}

void Canvas::fillEllipse(const Rect& r) {
    if (!surface_) return;
    // The ellipse box is moved one pixel right and down on every side.
    surface_->fillEllipse(
        Rect(r.left + 1 + offset_.h, r.top + 1 + offset_.v, r.right + 1 + offset_.h, r.bottom + 1 + offset_.v));
}

void Canvas::drawPoint(Point p, Color color) {
    if (surface_) surface_->setPixel(shifted(p), color);
}

void Canvas::drawString(const char* text, const Rect& r, bool opaque, int32_t alignment) {
    if (!text || !surface_) return;
    Rect box(r.left + offset_.h, r.top + offset_.v, r.right + offset_.h, r.bottom + offset_.v);
    // Alignments 1 and 2 pass through unchanged. Any other value becomes 0, and the box is moved
    // one pixel right.
    if (alignment != 1 && alignment != 2) {
        alignment = 0;
        box.left += 1;
    }
    if (opaque) surface_->setBackgroundTransparent(false);
    surface_->drawText(text, static_cast<int32_t>(std::strlen(text)), box, alignment, opaque);
    if (opaque) surface_->setBackgroundTransparent(true);
}

int32_t Canvas::textWidth(const char* text) const {
    if (!text || !surface_) return 0;
    return surface_->measureText(text, static_cast<int32_t>(std::strlen(text))).h;
}

void Canvas::setFrameColor(Color color) {
    frameColor_ = color;
    applyPen();
}

void Canvas::setFillColor(Color color) {
    fillColor_ = color;
    if (!surface_) return;
    // The fill colour also becomes the background colour that opaque text uses.
    surface_->setBackgroundColor(color);
    surface_->setBrush(color);
}

void Canvas::setFontColor(Color color) {
    fontColor_ = color;
    if (surface_) surface_->setTextColor(color);
}

void Canvas::setLineStyle(int32_t style) {
    lineStyle_ = style == 1 ? 1 : 0;
    applyPen();
}

void Canvas::setLineWidth(int32_t width) {
    lineWidth_ = width;
    applyPen();
}

void Canvas::setFont(int32_t id, int32_t size, int32_t style) {
    // An out-of-range id falls back to font 0, and a non-positive size takes the entry's height.
    // The entry's bold flag is ORed into the requested style.
    if (id < 0 || id >= kFontCount) id = 0;
    const FontEntry& entry = fontEntry(id);
    fontId_ = id;
    fontSize_ = size > 0 ? size : entry.heightPixels;
    if (!surface_) return;
    platform::FontRequest request;
    request.id = id;
    request.heightPixels = fontSize_;
    request.style = style | (entry.alwaysBold ? kFontBold : 0);
    request.symbol = entry.symbol;
    surface_->setFont(request);
}

int32_t Canvas::mouseButtons() const { return mouseStateOf(platform::inputState()); }

// A state recorded by setPressInput takes priority; while it is negative, the live state is read
// instead.
int32_t Canvas::pressButtons() const { return pressState_ >= 0 ? pressState_ : mouseButtons(); }

void Canvas::setPressInput(int32_t input) { pressState_ = mouseStateOf(input); }

void Canvas::flush() {
    if (surface_) surface_->flush();
}

// With the swap flag set, physical left reports kButtonRight and physical right reports
// kButtonLeft. Middle and the modifier keys pass through as they are.
int32_t mouseStateOf(int32_t input) {
    int32_t state = 0;
    const bool swapped = mouseButtonsSwapped();
    if (input & platform::kPhysicalLeft) state |= swapped ? kButtonRight : kButtonLeft;
    if (input & platform::kPhysicalRight) state |= swapped ? kButtonLeft : kButtonRight;
    if (input & platform::kPhysicalMiddle) state |= kButtonMiddle;
    if (input & platform::kInputShift) state |= kKeyShift;
    if (input & platform::kInputControl) state |= kKeyControl;
    if (input & platform::kInputAlt) state |= kKeyAlt;
    return state;
}

void Canvas::mouseLocation(Point& out) const {
    const Point screen = platform::cursorScreenPosition();
    // Subtracts the window origin that was taken when the canvas was built.
    out = Point(screen.h - windowOrigin_.h, screen.v - windowOrigin_.v);
}

}  // namespace plug
