/*
 * Lays out one menu level as columns of entry boxes and paints it with a SoftSurface. The
 * constructor walks the items from `first` and skips everything nested in submenus. It measures
 * each entry at a fixed height, from the menu font's text width, or from the painter's size for
 * owner-drawn items. It starts a new column on a flag or when a column would pass maxHeight, and
 * assigns x ranges only after every column's width is known. entryAt and the highlight queries
 * read the stored entries for input handling, and draw repaints from them with one entry
 * highlighted.
 */
#include "toolkit/platform/soft/SoftMenuPanel.h"

#include <algorithm>

#include "toolkit/FontTable.h"
#include "toolkit/platform/soft/SoftSurface.h"
#include "toolkit/platform/soft/SoftText.h"

namespace plug::platform {

namespace {
constexpr int32_t kBorder = 1;
constexpr int32_t kPadding = 3;       // above the first and below the last entry
constexpr int32_t kCheckGutter = 26;  // left of the text: the check mark
constexpr int32_t kArrowGutter = 26;  // right of the text: the submenu arrow
constexpr int32_t kMinColumnWidth = 100;
constexpr int32_t kColumnGap = 1;
constexpr int32_t kMenuFontId = 3;
// With border 1 and padding 3, the first entry of every column starts at y = 4.
static_assert(kBorder + kPadding == SoftMenuPanel::kEntriesTop, "submenus line up with their parent entry");

constexpr Color kPanelColor{251, 251, 251};
constexpr Color kBorderColor{160, 160, 160};
constexpr Color kLineColor{218, 218, 218};
constexpr Color kHighlightColor{204, 228, 250};
constexpr Color kTextColor{24, 24, 24};
constexpr Color kGreyedColor{160, 160, 160};

// Any of these flags keeps an entry from being chosen or highlighted.
constexpr int32_t kBlockedFlags = kMenuSeparator | kMenuGreyed | kMenuDisabled;
// Largest width or height a painter may ask for an item.
constexpr int32_t kMaxOwnerDrawnSide = 1024;

// Each call builds a fresh request at the font table's height, so draw can restore the menu font
// after an owner-drawn item.
FontRequest menuFont() {
    const FontEntry& entry = fontEntry(kMenuFontId);
    FontRequest font;
    font.id = kMenuFontId;
    font.heightPixels = entry.heightPixels;
    return font;
}

// Length of an entry text, never reading past the longest text shown.
int32_t boundedLength(const char* text) {
    // A null text counts as empty.
    int32_t n = 0;
    while (text && n < SoftMenuPanel::kMaxEntryChars && text[n] != '\0') ++n;
    return n;
}
}  // namespace

SoftMenuPanel::SoftMenuPanel(const MenuItem* items, int32_t count, int32_t first, int32_t maxHeight,
                             MenuItemPainter* painter)
    : items_(items), painter_(painter) {
    const FontRequest font = menuFont();
    struct Column {
        size_t firstEntry;
        int32_t width;
    };
    std::vector<Column> columns;
    // y is the top of the next entry in the current column. tallest keeps the lowest bottom over
    // all columns, which sets the panel height.
    int32_t y = kBorder + kPadding;
    int32_t tallest = y;
    // Counts the submenus open inside this level: items between a submenu begin and its matching
    // end belong to that submenu, not to this panel.
    int32_t depth = 0;
    for (int32_t i = std::max(first, 0); items && i < count; ++i) {
        const MenuItem& item = items[i];
        // An end at depth 0 closes this level when it is a submenu (first > 0); for the whole menu
        // it is a stray end and is skipped. An end never becomes an entry.
        if (item.flags & kMenuSubmenuEnd) {
            if (depth > 0) {
                --depth;
            } else if (first > 0) {
                break;
            }
            continue;
        }
        // Nested items only move depth, so a submenu inside a submenu needs two ends before this
        // level counts entries again.
        if (depth > 0) {
            if (item.flags & kMenuSubmenuBegin) ++depth;
            continue;
        }
        // The submenu's own entry stays on this level, and depth rises so that its contents are
        // skipped.
        if (item.flags & kMenuSubmenuBegin) ++depth;
        const bool painted = painter_ && (item.flags & kMenuOwnerDraw) && !(item.flags & kMenuSeparator);
        const Point measured = painted ? painter_->measureItem(item.command) : Point();
        int32_t h = (item.flags & kMenuSeparator) ? kSeparatorHeight : kItemHeight;
        // measured.v is the painter's height and measured.h its width, each clamped to 1...1024.
        if (painted) h = std::clamp(measured.v, 1, kMaxOwnerDrawnSide);
        // A column counts as full only once it holds an entry, so an entry taller than maxHeight
        // still gets placed. With maxHeight 100, four 22-pixel items bring y from 4 to 92; a fifth
        // would reach 92 + 22 + 3 + 1 = 118 > 100, so it opens a new column.
        const bool full = !columns.empty() && entries_.size() > columns.back().firstEntry &&
                          y + h + kPadding + kBorder > maxHeight;
        if (columns.empty() || (item.flags & kMenuNewColumn) || full) {
            columns.push_back({entries_.size(), kMinColumnWidth});
            y = kBorder + kPadding;
        }
        // Text entries are 52 pixels of gutters plus their text width. A column is at least 100
        // and at most kMaxSide / 4 = 4096 wide.
        int32_t width = kCheckGutter + kArrowGutter;
        if (painted) {
            width = std::clamp(measured.h, 1, kMaxOwnerDrawnSide);
        } else if (!(item.flags & kMenuSeparator)) {
            width += measureSoftText(font, item.text, boundedLength(item.text)).width;
        }
        columns.back().width = std::min(std::max(columns.back().width, width), SoftImage::kMaxSide / 4);
        // Only the vertical extent is known here; left and right are filled in by the pass below.
        entries_.push_back({i, Rect(0, y, 0, y + h)});
        y += h;
        tallest = std::max(tallest, y);
    }
    // Columns are placed left to right, one pixel apart, and columnEdges_ records the x of each
    // gap where draw puts a line.
    int32_t x = kBorder;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) {
            columnEdges_.push_back(x);
            x += kColumnGap;
        }
        // The entries of column c run from its firstEntry up to the next column's firstEntry.
        const size_t end = c + 1 < columns.size() ? columns[c + 1].firstEntry : entries_.size();
        for (size_t e = columns[c].firstEntry; e < end; ++e) {
            entries_[e].box.left = x;
            entries_[e].box.right = x + columns[c].width;
        }
        x += columns[c].width;
    }
    // A level with no entries still gets an empty panel 1 + 100 + 1 = 102 wide and 4 + 3 + 1 = 8
    // tall.
    if (columns.empty()) x += kMinColumnWidth;
    width_ = std::min(x + kBorder, SoftImage::kMaxSide);
    height_ = std::min(tallest + kPadding + kBorder, SoftImage::kMaxSide);
}

// A linear search over boxes that exclude their right and bottom edges. Points on the border, the
// padding or a column gap give -1.
int32_t SoftMenuPanel::entryAt(Point p) const {
    for (size_t e = 0; e < entries_.size(); ++e) {
        const Rect& b = entries_[e].box;
        if (p.h >= b.left && p.h < b.right && p.v >= b.top && p.v < b.bottom) return static_cast<int32_t>(e);
    }
    return -1;
}

// Uses the same test as the constructor, so every entry sized by the painter is also drawn by it.
bool SoftMenuPanel::ownerDrawn(int32_t entry) const {
    const int32_t flags = item(entry).flags;
    return painter_ && (flags & kMenuOwnerDraw) && !(flags & kMenuSeparator);
}

bool SoftMenuPanel::choosable(int32_t entry) const {
    if (entry < 0 || entry >= entryCount()) return false;
    // Entries that open submenus are not choosable; opensSubmenu covers them.
    return (item(entry).flags & (kBlockedFlags | kMenuSubmenuBegin)) == 0;
}

bool SoftMenuPanel::opensSubmenu(int32_t entry) const {
    if (entry < 0 || entry >= entryCount()) return false;
    const int32_t flags = item(entry).flags;
    return (flags & kMenuSubmenuBegin) && !(flags & kBlockedFlags);
}

// From -1, a forward walk starts at entry 0 and a backward walk at the last entry. The double
// modulo keeps negative indices in range: from 0 with step -1 among 5 entries gives ((-1 % 5) + 5)
// % 5 = 4. At most n entries are tried, so a level with no highlightable entry returns -1 instead
// of looping.
int32_t SoftMenuPanel::nextHighlightable(int32_t from, int32_t step) const {
    const int32_t n = entryCount();
    if (n == 0) return -1;
    int32_t e = from < 0 ? (step > 0 ? -1 : n) : from;
    for (int32_t tries = 0; tries < n; ++tries) {
        e = ((e + step) % n + n) % n;
        if (highlightable(e)) return e;
    }
    return -1;
}

// The whole panel is filled with the border colour and then the inside with the panel colour,
// which leaves a one-pixel frame. Column lines stop short of the top and bottom padding.
void SoftMenuPanel::draw(SoftImage& image, int32_t highlighted) const {
    SoftSurface surface(image);
    surface.setBrush(kBorderColor);
    surface.fillRect(Rect(0, 0, width_, height_));
    surface.setBrush(kPanelColor);
    surface.fillRect(Rect(kBorder, kBorder, width_ - kBorder, height_ - kBorder));
    surface.setBrush(kLineColor);
    for (int32_t x : columnEdges_) surface.fillRect(Rect(x, kBorder + kPadding, x + kColumnGap, height_ - kBorder - kPadding));

    surface.setFont(menuFont());
    surface.setBackgroundTransparent(true);
    for (int32_t e = 0; e < entryCount(); ++e) {
        const MenuItem& it = item(e);
        const Rect& box = entries_[static_cast<size_t>(e)].box;
        const int32_t middle = (box.top + box.bottom) / 2;
        // The painter draws on this same surface, so the menu font and transparent background are
        // set again before the next entry.
        if (ownerDrawn(e)) {
            int32_t state = 0;
            if (e == highlighted && highlightable(e)) state |= kMenuItemSelected;
            if (it.flags & (kMenuGreyed | kMenuDisabled)) state |= kMenuItemDisabled;
            if (it.flags & kMenuChecked) state |= kMenuItemChecked;
            painter_->drawItem(it.command, state, surface, box);
            surface.setFont(menuFont());
            surface.setBackgroundTransparent(true);
            continue;
        }
        if (it.flags & kMenuSeparator) {
            surface.setBrush(kLineColor);
            surface.fillRect(Rect(box.left + 8, middle, box.right - 8, middle + 1));
            continue;
        }
        // A highlight is drawn only on an entry that can take one, inset 2 pixels at the sides and
        // 1 at the top and bottom.
        if (e == highlighted && highlightable(e)) {
            surface.setBrush(kHighlightColor);
            surface.fillRect(Rect(box.left + 2, box.top + 1, box.right - 2, box.bottom - 1));
        }
        const bool greyed = (it.flags & (kMenuGreyed | kMenuDisabled)) != 0;
        const Color ink = greyed ? kGreyedColor : kTextColor;
        surface.setTextColor(ink);
        // The text sits between the check gutter and the arrow gutter, left-aligned and vertically
        // centred, over the transparent background.
        surface.drawText(it.text, boundedLength(it.text),
                         Rect(box.left + kCheckGutter, box.top, box.right - kArrowGutter, box.bottom), kAlignLeft,
                         false);
        if (it.flags & kMenuChecked) {
            // The tick is two strokes of a 2-pixel pen, down-right and then up-right from 9 pixels
            // into the check gutter.
            const int32_t x = box.left + 9;
            const Point tick[3] = {Point(x, middle), Point(x + 3, middle + 3), Point(x + 9, middle - 4)};
            surface.setPen(PenStyle::Solid, 2, ink);
            surface.polyline(tick, 3);
        }
        if (it.flags & kMenuSubmenuBegin) {
            // The submenu arrow is a small filled triangle pointing right, 15 pixels in from the
            // entry's right edge.
            const int32_t x = box.right - 15;
            const Point arrow[3] = {Point(x, middle - 4), Point(x + 5, middle), Point(x, middle + 5)};
            surface.setBrush(ink);
            surface.fillPolygon(arrow, 3);
        }
    }
}

}  // namespace plug::platform
