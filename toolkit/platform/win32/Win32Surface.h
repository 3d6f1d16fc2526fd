// The win32 backend's surface: a device context with the pens, brushes and
// fonts the canvas asks for, and masked blits that never touch the source.
#pragma once

#include <windows.h>

#include "toolkit/platform/Surface.h"

namespace plug::platform {

// Owns its HBITMAP. Width and height are read once, when the image is constructed.
class Win32Image : public Image {
public:
    explicit Win32Image(HBITMAP bitmap);
    ~Win32Image() override;
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    // The handle stays owned by the image; callers only select it into a DC temporarily.
    HBITMAP bitmap() const { return bitmap_; }
    // The monochrome mask (1 where the image has `key`), built on first use.
    HBITMAP mask(HDC reference, COLORREF key) const;

private:
    HBITMAP bitmap_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    // The key the cached mask was built for is in maskKey_. Both fields are mutable so that the
    // const mask() can fill the cache.
    mutable HBITMAP mask_ = nullptr;
    mutable COLORREF maskKey_ = 0;
};

// Draws with GDI into one DC, using the pen, brush and font from its last setter calls.
class Win32Surface : public Surface {
public:
    enum class Kind { Borrowed, WindowDc, Memory };
    // Borrowed: a paint context; WindowDc: released with ReleaseDC; Memory: deleted with its bitmap.
    Win32Surface(HDC dc, Kind kind, HWND window, HBITMAP bitmap, int32_t width, int32_t height);
    ~Win32Surface() override;

    // Lets other surfaces blit from this DC, and lets offscreen surfaces be made compatible with
    // it.
    HDC dc() const { return dc_; }
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    void setPen(PenStyle style, int32_t width, Color color) override;
    bool setBrush(Color color) override;
    void setFont(const FontRequest& font) override;
    void setTextColor(Color color) override;
    void setBackgroundColor(Color color) override;
    void setBackgroundTransparent(bool transparent) override;
    void moveTo(Point p) override;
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
    void flush() override;

private:
    HDC dc_;
    Kind kind_;
    HWND window_;
    HBITMAP bitmap_;
    // Restored before a Memory DC and its bitmap are deleted.
    HGDIOBJ oldBitmap_ = nullptr;
    int32_t width_;
    int32_t height_;
    HPEN pen_ = nullptr;
    HBRUSH brush_ = nullptr;
    HFONT font_ = nullptr;
    // The objects the DC held before the first setter call, put back by the destructor.
    HGDIOBJ oldPen_ = nullptr;
    HGDIOBJ oldBrush_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
};

// COLORREF stores the channels as 0x00BBGGRR: pure red (255, 0, 0) becomes 0x000000FF.
inline COLORREF toColorRef(Color c) { return RGB(c.red, c.green, c.blue); }

}  // namespace plug::platform
