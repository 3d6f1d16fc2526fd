// A fixed set of per-channel sample buffers, allocated once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace plug {

class ChannelBuffers {
public:
    // Negative counts become zero. All channels share one contiguous vector, and each pointer
    // marks the start of its channel's stretch. For example, with 2 channels of 512 samples,
    // channel 1 starts at sample 512.
    ChannelBuffers(int channels, int length)
        : length_(length > 0 ? length : 0),
          samples_(static_cast<std::size_t>(channels > 0 ? channels : 0) * static_cast<std::size_t>(length_), 0.0f),
          pointers_(static_cast<std::size_t>(channels > 0 ? channels : 0)) {
        for (std::size_t c = 0; c < pointers_.size(); ++c)
            pointers_[c] = samples_.data() + c * static_cast<std::size_t>(length_);
    }

    // Copying is removed because pointers_ points into samples_; a copied object would point into
    // the source's storage.
    ChannelBuffers(const ChannelBuffers&) = delete;
    ChannelBuffers& operator=(const ChannelBuffers&) = delete;

    float* const* channels() { return pointers_.data(); }
    // No range check is made: c must lie in 0..channelCount()-1.
    float* channel(int c) { return pointers_[static_cast<std::size_t>(c)]; }
    int channelCount() const { return static_cast<int>(pointers_.size()); }
    int length() const { return length_; }
    void clear() { std::fill(samples_.begin(), samples_.end(), 0.0f); }

private:
    int length_;
    std::vector<float> samples_;
    std::vector<float*> pointers_;
};

}  // namespace plug
