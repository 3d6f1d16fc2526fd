// A text field holding a real number in its parameter's unit: shown with a
// fixed number of decimals, typed with a point or a comma as the decimal mark.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/TextField.h"

namespace plug {

class NumberEntry : public TextField {
public:
    NumberEntry(const Rect& size, ValueListener* listener, int32_t tag, Picture* background, int32_t decimals);

    // The value becomes `value` and the text its formatted form.
    void setValue(float value) override;

    // A finite number at the start of `text` ("3,5" reads as 3.5); false for
    // anything else, "nan" and "inf" included.
    static bool parse(const char* text, float& out);

protected:
    ~NumberEntry() override = default;
    // A typed number becomes the value; anything else shows the value again.
    bool textEdited() override;

private:
    void showValue();

    int32_t decimals_;
};

}  // namespace plug
