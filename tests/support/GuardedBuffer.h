// Channel buffers with guard samples before and after the frames a call may
// touch. The guards hold a NaN bit pattern no arithmetic produces, so a unit
// that writes outside its frames is caught by the guard check, and one that
// reads past them makes its output non-finite. Free of the test framework so
// that the fuzz entries can use it as well.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/ByteOrder.h"

namespace plug::test {

class GuardedBuffer {
public:
    static constexpr int kGuardFrames = 64;

    // `channels` channels of `frames` frames, each frame set to `fill`.
    GuardedBuffer(int channels, int frames, float fill = 0.0f) : frames_(std::max(frames, 0)) {
        storage_.resize(static_cast<std::size_t>(std::max(channels, 0)));
        for (std::vector<float>& s : storage_) {
            s.assign(static_cast<std::size_t>(frames_ + 2 * kGuardFrames), guardValue());
            std::fill(s.begin() + kGuardFrames, s.begin() + kGuardFrames + frames_, fill);
        }
        point();
    }
    GuardedBuffer(const GuardedBuffer& other) : frames_(other.frames_), storage_(other.storage_) { point(); }
    GuardedBuffer& operator=(const GuardedBuffer& other) {
        frames_ = other.frames_;
        storage_ = other.storage_;
        point();
        return *this;
    }
    // Moving the storage keeps every channel's samples where they were, so
    // the pointers stay valid.
    GuardedBuffer(GuardedBuffer&&) noexcept = default;
    GuardedBuffer& operator=(GuardedBuffer&&) noexcept = default;

    int channels() const { return static_cast<int>(storage_.size()); }
    int frames() const { return frames_; }

    // One pointer a channel, to its first frame, as processing calls take them.
    float** pointers() { return pointers_.data(); }
    const float* const* pointers() const { return pointers_.data(); }
    float* channel(int c) { return pointers_[static_cast<std::size_t>(c)]; }
    const float* channel(int c) const { return pointers_[static_cast<std::size_t>(c)]; }
    float at(int c, int frame) const { return channel(c)[frame]; }
    // The frames of channel c, without the guards.
    std::vector<float> samples(int c) const { return std::vector<float>(channel(c), channel(c) + frames_); }
    // The frames of every channel.
    std::vector<std::vector<float>> samples() const {
        std::vector<std::vector<float>> all;
        for (int c = 0; c < channels(); ++c) all.push_back(samples(c));
        return all;
    }

    void fill(float value) {
        for (float* p : pointers_) std::fill(p, p + frames_, value);
    }
    // Copies `values` into the first frames of channel c.
    void setChannel(int c, const std::vector<float>& values) {
        const std::size_t n = std::min(values.size(), static_cast<std::size_t>(frames_));
        std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), channel(c));
    }
    // Writes the guards before and after the frames afresh.
    void restoreGuards() {
        for (std::vector<float>& s : storage_) {
            std::fill(s.begin(), s.begin() + kGuardFrames, guardValue());
            std::fill(s.end() - kGuardFrames, s.end(), guardValue());
        }
    }
    // Makes the kGuardFrames samples from `frames` on guards as well, so that
    // a call with fewer frames than the capacity has its guard right after them.
    void armAfter(int frames) {
        const int from = std::clamp(frames, 0, frames_);
        const int to = std::min(from + kGuardFrames, frames_);
        for (float* p : pointers_) std::fill(p + from, p + to, guardValue());
    }

    // Describes the first damaged guard sample (before the start, or in the
    // kGuardFrames samples from `frames` on), or answers an empty text.
    std::string damagedGuard(int frames) const {
        frames = std::clamp(frames, 0, frames_);
        for (std::size_t c = 0; c < storage_.size(); ++c) {
            const std::vector<float>& s = storage_[c];
            for (int i = 0; i < kGuardFrames; ++i) {
                if (!isGuard(s[static_cast<std::size_t>(i)])) {
                    return "channel " + std::to_string(c) + " written " + std::to_string(kGuardFrames - i) +
                           " samples before its start";
                }
            }
            for (int i = frames; i < frames + kGuardFrames; ++i) {
                if (!isGuard(s[static_cast<std::size_t>(kGuardFrames + i)])) {
                    return "channel " + std::to_string(c) + " written " + std::to_string(i - frames + 1) +
                           " samples past its end";
                }
            }
        }
        return {};
    }
    std::string damagedGuard() const { return damagedGuard(frames_); }
    bool guardsIntact() const { return damagedGuard().empty(); }
    bool guardsIntact(int frames) const { return damagedGuard(frames).empty(); }

    static float guardValue() { return floatFromBits(kGuardBits); }
    static bool isGuard(float f) { return floatBits(f) == kGuardBits; }

private:
    static constexpr uint32_t kGuardBits = 0x7FC0DEADu;  // a quiet NaN with a payload

    void point() {
        pointers_.clear();
        for (std::vector<float>& s : storage_) pointers_.push_back(s.data() + kGuardFrames);
    }

    int frames_;
    std::vector<std::vector<float>> storage_;
    std::vector<float*> pointers_;
};

}  // namespace plug::test
