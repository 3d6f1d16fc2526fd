// Audio a block at a time: where processing reads its input and writes its
// output, so a file of any length is processed in constant memory.
#pragma once

#include <cstddef>
#include <string>

namespace plug::host {

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int channelCount() const = 0;
    // Fills each channel's buffer with up to `frames` frames; answers how many,
    // 0 at the end.
    virtual std::size_t read(float* const* channels, std::size_t frames) = 0;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual int channelCount() const = 0;
    // Takes `frames` frames of each channel; false with a one-line error when
    // they cannot be kept.
    virtual bool write(const float* const* channels, std::size_t frames, std::string& error) = 0;
};

}  // namespace plug::host
