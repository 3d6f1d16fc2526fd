// The soft backend's single-line editor, drawn over a widget in its window.
// Typed text and keys reach it from the test driver or from a live window's
// keyboard; both go through the operations here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/platform/NativeServices.h"

namespace plug::platform {

enum class LineEditKey : int32_t { Backspace, Delete, Left, Right, Home, End, Enter, Escape };

class SoftTextEdit : public NativeTextEdit {
public:
    // UI thread, as every operation here. Opens with the whole text selected.
    SoftTextEdit(NativeWindow& window, const TextEditRequest& request, TextEditListener* listener);
    ~SoftTextEdit() override;
    SoftTextEdit(const SoftTextEdit&) = delete;
    SoftTextEdit& operator=(const SoftTextEdit&) = delete;

    // The editor that has the keyboard at the moment (one at a time), or null.
    static SoftTextEdit* active();

    void text(char* out, size_t capacity) const override;

    // Replaces the selection (the whole text right after opening) or inserts
    // at the caret; control characters are left out and the text stops at
    // kMaxEditText characters.
    void type(const char* text);
    // Enter ends keeping the text, Escape restores the text the editor opened
    // with and ends. An end calls the listener, which usually destroys the
    // editor: nothing may touch it afterwards.
    void press(LineEditKey key);
    // The keyboard focus went elsewhere: ends, keeping the text.
    void loseFocus();
    // A click inside the editor at window x: the caret goes to the nearest
    // character boundary.
    void placeCaret(int32_t x);

    const std::string& value() const { return text_; }
    const Rect& area() const { return request_.area; }
    NativeWindow& window() const { return window_; }
    size_t caret() const { return caret_; }
    bool allSelected() const { return selectedAll_; }

private:
    void end(bool enter);
    void paint();
    FontRequest font() const;
    // First character shown: the text scrolls left so that the caret stays inside.
    size_t firstShown(Surface& surface) const;

    NativeWindow& window_;
    TextEditRequest request_;
    TextEditListener* listener_;
    std::string original_;
    std::string text_;
    size_t caret_ = 0;
    bool selectedAll_ = true;
};

}  // namespace plug::platform
