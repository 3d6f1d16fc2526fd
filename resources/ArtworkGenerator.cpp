// Draws every bitmap of the five editors (and of the toolkit's test editor)
// and writes them as 24-bit BMP files, with pure white as the transparent
// colour. Shapes are anti-aliased by supersampling against the colour they
// will be shown over; text comes from the soft backend's FreeType renderer.
// Only the pictures an editor draws transparently (written with writeKeyed)
// have transparent pixels; a picture drawn opaquely shows every pixel, so it
// holds no pure white at all.
//
// Usage: plugartwork OUTPUT_FOLDER   (writes OUTPUT_FOLDER/<plugin>/<id>.bmp)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/platform/Surface.h"
#include "toolkit/platform/soft/SoftImage.h"
#include "toolkit/platform/soft/SoftText.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Channels are fractions from 0 to 1; save clamps them before converting to bytes.
struct Rgb {
    double r, g, b;
};
// rgb(255, 128, 0) gives {1.0, 0.502, 0.0}.
Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
// Linear blend: t 0 gives a, t 1 gives b, and t 0.25 lies a quarter of the way from a to b; a t
// outside 0 to 1 would extrapolate.
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scale(Rgb a, double k) { return {std::min(1.0, a.r * k), std::min(1.0, a.g * k), std::min(1.0, a.b * k)}; }

// The suite's shared palette; each plug-in adds one accent.
const Rgb kPanelTop = rgb(46, 52, 62);
const Rgb kPanelBottom = rgb(30, 34, 41);
const Rgb kInset = rgb(16, 19, 24);
const Rgb kEdgeLight = rgb(78, 86, 98);
const Rgb kText = rgb(214, 220, 228);
const Rgb kTextDim = rgb(140, 150, 162);
const Rgb kKnobBody = rgb(58, 64, 74);
const Rgb kKnobTop = rgb(84, 92, 104);

using Inside = std::function<bool(double x, double y)>;
using Paint = std::function<Rgb(double x, double y)>;

// A floating-point picture with a coverage value per pixel, both stored row by row at index y *
// width + x. Every drawing call blends its colour into px_ by the share of the pixel it covers and
// adds that share to cover_, capped at 1. save uses cover_ to choose which pixels become
// transparent.
class Art {
public:
    // Pixels nothing covers keep `matte`, the colour shown around the picture,
    // and anti-aliased edges blend with it.
    Art(int w, int h, Rgb matte) : w_(w), h_(h), px_(w * h, matte), cover_(w * h, 0.0) {}

    int width() const { return w_; }
    int height() const { return h_; }

    // Each pixel of the box, clipped to the picture, is sampled at 4 x 4 sub-pixel centres, and
    // the share inside gives the coverage: 6 of 16 hits gives 0.375. The paint colour taken at the
    // pixel centre is blended in by that share; pixels with no hit are left as they were.
    void fill(double x0, double y0, double x1, double y1, const Inside& inside, const Paint& paint) {
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
        // The far edges are rounded up so that a shape ending inside a pixel still reaches it; a
        // box wholly outside the picture gives empty loops.
        const int ix1 = std::min(w_ - 1, static_cast<int>(std::ceil(x1)));
        const int iy1 = std::min(h_ - 1, static_cast<int>(std::ceil(y1)));
        constexpr int kSub = 4;
        for (int y = iy0; y <= iy1; ++y) {
            for (int x = ix0; x <= ix1; ++x) {
                int hits = 0;
                for (int sy = 0; sy < kSub; ++sy) {
                    for (int sx = 0; sx < kSub; ++sx) {
                        hits += inside(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub);
                    }
                }
                if (hits == 0) continue;
                const double a = hits / double(kSub * kSub);
                Rgb& p = px_[y * w_ + x];
                p = mix(p, paint(x + 0.5, y + 0.5), a);
                // Coverage adds up across calls, so two shapes each covering half of a pixel make
                // it count as fully covered, even when both cover the same half.
                cover_[y * w_ + x] = std::min(1.0, cover_[y * w_ + x] + a);
            }
        }
    }

    void rect(double x0, double y0, double x1, double y1, const Paint& paint) {
        // The box is half-open: x0 lies inside and x1 does not, so rect(0, 0, w, 1) covers exactly
        // the top row.
        fill(x0, y0, x1, y1, [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, paint);
    }
    void roundRect(double x0, double y0, double x1, double y1, double r, const Paint& paint) {
        fill(x0, y0, x1, y1,
             [=](double x, double y) {
                 if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
                 // Each point is compared with the nearest point of the rectangle shrunk by r: in
                 // the middle the distance is 0, and in a corner it is measured to that corner
                 // circle's centre.
                 const double cx = std::clamp(x, x0 + r, x1 - r);
                 const double cy = std::clamp(y, y0 + r, y1 - r);
                 return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
             },
             paint);
    }
    void disc(double cx, double cy, double r, const Paint& paint) {
        fill(cx - r, cy - r, cx + r, cy + r,
             [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, paint);
    }
    // A ring between two radii, limited to angles a0...a1 (degrees, clockwise from the top).
    void arcBand(double cx, double cy, double r0, double r1, double a0, double a1, const Paint& paint) {
        fill(cx - r1, cy - r1, cx + r1, cy + r1,
             [=](double x, double y) {
                 const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                 if (d2 < r0 * r0 || d2 > r1 * r1) return false;
                 // atan2(dx, -dy) measures clockwise from straight up in the range -180 to 180: a
                 // point right of the centre gives 90 and one below gives ±180. So a band from
                 // -135 to 135 leaves a 90-degree gap at the bottom, and no single band can cross
                 // the bottom.
                 double a = std::atan2(x - cx, cy - y) * 180.0 / kPi;
                 return a >= a0 && a <= a1;
             },
             paint);
    }
    // A line with round ends and the given width.
    void line(double x0, double y0, double x1, double y1, double width, const Paint& paint) {
        const double r = width / 2;
        fill(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r,
             [=](double x, double y) {
                 const double dx = x1 - x0, dy = y1 - y0;
                 const double len2 = dx * dx + dy * dy;
                 // t projects the point onto the segment and is clamped to its ends, so distances
                 // past the ends are measured to the end points, which gives the round caps; a
                 // zero-length line draws a disc of radius width / 2.
                 double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
                 t = std::clamp(t, 0.0, 1.0);
                 const double px = x0 + t * dx - x, py = y0 + t * dy - y;
                 return px * px + py * py <= r * r;
             },
             paint);
    }
    // Text centred (align 1), left (0) or right (2) in the box, FreeType anti-aliased.
    void text(const char* s, double x0, double y0, double x1, double y1, int heightPx, bool bold, Rgb colour,
              int align = 1) {
        plug::platform::FontRequest font;
        font.heightPixels = heightPx;
        font.style = bold ? 1 : 0;
        const int len = static_cast<int>(std::strlen(s));
        const auto m = plug::platform::measureSoftText(font, s, len);
        // Glyphs are drawn white on black into a layer the size of the picture, and the lowest
        // byte of each layer pixel is read as the glyph's coverage.
        plug::platform::SoftImage layer(w_, h_, plug::Color(0, 0, 0));
        int x = static_cast<int>(x0);
        // Centring a 40-pixel-wide text in a box from 0 to 100 starts it at x 30; right alignment
        // makes the text end at x1.
        if (align == 1) x = static_cast<int>(std::lround((x0 + x1 - m.width) / 2));
        if (align == 2) x = static_cast<int>(x1) - m.width;
        // The box's vertical middle holds the text's measured height; drawSoftText takes a
        // baseline, hence top plus ascent.
        const int top = static_cast<int>(std::lround((y0 + y1 - m.height) / 2));
        plug::platform::drawSoftText(layer, font, s, len, x, top + m.ascent, plug::Color(255, 255, 255),
                                     plug::Rect(0, 0, w_, h_));
        for (int y = 0; y < h_; ++y) {
            for (int xx = 0; xx < w_; ++xx) {
                const double a = (layer.row(y)[xx] & 0xFF) / 255.0;
                if (a <= 0) continue;
                Rgb& p = px_[y * w_ + xx];
                p = mix(p, colour, a);
                cover_[y * w_ + xx] = std::min(1.0, cover_[y * w_ + xx] + a);
            }
        }
    }
    // Copies another picture into this one at (dx, dy).
    void paste(const Art& other, int dx, int dy) {
        // Pixels and their coverage are copied, not blended; anything falling outside this picture
        // is skipped.
        for (int y = 0; y < other.h_; ++y) {
            for (int x = 0; x < other.w_; ++x) {
                if (x + dx < 0 || y + dy < 0 || x + dx >= w_ || y + dy >= h_) continue;
                px_[(y + dy) * w_ + x + dx] = other.px_[y * other.w_ + x];
                cover_[(y + dy) * w_ + x + dx] = other.cover_[y * other.w_ + x];
            }
        }
    }

    // `keyed`: the editor draws the picture transparently, so pixels nothing
    // covers become pure white; otherwise they keep the matte colour.
    bool save(const std::string& path, bool keyed) const {
        // Each BMP row is padded to a multiple of 4 bytes: a width of 13 needs 39 bytes and is
        // stored as 40.
        const int stride = (w_ * 3 + 3) & ~3;
        // The first 54 bytes hold the 14-byte file header and the 40-byte info header; the zero
        // fill leaves compression at 0, uncompressed.
        std::vector<unsigned char> file(54 + static_cast<size_t>(stride) * h_, 0);
        auto put32 = [&file](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        // Header fields in order: file size, pixel offset 54, info size 40, width, a positive
        // height (rows stored bottom-up), one plane, 24 bits, pixel data size, and 2835 pixels per
        // metre in both directions.
        put32(2, static_cast<uint32_t>(file.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<uint32_t>(w_));
        put32(22, static_cast<uint32_t>(h_));
        file[26] = 1;
        file[28] = 24;
        put32(34, static_cast<uint32_t>(stride * h_));
        put32(38, 2835);
        put32(42, 2835);
        for (int y = 0; y < h_; ++y) {
            // BMP stores the bottom row first, so picture row y goes to file row h - 1 - y.
            unsigned char* row = file.data() + 54 + static_cast<size_t>(stride) * (h_ - 1 - y);
            for (int x = 0; x < w_; ++x) {
                const Rgb& p = px_[y * w_ + x];
                int r = static_cast<int>(std::lround(std::clamp(p.r, 0.0, 1.0) * 255));
                int g = static_cast<int>(std::lround(std::clamp(p.g, 0.0, 1.0) * 255));
                int b = static_cast<int>(std::lround(std::clamp(p.b, 0.0, 1.0) * 255));
                // With keyed, a pixel less than 30 percent covered turns pure white, which trims
                // the faintest anti-aliased edge; any other pixel that would round to pure white
                // has its blue lowered to 254.
                if (keyed && cover_[y * w_ + x] < 0.3) {
                    r = g = b = 255;
                } else if (r == 255 && g == 255 && b == 255) {
                    b = 254;  // pure white is reserved for transparency
                }
                // Each pixel is stored as blue, green, red, the order 24-bit BMP uses.
                row[x * 3] = static_cast<unsigned char>(b);
                row[x * 3 + 1] = static_cast<unsigned char>(g);
                row[x * 3 + 2] = static_cast<unsigned char>(r);
            }
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
        // Both the write and the close must succeed; after a short write the file is still closed.
        return std::fclose(f) == 0 && ok;
    }

private:
    int w_, h_;
    std::vector<Rgb> px_;
    std::vector<double> cover_;
};

Paint solid(Rgb c) {
    return [c](double, double) { return c; };
}
// A gradient by y alone: top at y0, bottom at y1, held flat beyond them, so halfway gives an even
// mix; y0 and y1 must differ.
Paint vertical(Rgb top, Rgb bottom, double y0, double y1) {
    return [=](double, double y) { return mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0, 1.0)); };
}

// ---- building blocks ----

// The brushed panel every background starts from, with a fine noise-free sheen.
Art panel(int w, int h) {
    // Order matters: the gradient first, then the light top and left edges, then the dark bottom
    // and right edges, which paint over the corners they share with the light ones.
    Art a(w, h, kPanelBottom);
    a.rect(0, 0, w, h, vertical(kPanelTop, kPanelBottom, 0, h));
    a.rect(0, 0, w, 1, solid(kEdgeLight));
    a.rect(0, 0, 1, h, solid(mix(kEdgeLight, kPanelBottom, 0.4)));
    a.rect(0, h - 1, w, h, solid(kInset));
    a.rect(w - 1, 0, w, h, solid(kInset));
    return a;
}

// A recessed well (display areas, value fields).
void well(Art& a, double x0, double y0, double x1, double y1, Rgb fill, double radius = 3) {
    // A light rim one pixel larger on every side, then a dark layer covering all of it but its
    // bottom row and right column, so the lower-right rim stays light, then the fill.
    a.roundRect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, radius + 1, solid(mix(kEdgeLight, kPanelBottom, 0.3)));
    a.roundRect(x0 - 1, y0 - 1, x1, y1, radius + 1, solid(kInset));
    a.roundRect(x0, y0, x1, y1, radius, solid(fill));
}

// The title of an editor with its accent bar.
void title(Art& a, const char* name, const char* subtitle, double x0, double y0, double x1, double y1, Rgb accent,
           int align = 0) {
    // The name uses 85 percent of the box height, e.g. 17 px for a 20-pixel box; a subtitle is
    // drawn only for left alignment, at 55 percent in the accent colour, 6 pixels after the name's
    // measured width.
    const double h = y1 - y0;
    a.text(name, x0, y0, x1, y1, static_cast<int>(h * 0.85), true, kText, align);
    if (subtitle) {
        plug::platform::FontRequest f;
        f.heightPixels = static_cast<int>(h * 0.85);
        f.style = 1;
        const int w = plug::platform::measureSoftText(f, name, static_cast<int>(std::strlen(name))).width;
        if (align == 0) a.text(subtitle, x0 + w + 6, y0 + 2, x1 + 200, y1 + 1, static_cast<int>(h * 0.55), false, accent, 0);
    }
}

// A knob film strip: `frames` frames of `fw` x `fh`, pointer from -135 to +135
// degrees, with the value arc in the accent colour. `matte` is the panel colour.
Art knobStrip(int fw, int fh, int frames, int totalHeight, Rgb accent, Rgb matte) {
    Art a(fw, totalHeight, matte);
    const double size = std::min(fw, fh);
    for (int k = 0; k < frames; ++k) {
        const double cx = fw / 2.0;
        // Frame k fills rows k * fh to (k + 1) * fh of a strip whose height is passed separately,
        // e.g. 65 frames of 42 pixels fill 2730 rows.
        const double cy = k * fh + fh / 2.0;
        const double r = size / 2.0 - 0.5;
        // The pointer steps evenly: with 65 frames each step is 270 / 64, about 4.22 degrees, and
        // frame 32 points straight up.
        const double angle = -135.0 + 270.0 * k / (frames - 1);
        // track and value arc
        a.arcBand(cx, cy, r * 0.80, r, -135, 135, solid(kInset));
        // Frame 0 shows only the dark track; each later frame lays the value arc from -135 up to
        // its pointer angle.
        if (k > 0) a.arcBand(cx, cy, r * 0.82, r * 0.98, -135, angle, solid(accent));
        // body with a soft top light
        a.disc(cx, cy + r * 0.04, r * 0.72, solid(kInset));
        a.disc(cx, cy, r * 0.68, vertical(kKnobTop, kKnobBody, cy - r * 0.68, cy + r * 0.68));
        a.disc(cx, cy, r * 0.56, vertical(mix(kKnobTop, kKnobBody, 0.3), kKnobBody, cy - r * 0.56, cy + r * 0.56));
        const double rad = angle * kPi / 180.0;
        // The angle convention matches arcBand's, with 0 straight up, so the pointer runs along
        // (sin, -cos).
        const double sx = std::sin(rad), sy = -std::cos(rad);
        // The pointer runs from 18 to 58 percent of the radius and is at least 1.6 px wide.
        a.line(cx + sx * r * 0.18, cy + sy * r * 0.18, cx + sx * r * 0.58, cy + sy * r * 0.58,
               std::max(1.6, size / 14.0), solid(mix(kText, accent, 0.25)));
    }
    return a;
}

// A two-state push button: off above, on below, each w x h/2.
Art button(int w, int h, const char* label, Rgb accent, Rgb matte, int fontPx = 0) {
    Art a(w, h, matte);
    const int half = h / 2;
    for (int state = 0; state < 2; ++state) {
        const double y0 = state * half;
        const Rgb top = state ? mix(kKnobTop, accent, 0.35) : kKnobTop;
        const Rgb bottom = state ? mix(kKnobBody, accent, 0.25) : kKnobBody;
        a.roundRect(0, y0, w, y0 + half, 3, solid(kInset));
        a.roundRect(1, y0 + 1, w - 1, y0 + half - 1, 2.5, vertical(top, bottom, y0, y0 + half));
        // Without fontPx the label size is half the height less 6, kept within 7 to 10 px: a
        // 34-pixel button gives 17 - 6 = 11, capped to 10.
        const int px = fontPx ? fontPx : std::max(7, std::min(10, half - 6));
        if (label && *label) {
            // The lit state's label is mixed toward the accent and brightened by 10 percent
            // through scale.
            a.text(label, 2, y0, w - 2, y0 + half, px, true, state ? scale(mix(kText, accent, 0.4), 1.1) : kTextDim);
        }
    }
    return a;
}

// A small square two-state button with an icon drawer.
Art iconButton(int w, int h, Rgb accent, Rgb matte, const std::function<void(Art&, double, double, double, Rgb)>& icon) {
    Art a(w, h, matte);
    const int half = h / 2;
    for (int state = 0; state < 2; ++state) {
        const double y0 = state * half;
        a.roundRect(0, y0, w, y0 + half, 3, solid(kInset));
        a.roundRect(1, y0 + 1, w - 1, y0 + half - 1, 2.5,
                    vertical(state ? mix(kKnobTop, accent, 0.4) : kKnobTop, kKnobBody, y0, y0 + half));
        // The drawer gets the state's centre, a radius of half the smaller of width and
        // half-height, and the state's colour; a 15 x 30 button gives centres at y 7.5 and 22.5
        // with radius 7.5.
        icon(a, w / 2.0, y0 + half / 2.0, std::min(w, half) / 2.0, state ? mix(kText, accent, 0.5) : kTextDim);
    }
    return a;
}

// A lamp with `states` brightness levels stacked.
Art lamp(int w, int h, int states, Rgb colour, Rgb matte) {
    Art a(w, h, matte);
    // Each state gets h / states rows, rounded down (44 rows in 4 states gives 11 each).
    // Brightness rises from 15 percent of the colour in state 0 to full in the last, and every
    // state but the first gets a highlight.
    const int sh = h / states;
    for (int s = 0; s < states; ++s) {
        const double cx = w / 2.0, cy = s * sh + sh / 2.0, r = std::min(w, sh) / 2.0 - 0.5;
        const double level = states > 1 ? double(s) / (states - 1) : 1.0;
        a.disc(cx, cy, r, solid(kInset));
        a.disc(cx, cy, r - 1, solid(mix(rgb(40, 30, 30), colour, 0.15 + 0.85 * level)));
        if (level > 0) a.disc(cx - r * 0.3, cy - r * 0.3, r * 0.35, solid(mix(colour, rgb(250, 250, 240), 0.6 * level)));
    }
    return a;
}

// A slider handle with grip lines.
Art handle(int w, int h, Rgb accent, Rgb matte, bool horizontal) {
    Art a(w, h, matte);
    a.roundRect(0, 0, w, h, 2, solid(kInset));
    a.roundRect(1, 1, w - 1, h - 1, 1.5, vertical(kKnobTop, kKnobBody, 0, h));
    // The grip is a one-pixel accent line through the middle: upright for a horizontal handle, and
    // level otherwise.
    if (horizontal) {
        a.rect(w / 2.0 - 0.5, 2, w / 2.0 + 0.5, h - 2, solid(accent));
    } else {
        a.rect(2, h / 2.0 - 0.5, w - 2, h / 2.0 + 0.5, solid(accent));
    }
    return a;
}

// A value-field background: a dark inset strip.
Art field(int w, int h) {
    // The three layers leave a light line on the right and bottom edges, a darker one on the top
    // and left, and a dark inside.
    Art a(w, h, kInset);
    a.rect(0, 0, w, h, solid(mix(kEdgeLight, kPanelBottom, 0.3)));
    a.rect(0, 0, w - 1, h - 1, solid(rgb(8, 10, 13)));
    a.rect(1, 1, w - 1, h - 1, solid(rgb(12, 14, 18)));
    return a;
}

// A slot for a slider's handle to run in.
void slot(Art& a, double x0, double y0, double x1, double y1) {
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // The groove is 4 px wide, centred across the box and running along its longer side; a square
    // box gets a level groove.
    if (y1 - y0 > x1 - x0) {
        a.roundRect(cx - 2, y0, cx + 2, y1, 2, solid(kInset));
    } else {
        a.roundRect(x0, cy - 2, x1, cy + 2, 2, solid(kInset));
    }
}

// About picture: the panel with the product name, its line and the maker's note.
Art about(int w, int h, const char* name, const char* line, Rgb accent) {
    Art a(w, h, kPanelBottom);
    a.rect(0, 0, w, h, vertical(mix(kPanelTop, accent, 0.18), kPanelBottom, 0, h));
    // Six arcs, 1.2 px thick and centred below the bottom edge, each 12 percent of the height
    // smaller and more accented than the last, form a fan behind the three lines of text at 22, 40
    // and 50 percent of the height.
    for (int i = 0; i < 6; ++i) {
        const double r = h * (0.9 - i * 0.12);
        a.arcBand(w * 0.5, h * 1.05, r - 1.2, r, -90, 90, solid(mix(kPanelBottom, accent, 0.25 + i * 0.06)));
    }
    a.text(name, 0, h * 0.22, w, h * 0.22 + h * 0.16, static_cast<int>(h * 0.13), true, kText);
    a.text(line, 0, h * 0.40, w, h * 0.40 + 16, std::max(10, static_cast<int>(h * 0.05)), false, accent);
    a.text("Plugsuite audio tools", 0, h * 0.50, w, h * 0.50 + 14, std::max(9, static_cast<int>(h * 0.04)), false,
           kTextDim);
    return a;
}

// ---- the plug-ins ----

struct Output {
    // Each picture goes to folder/plugin/id.bmp; fopen does not create folders, so each plug-in
    // folder must already exist. Every failure is printed on standard error and counted, and
    // main's exit status depends on the count.
    std::string folder;
    int failures = 0;
    // A picture the editor draws opaquely.
    void write(const std::string& plugin, int id, const Art& art) { save(plugin, id, art, false); }
    // A picture the editor draws with pure white left out.
    void writeKeyed(const std::string& plugin, int id, const Art& art) { save(plugin, id, art, true); }

private:
    // The keyed flag is passed through to Art::save, which decides which pixels become pure white.
    void save(const std::string& plugin, int id, const Art& art, bool keyed) {
        const std::string path = folder + "/" + plugin + "/" + std::to_string(id) + ".bmp";
        if (!art.save(path, keyed)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
    }
};

// The label box reaches 14 px past the control on each side, so labels wider than the control stay
// centred on it; its height is the font size plus 3.
void labelBelow(Art& a, const char* s, double x0, double y, double x1, int px = 9) {
    a.text(s, x0 - 14, y, x1 + 14, y + px + 3, px, true, kTextDim);
}

// Draws the compressor's background (1001), its about picture (1002), a knob strip (1003), four
// two-state buttons and a value field; each control's matte mixes the panel gradient's two ends.
void tierpress(Output& out) {
    const Rgb accent = rgb(81, 162, 200);
    const Rgb graph = rgb(0, 25, 48);
    Art bg = panel(340, 405);
    title(bg, "TIERPRESS", "multiband compressor", 10, 8, 216, 25, accent);
    well(bg, 13, 31, 325, 146, graph);
    // The curve view draws its own grid and curves over its plot, which
    // leaves room for the axes: the well carries no lines of its own.
    well(bg, 14, 159, 248, 393, graph);
    bg.text("TYPE", 262, 158, 327, 172, 9, true, kTextDim);
    bg.text("OUTPUT", 262, 240, 327, 256, 9, true, kTextDim);
    well(bg, 269, 316, 318, 331, rgb(8, 10, 13), 2);
    labelBelow(bg, "GAIN", 273, 377, 315);
    out.write("tierpress", 1001, bg);
    out.write("tierpress", 1002, about(340, 405, "TIERPRESS", "five-band look-ahead compressor", accent));
    const Rgb matte = mix(kPanelTop, kPanelBottom, 0.8);
    // 65 frames of 42 x 42 pixels, 2730 rows in all.
    out.writeKeyed("tierpress", 1003, knobStrip(42, 42, 65, 2730, accent, matte));
    out.write("tierpress", 1004, button(55, 34, "SOLO", rgb(230, 190, 60), matte));
    out.write("tierpress", 1005, button(55, 34, "DUAL", accent, mix(kPanelTop, kPanelBottom, 0.45)));
    out.write("tierpress", 1006, button(55, 34, "SINGLE", accent, mix(kPanelTop, kPanelBottom, 0.5)));
    out.write("tierpress", 1007, button(55, 34, "LIMIT", rgb(220, 90, 80), matte));
    out.write("tierpress", 1008, field(48, 12));
}

// Angle from straight up (degrees, clockwise) at which the editor's needle
// shows `db` on a face of w x h: the meter maps -20 ... +20 dB linearly onto
// the columns of an arc of radius h around the middle of the bottom edge
// (0.01 ... 0.99 of its width) and draws from the pivot one pixel above that
// edge to the arc point of the column.
double needleAngle(double db, int w, int h) {
    // On the 130 x 72 face, 0 dB gives v 0.5 and column 65, the middle, so the angle is 0; -20 dB
    // clamps to v 0.01, column 1, and +20 dB to column 128.
    const double v = std::clamp((db + 20.0) / 40.0, 0.01, 0.99);
    const int column = std::clamp(static_cast<int>(w * v), 1, w - 2);
    const int half = w / 2;
    // rise is the arc's height above the bottom edge at that column, 0 when the column lies
    // farther than h from the middle.
    const double rise = std::sqrt(std::max(0.0, double(h) * h - double(half - column) * (half - column)));
    const double tipY = std::floor(h - rise);
    return std::atan2(column - half, (h - 1) - tipY) * 180 / kPi;
}

Art meterFace(int w, int h, Rgb accent) {
    // A cream face whose bands, marks and labels are all placed through needleAngle, so they match
    // the angles that function gives for each level.
    Art a(w, h, rgb(232, 222, 196));
    a.rect(0, 0, w, h, vertical(rgb(240, 230, 204), rgb(214, 202, 172), 0, h));
    // The needle's pivot pixel, at its centre.
    const double cx = w / 2 + 0.5, cy = h - 0.5, r = h - 1.0;
    const Rgb ink = rgb(40, 36, 30), red = rgb(170, 40, 30);
    const double low = needleAngle(-20, w, h), unity = needleAngle(0, w, h), high = needleAngle(20, w, h);
    // The ink band spans -20 to +20 dB; the thicker red band drawn over it covers 0 to +20 dB.
    a.arcBand(cx, cy, r * 0.80, r * 0.82, low, high, solid(ink));
    a.arcBand(cx, cy, r * 0.80, r * 0.86, unity, high, solid(rgb(196, 52, 40)));
    // Every mark sits where the needle shows its level; the labelled ones are
    // longer, their labels inside the arc so that none meets the face's edge.
    const struct {
        double db;
        const char* label;
    } marks[] = {{-20, "-20"}, {-15, nullptr}, {-10, "-10"}, {-6, nullptr}, {-3, nullptr}, {0, "0"},
                 {3, nullptr},  {6, nullptr},   {10, "+10"},  {15, nullptr}, {20, "+20"}};
    for (const auto& m : marks) {
        const double ang = needleAngle(m.db, w, h) * kPi / 180;
        // Labelled marks reach to 95 percent of the radius and the others to 90; marks above 0 dB,
        // and their labels, are red.
        const double outer = m.label ? 0.95 : 0.90;
        const Rgb colour = m.db > 0 ? red : ink;
        a.line(cx + std::sin(ang) * r * 0.82, cy - std::cos(ang) * r * 0.82, cx + std::sin(ang) * r * outer,
               cy - std::cos(ang) * r * outer, 1.0, solid(colour));
        if (!m.label) continue;
        // Labels sit at 68 percent of the radius, inside the marks, which start at 82.
        const double tx = cx + std::sin(ang) * r * 0.68, ty = cy - std::cos(ang) * r * 0.68;
        a.text(m.label, tx - 10, ty - 6, tx + 10, ty + 4, 8, false, m.db > 0 ? red : ink);
    }
    a.text("VU", cx - 20, cy - r * 0.36, cx + 20, cy - r * 0.36 + 14, 11, true, rgb(60, 54, 44));
    a.disc(cx, cy, 5, solid(ink));
    (void)accent;
    return a;
}

// Draws the saturator's background, about picture, three knob strips (one of 63 larger frames of
// 67 x 72), buttons, value fields, a two-state speed switch and two meter faces.
void ferrotone(Output& out) {
    const Rgb accent = rgb(230, 150, 60);
    Art bg = panel(441, 237);
    title(bg, "FERROTONE", nullptr, 339, 6, 423, 27, accent, 2);
    bg.text("tape saturator", 300, 26, 423, 38, 9, false, accent, 2);
    well(bg, 22, 46, 152, 118, kInset, 2);
    well(bg, 286, 46, 416, 118, kInset, 2);
    bg.text("LEFT", 22, 120, 152, 132, 8, true, kTextDim);
    bg.text("RIGHT", 286, 120, 416, 132, 8, true, kTextDim);
    bg.text("METER", 2, 7, 50, 24, 8, true, kTextDim);
    bg.text("DRIVE", 184, 34, 251, 50, 10, true, kText);
    const struct {
        const char* name;
        int x;
    } knobs[] = {{"HF ADJUST", 34}, {"SPEED", 101}, {"CHARACTER", 199}, {"INPUT", 296}, {"OUTPUT", 363}};
    for (const auto& k : knobs) labelBelow(bg, k.name, k.x, 218, k.x + 42, 8);
    bg.text("ips", 143, 186, 170, 200, 8, false, kTextDim, 0);
    out.write("ferrotone", 1001, bg);
    out.write("ferrotone", 1002, about(441, 237, "FERROTONE", "two-speed tape saturator", accent));
    const Rgb matte = mix(kPanelTop, kPanelBottom, 0.8);
    out.writeKeyed("ferrotone", 1003, knobStrip(42, 42, 65, 2730, accent, matte));
    out.writeKeyed("ferrotone", 1004, knobStrip(67, 72, 63, 4537, rgb(220, 90, 60), mix(kPanelTop, kPanelBottom, 0.4)));
    out.writeKeyed("ferrotone", 1005, field(43, 15));
    const Rgb topMatte = mix(kPanelTop, kPanelBottom, 0.08);
    out.write("ferrotone", 1006, button(53, 34, "INPUT", accent, topMatte, 8));
    out.write("ferrotone", 1007, button(53, 34, "OUTPUT", accent, topMatte, 8));
    out.write("ferrotone", 1008, button(53, 34, "TAPE", accent, topMatte, 8));
    // Two stacked 42-pixel states: a pointer at -40 degrees labelled 15, then one at +40 degrees
    // labelled 30.
    Art speed(42, 84, matte);
    for (int s = 0; s < 2; ++s) {
        const double cy = s * 42 + 21;
        speed.disc(21, cy, 19, solid(kInset));
        speed.disc(21, cy, 17, vertical(kKnobTop, kKnobBody, cy - 17, cy + 17));
        const double ang = (s ? 40 : -40) * kPi / 180;
        speed.line(21, cy, 21 + std::sin(ang) * 14, cy - std::cos(ang) * 14, 5, solid(rgb(200, 204, 210)));
        speed.text(s ? "30" : "15", 4, cy + 4, 38, cy + 16, 8, true, accent);
    }
    out.write("ferrotone", 1009, speed);
    out.writeKeyed("ferrotone", 1010, field(48, 13));
    // Both meter pictures, 1011 and 1012, are the same face written twice.
    out.write("ferrotone", 1011, meterFace(130, 72, accent));
    out.write("ferrotone", 1012, meterFace(130, 72, accent));
    out.writeKeyed("ferrotone", 1013, knobStrip(42, 42, 65, 2730, rgb(200, 170, 90), matte));
}

// Two rows of six pad strips, 48 px apart, each with two slider slots, a pad area, a value well
// and its number from 1 to 12; a column to the right of a divider at x 338 holds the velocity, pan
// and master controls.
void padrack(Output& out) {
    const Rgb accent = rgb(167, 235, 249);
    Art bg = panel(425, 380);
    bg.rect(0, 0, 425, 36, vertical(mix(kPanelTop, accent, 0.12), kPanelTop, 0, 36));
    title(bg, "PADRACK", "twelve-pad drum sampler", 12, 8, 300, 30, accent);
    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < 6; ++k) {
            const int x = 34 + 48 * k;
            const int y = row ? 122 : 38;
            slot(bg, x, y, x + 9, y + 68);
            slot(bg, x + 15, y, x + 24, y + 68);
            bg.text("V", x - 2, y + 69, x + 11, y + 79, 7, true, kTextDim);
            bg.text("T", x + 13, y + 69, x + 26, y + 79, 7, true, kTextDim);
            const int py = row ? 286 : 216;
            bg.roundRect(30 + 48 * k, py - 4, 30 + 48 * k + 46, py + 72 - 2, 4,
                         solid(mix(kPanelBottom, kInset, 0.35)));
            well(bg, 32 + 48 * k, py + 58, 32 + 48 * k + 42, py + 67, rgb(12, 14, 18), 1);
            char number[4];
            // number has room for two digits and the terminator, which is enough for 12.
            std::snprintf(number, sizeof number, "%d", row * 6 + k + 1);
            bg.text(number, 32 + 48 * k, py - 2, 47 + 48 * k, py + 10, 8, true, kTextDim);
        }
    }
    bg.rect(338, 40, 339, 372, solid(kInset));
    bg.text("VELOCITY", 342, 34, 412, 46, 8, true, kTextDim);
    well(bg, 354, 48, 394, 57, rgb(12, 14, 18), 1);
    bg.text("PAN", 342, 104, 412, 116, 8, true, kTextDim);
    well(bg, 354, 118, 394, 127, rgb(12, 14, 18), 1);
    bg.text("MASTER", 342, 174, 412, 186, 8, true, kTextDim);
    well(bg, 354, 188, 394, 197, rgb(12, 14, 18), 1);
    slot(bg, 367, 204, 381, 340);
    out.write("padrack", 250, bg);
    Art splash = about(425, 380, "PADRACK", "drum sampler", accent);
    out.write("padrack", 251, splash);
    const Rgb matte = mix(kPanelTop, kPanelBottom, 0.3);
    out.writeKeyed("padrack", 252, handle(9, 17, rgb(120, 200, 120), matte, false));
    out.writeKeyed("padrack", 253, handle(9, 17, rgb(230, 170, 70), matte, false));
    // Two 36-pixel states; the pressed one moves its face down one pixel and tints it with the
    // accent.
    Art pad(36, 72, mix(kPanelBottom, kInset, 0.35));
    for (int s = 0; s < 2; ++s) {
        const double y0 = s * 36;
        pad.roundRect(0, y0, 36, y0 + 36, 5, solid(kInset));
        pad.roundRect(1, y0 + 1 + s, 35, y0 + 35, 4.5,
                      vertical(s ? mix(kKnobTop, accent, 0.35) : kKnobTop, s ? mix(kKnobBody, accent, 0.2) : kKnobBody,
                               y0, y0 + 36));
        pad.roundRect(6, y0 + 6 + s, 30, y0 + 30, 3, solid(s ? mix(kKnobBody, accent, 0.3) : mix(kKnobBody, kInset, 0.3)));
    }
    out.write("padrack", 236, pad);
    out.writeKeyed("padrack", 231, lamp(13, 44, 4, rgb(120, 240, 130), mix(kPanelBottom, kInset, 0.35)));
    // These two knob strips are written opaque, so their corners keep the matte colour.
    out.write("padrack", 260, knobStrip(32, 32, 63, 2016, accent, matte));
    out.write("padrack", 261, knobStrip(32, 32, 63, 2016, rgb(240, 200, 120), matte));
    out.writeKeyed("padrack", 262, handle(14, 27, accent, mix(kPanelTop, kPanelBottom, 0.7), false));
}

// Plots a transfer curve as 20 joined segments over t from -1 to 1, spanning ±1.4 r across and
// ±0.7 r up and down. Curve 0 is a soft cubic, 1 a tanh, 2 a hard clip reached at |t| 0.625, and 3
// a sine. Any other value gives a tanh whose positive side is flatter and lower.
void curveIcon(Art& a, double cx, double cy, double r, Rgb c, int curve) {
    double prevX = 0, prevY = 0;
    for (int i = 0; i <= 20; ++i) {
        // i from 0 to 20 gives t -1, -0.9 and so on up to 1.
        const double t = -1 + i / 10.0;
        double v = t;
        switch (curve) {
            case 0: v = 1.5 * t - 0.5 * t * t * t; break;
            case 1: v = std::tanh(2.5 * t); break;
            case 2: v = std::clamp(1.6 * t, -1.0, 1.0); break;
            case 3: v = std::sin(t * kPi * 0.9); break;
            default: v = t < 0 ? std::tanh(3 * t) : 0.6 * std::tanh(1.2 * t); break;
        }
        const double x = cx + t * r * 1.4, y = cy - v * r * 0.7;
        if (i) a.line(prevX, prevY, x, y, 1.3, solid(c));
        prevX = x;
        prevY = y;
    }
}

// The background is split at x 365. The left half holds the six knob labels and the preset
// controls; the right half, tinted toward the graph colour, holds a large graph well. The about
// picture has only the left half's size.
void splitcrush(Output& out) {
    const Rgb accent = rgb(121, 207, 241);
    const Rgb graph = rgb(0, 25, 48);
    Art bg = panel(730, 213);
    bg.rect(365, 0, 366, 213, solid(kInset));
    bg.rect(366, 0, 730, 213, vertical(mix(kPanelTop, graph, 0.3), mix(kPanelBottom, graph, 0.3), 0, 213));
    title(bg, "SPLITCRUSH", nullptr, 128, 192, 246, 212, accent, 1);
    bg.text("four-band distortion", 12, 8, 200, 22, 9, false, accent, 0);
    const char* names[6] = {"BAND 1", "BAND 2", "BAND 3", "BAND 4", "INPUT", "OUTPUT"};
    const int kx[6] = {41, 121, 201, 281, 41, 281};
    const int ky[6] = {65, 65, 65, 65, 149, 149};
    for (int i = 0; i < 6; ++i) labelBelow(bg, names[i], kx[i], ky[i] - 30, kx[i] + 42, 8);
    well(bg, 122, 135, 241, 145, graph, 1);
    slot(bg, 111, 153, 251, 165);
    bg.text("PRESET", 122, 122, 241, 133, 8, true, kTextDim);
    bg.text("CLIP", 80, 160, 124, 172, 7, true, kTextDim);
    bg.text("EDIT", 290, 187, 335, 203, 8, true, kTextDim, 2);
    well(bg, 387, 33, 635, 183, graph, 2);
    bg.text("DELETE", 415, 9, 460, 24, 8, true, kTextDim, 0);
    bg.text("CREATE", 479, 9, 524, 24, 8, true, kTextDim, 0);
    bg.text("SOLO", 543, 9, 580, 24, 8, true, kTextDim, 0);
    bg.text("CURVE", 670, 30, 730, 44, 8, true, kTextDim);
    out.write("splitcrush", 1000, bg);
    out.write("splitcrush", 1001, about(365, 213, "SPLITCRUSH", "four-band distortion", accent));
    const Rgb matte = mix(kPanelTop, kPanelBottom, 0.8);
    // The right half's gradient colour taken 10 percent of the way down.
    const Rgb rightMatte = mix(mix(kPanelTop, graph, 0.3), mix(kPanelBottom, graph, 0.3), 0.1);
    out.write("splitcrush", 1002, button(25, 32, "", accent, matte));
    out.write("splitcrush", 1003, iconButton(15, 30, rgb(230, 90, 80), rightMatte, [](Art& a, double cx, double cy, double r, Rgb c) {
        a.line(cx - r * 0.45, cy - r * 0.45, cx + r * 0.45, cy + r * 0.45, 1.5, solid(c));
        a.line(cx - r * 0.45, cy + r * 0.45, cx + r * 0.45, cy - r * 0.45, 1.5, solid(c));
    }));
    out.write("splitcrush", 1004, iconButton(15, 30, accent, rightMatte, [](Art& a, double cx, double cy, double r, Rgb c) {
        a.disc(cx, cy, r * 0.45, solid(c));
    }));
    out.write("splitcrush", 1005, lamp(13, 28, 2, rgb(240, 60, 50), matte));
    // Five curve buttons, ids 1006 to 1010, one for each curveIcon shape 0 to 4; mixing with t 0
    // leaves rightMatte as it is.
    for (int i = 0; i < 5; ++i) {
        out.write("splitcrush", 1006 + i,
                  iconButton(35, 32, accent, mix(rightMatte, graph, 0.0), [i](Art& a, double cx, double cy, double r, Rgb c) {
                      curveIcon(a, cx, cy, r * 1.2, c, i);
                  }));
    }
    out.writeKeyed("splitcrush", 1011, handle(22, 12, accent, matte, true));
    out.writeKeyed("splitcrush", 1012, knobStrip(42, 42, 65, 2730, accent, matte));
}

// Draws the overdrive's background with a display well, four knob labels and two level slots, then
// its about picture, handle, two icon buttons, two knob strips, three value fields and a spectrum
// backdrop.
void overdrive(Output& out) {
    const Rgb accent = rgb(240, 120, 50);
    Art bg = panel(311, 220);
    title(bg, "OVERDRIVE", nullptr, 11, 7, 103, 22, accent, 0);
    well(bg, 11, 30, 206, 106, kInset, 2);
    const char* names[4] = {"BASS", "MID", "HIGH", "DRIVE"};
    for (int i = 0; i < 4; ++i) labelBelow(bg, names[i], 13 + 50 * i, 202, 55 + 50 * i, 8);
    slot(bg, 234, 53, 246, 194);
    slot(bg, 274, 53, 286, 194);
    bg.text("IN", 222, 197, 258, 209, 8, true, kTextDim);
    bg.text("OUT", 262, 197, 298, 209, 8, true, kTextDim);
    bg.text("LEVEL", 222, 20, 298, 33, 8, true, kTextDim);
    bg.text("SPKR", 28, 109, 62, 125, 8, true, kTextDim, 0);
    bg.text("STYLE", 66, 109, 110, 125, 8, true, kTextDim, 2);
    out.write("overdrive", 1000, bg);
    Art splash = about(311, 220, "OVERDRIVE", "three-stage overdrive", accent);
    out.write("overdrive", 1001, splash);
    const Rgb matte = mix(kPanelTop, kPanelBottom, 0.5);
    out.writeKeyed("overdrive", 1002, handle(12, 22, accent, matte, false));
    out.write("overdrive", 1003, iconButton(17, 34, accent, matte, [](Art& a, double cx, double cy, double r, Rgb c) {
        // A small square with a flared shape to its right whose half-height grows by 0.75 per
        // pixel from its left edge.
        a.rect(cx - r * 0.55, cy - r * 0.25, cx - r * 0.15, cy + r * 0.25, solid(c));
        a.fill(cx - r * 0.2, cy - r * 0.6, cx + r * 0.5, cy + r * 0.6,
               [=](double x, double y) { return x >= cx - r * 0.15 && x <= cx + r * 0.5 && std::abs(y - cy) <= (x - cx + r * 0.4) * 0.75; },
               solid(c));
    }));
    out.write("overdrive", 1004, iconButton(17, 34, accent, matte, [](Art& a, double cx, double cy, double r, Rgb c) {
        // A triangle with its point at the bottom: its half-width grows by 0.9 per pixel above
        // that point, up to a flat top at cy - 0.25 r.
        a.fill(cx - r * 0.5, cy - r * 0.3, cx + r * 0.5, cy + r * 0.35,
               [=](double x, double y) { return y >= cy - r * 0.25 && std::abs(x - cx) <= (cy + r * 0.3 - y) * 0.9; },
               solid(c));
    }));
    const Rgb knobMatte = mix(kPanelTop, kPanelBottom, 0.8);
    out.writeKeyed("overdrive", 1005, knobStrip(42, 42, 65, 2730, rgb(230, 70, 50), knobMatte));
    out.writeKeyed("overdrive", 1006, knobStrip(42, 42, 65, 2730, accent, knobMatte));
    out.write("overdrive", 1007, field(48, 12));
    out.write("overdrive", 1008, field(34, 13));
    out.write("overdrive", 1009, field(77, 13));
    Art spectrum(196, 77, kInset);
    spectrum.rect(0, 0, 196, 77, vertical(rgb(14, 18, 24), rgb(8, 10, 14), 0, 77));
    // Seven faint lines split the 196-pixel width into eighths, at x 24.5, 49 and so on up to
    // 171.5; level lines mark the middle, which is brighter, and the quarters.
    for (int i = 1; i < 8; ++i) spectrum.rect(i * 196 / 8.0, 1, i * 196 / 8.0 + 1, 76, solid(rgb(24, 30, 38)));
    spectrum.rect(1, 38, 195, 39, solid(rgb(40, 48, 58)));
    spectrum.rect(1, 19, 195, 20, solid(rgb(24, 30, 38)));
    spectrum.rect(1, 57, 195, 58, solid(rgb(24, 30, 38)));
    out.write("overdrive", 1010, spectrum);
}

// The toolkit's test editor: a background and a knob strip.
void testEditor(Output& out) {
    const Rgb accent = rgb(120, 200, 140);
    Art bg = panel(240, 120);
    title(bg, "TOOLKIT TEST", nullptr, 10, 6, 230, 22, accent, 0);
    for (int i = 0; i < 3; ++i) {
        // Three wells 16 px high and 26 px apart, labelled BAR 1 to BAR 3 on their right.
        well(bg, 20, 34 + i * 26, 160, 50 + i * 26, kInset, 2);
        char label[8];
        std::snprintf(label, sizeof label, "BAR %d", i + 1);
        bg.text(label, 166, 34 + i * 26, 230, 50 + i * 26, 9, true, kTextDim, 0);
    }
    out.write("testeditor", 100, bg);
    // 31 frames of 32 pixels, 992 rows in all.
    out.writeKeyed("testeditor", 101, knobStrip(32, 32, 31, 992, accent, mix(kPanelTop, kPanelBottom, 0.5)));
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when text cannot be drawn or any picture failed to
// write, and 0 otherwise; the font check comes first because every editor draws text.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    if (!plug::platform::softTextAvailable()) {
        std::fprintf(stderr, "the Liberation Sans font files are missing (Debian: fonts-liberation2)\n");
        return 1;
    }
    Output out{argv[1]};
    // Every editor is drawn even after a failure, so one run reports every file that cannot be
    // written.
    tierpress(out);
    ferrotone(out);
    padrack(out);
    splitcrush(out);
    overdrive(out);
    testEditor(out);
    return out.failures == 0 ? 0 : 1;
}
