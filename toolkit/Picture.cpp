/*
 * Wraps a platform image with its size and an intrusive reference count. The count starts at one,
 * retain adds one, and release deletes the picture when the count drops to zero. Drawing goes
 * straight to the canvas surface, shifted by the canvas offset.
 */
#include "toolkit/Picture.h"

#include "toolkit/Canvas.h"

namespace plug {

Picture::Picture(int32_t id) : Picture(id, platform::loadImage(id)) {}

Picture::Picture(int32_t id, std::unique_ptr<platform::Image> image) : id_(id), image_(std::move(image)) {
    if (image_) {
        width_ = image_->width();
        height_ = image_->height();
    }
}

Picture::~Picture() = default;

void Picture::release() {
    // Releasing when the count is already zero or below does nothing.
    if (refCount_ <= 0) return;
    if (--refCount_ == 0) delete this;
}

void Picture::draw(Canvas* canvas, const Rect& dst, Point source) {
    if (!canvas || !canvas->surface() || !image_ || dst.width() <= 0 || dst.height() <= 0) return;
    Rect target = dst;
    target.offset(canvas->offset().h, canvas->offset().v);
    canvas->surface()->drawImage(*image_, target, source);
}

void Picture::drawTransparent(Canvas* canvas, const Rect& dst, Point source) {
    if (!canvas || !canvas->surface() || !image_ || dst.width() <= 0 || dst.height() <= 0) return;
    // The first transparent draw copies the transparent colour into the mask colour, so later
    // setTransparentColor calls no longer change which colour is left out.
    if (!maskFixed_) {
        maskColor_ = transparentColor_;
        maskFixed_ = true;
    }
    Rect target = dst;
    target.offset(canvas->offset().h, canvas->offset().v);
    canvas->surface()->drawImageTransparent(*image_, target, source, maskColor_);
}

}  // namespace plug
