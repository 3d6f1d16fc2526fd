// A value shown as text in a styled box: converters, alignment, colours,
// bevel and shadow. Base of the text field and the popup menu.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/Color.h"
#include "toolkit/ValueWidget.h"

namespace plug {

// Writes the text of `value` into `text` of `capacity` bytes (terminator included).
using ValueToText = void (*)(float value, char* text, size_t capacity);
using ValueToTextWithData = void (*)(float value, char* text, size_t capacity, void* userData);

enum DisplayStyle : int32_t {
    kDisplayShadow = 0x04,
    kDisplayBevelRaised = 0x80,
    kDisplayBevelSunken = 0x100,
    kMenuOpensAtTop = 0x200,
    kMenuCheckCurrent = 0x400,
    kDisplayNoText = 0x800,
    kDisplayNothing = 0x1000,
    kFieldDoubleClick = 0x2000,
    // A text wider than the box is shown from its start, cut with "..." at its end.
    kDisplayEllipsis = 0x4000,
    kNumberDraggable = static_cast<int32_t>(0x80000000u),
};

// Capacity of the texts the display widgets produce, terminator included.
constexpr size_t kDisplayTextCapacity = 256;

class ValueDisplay : public ValueWidget {
public:
    ValueDisplay(const Rect& size, Picture* background, int32_t style);

    void draw(Canvas* canvas) override;

    virtual void setFont(int32_t id);
    virtual void setFontColor(Color color);
    virtual void setBackgroundColor(Color color);
    virtual void setFrameColor(Color color);
    virtual void setShadowColor(Color color);
    virtual void setAlignment(int32_t alignment);
    virtual void setTextOffset(Point offset);
    virtual void setConverterWithData(ValueToTextWithData converter, void* userData);
    virtual void setConverter(ValueToText converter);
    virtual void setStyle(int32_t bits);
    virtual void setFontStyle(int32_t bits);
    virtual void setTextTransparent(bool transparent);
    // Where in the background picture the box's top-left corner is taken
    // from: (0, 0) for a picture of the box alone, the box's own top-left for
    // the editor's whole panel.
    virtual void setBackgroundOffset(Point offset);

    int32_t style() const { return style_; }
    int32_t font() const { return fontId_; }
    int32_t alignment() const { return alignment_; }
    Color fontColor() const { return fontColor_; }

protected:
    ~ValueDisplay() override = default;
    // The value's text through the converters, or "%2.2f".
    void valueText(float value, char* text, size_t capacity) const;
    // Background, bevel and `text` as the display draws them; clears the redraw mark.
    void drawBoxWithText(Canvas* canvas, const char* text);
    // The longest start of `text` with "..." after it that is at most `width`
    // pixels wide, into `out`; false (nothing written) when the whole text fits.
    static bool fitWithEllipsis(Canvas* canvas, const char* text, int32_t width, char* out, size_t capacity);

    ValueToText converter_ = nullptr;
    ValueToTextWithData converterWithData_ = nullptr;
    void* userData_ = nullptr;
    int32_t alignment_ = 1;
    int32_t style_;
    int32_t fontId_ = 3;
    int32_t fontStyle_ = 0;
    Color fontColor_ = kWhite;
    Color backgroundColor_ = kBlack;
    Color frameColor_ = kBlack;
    Color shadowColor_ = kRed;
    Point textOffset_;
    Point backgroundOffset_;
    bool textTransparent_ = true;
};

}  // namespace plug
