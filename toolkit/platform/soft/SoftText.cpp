/*
 * Turns single-byte text into pixels on a SoftImage. Each byte becomes a Unicode code point:
 * Latin-1 as it stands, or the Symbol table for symbol fonts. FreeType faces are found once per
 * process, and rendered glyph coverage is kept in a shared FontStore. Every public entry point
 * takes the store's mutex, because setting the pixel size changes face state and the glyph cache
 * is shared. prepare must set the size before glyphs are fetched: glyphs render at the face's
 * current size, while the cache key uses the requested height. Without FreeType, measuring returns
 * an estimate built from the requested height and drawing does nothing.
 */
#include "toolkit/platform/soft/SoftText.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#ifdef PLUG_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif
#if defined(PLUG_HAVE_FREETYPE) && defined(PLUG_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace plug::platform {

namespace {

// Characters 0x20-0x7E of the "Symbol" encoding as Unicode (letters become
// Greek, a few signs change).
const uint16_t kSymbolAscii[95] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C,
};

// Only 0x20-0x7E are remapped for symbol fonts and indexed from 0x20; every other byte, symbol or
// not, is its own code point.
uint32_t codePoint(unsigned char c, bool symbol) {
    if (symbol && c >= 0x20 && c <= 0x7E) return kSymbolAscii[c - 0x20];
    return c;  // the ANSI character set: Latin-1 for the characters used here
}

#ifdef PLUG_HAVE_FREETYPE

// Tried in order after PLUG_FONT_DIR; each entry ends with a slash because file names are appended
// directly.
const char* const kFontDirs[] = {
    "/usr/share/fonts/truetype/liberation2/",
    "/usr/share/fonts/truetype/liberation/",
};
// Indexed by style bits, with bit 0 for bold and bit 1 for italic, the same index FontStore::face
// computes.
const char* const kSansFiles[4] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                   "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf"};
// The first path that opens becomes the symbol face.
const char* const kSymbolPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

// The file of the installed font fontconfig picks for `family` in a style
// (bit 0 bold, bit 1 italic): wherever the distribution keeps its fonts, and a
// similar one where the family is missing. Empty without fontconfig or a font.
std::string matchedFontFile(const char* family, int style) {
#ifdef PLUG_HAVE_FONTCONFIG
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, style & 1 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, style & 2 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The configuration and then the default substitutions must fill the pattern before
    // FcFontMatch can rank fonts.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    // The file string belongs to `match`, so it is copied into `path` before the match is
    // destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        path = reinterpret_cast<const char*>(file);
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
#else
    (void)family;
    (void)style;
    return {};
#endif
}

// A glyph as FreeType renders it: 8-bit coverage rows of `width` bytes, placed
// at (left, -top) from the pen, and the pen's advance in whole pixels.
struct RenderedGlyph {
    std::vector<unsigned char> coverage;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t advance = 0;
};

class FontStore {
public:
    // If FreeType fails to start, every face stays null, so face() answers null and
    // softTextAvailable is false.
    FontStore() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        const char* dir = std::getenv("PLUG_FONT_DIR");
        for (int i = 0; i < 4; ++i) {
            // The environment directory comes first, and a slash is added since its value may lack
            // one.
            if (dir) open(std::string(dir) + "/" + kSansFiles[i], sans_[i]);
            for (const char* d : kFontDirs) {
                if (!sans_[i]) open(std::string(d) + kSansFiles[i], sans_[i]);
            }
            // Elsewhere than Debian's folders: the same family, or the
            // nearest sans-serif face, through fontconfig.
            if (!sans_[i]) open(matchedFontFile("Liberation Sans", i), sans_[i]);
            // A missing bold or italic face falls back to the regular one; if the regular face is
            // also missing, the slot stays null. Shared pointers are freed only once, through the
            // library.
            if (!sans_[i] && i > 0) sans_[i] = sans_[0];
        }
        for (const char* path : kSymbolPaths) {
            if (!symbol_) open(path, symbol_);
        }
        if (!symbol_) open(matchedFontFile("DejaVu Sans", 0), symbol_);
    }
    ~FontStore() {
        if (library_) FT_Done_FreeType(library_);  // also frees the faces
    }

    // Bits above 1 in style, such as the underline bit, do not pick a face: style 5 selects bold
    // (index 1), style 3 bold italic (index 3).
    FT_Face face(const FontRequest& font) {
        if (!library_) return nullptr;
        if (font.symbol) return symbol_;
        const int index = (font.style & 1 ? 1 : 0) + (font.style & 2 ? 2 : 0);
        return sans_[index];
    }
    std::mutex& mutex() { return mutex_; }

    // The glyph of `face` at the size it is set to, rendered once and kept:
    // hinting and rendering a glyph cost far more than copying it. Null when
    // FreeType cannot load it. Call with the mutex held.
    const RenderedGlyph* glyph(FT_Face face, int32_t height, FT_UInt index) {
        // The key includes the height, because one face at two sizes renders different bitmaps.
        // The caller must already have set the face to that height.
        const auto key = std::make_tuple(face, height, index);
        const auto found = glyphs_.find(key);
        if (found != glyphs_.end()) return &found->second;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return nullptr;
        // A few faces at a few sizes: the whole set stays small, but a
        // caller asking for every size cannot grow it without bound.
        if (glyphs_.size() >= kMaxGlyphs) glyphs_.clear();
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        RenderedGlyph g;
        g.width = static_cast<int32_t>(bm.width);
        g.rows = static_cast<int32_t>(bm.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // The advance is in 26.6 fixed point, and adding 32 rounds to the nearest pixel: 448 (7.0
        // px) gives 7 and 480 (7.5 px) gives 8.
        g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
        g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
        for (int32_t row = 0; row < g.rows; ++row) {
            // The pitch can exceed the width because of row padding, so rows are copied one by one
            // into a tightly packed buffer.
            const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
            std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(row) * g.width);
        }
        return &glyphs_.emplace(key, std::move(g)).first->second;
    }

private:
    static constexpr std::size_t kMaxGlyphs = 4096;

    // On failure the face is left as it was, so callers test for null to try the next candidate.
    void open(const std::string& path, FT_Face& face) {
        if (path.empty()) return;
        FT_Face f = nullptr;
        if (FT_New_Face(library_, path.c_str(), 0, &f) == 0) face = f;
    }

    FT_Library library_ = nullptr;
    FT_Face sans_[4] = {nullptr, nullptr, nullptr, nullptr};
    FT_Face symbol_ = nullptr;
    std::mutex mutex_;
    std::map<std::tuple<FT_Face, int32_t, FT_UInt>, RenderedGlyph> glyphs_;
};

FontStore& store() {
    static FontStore fonts;
    return fonts;
}

// A height of zero or less falls back to 12 pixels.
int32_t pixelHeight(const FontRequest& font) { return font.heightPixels > 0 ? font.heightPixels : 12; }

// Sets the character height (the em size) and answers the face, or null.
FT_Face prepare(const FontRequest& font) {
    FT_Face face = store().face(font);
    if (!face) return nullptr;
    // A width of 0 tells FreeType to use the same value as the height.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight(font))) != 0) return nullptr;
    return face;
}

TextMetrics metricsOf(FT_Face face, const FontRequest& font, const char* text, int32_t length) {
    TextMetrics m;
    const FT_Size_Metrics& sm = face->size->metrics;
    // 26.6 values are rounded up: an ascender of 700 (10.9 px) gives 11. The descender is
    // negative, so it is negated before being added.
    m.ascent = static_cast<int32_t>((sm.ascender + 63) >> 6);
    m.height = m.ascent + static_cast<int32_t>((-sm.descender + 63) >> 6);
    for (int32_t i = 0; i < length; ++i) {
        const FT_UInt index = FT_Get_Char_Index(face, codePoint(static_cast<unsigned char>(text[i]), font.symbol));
        // A glyph that FreeType cannot load adds no width.
        if (const RenderedGlyph* glyph = store().glyph(face, pixelHeight(font), index)) m.width += glyph->advance;
    }
    return m;
}

#endif

}  // namespace

// Text counts as available when the regular sans face opened.
bool softTextAvailable() {
#ifdef PLUG_HAVE_FREETYPE
    FontRequest plain;
    std::lock_guard<std::mutex> lock(store().mutex());
    return store().face(plain) != nullptr;
#else
    return false;
#endif
}

TextMetrics measureSoftText(const FontRequest& font, const char* text, int32_t length) {
#ifdef PLUG_HAVE_FREETYPE
    std::lock_guard<std::mutex> lock(store().mutex());
    FT_Face face = prepare(font);
    if (face) return metricsOf(face, font, text, length);
#endif
    // The fallback keeps the raw requested height (0 stays 0, with no default of 12), puts the
    // ascent at 4/5 of it (15 gives 12) and reports zero width.
    TextMetrics m;
    m.height = font.heightPixels;
    m.ascent = font.heightPixels * 4 / 5;
    (void)text;
    (void)length;
    return m;
}

void drawSoftText(SoftImage& image, const FontRequest& font, const char* text, int32_t length, int32_t x,
                  int32_t baseline, Color color, const Rect& clip) {
#ifdef PLUG_HAVE_FREETYPE
    std::lock_guard<std::mutex> lock(store().mutex());
    FT_Face face = prepare(font);
    if (!face) return;
    // Clamping the clip to the image keeps every row and column index below in range.
    const Rect bounds(std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, image.width()),
                      std::min(clip.bottom, image.height()));
    const int32_t startX = x;
    for (int32_t i = 0; i < length; ++i) {
        const FT_UInt index = FT_Get_Char_Index(face, codePoint(static_cast<unsigned char>(text[i]), font.symbol));
        const RenderedGlyph* glyph = store().glyph(face, pixelHeight(font), index);
        if (!glyph) continue;
        const int32_t gx = x + glyph->left;
        const int32_t gy = baseline - glyph->top;
        for (int32_t row = 0; row < glyph->rows; ++row) {
            const int32_t py = gy + row;
            if (py < bounds.top || py >= bounds.bottom) continue;
            const unsigned char* src = glyph->coverage.data() + static_cast<ptrdiff_t>(row) * glyph->width;
            uint32_t* dst = image.row(py);
            for (int32_t col = 0; col < glyph->width; ++col) {
                const int32_t px = gx + col;
                if (px < bounds.left || px >= bounds.right) continue;
                const unsigned a = src[col];
                // Zero coverage leaves the pixel untouched and skips the unpack and repack.
                if (a == 0) continue;
                const Color d = unpackPixel(dst[px]);
                // Blends linearly with rounding: coverage 128 going from 0 to 255 gives (255*128 +
                // 127) / 255 = 128.
                auto mix = [a](unsigned from, unsigned to) {
                    return static_cast<uint8_t>((from * (255 - a) + to * a + 127) / 255);
                };
                dst[px] = packPixel(Color(mix(d.red, color.red), mix(d.green, color.green), mix(d.blue, color.blue)));
            }
        }
        x += glyph->advance;
    }
    // Style bit 2 draws an underline, solid and unblended, from the first pen position to the
    // last, starting one row below the baseline. It is heightPixels/14 rows thick, at least 1: a
    // 28-pixel font gets 2 rows.
    if (font.style & 4) {
        const int32_t thickness = std::max(1, font.heightPixels / 14);
        for (int32_t t = 0; t < thickness; ++t) {
            const int32_t py = baseline + 1 + t;
            if (py < bounds.top || py >= bounds.bottom) continue;
            for (int32_t px = std::max(startX, bounds.left); px < std::min(x, bounds.right); ++px) {
                image.row(py)[px] = packPixel(color);
            }
        }
    }
#else
    (void)image;
    (void)font;
    (void)text;
    (void)length;
    (void)x;
    (void)baseline;
    (void)color;
    (void)clip;
#endif
}

}  // namespace plug::platform
