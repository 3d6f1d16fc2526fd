// A text field holding a number in a real range: shown formatted, edited as
// text, optionally dragged up and down; its widget value is normalised.
#pragma once

#include <cstdint>

#include "toolkit/TextField.h"

namespace plug {

class NumberField : public TextField {
public:
    NumberField(const Rect& size, ValueListener* listener, int32_t tag, const char* text, Picture* background,
                int32_t style);

    // Normalised: the real value is minimum + (maximum - minimum) * value.
    void setValue(float value) override;
    // The text read as a number, limited, normalised.
    float value() const override;
    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    // A notch moves the value as a pixel of drag does (the fine step with Shift).
    bool handleWheel(Canvas* canvas, Point where, float distance) override;

    virtual void setValueConverterWithData(ValueToTextWithData converter, void* userData);
    virtual void setValueConverter(ValueToText converter);
    virtual float realValue() const;
    virtual void setRealValue(float value);
    virtual void setFontSize(int32_t pixels);
    virtual void setDragSteps(float normal, float fine);
    virtual void dragValue(Canvas* canvas, Point now, Point before);
    virtual void clampReal(float& value) const;

    int32_t fontSize() const { return fontSize_; }
    bool dragged() const { return dragged_; }

    // The default text converter: the text read as a number (commas taken as
    // decimal points, 0 when it does not start with one) written with "%.1f".
    static void formatNumber(const char* text, char* out, size_t capacity);
    static float parseNumber(const char* text);

protected:
    ~NumberField() override = default;
    // Text that does not begin with a number is refused.
    bool textEdited() override;

private:
    void showReal(float real);

    float normalStep_ = 0.01f;
    float fineStep_ = 0.0015f;
    int32_t fontSize_ = 10;
    bool dragged_ = false;
    ValueToText valueConverter_ = nullptr;
    ValueToTextWithData valueConverterWithData_ = nullptr;
    void* valueUserData_ = nullptr;
};

}  // namespace plug
