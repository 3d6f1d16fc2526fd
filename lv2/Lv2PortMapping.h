// What a parameter's LV2 port carries. A parameter whose display shows a few
// distinct texts across its 0...1 range, each over one stretch of it, is
// stepped: its port carries the step's index (0, 1, ...), and each step's
// text labels that index. A parameter whose display is a number in a straight
// line with its value is scaled: its port carries that number (dB, %, ...).
// Any other carries the plug-in's 0...1 value. The adapter, its UI and the
// bundle generator all ask the plug-in the same way, so they agree without a
// table.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

namespace plug::lv2 {

struct PortMapping {
    std::vector<std::string> labels;  // the plug-in's display text for each step; empty: not stepped
    std::vector<float> values;        // the 0...1 value the port's index k stands for
    // A scaled parameter's numbers at 0 and at 1; equal for one not scaled.
    float atZero = 0.0f, atOne = 0.0f;

    bool stepped() const { return !values.empty(); }
    bool scaled() const { return atZero != atOne; }
    // The port's number for a 0...1 value, and the 0...1 value for a port's number.
    float portFor(float value) const;
    float valueFor(float port) const;
    // A two-step switch whose texts read off and on.
    bool toggled() const;
    // The plug-in's 0...1 value for a port value (an index; a toggle is on above 0).
    float valueForPort(float port) const;
    // The step whose stretch holds a 0...1 value.
    std::size_t indexFor(float value) const;
};

inline std::string trimmedText(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

inline bool PortMapping::toggled() const {
    const auto lower = [](std::string text) {
        for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return text;
    };
    return labels.size() == 2 && lower(labels[0]) == "off" && lower(labels[1]) == "on";
}

inline float PortMapping::portFor(float value) const {
    if (stepped()) return static_cast<float>(indexFor(value));
    return scaled() ? atZero + value * (atOne - atZero) : value;
}

inline float PortMapping::valueFor(float port) const {
    if (stepped()) return valueForPort(port);
    if (!std::isfinite(port)) return 0.0f;
    return std::clamp(scaled() ? (port - atZero) / (atOne - atZero) : port, 0.0f, 1.0f);
}

inline float PortMapping::valueForPort(float port) const {
    if (values.empty() || !std::isfinite(port)) return values.empty() ? 0.0f : values.front();
    if (toggled()) return values[port > 0.0f ? 1 : 0];
    const float highest = static_cast<float>(values.size() - 1);
    return values[static_cast<std::size_t>(std::lround(std::clamp(port, 0.0f, highest)))];
}

inline std::size_t PortMapping::indexFor(float value) const {
    // Steps lie in order along 0...1; the boundary between two is halfway
    // between their values, which lies within both stretches' gap.
    std::size_t k = 0;
    while (k + 1 < values.size() && value > 0.5f * (values[k] + values[k + 1])) ++k;
    return k;
}

// The number a display text starts with; false when it starts with none.
inline bool leadingNumber(const std::string& text, double& number, int& decimals) {
    const char* start = text.c_str();
    char* end = nullptr;
    number = std::strtod(start, &end);
    if (end == start || !std::isfinite(number)) return false;
    const char* dot = std::find(start, static_cast<const char*>(end), '.');
    decimals = dot < end ? static_cast<int>(end - dot - 1) : 0;
    return true;
}

// A parameter whose every display text starts with a number lying on the
// straight line from its number at 0 to its number at 1, within one digit of
// the display (some displays round, some cut), is scaled; a display may snap
// to zero around its centre. `set` and `text` as for probePort.
template <typename Set, typename Text>
PortMapping scaleOf(Set&& set, Text&& text, float original) {
    constexpr int kProbes = 256;
    std::vector<double> numbers;
    int decimals = 0;
    for (int k = 0; k <= kProbes; ++k) {
        set(static_cast<float>(k) / kProbes);
        double number = 0.0;
        int shown = 0;
        if (!leadingNumber(trimmedText(text()), number, shown)) break;
        numbers.push_back(number);
        decimals = std::max(decimals, shown);
    }
    set(original);
    PortMapping scale;
    if (numbers.size() != kProbes + 1 || numbers.front() == numbers.back()) return scale;
    const double rounding = std::pow(10.0, -decimals) + 1e-6 * std::fabs(numbers.back() - numbers.front());
    for (int k = 0; k <= kProbes; ++k) {
        const double line = numbers.front() + (numbers.back() - numbers.front()) * k / kProbes;
        const double shown = numbers[static_cast<std::size_t>(k)];
        if (shown != 0.0 && std::fabs(shown - line) > rounding) return scale;
    }
    scale.atZero = static_cast<float>(numbers.front());
    scale.atOne = static_cast<float>(numbers.back());
    return scale;
}

// Probes a parameter through `set(value)` and `text()` (its display text now)
// and puts it back with `set(original)`. Instantiation or build time only.
template <typename Set, typename Text>
PortMapping probePort(float original, Set&& set, Text&& text) {
    constexpr int kProbes = 256;
    constexpr std::size_t kMostSteps = 16;
    PortMapping steps;
    std::vector<int> firsts, lasts;
    bool contiguous = true;
    for (int k = 0; k <= kProbes && contiguous; ++k) {
        set(static_cast<float>(k) / kProbes);
        const std::string shown = trimmedText(text());
        if (!steps.labels.empty() && steps.labels.back() == shown) {
            lasts.back() = k;
            continue;
        }
        // A text coming back after another one: not a stepped parameter.
        contiguous = std::find(steps.labels.begin(), steps.labels.end(), shown) == steps.labels.end() &&
                     steps.labels.size() < kMostSteps;
        steps.labels.push_back(shown);
        firsts.push_back(k);
        lasts.push_back(k);
    }
    if (!contiguous) {
        set(original);
        return scaleOf(std::forward<Set>(set), std::forward<Text>(text), original);
    }
    if (steps.labels.size() < 2) {
        set(original);
        return {};
    }
    // Each step's value: k / (steps - 1) where the plug-in shows the step's
    // text there (the evenly spread values plug-ins store), else the middle
    // of its stretch.
    const std::size_t count = steps.labels.size();
    for (std::size_t k = 0; k < count; ++k) {
        const float even = static_cast<float>(k) / static_cast<float>(count - 1);
        set(even);
        const bool shows = trimmedText(text()) == steps.labels[k];
        steps.values.push_back(shows ? even : 0.5f * static_cast<float>(firsts[k] + lasts[k]) / kProbes);
    }
    set(original);
    return steps;
}

}  // namespace plug::lv2
