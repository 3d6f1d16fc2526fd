// The overdrive's stylised harmonic spectrum: up to two curves of one value
// per pixel column over a background picture, and two handles (horizontal
// and vertical, 0...1) that a drag moves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/Color.h"
#include "toolkit/ValueWidget.h"

namespace plug {

class OffscreenCanvas;

enum SpectrumFlags : uint8_t {
    kDrawCurveA = 1,
    kDrawCurveB = 2,
    kDrawBaseline = 4,
};

class SpectrumDisplay : public ValueWidget {
public:
    SpectrumDisplay(const Rect& size, ValueListener* listener, int32_t tag, Picture* background);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    // The off-screen canvas lives while the display is attached to a frame.
    bool onAttached(Widget* owner) override;
    bool onDetached(Widget* owner) override;

    // UI thread. `which` 0 is curve A, 1 curve B; values +1 reach the top row, -1 the bottom row.
    void setCurve(int32_t which, const float* values, int32_t count);
    void setCurveColour(int32_t which, Color color);
    void setScale(float factor);
    void setHandle(float horizontal);
    void setFlags(uint8_t flags) { flags_ = flags; }

    float horizontalHandle() const { return horizontal_; }
    float verticalHandle() const { return vertical_; }
    // Stored point of column i of a curve, or 0 outside it.
    float curvePoint(int32_t which, int32_t column) const;
    int32_t baseline() const { return baseline_; }

protected:
    ~SpectrumDisplay() override;

private:
    void drawCurve(Canvas* canvas, const std::vector<float>& curve, Color color) const;

    std::vector<float> curveA_;
    std::vector<float> curveB_;
    float scale_ = 1.0f;
    int32_t baseline_;
    int32_t firstColumn_ = 0;
    Color colourA_{255, 255, 255};
    Color colourB_{180, 0, 0};
    uint8_t flags_ = kDrawCurveA;
    float horizontal_ = 0.0f;
    float vertical_ = 0.0f;
    std::unique_ptr<OffscreenCanvas> offscreen_;
};

}  // namespace plug
