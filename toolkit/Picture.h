// A bitmap resource of the plug-in, shared by reference counting and drawn
// opaquely or with one colour left out.
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/Color.h"
#include "toolkit/Point.h"
#include "toolkit/Rect.h"
#include "toolkit/platform/Surface.h"

namespace plug {

class Canvas;

class Picture {
public:
    // Loads bitmap resource `id`; a missing resource gives a 0 x 0 picture
    // that draws nothing. The count starts at 1.
    explicit Picture(int32_t id);
    // A picture over a ready image (tests, generated pictures).
    Picture(int32_t id, std::unique_ptr<platform::Image> image);

    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    void retain() { ++refCount_; }
    // Drops one reference; the picture deletes itself at zero.
    void release();
    int32_t refCount() const { return refCount_; }

    int32_t id() const { return id_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool loaded() const { return image_ != nullptr; }

    // Takes effect only before the first transparent draw, which fixes the
    // transparent colour for the picture's life.
    void setTransparentColor(Color color) { transparentColor_ = color; }
    Color transparentColor() const { return transparentColor_; }

    // Copies dst's size from `source` in the picture to dst (plus the canvas offset).
    void draw(Canvas* canvas, const Rect& dst, Point source);
    // The same, leaving the destination unchanged where the picture has the
    // transparent colour; the picture itself is never modified.
    void drawTransparent(Canvas* canvas, const Rect& dst, Point source);

    const platform::Image* image() const { return image_.get(); }

private:
    ~Picture();

    int32_t id_;
    int32_t refCount_ = 1;
    int32_t width_ = 0;
    int32_t height_ = 0;
    Color transparentColor_ = kTransparentWhite;
    std::unique_ptr<platform::Image> image_;
    bool maskFixed_ = false;
    Color maskColor_;
};

}  // namespace plug
