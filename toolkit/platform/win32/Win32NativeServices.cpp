// The native modal services on Windows: an EDIT control over the widget and
// a popup menu tracked at a screen point.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "toolkit/FontTable.h"
#include "toolkit/TextCopy.h"
#include "toolkit/platform/NativeServices.h"
#include "toolkit/platform/win32/Win32NativeServices.h"
#include "toolkit/platform/win32/Win32Surface.h"

namespace plug::platform {

namespace {

constexpr char kStateProperty[] = "PlugTextEdit";

// Lives as long as the control: the wrapper handed to the widget may go away
// while the control's own window procedure is still running, so the control
// is only destroyed once that procedure has returned.
struct EditState {
    HWND hwnd = nullptr;
    WNDPROC previous = nullptr;
    HFONT font = nullptr;
    // The field's colours, asked for by the parent window when the control paints.
    COLORREF textColour = 0;
    COLORREF backgroundColour = 0;
    HBRUSH backgroundBrush = nullptr;
    TextEditListener* listener = nullptr;
    char original[kMaxEditText + 1] = {};
    char text[kMaxEditText + 1] = {};
    int depth = 0;
    bool ended = false;
    bool destroyPending = false;
};

void destroyState(EditState* state) {
    if (state->hwnd) {
        // Unhook first so the focus change of the destruction is not seen as an edit end.
        SetWindowLongPtrA(state->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->previous));
        RemovePropA(state->hwnd, kStateProperty);
        DestroyWindow(state->hwnd);
        state->hwnd = nullptr;
    }
    if (state->font) DeleteObject(state->font);
    if (state->backgroundBrush) DeleteObject(state->backgroundBrush);
    delete state;
}

void captureText(EditState* state) {
    if (!state->hwnd) return;
    char buffer[kMaxEditText + 1] = {};
    GetWindowTextA(state->hwnd, buffer, static_cast<int>(sizeof buffer));
    buffer[kMaxEditText] = '\0';
    std::memcpy(state->text, buffer, sizeof buffer);
}

LRESULT CALLBACK editProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = static_cast<EditState*>(GetPropA(hwnd, kStateProperty));
    if (!state) return DefWindowProcA(hwnd, message, wParam, lParam);
    bool end = false;
    bool enter = false;
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        end = enter = true;
    } else if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        SetWindowTextA(hwnd, state->original);
        end = true;
    } else if (message == WM_KILLFOCUS) {
        end = true;
    } else if (message == WM_CHAR && (wParam == '\r' || wParam == 27)) {
        return 0;  // no beep for the keys that end the edit
    }
    ++state->depth;
    // The message is handled by the control first; the edit ends afterwards.
    const LRESULT result = CallWindowProcA(state->previous, hwnd, message, wParam, lParam);
    if (end && !state->ended) {
        state->ended = true;
        captureText(state);
        if (TextEditListener* listener = state->listener) {
            state->listener = nullptr;
            listener->onTextEditEnded(enter);
        }
    }
    if (--state->depth == 0 && state->destroyPending) destroyState(state);
    return result;
}

class Win32TextEdit : public NativeTextEdit {
public:
    explicit Win32TextEdit(EditState* state) : state_(state) {}
    ~Win32TextEdit() override {
        state_->listener = nullptr;
        if (state_->depth > 0) {
            // Inside the control's own procedure: hide it now, destroy it when the procedure returns.
            captureText(state_);
            state_->destroyPending = true;
            if (state_->hwnd) ShowWindow(state_->hwnd, SW_HIDE);
            return;
        }
        destroyState(state_);
    }
    void text(char* out, size_t capacity) const override {
        if (!out || capacity == 0) return;
        if (!state_->ended) captureText(state_);
        copyBounded(out, capacity, state_->text);
    }

private:
    EditState* state_;
};

}  // namespace

std::unique_ptr<NativeTextEdit> openTextEdit(NativeWindow& window, const TextEditRequest& request,
                                             TextEditListener* listener) {
    HWND parent = static_cast<HWND>(window.nativeHandle());
    if (!parent) return nullptr;
    auto* state = new EditState();
    state->listener = listener;
    state->textColour = toColorRef(request.textColor);
    state->backgroundColour = toColorRef(request.backgroundColor);
    state->backgroundBrush = CreateSolidBrush(state->backgroundColour);
    const char* text = request.text ? request.text : "";
    std::strncpy(state->original, text, kMaxEditText);
    std::memcpy(state->text, state->original, sizeof state->text);
    DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    if (request.alignment == 1) style |= ES_CENTER;
    if (request.alignment == 2) style |= ES_RIGHT;
    const Rect& a = request.area;
    state->hwnd = CreateWindowExA(0, "EDIT", state->original, style, a.left, a.top, a.right - a.left + 1,
                                  a.bottom - a.top + 1, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!state->hwnd) {
        destroyState(state);
        return nullptr;
    }
    const FontEntry& entry = fontEntry(request.fontId);
    state->font = CreateFontA(-entry.heightPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                              OUT_STRING_PRECIS, CLIP_STROKE_PRECIS, DEFAULT_QUALITY,
                              entry.symbol ? 80 : 34, entry.face);
    if (state->font) SendMessageA(state->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
    SendMessageA(state->hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    SendMessageA(state->hwnd, EM_LIMITTEXT, kMaxEditText, 0);
    SendMessageA(state->hwnd, EM_SETSEL, 0, -1);
    SetPropA(state->hwnd, kStateProperty, state);
    state->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(state->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&editProcedure)));
    SetFocus(state->hwnd);
    return std::make_unique<Win32TextEdit>(state);
}

HBRUSH textEditColours(HWND edit, HDC dc) {
    auto* state = edit ? static_cast<EditState*>(GetPropA(edit, kStateProperty)) : nullptr;
    if (!state || !dc) return nullptr;
    SetTextColor(dc, state->textColour);
    SetBkColor(dc, state->backgroundColour);
    return state->backgroundBrush;
}

namespace {
// The painter of the menu being tracked (menus are modal: one at a time).
MenuItemPainter* gMenuPainter = nullptr;
}  // namespace

bool measureMenuItem(MEASUREITEMSTRUCT* item) {
    if (!item || item->CtlType != ODT_MENU || !gMenuPainter) return false;
    const Point size = gMenuPainter->measureItem(static_cast<int32_t>(item->itemData));
    item->itemWidth = static_cast<UINT>(std::max<int32_t>(size.h, 1));
    item->itemHeight = static_cast<UINT>(std::max<int32_t>(size.v, 1));
    return true;
}

bool drawMenuItem(const DRAWITEMSTRUCT* item) {
    if (!item || item->CtlType != ODT_MENU || !gMenuPainter || !item->hDC) return false;
    int32_t state = 0;
    if (item->itemState & ODS_SELECTED) state |= kMenuItemSelected;
    if (item->itemState & (ODS_GRAYED | ODS_DISABLED)) state |= kMenuItemDisabled;
    if (item->itemState & ODS_CHECKED) state |= kMenuItemChecked;
    const RECT& r = item->rcItem;
    Win32Surface surface(item->hDC, Win32Surface::Kind::Borrowed, nullptr, nullptr, r.right, r.bottom);
    gMenuPainter->drawItem(static_cast<int32_t>(item->itemData), state, surface, Rect(r.left, r.top, r.right, r.bottom));
    return true;
}

int32_t trackPopupMenu(NativeWindow& window, const MenuItem* items, int32_t count, Point screen, bool rightButton,
                       MenuItemPainter* painter) {
    HWND owner = static_cast<HWND>(window.nativeHandle());
    if (!owner || !items || count <= 0) return -1;
    std::vector<HMENU> stack;
    HMENU root = CreatePopupMenu();
    if (!root) return -1;
    stack.push_back(root);
    for (int32_t i = 0; i < count; ++i) {
        const MenuItem& item = items[i];
        HMENU current = stack.back();
        if (item.flags & kMenuSubmenuEnd) {
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        // An owner-drawn item carries its command as item data instead of a text.
        const bool ownerDrawn = painter && (item.flags & kMenuOwnerDraw);
        const char* content = ownerDrawn ? reinterpret_cast<const char*>(static_cast<uintptr_t>(item.command)) : item.text;
        UINT flags = ownerDrawn ? MF_OWNERDRAW : MF_STRING;
        if (item.flags & kMenuNewColumn) flags |= MF_MENUBREAK;
        if (item.flags & kMenuSeparator) {
            AppendMenuA(current, MF_SEPARATOR | (flags & MF_MENUBREAK), 0, nullptr);
            continue;
        }
        if (item.flags & kMenuSubmenuBegin) {
            HMENU sub = CreatePopupMenu();
            if (!sub) continue;
            AppendMenuA(current, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), content);
            stack.push_back(sub);
            continue;
        }
        if (item.flags & kMenuGreyed) flags |= MF_GRAYED;
        if (item.flags & kMenuDisabled) flags |= MF_DISABLED;
        if (item.flags & kMenuChecked) flags |= MF_CHECKED;
        // Command 0 means "nothing chosen" to the menu, so commands are shifted by one.
        AppendMenuA(current, flags, static_cast<UINT_PTR>(item.command) + 1, content);
    }
    const UINT track = TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY | (rightButton ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON);
    MenuItemPainter* previousPainter = gMenuPainter;
    gMenuPainter = painter;
    const BOOL chosen = TrackPopupMenu(root, track, screen.h, screen.v, 0, owner, nullptr);
    gMenuPainter = previousPainter;
    // Clicks that closed the menu must not reach the editor afterwards.
    MSG message;
    for (int batch = 0; batch < 2; ++batch) {
        while (PeekMessageA(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
    }
    DestroyMenu(root);  // destroys the submenus attached to it
    return chosen > 0 ? static_cast<int32_t>(chosen) - 1 : -1;
}

}  // namespace plug::platform
