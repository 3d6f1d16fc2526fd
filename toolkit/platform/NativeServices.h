// Native modal services of the text, menu and preset widgets: a single-line
// text edit over a widget, a popup menu, a yes/no question and a text-entry
// dialog. Their implementations come with the widgets that use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "toolkit/Color.h"
#include "toolkit/Point.h"
#include "toolkit/Rect.h"
#include "toolkit/platform/NativeWindow.h"

namespace plug::platform {

constexpr size_t kMaxEditText = 255;

class TextEditListener {
public:
    virtual ~TextEditListener() = default;
    // The edit lost the focus or Enter was pressed.
    virtual void onTextEditEnded(bool enterPressed) = 0;
};

struct TextEditRequest {
    Rect area;  // window coordinates, edges included
    const char* text = "";
    int32_t alignment = 0;
    int32_t fontId = 3;
    Color textColor;
    Color backgroundColor;
};

class NativeTextEdit {
public:
    virtual ~NativeTextEdit() = default;
    // Copies the edited text (at most kMaxEditText characters), always terminated.
    virtual void text(char* out, size_t capacity) const = 0;
};

std::unique_ptr<NativeTextEdit> openTextEdit(NativeWindow& window, const TextEditRequest& request,
                                             TextEditListener* listener);

enum MenuItemFlag : int32_t {
    kMenuSeparator = 1,
    kMenuGreyed = 2,
    kMenuDisabled = 4,
    kMenuChecked = 8,
    kMenuSubmenuBegin = 16,  // the item opens a submenu made of the following items
    kMenuSubmenuEnd = 32,    // closes the innermost open submenu (no item of its own)
    kMenuNewColumn = 64,
    kMenuOwnerDraw = 128,  // measured and drawn by the menu's item painter
};

// The state an owner-drawn item is drawn in.
enum MenuItemState : int32_t {
    kMenuItemSelected = 1,
    kMenuItemDisabled = 2,
    kMenuItemChecked = 4,
};

struct MenuItem {
    const char* text;
    int32_t flags;
    int32_t command;
};

// Measures and draws the items flagged kMenuOwnerDraw while a menu is shown.
class MenuItemPainter {
public:
    virtual ~MenuItemPainter() = default;
    // Width (h) and height (v) of the item with `command`.
    virtual Point measureItem(int32_t command) = 0;
    // Draws the item into `box` (right and bottom edges excluded) of `surface`.
    virtual void drawItem(int32_t command, int32_t state, Surface& surface, const Rect& box) = 0;
};

// Shows a popup menu at a screen point; answers the chosen command or -1.
// `painter` (may be null) draws the owner-drawn items.
int32_t trackPopupMenu(NativeWindow& window, const MenuItem* items, int32_t count, Point screen,
                       bool rightButton, MenuItemPainter* painter = nullptr);

// A yes/no question; answers true for yes.
bool askYesNo(NativeWindow* owner, const char* title, const char* question);

// A dialog with one text line under `prompt` and a `note` below it (either
// may be null); answers true when confirmed with a text that is not empty,
// with the text in `text` (at most `capacity` - 1 characters are taken).
bool askText(NativeWindow* owner, const char* title, const char* prompt, const char* note, char* text,
             size_t capacity);

}  // namespace plug::platform
