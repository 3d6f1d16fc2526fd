/*
 * Keeps a list of text entries, each with a check flag and an optional submenu, and turns them
 * into a native popup menu when pressed. The index of the current entry is also the widget value,
 * as a plain index rather than a normalised one. Opening the menu flattens it and its submenus
 * into one item list. Each command number indexes a parallel list of (menu, entry) pairs, so the
 * chosen command leads back to the menu that holds it. That menu then takes the new value and the
 * listener is told.
 */
#include "toolkit/PopupMenu.h"

#include <cstring>

#include "toolkit/Canvas.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

namespace {
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Null becomes empty text; longer texts are cut to kMaxEntryText characters.
std::string boundedText(const char* text) {
    std::string s(text ? text : "");
    if (s.size() > PopupMenu::kMaxEntryText) s.resize(PopupMenu::kMaxEntryText);
    return s;
}
}  // namespace

PopupMenu::PopupMenu(const Rect& size, ValueListener* listener, int32_t tag, Picture* background, Picture* pressed,
                     int32_t style)
    : ValueDisplay(size, background, style), pressed_(pressed) {
    listener_ = listener;
    tag_ = tag;
    if (pressed_) pressed_->retain();
}

PopupMenu::~PopupMenu() {
    removeAll();
    if (pressed_) pressed_->release();
}

const char* PopupMenu::entryText(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(entries_.size()) ? entries_[index].text.c_str() : nullptr;
}

// Neither check tests the index, so callers pass only indices inside the list.
bool PopupMenu::isSeparator(int32_t index) const { return entries_[index].text == "-"; }
bool PopupMenu::isTitle(int32_t index) const { return startsWith(entries_[index].text, "-T"); }

void PopupMenu::draw(Canvas* canvas) {
    const char* text = entryText(current_);
    drawBoxWithText(canvas, text ? text : "");
}

bool PopupMenu::addEntry(const char* text, int32_t position) {
    const auto count = static_cast<int32_t>(entries_.size());
    if (count >= kMaxEntries) return false;
    Entry e;
    e.text = boundedText(text);
    // A negative or past-the-end position appends. Inserting at or before the current entry moves
    // current_ up by one, so the same entry stays current.
    if (position < 0 || position >= count) {
        entries_.push_back(std::move(e));
    } else {
        entries_.insert(entries_.begin() + position, std::move(e));
        if (current_ >= position) ++current_;
    }
    // The first entry added to an empty menu becomes current.
    if (current_ < 0) current_ = 0;
    value_ = static_cast<float>(current_);
    return true;
}

bool PopupMenu::addSubmenu(PopupMenu* menu, const char* title) {
    if (!menu || menu == this) return false;
    // The "-M" prefix plus a title of up to 255 characters is cut again to 255 characters in
    // total.
    const std::string text = "-M" + boundedText(title);
    if (!addEntry(text.substr(0, kMaxEntryText).c_str())) return false;
    // The submenu gets a reference, which is dropped when its entry is removed.
    menu->addRef();
    entries_.back().submenu = menu;
    return true;
}

bool PopupMenu::removeEntry(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return false;
    if (entries_[index].submenu) entries_[index].submenu->releaseRef();
    entries_.erase(entries_.begin() + index);
    if (entries_.empty()) {
        current_ = -1;
    } else if (current_ > index || current_ >= static_cast<int32_t>(entries_.size())) {
        --current_;
    }
    value_ = static_cast<float>(current_);
    markForRedraw(true);
    return true;
}

void PopupMenu::removeAll() {
    for (Entry& e : entries_) {
        if (e.submenu) e.submenu->releaseRef();
    }
    entries_.clear();
    current_ = -1;
}

int32_t PopupMenu::entryCount(bool countAll) const {
    const auto count = static_cast<int32_t>(entries_.size());
    if (countAll) return count;
    int32_t n = 0;
    // Separators and titles are left out; greyed entries and submenus are counted.
    for (int32_t i = 0; i < count; ++i) n += !isSeparator(i) && !isTitle(i);
    return n;
}

bool PopupMenu::setCurrent(int32_t index, bool absolute) {
    const auto count = static_cast<int32_t>(entries_.size());
    if (index < 0) return false;
    int32_t found = -1;
    if (absolute) {
        // Absolute indices may name titles but not separators. Relative indices count only entries
        // that are neither: with "-THead", "A", "-", "B", relative 1 gives absolute 3.
        if (index < count && !isSeparator(index)) found = index;
    } else {
        for (int32_t i = 0, n = 0; i < count && found < 0; ++i) {
            if (isSeparator(i) || isTitle(i)) continue;
            if (n++ == index) found = i;
        }
    }
    if (found < 0) return false;
    current_ = found;
    value_ = static_cast<float>(found);
    return true;
}

bool PopupMenu::entry(int32_t index, char* text, size_t capacity) const {
    const char* e = entryText(index);
    if (!e) return false;
    copyBounded(text, capacity, e);
    return true;
}

bool PopupMenu::setEntry(int32_t index, const char* text) {
    if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return false;
    entries_[index].text = boundedText(text);
    markForRedraw(true);
    return true;
}

int32_t PopupMenu::indexOf(const char* text) const {
    if (!text) return -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].text == text) return static_cast<int32_t>(i);
    }
    return -1;
}

bool PopupMenu::setChecked(int32_t index, bool flag) {
    if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return false;
    entries_[index].checked = flag;
    return true;
}

bool PopupMenu::checkOnly(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return false;
    for (Entry& e : entries_) e.checked = false;
    entries_[index].checked = true;
    return true;
}

bool PopupMenu::isChecked(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(entries_.size()) && entries_[index].checked;
}

int32_t PopupMenu::current() const { return current_; }
int32_t PopupMenu::lastResult() const { return lastResult_; }
void PopupMenu::setEntriesPerColumn(int32_t count) { perColumn_ = count; }

void PopupMenu::setValue(float value) {
    // The value is an absolute entry index, truncated: 2.7 selects entry 2.
    const auto index = static_cast<int32_t>(value);
    if (!setCurrent(index, true)) return;
    // With kMenuMultipleChecks, the entry's check flips each time it becomes current this way.
    if (style_ & kMenuMultipleChecks) entries_[index].checked = !entries_[index].checked;
}

void PopupMenu::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_ || !frame_) return;
    pressButtons_ = canvas->pressButtons();
    // Only the left or right button opens the menu. Which of the two was pressed decides the right
    // flag passed to the native menu.
    if (!(pressButtons_ & (kButtonLeft | kButtonRight))) return;
    beginWidgetGesture(this);
    // The pressed picture and the current text are shown at once, before the native menu takes
    // over.
    if (pressed_) {
        pressed_->draw(canvas, size_, Point());
        const char* text = entryText(current_);
        if (text) canvas->drawString(text, size_, false, alignment_);
    }
    frame_->setFocusWidget(this);
    beginTextEdit(canvas);
    // The gesture is ended only while the frame is still open after the menu returns.
    if (frame_ && frame_->isOpen()) endWidgetGesture(this);
}

void PopupMenu::buildItems(std::vector<platform::MenuItem>& items,
                           std::vector<std::pair<PopupMenu*, int32_t>>& owners, bool ownerDrawn) const {
    const auto count = static_cast<int32_t>(entries_.size());
    // Columns are split only with a positive per-column count and fewer than kMaxColumnEntries
    // entries. With 10 per column, entries 10, 20 and so on start new columns.
    const bool columns = perColumn_ > 0 && count < kMaxColumnEntries;
    for (int32_t i = 0; i < count; ++i) {
        const Entry& e = entries_[i];
        // Every entry, separators included, takes the next owners slot, and that slot number is
        // its native command.
        const auto command = static_cast<int32_t>(owners.size());
        owners.emplace_back(const_cast<PopupMenu*>(this), i);
        int32_t flags = columns && i > 0 && i % perColumn_ == 0 ? platform::kMenuNewColumn : 0;
        if (ownerDrawn && e.text != "-") flags |= platform::kMenuOwnerDraw;
        const char* text = e.text.c_str();
        if (e.text == "-") {
            flags |= platform::kMenuSeparator;
        } else if (e.submenu && startsWith(e.text, "-M")) {
            // Skipping "-M" leaves the title. The submenu's own entries go between begin and end
            // markers, and the end marker has command -1, which no owner slot matches.
            items.push_back({text + 2, flags | platform::kMenuSubmenuBegin, command});
            e.submenu->buildItems(items, owners, ownerDrawn);
            items.push_back({"", platform::kMenuSubmenuEnd, -1});
            continue;
        } else if (startsWith(e.text, "-G")) {
            flags |= platform::kMenuGreyed;
            // Advancing by two characters drops the prefix from the shown text.
            text += 2;
        } else if (startsWith(e.text, "-T")) {
            flags |= platform::kMenuDisabled;
            text += 2;
        } else if (((style_ & kMenuMultipleChecks) && e.checked) || ((style_ & kMenuCheckCurrent) && i == current_)) {
            flags |= platform::kMenuChecked;
        }
        items.push_back({text, flags, command});
    }
}

namespace {
// Hands the platform's owner-drawn items to the menu's painter as entries of
// the menu or submenu they belong to, with a canvas on the item's surface.
class EntryPainterAdapter : public platform::MenuItemPainter {
public:
    EntryPainterAdapter(PopupMenuPainter* painter, EditorFrame* frame,
                        const std::vector<std::pair<PopupMenu*, int32_t>>& owners)
        : painter_(painter), frame_(frame), owners_(owners) {}
    Point measureItem(int32_t command) override {
        // Commands outside the owners list measure as 0 x 0 and are not drawn.
        if (!known(command)) return Point();
        const auto& owner = owners_[static_cast<size_t>(command)];
        return painter_->measureEntry(owner.first, owner.second);
    }
    void drawItem(int32_t command, int32_t state, platform::Surface& surface, const Rect& box) override {
        if (!known(command)) return;
        const auto& owner = owners_[static_cast<size_t>(command)];
        Canvas canvas(frame_, &surface, nullptr);
        // The item's rectangle with its bottom one row lower, as painters expect it.
        painter_->drawEntry(owner.first, owner.second, state, &canvas,
                            Rect(box.left, box.top, box.right, box.bottom + 1));
    }

private:
    bool known(int32_t command) const { return command >= 0 && command < static_cast<int32_t>(owners_.size()); }
    PopupMenuPainter* painter_;
    EditorFrame* frame_;
    const std::vector<std::pair<PopupMenu*, int32_t>>& owners_;
};
}  // namespace

void PopupMenu::beginTextEdit(Canvas* canvas) {
    EditorFrame* frame = frame_;
    if (!frame || !frame->window()) return;
    std::vector<platform::MenuItem> items;
    std::vector<std::pair<PopupMenu*, int32_t>> owners;
    buildItems(items, owners, painter_ != nullptr);
    // The adapter keeps a reference to owners, which lives until this method returns and so lasts
    // through the native tracking.
    EntryPainterAdapter adapter(painter_, frame, owners);
    const Point origin = frame->window()->screenOrigin();
    // The menu opens at the widget's left edge in screen coordinates: below the widget, or at its
    // top edge with kMenuOpensAtTop.
    const Point at(origin.h + size_.left, origin.v + ((style_ & kMenuOpensAtTop) ? size_.top : size_.bottom));
    const bool right = (pressButtons_ & kButtonRight) != 0;
    // The frame and this menu stay allocated while the native menu is tracked.
    addRef();
    const int32_t command = platform::trackPopupMenu(*frame->window(), items.data(),
                                                     static_cast<int32_t>(items.size()), at, right,
                                                     painter_ ? &adapter : nullptr);
    // Nothing is touched when the frame closed while the menu was open.
    if (frame->isOpen()) {
        if (frame->focusWidget() == this) frame->setFocusWidget(nullptr);
        if (command >= 0 && command < static_cast<int32_t>(owners.size())) {
            // The owner may be a submenu. It takes the value and is the widget passed to the
            // listener, while lastMenu_ and lastResult_ record where the choice was made.
            PopupMenu* owner = owners[static_cast<size_t>(command)].first;
            const int32_t index = owners[static_cast<size_t>(command)].second;
            owner->setValue(static_cast<float>(index));
            lastMenu_ = owner;
            lastResult_ = index;
            if (listener_) listener_->valueChanged(canvas, owner);
            markForRedraw(true);
        }
    }
    releaseRef();
}

}  // namespace plug
