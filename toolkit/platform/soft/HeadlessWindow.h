// A window without a display: it paints into an image when asked, takes
// scripted clicks and drops, and can be captured. Used by tests and by the
// host tool's PNG rendering.
#pragma once

#include <cstdint>

#include "toolkit/platform/HeadlessParent.h"
#include "toolkit/platform/NativeWindow.h"
#include "toolkit/platform/soft/PaintRequest.h"
#include "toolkit/platform/soft/SoftImage.h"

namespace plug::platform {

class HeadlessWindow : public NativeWindow {
public:
    HeadlessWindow(int32_t width, int32_t height, WindowHandler* handler, HeadlessParent* parent, Point origin);
    ~HeadlessWindow() override;

    int32_t width() const override { return image_.width(); }
    int32_t height() const override { return image_.height(); }
    std::unique_ptr<Surface> acquireSurface() override;
    Point screenOrigin() const override { return origin_; }
    void invalidate(const Rect* area) override;
    void setCursorShape(int32_t shape) override;
    bool resize(int32_t width, int32_t height) override;
    void resizeWithAncestors(int32_t width, int32_t height) override { resize(width, height); }
    void* nativeHandle() const override { return const_cast<HeadlessWindow*>(this); }
    bool acceptsDrops() const override { return true; }

    // What a message loop does: paints the pending area, if any.
    bool paintPending();
    bool hasPendingPaint() const { return paint_.pending(); }
    // A button press at a window point (the input state comes from the script).
    void press(Point p);
    bool dropFiles(const char* const* names, int32_t count, Point p);
    bool dropText(const char* text, size_t size, Point p);

    const SoftImage& image() const { return image_; }
    int32_t cursorShape() const { return cursorShape_; }

    // The first window with a pending paint, for the tracking loops' paint dispatch.
    static HeadlessWindow* firstWithPendingPaint();

private:
    SoftImage image_;
    WindowHandler* handler_;
    HeadlessParent* parent_;
    Point origin_;
    PaintRequest paint_;
    int32_t cursorShape_ = kCursorStandard;
    HeadlessWindow* next_ = nullptr;
};

}  // namespace plug::platform
