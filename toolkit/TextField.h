// A text in a styled box, edited in a native single-line edit opened over it.
// Enter or a click elsewhere (focus loss) keeps the edited text, Escape
// restores the text from before the edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "toolkit/ValueDisplay.h"
#include "toolkit/WidgetSupport.h"
#include "toolkit/platform/NativeServices.h"

namespace plug {

// Turns a text into the text shown (`capacity` bytes, terminator included).
using TextToText = void (*)(const char* text, char* out, size_t capacity);
using TextToTextWithData = void (*)(const char* text, char* out, size_t capacity, void* userData);

class TextField : public ValueDisplay, private platform::TextEditListener {
public:
    // The shortest double-click time the field uses, whatever the system's.
    static constexpr uint32_t kMinDoubleClickMs = 250;

    TextField(const Rect& size, ValueListener* listener, int32_t tag, const char* text, Picture* background,
              int32_t style);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    void beginTextEdit(Canvas* canvas) override;
    void endTextEdit(Canvas* canvas) override;

    // Copies at most 255 characters; marks for redraw when the text changed.
    virtual void setText(const char* text);
    // Copies the text into `out` of `capacity` bytes.
    virtual void text(char* out, size_t capacity) const;
    virtual void setTextConverter(TextToText converter);
    virtual void setTextConverterWithData(TextToTextWithData converter, void* userData);

    const char* text() const { return text_; }
    bool editing() const { return edit_ != nullptr; }
    bool enterPressed() const { return enterPressed_; }

protected:
    ~TextField() override;
    // The text as shown, through the text converters.
    void displayText(char* out, size_t capacity) const;
    // The edited text has just replaced the field's text (before the listener
    // hears of it). Answer false to refuse it: the text before the edit comes back.
    virtual bool textEdited() { return true; }

    char text_[kMaxWidgetText + 1] = {};
    TextToText textConverter_ = nullptr;
    TextToTextWithData textConverterWithData_ = nullptr;
    void* textUserData_ = nullptr;

private:
    void onTextEditEnded(bool enterPressed) override;

    std::unique_ptr<platform::NativeTextEdit> edit_;
    bool enterPressed_ = false;
    bool lastClickRecorded_ = false;
    uint32_t lastClickMs_ = 0;
    uint32_t doubleClickMs_ = kMinDoubleClickMs;
};

}  // namespace plug
