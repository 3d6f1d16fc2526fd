/*
 * Builds a canvas whose drawing lands on an off-screen surface made compatible with the editor
 * window's surface, then copies rectangles of it onto other canvases. The constructor paints the
 * whole area in the background colour before any caller draws. create() returns null instead of a
 * canvas whose surface could not be made, so valid() holds for every canvas it hands out.
 */
#include "toolkit/OffscreenCanvas.h"

#include <new>

#include <cstdlib>

#include "toolkit/EditorFrame.h"

namespace plug {

namespace {
// Negative sizes give a rectangle from the negative extent to 0: width -40 gives left -40 and
// right 0.
Rect orderedRect(int32_t width, int32_t height) {
    return Rect(std::min(0, width), std::min(0, height), std::max(0, width), std::max(0, height));
}

std::unique_ptr<platform::Surface> makeSurface(EditorFrame* frame, int32_t width, int32_t height) {
    std::unique_ptr<platform::Surface> reference;
    if (frame && frame->window()) reference = frame->window()->acquireSurface();
    // The window's own surface is only a reference and is released right away.
    return platform::createOffscreenSurface(reference.get(), std::abs(width), std::abs(height));
}
}  // namespace

OffscreenCanvas::OffscreenCanvas(EditorFrame* frame, int32_t width, int32_t height, Color background)
    : Canvas(frame, frame ? frame->window() : nullptr, makeSurface(frame, width, height), orderedRect(width, height)),
      width_(width),
      height_(height),
      background_(background) {
    setFillColor(background);
    setFrameColor(background);
    const Rect area(0, 0, std::abs(width), std::abs(height));
    if (surface()) surface()->fillRect(area);
    drawRect(Rect(0, 0, std::abs(width) - 1, std::abs(height) - 1));
}

OffscreenCanvas::~OffscreenCanvas() = default;

void OffscreenCanvas::copyTo(Canvas* destination, const Rect& dst, Point source) {
    if (!destination || !destination->surface() || !surface()) return;
    Rect target = dst;
    // The destination's offset shifts the target rectangle, while the source point is used as
    // given.
    target.offset(destination->offset().h, destination->offset().v);
    destination->surface()->drawSurface(*surface(), target, source);
}

std::unique_ptr<OffscreenCanvas> OffscreenCanvas::create(EditorFrame* frame, int32_t width, int32_t height,
                                                         Color background) {
    std::unique_ptr<OffscreenCanvas> canvas(new (std::nothrow) OffscreenCanvas(frame, width, height, background));
    // A canvas built without a surface is discarded here.
    if (canvas && !canvas->valid()) canvas.reset();
    return canvas;
}

}  // namespace plug
