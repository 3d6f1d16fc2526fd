// The soft backend's drawing surface: GDI's pixel rules on an RGBA image.
#pragma once

#include <functional>
#include <memory>

#include "toolkit/platform/Surface.h"
#include "toolkit/platform/soft/SoftImage.h"

namespace plug::platform {

class SoftSurface : public Surface {
public:
    // Draws into `target`, which must outlive the surface.
    explicit SoftSurface(SoftImage& target);
    // Owns an image of the given size (an off-screen surface).
    SoftSurface(int32_t width, int32_t height);
    ~SoftSurface() override;

    // Called with the area touched when the surface is flushed or destroyed (live windows present it).
    void setReleaseAction(std::function<void(const Rect& touched)> action) { releaseAction_ = std::move(action); }

    SoftImage& image() { return *target_; }
    const SoftImage& image() const { return *target_; }

    int32_t width() const override { return target_->width(); }
    int32_t height() const override { return target_->height(); }
    void setPen(PenStyle style, int32_t width, Color color) override;
    bool setBrush(Color color) override;
    void setFont(const FontRequest& font) override { font_ = font; }
    void setTextColor(Color color) override { textColor_ = color; }
    void setBackgroundColor(Color color) override { backgroundColor_ = color; }
    void setBackgroundTransparent(bool transparent) override { backgroundTransparent_ = transparent; }
    void moveTo(Point p) override { position_ = p; }
    void lineTo(Point p) override;
    void polyline(const Point* points, int32_t count) override;
    void fillPolygon(const Point* points, int32_t count) override;
    void fillRect(const Rect& r) override;
    void fillEllipse(const Rect& box) override;
    void arc(const Rect& box, Point start, Point end) override;
    void setPixel(Point p, Color color) override;
    Color pixel(Point p) const override;
    void drawText(const char* text, int32_t length, const Rect& box, int32_t alignment, bool opaque) override;
    Point measureText(const char* text, int32_t length) override;
    void drawImage(const Image& image, const Rect& dst, Point srcOrigin) override;
    void drawImageTransparent(const Image& image, const Rect& dst, Point srcOrigin, Color key) override;
    void drawSurface(const Surface& source, const Rect& dst, Point srcOrigin) override;
    // Hands the area touched since the last flush to the release action.
    void flush() override;

private:
    void copyPixels(const SoftImage& source, const Rect& dst, Point srcOrigin, const Color* key);
    // Pen drawing of one pixel, honouring width and the dot pattern.
    void penPixel(int32_t x, int32_t y);
    void penLine(Point from, Point to);
    void plot(int32_t x, int32_t y, uint32_t pixel);
    void touch(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    std::unique_ptr<SoftImage> owned_;
    SoftImage* target_;
    std::function<void(const Rect&)> releaseAction_;
    Rect touched_{0, 0, 0, 0};
    bool touchedAny_ = false;

    PenStyle penStyle_ = PenStyle::Solid;
    int32_t penWidth_ = 1;
    Color penColor_{0, 0, 0};
    Color brushColor_{255, 255, 255};
    FontRequest font_;
    Color textColor_{0, 0, 0};
    Color backgroundColor_{255, 255, 255};
    bool backgroundTransparent_ = false;
    Point position_;
    int32_t dashCounter_ = 0;
};

}  // namespace plug::platform
