// One level of a popup menu (the whole menu, or the entries of one submenu)
// laid out in columns and drawn by the soft backend: a light panel with a
// highlight bar, grey greyed and disabled entries, check marks, separator
// lines and submenu arrows. A live menu shows one panel in each of its windows.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/Rect.h"
#include "toolkit/platform/NativeServices.h"
#include "toolkit/platform/soft/SoftImage.h"

namespace plug::platform {

class SoftMenuPanel {
public:
    // Entry texts are shown up to this many characters.
    static constexpr int32_t kMaxEntryChars = 255;
    static constexpr int32_t kItemHeight = 22;
    static constexpr int32_t kSeparatorHeight = 9;
    // Border and padding above the first entry of a column.
    static constexpr int32_t kEntriesTop = 4;

    // The level whose first item is items[first]; it runs to the end of the
    // list or to the submenu end that closes it. Level 0 is the whole menu,
    // where a stray submenu end is ignored. A column taller than
    // `maxHeight` continues in a new one. Items flagged kMenuOwnerDraw are
    // measured and drawn by `painter` (when there is one). The items and the
    // painter must outlive the panel.
    SoftMenuPanel(const MenuItem* items, int32_t count, int32_t first, int32_t maxHeight,
                  MenuItemPainter* painter = nullptr);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t entryCount() const { return static_cast<int32_t>(entries_.size()); }
    // The item of an entry (entries are the level's items without submenu ends).
    const MenuItem& item(int32_t entry) const { return items_[entries_[static_cast<size_t>(entry)].item]; }
    // Panel coordinates, right and bottom excluded.
    Rect entryBox(int32_t entry) const { return entries_[static_cast<size_t>(entry)].box; }
    // The entry under a panel point, -1 for none.
    int32_t entryAt(Point p) const;

    // An enabled ordinary entry, whose command can be answered.
    bool choosable(int32_t entry) const;
    // An enabled entry that opens a submenu.
    bool opensSubmenu(int32_t entry) const;
    bool highlightable(int32_t entry) const { return choosable(entry) || opensSubmenu(entry); }
    // Index of the first item of the submenu an entry opens.
    int32_t submenuFirst(int32_t entry) const { return entries_[static_cast<size_t>(entry)].item + 1; }
    // The next highlightable entry after `from` going by `step` (+1 or -1),
    // wrapping around; -1 when there is none. `from` may be -1.
    int32_t nextHighlightable(int32_t from, int32_t step) const;

    // Draws the panel into the top-left corner of `image` with one entry
    // highlighted (-1 for none).
    void draw(SoftImage& image, int32_t highlighted) const;

private:
    struct Entry {
        int32_t item;
        Rect box;
    };

    bool ownerDrawn(int32_t entry) const;

    const MenuItem* items_;
    MenuItemPainter* painter_;
    std::vector<Entry> entries_;
    std::vector<int32_t> columnEdges_;  // x of the line before each column but the first
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace plug::platform
