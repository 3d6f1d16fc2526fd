// A canvas over an off-screen bitmap, composed before it is copied to the window.
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/Canvas.h"

namespace plug {

class OffscreenCanvas : public Canvas {
public:
    // An off-screen area of width x height filled with `background` (and
    // outlined in it), compatible with the frame's window.
    OffscreenCanvas(EditorFrame* frame, int32_t width, int32_t height, Color background);
    ~OffscreenCanvas() override;

    // An off-screen area as the constructor makes it; null when it cannot be
    // made (out of memory, or a size the window system refuses).
    static std::unique_ptr<OffscreenCanvas> create(EditorFrame* frame, int32_t width, int32_t height,
                                                   Color background);

    // Copies dst's size from `source` of the off-screen area to dst on `destination`.
    void copyTo(Canvas* destination, const Rect& dst, Point source);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    Color backgroundColor() const { return background_; }
    bool valid() const { return surface() != nullptr; }

private:
    int32_t width_;
    int32_t height_;
    Color background_;
};

}  // namespace plug
