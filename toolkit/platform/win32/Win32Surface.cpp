/*
 * Wraps GDI device contexts and bitmaps behind the toolkit's Surface and Image interfaces. A
 * Win32Surface owns or borrows its DC according to its Kind. Each setter creates a pen, brush or
 * font and selects it, keeping the object it first displaced; the destructor puts those back
 * before freeing its own objects. A Win32Image holds a loaded bitmap and builds a monochrome mask
 * for one colour key on demand. drawImageTransparent combines that mask with two scratch bitmaps,
 * so the image bitmap is only ever read. Offscreen surfaces are memory DCs with a compatible
 * bitmap, copied to other surfaces with drawSurface.
 */
#include "toolkit/platform/win32/Win32Surface.h"

#include <vector>

#include "platform/Module.h"

namespace plug::platform {

// polyline and fillPolygon pass a Point array straight to GDI as POINT, so the two types must have
// the same size.
static_assert(sizeof(Point) == sizeof(POINT), "toolkit points convert to native points in place");

Win32Image::Win32Image(HBITMAP bitmap) : bitmap_(bitmap) {
    BITMAP info{};
    // On a null bitmap or a failed GetObjectA, width and height stay 0. A negative bmHeight marks
    // a top-down DIB, so its absolute value is the row count: -32 gives 32.
    if (bitmap_ && GetObjectA(bitmap_, sizeof info, &info)) {
        width_ = info.bmWidth;
        height_ = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    }
}

// The image owns both its bitmap and the cached mask, so it deletes both.
Win32Image::~Win32Image() {
    if (mask_) DeleteObject(mask_);
    if (bitmap_) DeleteObject(bitmap_);
}

HBITMAP Win32Image::mask(HDC reference, COLORREF key) const {
    // The cache is reused only for the same key; asking with a different key deletes the mask and
    // rebuilds it.
    if (mask_ && maskKey_ == key) return mask_;
    if (mask_) DeleteObject(mask_);
    // One bit per pixel, the same size as the image. mask_ is mutable so that the const mask() can
    // fill the cache.
    mask_ = CreateBitmap(width_, height_, 1, 1, nullptr);
    maskKey_ = key;
    HDC source = CreateCompatibleDC(reference);
    HDC target = CreateCompatibleDC(reference);
    HGDIOBJ oldSource = SelectObject(source, bitmap_);
    HGDIOBJ oldTarget = SelectObject(target, mask_);
    // Copying colour to monochrome gives 1 where the source equals its background colour.
    SetBkColor(source, key);
    // Pixels equal to the key become 1 and all others 0. Both bitmaps are then deselected before
    // their DCs are deleted.
    BitBlt(target, 0, 0, width_, height_, source, 0, 0, SRCCOPY);
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
    DeleteDC(source);
    DeleteDC(target);
    return mask_;
}

// Loads a bitmap resource by integer id from this module as a DIB section. Answers null when
// loading fails; otherwise the returned Win32Image takes ownership of the handle.
std::unique_ptr<Image> loadImage(int32_t id) {
    HANDLE bitmap = LoadImageA(static_cast<HINSTANCE>(moduleHandle()), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0,
                               LR_CREATEDIBSECTION);
    if (!bitmap) return nullptr;
    return std::make_unique<Win32Image>(static_cast<HBITMAP>(bitmap));
}

// A zero or negative size answers null. `reference` must be a Win32Surface. Without a reference
// the screen DC is borrowed and released as soon as the bitmap exists. The bitmap is made
// compatible with that reference DC, not the new memory DC, because a fresh memory DC holds only a
// 1x1 monochrome bitmap.
std::unique_ptr<Surface> createOffscreenSurface(const Surface* reference, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    HDC screen = nullptr;
    HDC ref = reference ? static_cast<const Win32Surface*>(reference)->dc() : (screen = GetDC(nullptr));
    HDC dc = CreateCompatibleDC(ref);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(ref, width, height) : nullptr;
    if (screen) ReleaseDC(nullptr, screen);
    if (!bitmap) {
        if (dc) DeleteDC(dc);
        return nullptr;
    }
    return std::make_unique<Win32Surface>(dc, Win32Surface::Kind::Memory, nullptr, bitmap, width, height);
}

// Keeps the bitmap the DC held before, so the destructor can select it back.
Win32Surface::Win32Surface(HDC dc, Kind kind, HWND window, HBITMAP bitmap, int32_t width, int32_t height)
    : dc_(dc), kind_(kind), window_(window), bitmap_(bitmap), width_(width), height_(height) {
    if (bitmap_) oldBitmap_ = SelectObject(dc_, bitmap_);
}

// The DC's original pen, brush and font go back in first, so that none of ours is still selected
// when it is deleted. The bitmap follows. Only then is the DC released or deleted according to its
// kind. A Borrowed DC is left to whoever supplied it.
Win32Surface::~Win32Surface() {
    if (oldPen_) SelectObject(dc_, oldPen_);
    if (oldBrush_) SelectObject(dc_, oldBrush_);
    if (oldFont_) SelectObject(dc_, oldFont_);
    if (pen_) DeleteObject(pen_);
    if (brush_) DeleteObject(brush_);
    if (font_) DeleteObject(font_);
    if (oldBitmap_) SelectObject(dc_, oldBitmap_);
    switch (kind_) {
        case Kind::WindowDc:
            ReleaseDC(window_, dc_);
            break;
        case Kind::Memory:
            DeleteDC(dc_);
            if (bitmap_) DeleteObject(bitmap_);
            break;
        case Kind::Borrowed:
            break;
    }
}

// Only the first displaced object is kept, so the destructor restores the DC's original pen and
// not one of ours. The previous pen of ours is deleted only after the new one has replaced it. If
// creation fails, the current pen stays.
void Win32Surface::setPen(PenStyle style, int32_t width, Color color) {
    HPEN pen = CreatePen(style == PenStyle::Dotted ? PS_DOT : PS_SOLID, width, toColorRef(color));
    if (!pen) return;
    HGDIOBJ previous = SelectObject(dc_, pen);
    if (!oldPen_) oldPen_ = previous;
    if (pen_) DeleteObject(pen_);
    pen_ = pen;
}

// Answers false when the brush can't be created, leaving the current brush selected.
bool Win32Surface::setBrush(Color color) {
    HBRUSH brush = CreateSolidBrush(toColorRef(color));
    if (!brush) return false;
    HGDIOBJ previous = SelectObject(dc_, brush);
    if (!oldBrush_) oldBrush_ = previous;
    if (brush_) DeleteObject(brush_);
    brush_ = brush;
    return true;
}

// A negative height asks GDI for a character height in pixels rather than a cell height. Style bit
// 1 picks weight 700 over 400, bit 2 italic and bit 4 underline: style 5 gives bold underlined
// text.
void Win32Surface::setFont(const FontRequest& request) {
    const char* face = request.symbol ? "Symbol" : "Arial";
    const BYTE family = request.symbol ? 80 : 34;
    HFONT font = CreateFontA(-request.heightPixels, 0, 0, 0, (request.style & 1) ? 700 : 400,
                             (request.style & 2) ? TRUE : FALSE, (request.style & 4) ? TRUE : FALSE, FALSE,
                             ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_STROKE_PRECIS, DEFAULT_QUALITY, family, face);
    if (!font) return;
    HGDIOBJ previous = SelectObject(dc_, font);
    if (!oldFont_) oldFont_ = previous;
    if (font_) DeleteObject(font_);
    font_ = font;
}

void Win32Surface::setTextColor(Color color) { SetTextColor(dc_, toColorRef(color)); }
void Win32Surface::setBackgroundColor(Color color) { SetBkColor(dc_, toColorRef(color)); }
// In transparent mode the gaps in text and dotted pens show what is already drawn; in opaque mode
// they are filled with the background colour.
void Win32Surface::setBackgroundTransparent(bool transparent) { SetBkMode(dc_, transparent ? TRANSPARENT : OPAQUE); }
void Win32Surface::moveTo(Point p) { MoveToEx(dc_, p.h, p.v, nullptr); }
void Win32Surface::lineTo(Point p) { LineTo(dc_, p.h, p.v); }

// Fewer than two points draw nothing.
void Win32Surface::polyline(const Point* points, int32_t count) {
    if (points && count > 1) Polyline(dc_, reinterpret_cast<const POINT*>(points), count);
}

// The interior is filled with the selected brush. The null pen is swapped in so no outline is
// drawn, then the caller's pen is restored.
void Win32Surface::fillPolygon(const Point* points, int32_t count) {
    if (!points || count < 3) return;
    HGDIOBJ pen = SelectObject(dc_, GetStockObject(NULL_PEN));
    Polygon(dc_, reinterpret_cast<const POINT*>(points), count);
    SelectObject(dc_, pen);
}

// Only a brush set through setBrush is used: before the first setBrush this draws nothing.
// FillRect excludes the right and bottom edges.
void Win32Surface::fillRect(const Rect& r) {
    const RECT rc{r.left, r.top, r.right, r.bottom};
    if (brush_) FillRect(dc_, &rc, brush_);
}

// Like fillPolygon, this draws with no outline, but it uses whatever brush the DC holds, even if
// setBrush was never called.
void Win32Surface::fillEllipse(const Rect& box) {
    HGDIOBJ pen = SelectObject(dc_, GetStockObject(NULL_PEN));
    Ellipse(dc_, box.left, box.top, box.right, box.bottom);
    SelectObject(dc_, pen);
}

// GDI draws the arc counterclockwise by default, from the radial through start to the radial
// through end, with the current pen.
void Win32Surface::arc(const Rect& box, Point start, Point end) {
    Arc(dc_, box.left, box.top, box.right, box.bottom, start.h, start.v, end.h, end.v);
}

void Win32Surface::setPixel(Point p, Color color) { SetPixel(dc_, p.h, p.v, toColorRef(color)); }

// GetPixel answers CLR_INVALID for a point outside the clip region; that case gives a default
// Color.
Color Win32Surface::pixel(Point p) const {
    const COLORREF c = GetPixel(dc_, p.h, p.v);
    if (c == CLR_INVALID) return Color();
    return Color(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The opaque flag is ignored; the background follows setBackgroundTransparent. The text is one
// line, vertically centred, with '&' drawn literally. Any alignment other than centre or right is
// treated as left.
void Win32Surface::drawText(const char* text, int32_t length, const Rect& box, int32_t alignment, bool) {
    if (!text || length <= 0) return;
    RECT rc{box.left, box.top, box.right, box.bottom};
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    format |= alignment == kAlignCentre ? DT_CENTER : (alignment == kAlignRight ? DT_RIGHT : DT_LEFT);
    DrawTextA(dc_, text, length, &rc, format);
}

// The extent uses the font selected in the DC. Null text or a length of 0 or less gives (0, 0).
Point Win32Surface::measureText(const char* text, int32_t length) {
    SIZE size{};
    if (text && length > 0) GetTextExtentPoint32A(dc_, text, length, &size);
    return Point(size.cx, size.cy);
}

// A plain copy with no colour key; `image` must be a Win32Image. The temporary DC lets GDI read
// its bitmap.
void Win32Surface::drawImage(const Image& image, const Rect& dst, Point srcOrigin) {
    const auto& source = static_cast<const Win32Image&>(image);
    HDC memory = CreateCompatibleDC(dc_);
    if (!memory) return;
    HGDIOBJ old = SelectObject(memory, source.bitmap());
    BitBlt(dc_, dst.left, dst.top, dst.width(), dst.height(), memory, srcOrigin.h, srcOrigin.v, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

// Composes in a work bitmap: the destination kept where the mask is set, the
// picture's other pixels added from a copy, so the shared picture is only read.
void Win32Surface::drawImageTransparent(const Image& image, const Rect& dst, Point s, Color key) {
    const auto& source = static_cast<const Win32Image&>(image);
    const int w = dst.width();
    const int h = dst.height();
    // An empty destination draws nothing and builds no mask.
    if (w <= 0 || h <= 0) return;
    HBITMAP mask = source.mask(dc_, toColorRef(key));
    if (!mask) return;
    HDC src = CreateCompatibleDC(dc_);
    HDC msk = CreateCompatibleDC(dc_);
    HDC work = CreateCompatibleDC(dc_);
    HDC copy = CreateCompatibleDC(dc_);
    HBITMAP workBitmap = CreateCompatibleBitmap(dc_, w, h);
    HBITMAP copyBitmap = CreateCompatibleBitmap(dc_, w, h);
    // If any DC or bitmap failed, nothing is drawn, but everything that was created is still freed
    // below.
    if (src && msk && work && copy && workBitmap && copyBitmap) {
        HGDIOBJ oldSrc = SelectObject(src, source.bitmap());
        HGDIOBJ oldMsk = SelectObject(msk, mask);
        HGDIOBJ oldWork = SelectObject(work, workBitmap);
        HGDIOBJ oldCopy = SelectObject(copy, copyBitmap);
        // Monochrome sources map 1 to the background colour (white) and 0 to the text colour (black).
        for (HDC d : {work, copy}) {
            SetBkColor(d, RGB(255, 255, 255));
            SetTextColor(d, RGB(0, 0, 0));
        }
        // The work bitmap starts as the destination pixels under dst.
        BitBlt(work, 0, 0, w, h, dc_, dst.left, dst.top, SRCCOPY);
        // Mask 1 (key pixels) maps to white and keeps the destination; mask 0 maps to black and
        // clears it.
        BitBlt(work, 0, 0, w, h, msk, s.h, s.v, SRCAND);
        BitBlt(copy, 0, 0, w, h, src, s.h, s.v, SRCCOPY);
        BitBlt(copy, 0, 0, w, h, msk, s.h, s.v, 0x00220326);  // copy AND NOT mask
        // Key pixel: work holds the destination and copy is 0, so the destination stays. Other
        // pixel: work is 0 and copy holds the picture, so the picture appears.
        BitBlt(work, 0, 0, w, h, copy, 0, 0, SRCPAINT);
        // The destination is written only once, with the finished composite.
        BitBlt(dc_, dst.left, dst.top, w, h, work, 0, 0, SRCCOPY);
        SelectObject(src, oldSrc);
        SelectObject(msk, oldMsk);
        SelectObject(work, oldWork);
        SelectObject(copy, oldCopy);
    }
    // Both bitmaps were deselected above, so they can be deleted here.
    if (workBitmap) DeleteObject(workBitmap);
    if (copyBitmap) DeleteObject(copyBitmap);
    for (HDC d : {src, msk, work, copy}) {
        if (d) DeleteDC(d);
    }
}

// An unscaled copy. `source` must be a Win32Surface.
void Win32Surface::drawSurface(const Surface& source, const Rect& dst, Point srcOrigin) {
    const auto& from = static_cast<const Win32Surface&>(source);
    BitBlt(dc_, dst.left, dst.top, dst.width(), dst.height(), from.dc(), srcOrigin.h, srcOrigin.v, SRCCOPY);
}

// GDI batches drawing calls per thread; a window context shows them once the batch is flushed.
void Win32Surface::flush() { GdiFlush(); }

}  // namespace plug::platform
