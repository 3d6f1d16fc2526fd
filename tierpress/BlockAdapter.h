// Turns host calls of any length into fixed blocks of N frames: every call's
// input is collected into an input block, and output is served from the last
// processed block, so the output lags by exactly N frames. A derived class
// supplies processBlock.
#pragma once

#include <vector>

namespace plug {

class BlockAdapter {
public:
    // Input and output block buffers hold max(inputs, outputs) channels so
    // that a block process may write every input channel.
    BlockAdapter(int inputs, int blockSize, int outputs);
    virtual ~BlockAdapter() = default;

    BlockAdapter(const BlockAdapter&) = delete;
    BlockAdapter& operator=(const BlockAdapter&) = delete;

    // Zeroes every block buffer and restarts the block.
    virtual void reset();

    // Audio thread: takes `frames` frames from the host inputs (inputCount()
    // buffers) and writes as many to the host outputs (outputCount() buffers).
    // Host inputs and outputs may be the same buffers.
    void feed(const float* const* inputs, float* const* outputs, int frames);

    int inputCount() const { return inputs_; }
    int outputCount() const { return outputs_; }
    int blockSize() const { return blockSize_; }
    int fillPosition() const { return fill_; }
    // Channels of the block buffers: max(inputs, outputs).
    int blockChannels() const { return channels_; }

protected:
    // Processes one whole block: N frames of every input block buffer into the
    // output block buffers (blockChannels() of each).
    virtual void processBlock(float* const* inputs, float* const* outputs) = 0;

private:
    enum class Variant { OneChannel, EqualCounts, UnequalCounts };

    void feedOne(const float* const* inputs, float* const* outputs, int frames);
    void feedChannels(const float* const* inputs, float* const* outputs, int frames);

    int inputs_;
    int outputs_;
    int blockSize_;
    int channels_;
    int fill_ = 0;
    Variant variant_;
    std::vector<float> storage_;
    std::vector<float*> inputBlocks_;
    std::vector<float*> outputBlocks_;
};

}  // namespace plug
