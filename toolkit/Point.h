// Integer point in pixels: h grows to the right, v downwards.
#pragma once

#include <cstdint>

namespace plug {

struct Point {
    int32_t h = 0;
    int32_t v = 0;

    constexpr Point() = default;
    constexpr Point(int32_t horizontal, int32_t vertical) : h(horizontal), v(vertical) {}

    constexpr bool operator==(const Point& o) const { return h == o.h && v == o.v; }
    constexpr bool operator!=(const Point& o) const { return !(*this == o); }
};

}  // namespace plug
