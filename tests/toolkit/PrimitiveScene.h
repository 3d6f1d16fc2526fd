// One fixed set of exact drawing primitives and the pixels they must give,
// shared by the soft backend's test and the win32 backend's test under Wine so
// that both backends are held to the same expectation.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/platform/Surface.h"

namespace plug::primitive_scene {

constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 24;

// Every colour of the scene, one letter each in the expected table.
struct PaletteEntry {
    char letter;
    Color color;
};
constexpr PaletteEntry kPalette[] = {
    {'.', Color(200, 210, 220)},  // paper
    {'R', Color(220, 30, 40)},    {'G', Color(30, 160, 60)}, {'B', Color(40, 60, 200)},
    {'K', Color(0, 0, 0)},        {'Y', Color(250, 220, 20)}, {'M', Color(180, 40, 170)},
    {'W', Color(255, 255, 255)},  // the transparent key of the bitmap
};

inline char letterOf(Color c) {
    for (const auto& entry : kPalette) {
        if (entry.color.red == c.red && entry.color.green == c.green && entry.color.blue == c.blue) return entry.letter;
    }
    return '?';
}

inline Color colorOf(char letter) {
    for (const auto& entry : kPalette) {
        if (entry.letter == letter) return entry.color;
    }
    return Color(0, 0, 0);
}

// The embedded bitmap, 6 x 4, top row first.
constexpr int32_t kBitmapWidth = 6;
constexpr int32_t kBitmapHeight = 4;
constexpr const char* kBitmap[kBitmapHeight] = {
    "RGBWWK",
    "GWWYWK",
    "BWYYWK",
    "MMMMMK",
};

// The drawing calls; `bitmap` holds kBitmap.
inline void draw(platform::Surface& s, const platform::Image& bitmap) {
    s.setBrush(colorOf('.'));
    s.fillRect(Rect(0, 0, kWidth, kHeight));
    // Filled rectangles leave out their right and bottom edges; an empty one draws nothing.
    s.setBrush(colorOf('R'));
    s.fillRect(Rect(1, 1, 6, 4));
    s.setBrush(colorOf('G'));
    s.fillRect(Rect(8, 1, 9, 2));
    s.fillRect(Rect(10, 1, 10, 5));
    // A rectangle outline as a closed polyline over the four corners.
    s.setPen(platform::PenStyle::Solid, 1, colorOf('B'));
    const Point outline[] = {{12, 1}, {18, 1}, {18, 5}, {12, 5}, {12, 1}};
    s.polyline(outline, 5);
    // Lines leave out their end pixel, in every direction.
    s.setPen(platform::PenStyle::Solid, 1, colorOf('K'));
    s.moveTo(Point(1, 7));
    s.lineTo(Point(9, 7));
    s.moveTo(Point(9, 9));
    s.lineTo(Point(1, 9));
    s.moveTo(Point(11, 7));
    s.lineTo(Point(11, 13));
    s.moveTo(Point(13, 13));
    s.lineTo(Point(13, 7));
    s.setPen(platform::PenStyle::Solid, 1, colorOf('M'));
    s.moveTo(Point(15, 7));
    s.lineTo(Point(20, 12));
    s.moveTo(Point(27, 7));
    s.lineTo(Point(22, 12));
    // Pixels, including the corners and one outside that must be ignored.
    s.setPixel(Point(0, 0), colorOf('Y'));
    s.setPixel(Point(kWidth - 1, kHeight - 1), colorOf('Y'));
    s.setPixel(Point(25, 2), colorOf('K'));
    s.setPixel(Point(kWidth, 3), colorOf('K'));
    // An opaque blit of the whole bitmap, and one of its lower right part.
    s.drawImage(bitmap, Rect(1, 15, 1 + kBitmapWidth, 15 + kBitmapHeight), Point(0, 0));
    s.drawImage(bitmap, Rect(9, 15, 12, 17), Point(3, 2));
    // Transparent-colour blits: white leaves the destination unchanged.
    s.setBrush(colorOf('G'));
    s.fillRect(Rect(14, 14, 30, 23));
    s.drawImageTransparent(bitmap, Rect(15, 15, 15 + kBitmapWidth, 15 + kBitmapHeight), Point(0, 0), colorOf('W'));
    s.drawImageTransparent(bitmap, Rect(23, 18, 27, 21), Point(1, 0), colorOf('W'));
}

// The pixels both backends must give, one letter a pixel, top row first.
constexpr const char* kExpected[kHeight] = {
    "Y...............................",
    ".RRRRR..G...BBBBBBB.............",
    ".RRRRR......B.....B......K......",
    ".RRRRR......B.....B.............",
    "............B.....B.............",
    "............BBBBBBB.............",
    "................................",
    ".KKKKKKKK..K...M...........M....",
    "...........K.K..M.........M.....",
    "..KKKKKKKK.K.K...M.......M......",
    "...........K.K....M.....M.......",
    "...........K.K.....M...M........",
    "...........K.K..................",
    ".............K..................",
    "..............GGGGGGGGGGGGGGGG..",
    ".RGBWWK..YWK..GRGBGGKGGGGGGGGG..",
    ".GWWYWK..MMK..GGGGYGKGGGGGGGGG..",
    ".BWYYWK.......GBGYYGKGGGGGGGGG..",
    ".MMMMMK.......GMMMMMKGGGBGGGGG..",
    "..............GGGGGGGGGGGYGGGG..",
    "..............GGGGGGGGGGYYGGGG..",
    "..............GGGGGGGGGGGGGGGG..",
    "..............GGGGGGGGGGGGGGGG..",
    "...............................Y",
};

// The surface's pixels as rows of letters ('?' for a colour outside the palette).
inline std::string render(const platform::Surface& s) {
    std::string rows;
    for (int32_t y = 0; y < s.height(); ++y) {
        for (int32_t x = 0; x < s.width(); ++x) rows += letterOf(s.pixel(Point(x, y)));
        rows += '\n';
    }
    return rows;
}

inline std::string expected() {
    std::string rows;
    for (const char* row : kExpected) rows += std::string(row ? row : "") + '\n';
    return rows;
}

// A second scene: one-pixel lines of many slopes in every octant, among them
// slopes whose ideal line passes exactly midway between two pixels, where the
// backends must break the tie the same way.
constexpr int32_t kLinesWidth = 40;
constexpr int32_t kLinesHeight = 24;

inline void drawLines(platform::Surface& s) {
    s.setBrush(colorOf('.'));
    s.fillRect(Rect(0, 0, kLinesWidth, kLinesHeight));
    struct Slope {
        int32_t dx;
        int32_t dy;
    };
    constexpr Slope kSlopes[] = {{4, 1},  {1, 4},  {-4, 1},  {-1, 4},  {4, -1}, {1, -4}, {-4, -1}, {-1, -4},
                                 {7, 3},  {-7, 3}, {7, -3},  {-7, -3}, {3, 7},  {-3, -7}, {6, 2}};
    // One line a cell of 8 x 8, from the corner its direction leaves room from.
    int32_t cell = 0;
    for (const Slope& slope : kSlopes) {
        const int32_t left = (cell % 5) * 8;
        const int32_t top = (cell / 5) * 8;
        const Point from(left + (slope.dx < 0 ? 7 : 0), top + (slope.dy < 0 ? 7 : 0));
        s.setPen(platform::PenStyle::Solid, 1, colorOf(cell % 2 ? 'B' : 'K'));
        s.moveTo(from);
        s.lineTo(Point(from.h + slope.dx, from.v + slope.dy));
        ++cell;
    }
}

constexpr const char* kExpectedLines[kLinesHeight] = {
    "KKK.....B............KKK.......B........",
    "...K....B...........K..........B........",
    "........B.....................B.........",
    ".........B....................B.........",
    "........................................",
    "........................................",
    "..................................KK....",
    "................................KK......",
    "........................KK............BB",
    "..........................KK........BB..",
    "............................KK....BB....",
    "..............................K..B......",
    ".B....................B.................",
    "B.....................B.................",
    "B...........KK.........B................",
    "B.............KK.......B................",
    "................K...............KK......",
    "................K...........B.....KKK...",
    ".................K...........B.......K..",
    ".................K...........B..........",
    "......K..B........K...........B.........",
    "....KK....BB......K...........B.........",
    "..KK........BB.....K...........B........",
    "KK............BB...............B........",
};

inline std::string expectedLines() {
    std::string rows;
    for (const char* row : kExpectedLines) rows += std::string(row ? row : "") + '\n';
    return rows;
}

}  // namespace plug::primitive_scene
