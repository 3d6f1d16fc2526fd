// The about picture with the version written on it while it is shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/Color.h"
#include "toolkit/SplashView.h"

namespace plug {

class VersionSplash : public SplashView {
public:
    static constexpr int32_t kFont = 4;
    static constexpr int32_t kLineHeight = 15;
    static constexpr Color kDefaultTextColor{255, 213, 100, 0};
    // Bits of the version word beside the numbers: each adds a suffix.
    static constexpr uint32_t kAlphaBit = 1u << 12;
    static constexpr uint32_t kBetaBit = 1u << 13;
    static constexpr uint32_t kCandidateBit = 1u << 14;

    // The text line starts at `textOrigin` inside the splash rectangle and spans its width.
    VersionSplash(const Rect& size, ValueListener* listener, int32_t tag, Picture* picture, const Rect& splash,
                  uint32_t versionWord, Point textOrigin);

    void draw(Canvas* canvas) override;

    void setTextColor(Color color) { textColor_ = color; }
    Color textColor() const { return textColor_; }
    // "Version <major>.<minor>.<patch> <suffix>", the patch left out when it is 0.
    static void formatVersion(uint32_t versionWord, char* text, size_t capacity);
    const char* versionText() const { return text_; }
    Rect textRect() const;

protected:
    ~VersionSplash() override = default;

private:
    Point textOrigin_;
    Color textColor_ = kDefaultTextColor;
    char text_[48] = {};
};

}  // namespace plug
