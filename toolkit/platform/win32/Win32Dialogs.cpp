// The modal questions on Windows: a message box for yes/no, and the one-line
// text dialog built as a dialog template in memory (186 x 84 dialog units,
// 8-point "MS Sans Serif", the prompt, the edit line, OK and Cancel, the note).
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/platform/NativeServices.h"

namespace plug::platform {

namespace {

constexpr WORD kEditId = 300;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr size_t kMaxDialogText = 255;

std::wstring wide(const char* text) {
    if (!text || !*text) return std::wstring();
    // The first call only measures. The count includes the terminator, which the resize below
    // drops.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

HWND ownerWindow(NativeWindow* owner) { return owner ? static_cast<HWND>(owner->nativeHandle()) : nullptr; }

// Builds a DLGTEMPLATE and its items word by word.
class DialogTemplate {
public:
    // Every value is appended as 16-bit words, so the template comes out in the word layout that
    // DLGTEMPLATE and DLGITEMTEMPLATE use.
    void word(WORD w) { words_.push_back(w); }
    void dword(DWORD d) {
        word(LOWORD(d));
        word(HIWORD(d));
    }
    void text(const std::wstring& s) {
        for (wchar_t c : s) word(static_cast<WORD>(c));
        word(0);
    }
    void alignToDword() {
        // Each item template must start on a 4-byte boundary, so an odd word count gets one
        // padding word.
        if (words_.size() % 2) word(0);
    }
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD windowClass, const std::wstring& title) {
        alignToDword();
        dword(style | WS_CHILD | WS_VISIBLE);
        // Extended style 0.
        dword(0);
        word(static_cast<WORD>(x));
        word(static_cast<WORD>(y));
        word(static_cast<WORD>(cx));
        word(static_cast<WORD>(cy));
        word(id);
        // 0xFFFF means the next word is a predefined class atom rather than a class name.
        word(0xFFFF);
        word(windowClass);
        text(title);
        // No creation data for the item.
        word(0);
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    std::vector<WORD> words_;
};

struct TextDialog {
    char* text;
    size_t capacity;
};

INT_PTR CALLBACK textDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // Keeps the caller's state for the WM_COMMAND handler, which gets no lParam pointing
            // at it.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto* state = reinterpret_cast<TextDialog*>(lParam);
            // Limits typing to capacity - 1 characters, leaving room for the terminator. askText
            // ensures capacity is at least 2.
            SendDlgItemMessageW(dialog, kEditId, EM_LIMITTEXT, static_cast<WPARAM>(state->capacity - 1), 0);
            SetFocus(GetDlgItem(dialog, kEditId));
            // Returning FALSE stops the dialog manager from moving the focus away from the edit
            // line set just above.
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* state = reinterpret_cast<TextDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
                wchar_t typed[kMaxDialogText + 1] = {};
                // Reads at most 255 characters, so typed text beyond that is cut.
                GetDlgItemTextW(dialog, kEditId, typed, static_cast<int>(kMaxDialogText + 1));
                // An empty name keeps the dialog open.
                if (!state || typed[0] == L'\0') return TRUE;
                // Converts the typed text to UTF-8 straight into the caller's buffer. If the
                // result does not fit in capacity bytes, the call fails, the text is emptied below
                // and the dialog ends with 0.
                const int n = WideCharToMultiByte(CP_UTF8, 0, typed, -1, state->text, static_cast<int>(state->capacity),
                                                  nullptr, nullptr);
                if (n <= 0) state->text[0] = '\0';
                // Terminates the buffer's last byte whatever the conversion wrote.
                state->text[state->capacity - 1] = '\0';
                EndDialog(dialog, state->text[0] != '\0' ? 1 : 0);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        default:
            break;
    }
    (void)lParam;
    return FALSE;
}

}  // namespace

bool askYesNo(NativeWindow* owner, const char* title, const char* question) {
    return MessageBoxW(ownerWindow(owner), wide(question).c_str(), wide(title).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_APPLMODAL) == IDYES;
}

bool askText(NativeWindow* owner, const char* title, const char* prompt, const char* note, char* text,
             size_t capacity) {
    // Needs room for at least one character and a terminator. The text is emptied first, so a
    // cancelled dialog leaves an empty string.
    if (!text || capacity < 2) return false;
    text[0] = '\0';
    DialogTemplate t;
    // Header words after the style: extended style, 5 items, position 0, 0, size 186 by 84, then
    // no menu and the default dialog class.
    t.dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.dword(0);
    t.word(5);
    t.word(0);
    t.word(0);
    t.word(186);
    t.word(84);
    t.word(0);
    t.word(0);
    t.text(wide(title));
    // DS_SETFONT requires the point size and the face name to follow the title.
    t.word(8);
    t.text(L"MS Sans Serif");
    // Items with id 0xFFFF are static texts the procedure never looks up.
    t.item(SS_LEFT, 22, 14, 77, 10, 0xFFFF, kStaticClass, wide(prompt));
    t.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 22, 31, 86, 13, kEditId, kEditClass, L"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 129, 7, 50, 14, IDOK, kButtonClass, L"OK");
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 129, 23, 50, 14, IDCANCEL, kButtonClass, L"Cancel");
    t.item(SS_LEFT, 23, 60, 133, 8, 0xFFFF, kStaticClass, wide(note));
    TextDialog state{text, capacity};
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), ownerWindow(owner),
                                                   &textDialogProcedure, reinterpret_cast<LPARAM>(&state));
    // Only a dialog ended through OK with a nonempty converted text counts as an answer.
    return result == 1 && text[0] != '\0';
}

}  // namespace plug::platform
