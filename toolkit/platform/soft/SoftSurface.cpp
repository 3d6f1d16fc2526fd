/*
 * Draws into a SoftImage: either one the caller passes in, held by pointer, or one the surface
 * owns, created filled with black. Every primitive writes packed pixels directly, clipped to the
 * image, and reports its area to touch. When a release action is set, touch grows a single dirty
 * rectangle; flush hands it to the action once and clears it, and the destructor flushes. Lines
 * and arcs go through penPixel, which applies the dotted pattern and the round tip of wide pens.
 * Fills, text and image copies use the brush, the text colour and optional colour keys.
 */
#include "toolkit/platform/soft/SoftSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "toolkit/platform/soft/SoftText.h"

namespace plug::platform {

namespace {
constexpr double kPi = 3.14159265358979323846;
// The dotted pen: three pixels on, three off.
constexpr int32_t kDotOn = 3;
constexpr int32_t kDotPeriod = 6;
}  // namespace

SoftSurface::SoftSurface(SoftImage& target) : target_(&target) {}

SoftSurface::SoftSurface(int32_t width, int32_t height)
    : owned_(std::make_unique<SoftImage>(width, height, kBlack)), target_(owned_.get()) {}

// Flushing here reports the last drawing even when the caller never calls flush.
SoftSurface::~SoftSurface() { flush(); }

void SoftSurface::flush() {
    // The flag is cleared before the action runs, so the next drawing starts a new rectangle.
    if (!releaseAction_ || !touchedAny_) return;
    touchedAny_ = false;
    releaseAction_(touched_);
}

// Rectangles exclude their right and bottom edges, and each call widens the union of everything
// drawn since the last flush. Without a release action nothing is tracked.
void SoftSurface::touch(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!releaseAction_) return;
    if (!touchedAny_) {
        touched_ = Rect(x0, y0, x1, y1);
        touchedAny_ = true;
        return;
    }
    touched_.left = std::min(touched_.left, x0);
    touched_.top = std::min(touched_.top, y0);
    touched_.right = std::max(touched_.right, x1);
    touched_.bottom = std::max(touched_.bottom, y1);
}

void SoftSurface::setPen(PenStyle style, int32_t width, Color color) {
    penStyle_ = style;
    // A width below 1 is drawn as 1.
    penWidth_ = width < 1 ? 1 : width;
    penColor_ = color;
}

bool SoftSurface::setBrush(Color color) {
    brushColor_ = color;
    return true;
}

// Every single-pixel write is clipped here, so callers may pass points outside the image.
void SoftSurface::plot(int32_t x, int32_t y, uint32_t pixel) {
    if (!target_->inside(x, y)) return;
    target_->row(y)[x] = pixel;
    touch(x, y, x + 1, y + 1);
}

void SoftSurface::penPixel(int32_t x, int32_t y) {
    // Dots apply to one-pixel pens only, as with native dotted pens; the gaps
    // take the background colour unless the background is transparent.
    if (penStyle_ == PenStyle::Dotted && penWidth_ == 1) {
        // dashCounter_ counts pen pixels since the last reset: positions 0 to 2 of each six are
        // drawn and 3 to 5 are gaps.
        const bool on = dashCounter_ % kDotPeriod < kDotOn;
        ++dashCounter_;
        if (!on) {
            if (!backgroundTransparent_) plot(x, y, packPixel(backgroundColor_));
            return;
        }
    }
    const uint32_t pixel = packPixel(penColor_);
    if (penWidth_ == 1) {
        plot(x, y, pixel);
        return;
    }
    // A round pen tip of the pen's width centred on the pixel.
    const int32_t w = penWidth_;
    const double r = w / 2.0;
    for (int32_t dy = -(w - 1) / 2; dy <= w / 2; ++dy) {
        for (int32_t dx = -(w - 1) / 2; dx <= w / 2; ++dx) {
            const double cx = dx - (w % 2 == 0 ? 0.5 : 0.0);
            const double cy = dy - (w % 2 == 0 ? 0.5 : 0.0);
            if (cx * cx + cy * cy <= r * r) plot(x + dx, y + dy, pixel);
        }
    }
}

namespace {
// Where the ideal line passes exactly midway between two pixels, GDI steps the
// minor axis in four of the eight octants (numbered counter-clockwise from
// +x, with y pointing down) and keeps it in the other four.
bool tieStepsMinorAxis(int32_t dx, int32_t dy) {
    // For dx = 0 with dy > 0, neither comparison holds and the line falls in octant 3.
    int32_t octant = 0;
    if (dy > 0) {
        octant = dx > 0 ? (dx > dy ? 1 : 2) : (-dx > dy ? 4 : 3);
    } else {
        octant = dx < 0 ? (-dx > -dy ? 5 : 6) : (dx > -dy ? 8 : 7);
    }
    return octant == 3 || octant == 5 || octant == 6 || octant == 8;
}
}  // namespace

// Bresenham's line from `from` up to, but not including, `to`.
void SoftSurface::penLine(Point from, Point to) {
    const int32_t dx = to.h - from.h;
    const int32_t dy = to.v - from.v;
    const int32_t sx = dx < 0 ? -1 : 1;
    const int32_t sy = dy < 0 ? -1 : 1;
    const bool xMajor = std::abs(dx) > std::abs(dy);
    const int32_t major = xMajor ? std::abs(dx) : std::abs(dy);
    const int32_t minor = xMajor ? std::abs(dy) : std::abs(dx);
    // With bias 1, err == 0, which is an exact tie, also steps the minor axis.
    const int32_t bias = tieStepsMinorAxis(dx, dy) ? 1 : 0;
    int32_t x = from.h;
    int32_t y = from.v;
    // From (0,0) to (4,2): err starts at 0 in octant 1 with no bias, and the pixels are (0,0),
    // (1,0), (2,1), (3,1). The end pixel is left out, and a zero-length line draws nothing.
    int32_t err = 2 * minor - major;
    for (int32_t i = 0; i < major; ++i) {
        penPixel(x, y);
        if (err + bias > 0) {
            if (xMajor) {
                y += sy;
            } else {
                x += sx;
            }
            err += 2 * (minor - major);
        } else {
            err += 2 * minor;
        }
        if (xMajor) {
            x += sx;
        } else {
            y += sy;
        }
    }
}

void SoftSurface::lineTo(Point p) {
    // Each lineTo restarts the dot pattern, whereas polyline restarts it once so the dots run on
    // across its segments.
    dashCounter_ = 0;
    penLine(position_, p);
    position_ = p;
}

void SoftSurface::polyline(const Point* points, int32_t count) {
    if (!points || count < 2) return;
    dashCounter_ = 0;
    // Each segment leaves out its end point, so a shared corner is drawn once and the last point
    // not at all.
    for (int32_t i = 1; i < count; ++i) penLine(points[i - 1], points[i]);
}

void SoftSurface::fillRect(const Rect& r) {
    // The rectangle is clipped to the image; an empty or inverted rectangle draws nothing.
    const int32_t x0 = std::max(r.left, 0);
    const int32_t y0 = std::max(r.top, 0);
    const int32_t x1 = std::min(r.right, target_->width());
    const int32_t y1 = std::min(r.bottom, target_->height());
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t pixel = packPixel(brushColor_);
    for (int32_t y = y0; y < y1; ++y) std::fill(target_->row(y) + x0, target_->row(y) + x1, pixel);
    touch(x0, y0, x1, y1);
}

// Even-odd scan conversion sampled at integer coordinates: a pixel is inside
// when its top-left corner is, so right and bottom edges stay out.
void SoftSurface::fillPolygon(const Point* points, int32_t count) {
    if (!points || count < 3) return;
    // Only the rows between the highest and lowest vertex are scanned, clipped to the image.
    int32_t top = points[0].v;
    int32_t bottom = points[0].v;
    for (int32_t i = 1; i < count; ++i) {
        top = std::min(top, points[i].v);
        bottom = std::max(bottom, points[i].v);
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, target_->height());
    const uint32_t pixel = packPixel(brushColor_);
    std::vector<double> crossings;
    for (int32_t y = top; y < bottom; ++y) {
        crossings.clear();
        for (int32_t i = 0; i < count; ++i) {
            const Point& a = points[i];
            const Point& b = points[(i + 1) % count];
            // Horizontal edges add no crossing. The half-open range [lo.v, hi.v) counts a vertex
            // shared by two edges only once.
            if (a.v == b.v) continue;
            const Point& lo = a.v < b.v ? a : b;
            const Point& hi = a.v < b.v ? b : a;
            if (y < lo.v || y >= hi.v) continue;
            // The x where the edge crosses row y, found by linear interpolation along the edge.
            crossings.push_back(lo.h + static_cast<double>(y - lo.v) * (hi.h - lo.h) / (hi.v - lo.v));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Rounding both ends up fills pixels from ceil(x0) through ceil(x1) - 1: a span from
            // 2.0 to 5.0 fills x = 2, 3 and 4.
            const int32_t x0 = std::max(static_cast<int32_t>(std::ceil(crossings[k])), 0);
            const int32_t x1 = std::min(static_cast<int32_t>(std::ceil(crossings[k + 1])), target_->width());
            for (int32_t x = x0; x < x1; ++x) target_->row(y)[x] = pixel;
            if (x0 < x1) touch(x0, y, x1, y + 1);
        }
    }
}

// A filled ellipse without outline covers the box less its right and bottom
// edges, like a null-pen ellipse.
void SoftSurface::fillEllipse(const Rect& box) {
    // The pixel range is inclusive: a box from 0 to 10 fills columns 0 through 8.
    const int32_t x0 = std::min(box.left, box.right);
    const int32_t x1 = std::max(box.left, box.right) - 2;
    const int32_t y0 = std::min(box.top, box.bottom);
    const int32_t y1 = std::max(box.top, box.bottom) - 2;
    if (x1 < x0 || y1 < y0) return;
    // For columns 0 to 8 the centre is 4 and a = 4.5, so the outer pixels at ±4 lie inside the
    // ellipse.
    const double cx = (x0 + x1) / 2.0;
    const double cy = (y0 + y1) / 2.0;
    const double a = (x1 - x0 + 1) / 2.0;
    const double b = (y1 - y0 + 1) / 2.0;
    const uint32_t pixel = packPixel(brushColor_);
    for (int32_t y = y0; y <= y1; ++y) {
        const double ny = (y - cy) / b;
        for (int32_t x = x0; x <= x1; ++x) {
            const double nx = (x - cx) / a;
            // Each pixel goes through plot, so it is clipped and tracked by touch.
            if (nx * nx + ny * ny <= 1.0) plot(x, y, pixel);
        }
    }
}

void SoftSurface::arc(const Rect& box, Point start, Point end) {
    const int32_t x0 = std::min(box.left, box.right);
    // The box is taken as inclusive pixels, and a = (x1 - x0) / 2 puts the curve through the
    // outermost pixel centres.
    const int32_t x1 = std::max(box.left, box.right) - 1;
    const int32_t y0 = std::min(box.top, box.bottom);
    const int32_t y1 = std::max(box.top, box.bottom) - 1;
    if (x1 < x0 || y1 < y0) return;
    const double cx = (x0 + x1) / 2.0;
    const double cy = (y0 + y1) / 2.0;
    const double a = (x1 - x0) / 2.0;
    const double b = (y1 - y0) / 2.0;
    // Angles measured counter-clockwise on screen (y grows downwards).
    double from = std::atan2(-(start.v - cy), start.h - cx);
    double to = std::atan2(-(end.v - cy), end.h - cx);
    if (to <= from) to += 2.0 * kPi;
    // The number of samples grows with the radii, which keeps neighbouring samples close together.
    // Repeated positions are skipped so a pixel doesn't advance the dot pattern twice.
    const int32_t steps = static_cast<int32_t>(8.0 * (a + b)) + 16;
    const double sweep = to - from;
    dashCounter_ = 0;
    int32_t lastX = INT32_MIN;
    int32_t lastY = INT32_MIN;
    for (int32_t i = 0; i <= steps; ++i) {
        const double t = from + sweep * i / steps;
        const int32_t x = static_cast<int32_t>(std::lround(cx + a * std::cos(t)));
        const int32_t y = static_cast<int32_t>(std::lround(cy - b * std::sin(t)));
        if (x == lastX && y == lastY) continue;
        penPixel(x, y);
        lastX = x;
        lastY = y;
    }
}

// Goes through plot, so the pixel is clipped and tracked.
void SoftSurface::setPixel(Point p, Color color) { plot(p.h, p.v, packPixel(color)); }

Color SoftSurface::pixel(Point p) const {
    // A point outside the image reads as a default Color.
    if (!target_->inside(p.h, p.v)) return Color();
    return unpackPixel(target_->row(p.v)[p.h]);
}

// Centring a 40-pixel text in a box 100 wide starts it at left + 30. The text is also centred
// vertically, and its baseline sits at top + ascent.
void SoftSurface::drawText(const char* text, int32_t length, const Rect& box, int32_t alignment, bool opaque) {
    if (!text || length <= 0) return;
    const TextMetrics m = measureSoftText(font_, text, length);
    int32_t x = box.left;
    if (alignment == kAlignCentre) x = box.left + (box.width() - m.width) / 2;
    if (alignment == kAlignRight) x = box.right - m.width;
    const int32_t top = box.top + (box.height() - m.height) / 2;
    if (opaque) {
        const Color saved = brushColor_;
        brushColor_ = backgroundColor_;
        // The opaque background covers only the text's own rectangle, cut to the box, in the
        // background colour; the brush is restored afterwards.
        fillRect(Rect(std::max(x, box.left), std::max(top, box.top), std::min(x + m.width, box.right),
                      std::min(top + m.height, box.bottom)));
        brushColor_ = saved;
    }
    drawSoftText(*target_, font_, text, length, x, top + m.ascent, textColor_, box);
    // The whole box is reported as touched, whatever the text covered.
    touch(box.left, box.top, box.right, box.bottom);
}

Point SoftSurface::measureText(const char* text, int32_t length) {
    // A null text or a negative length measures as empty.
    if (!text || length < 0) length = 0;
    const TextMetrics m = measureSoftText(font_, text ? text : "", length);
    return Point(m.width, m.height);
}

void SoftSurface::copyPixels(const SoftImage& source, const Rect& dst, Point srcOrigin, const Color* key) {
    // The rows and columns of `dst` whose pixels lie inside both images.
    const int32_t firstCol = std::max({0, -srcOrigin.h, -dst.left});
    const int32_t endCol = std::min({dst.width(), source.width() - srcOrigin.h, target_->width() - dst.left});
    const int32_t firstRow = std::max({0, -srcOrigin.v, -dst.top});
    const int32_t endRow = std::min({dst.height(), source.height() - srcOrigin.v, target_->height() - dst.top});
    // The key compares only the red, green and blue bytes, and every copied pixel is written fully
    // opaque.
    const uint32_t keyColor = key ? packPixel(*key) & 0x00FFFFFFu : 0;
    const int32_t count = endCol - firstCol;
    for (int32_t row = firstRow; row < endRow; ++row) {
        const uint32_t* src = source.row(srcOrigin.v + row) + (srcOrigin.h + firstCol);
        uint32_t* out = target_->row(dst.top + row) + (dst.left + firstCol);
        if (key) {
            for (int32_t col = 0; col < count; ++col) {
                if ((src[col] & 0x00FFFFFFu) != keyColor) out[col] = src[col] | 0xFF000000u;
            }
        } else {
            for (int32_t col = 0; col < count; ++col) out[col] = src[col] | 0xFF000000u;
        }
    }
    // The whole destination rectangle is reported as touched, not only the clipped part.
    touch(dst.left, dst.top, dst.right, dst.bottom);
}

void SoftSurface::drawImage(const Image& image, const Rect& dst, Point srcOrigin) {
    // The image must be a SoftImage; the cast is not checked.
    copyPixels(static_cast<const SoftImage&>(image), dst, srcOrigin, nullptr);
}

// Compares each source pixel with the key and writes only the others: the
// shared picture itself is never touched.
void SoftSurface::drawImageTransparent(const Image& image, const Rect& dst, Point srcOrigin, Color key) {
    copyPixels(static_cast<const SoftImage&>(image), dst, srcOrigin, &key);
}

void SoftSurface::drawSurface(const Surface& source, const Rect& dst, Point srcOrigin) {
    // The source must be a SoftSurface.
    const SoftImage& src = static_cast<const SoftSurface&>(source).image();
    // When source and target are the same image, the copy is made from a snapshot, so rows already
    // written are not read again as source.
    if (&src == target_) {
        // Copy within one image through a snapshot so overlapping areas stay right.
        SoftImage copy(src.width(), src.height());
        for (int32_t y = 0; y < src.height(); ++y) std::copy(src.row(y), src.row(y) + src.width(), copy.row(y));
        copyPixels(copy, dst, srcOrigin, nullptr);
        return;
    }
    copyPixels(src, dst, srcOrigin, nullptr);
}

std::unique_ptr<Surface> createOffscreenSurface(const Surface*, int32_t width, int32_t height) {
    // Sizes outside 1...kMaxSide give null here, where a SoftImage alone would give an empty
    // image.
    if (width <= 0 || height <= 0 || width > SoftImage::kMaxSide || height > SoftImage::kMaxSide) return nullptr;
    return std::make_unique<SoftSurface>(width, height);
}

}  // namespace plug::platform
