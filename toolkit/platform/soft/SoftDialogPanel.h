// The soft backend's own modal dialog: a question with Yes and No, or a
// prompt over a one-line text field with OK and Cancel and a note below,
// drawn into a picture and worked with keys and clicks in its own
// coordinates. A live backend shows the picture and feeds it the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/Rect.h"
#include "toolkit/platform/soft/SoftImage.h"

namespace plug::platform {

class SoftDialogPanel {
public:
    enum class State { Open, Confirmed, Cancelled };
    enum class Key { Enter, Escape, Backspace };

    // A yes/no question.
    SoftDialogPanel(const char* title, const char* question);
    // A text dialog taking at most `maxChars` characters.
    SoftDialogPanel(const char* title, const char* prompt, const char* note, size_t maxChars);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Draws the whole panel.
    void draw(SoftImage& image) const;

    // Printable text typed at the end of the field, cut to the limit.
    void type(const char* text);
    void press(Key key);
    // A click at a point of the panel: a button answers.
    void click(Point p);

    State state() const { return state_; }
    const std::string& text() const { return text_; }
    bool asksText() const { return asksText_; }
    // The two buttons: OK or Yes first, then Cancel or No.
    Rect confirmButton() const { return confirm_; }
    Rect cancelButton() const { return cancel_; }
    // The text field (empty for a question).
    Rect textField() const { return field_; }

private:
    void layout();
    void confirm();

    std::string title_;
    std::string message_;
    std::string note_;
    std::string text_;
    size_t maxChars_ = 0;
    bool asksText_;
    State state_ = State::Open;
    int32_t width_ = 0;
    int32_t height_ = 0;
    Rect field_;
    Rect confirm_;
    Rect cancel_;
};

}  // namespace plug::platform
