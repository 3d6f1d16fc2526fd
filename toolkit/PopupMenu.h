// Shows its current entry and opens a native popup menu of entries and
// submenus. Entry texts by prefix: "-" a separator, "-M" + title a submenu,
// "-G" + text greyed, "-T" + text a title (disabled), anything else normal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/ValueDisplay.h"
#include "toolkit/platform/NativeServices.h"

namespace plug {

enum MenuStyle : int32_t {
    kMenuMultipleChecks = 1,
};

class PopupMenu;

// Draws the entries of a menu in place of their texts ("owner-drawn"). The
// state bits are platform::MenuItemState (selected, disabled, checked).
class PopupMenuPainter {
public:
    virtual ~PopupMenuPainter() = default;
    // Width (h) and height (v) of an entry of `menu` (the menu or one of its submenus).
    virtual Point measureEntry(PopupMenu* menu, int32_t entry) = 0;
    // Draws the entry into `box` of `canvas`: the item's rectangle with its bottom one row lower.
    virtual void drawEntry(PopupMenu* menu, int32_t entry, int32_t state, Canvas* canvas, const Rect& box) = 0;
};

class PopupMenu : public ValueDisplay {
public:
    static constexpr int32_t kMaxEntries = 1024;
    // Longest entry text kept, terminator excluded.
    static constexpr size_t kMaxEntryText = 255;
    // Columns are only made for menus smaller than this.
    static constexpr int32_t kMaxColumnEntries = 160;

    PopupMenu(const Rect& size, ValueListener* listener, int32_t tag, Picture* background, Picture* pressed,
              int32_t style);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    // Opens the native menu and handles the choice.
    void beginTextEdit(Canvas* canvas) override;
    // Makes entry `value` current (toggling its check with style 1).
    void setValue(float value) override;

    virtual bool addEntry(const char* text, int32_t position = -1);
    virtual bool addSubmenu(PopupMenu* menu, const char* title);
    virtual bool removeEntry(int32_t index);
    virtual void removeAll();
    virtual int32_t entryCount(bool countAll) const;
    virtual bool setCurrent(int32_t index, bool absolute);
    virtual bool entry(int32_t index, char* text, size_t capacity) const;
    virtual bool setEntry(int32_t index, const char* text);
    virtual int32_t indexOf(const char* text) const;
    virtual bool setChecked(int32_t index, bool flag);
    virtual bool checkOnly(int32_t index);
    virtual bool isChecked(int32_t index) const;
    virtual int32_t current() const;
    // The entry chosen last (within lastMenu()), or -1.
    virtual int32_t lastResult() const;
    virtual void setEntriesPerColumn(int32_t count);
    // With a painter (not owned; may be null) every entry but the separators is owner-drawn.
    void setEntryPainter(PopupMenuPainter* painter) { painter_ = painter; }
    PopupMenuPainter* entryPainter() const { return painter_; }

    PopupMenu* lastMenu() const { return lastMenu_; }
    const char* entryText(int32_t index) const;

protected:
    ~PopupMenu() override;

private:
    struct Entry {
        std::string text;
        bool checked = false;
        PopupMenu* submenu = nullptr;
    };
    bool isSeparator(int32_t index) const;
    bool isTitle(int32_t index) const;
    // Appends the native items of this menu, numbering from `next`.
    void buildItems(std::vector<platform::MenuItem>& items, std::vector<std::pair<PopupMenu*, int32_t>>& owners,
                    bool ownerDrawn) const;

    std::vector<Entry> entries_;
    int32_t current_ = -1;
    int32_t perColumn_ = -1;
    int32_t pressButtons_ = 0;
    Picture* pressed_ = nullptr;
    int32_t lastResult_ = -1;
    PopupMenu* lastMenu_ = nullptr;
    PopupMenuPainter* painter_ = nullptr;
};

}  // namespace plug
