/*
 * Collects host audio of any call length into fixed blocks and plays back the last processed
 * block, so every frame comes out exactly one block later. One buffer holds all blocks: the first
 * channels_ planes are the input blocks and the next channels_ planes are the output blocks. fill_
 * is the shared position for writing input and reading output. Each call copies pieces up to the
 * block end, and a full block runs processBlock and restarts at 0. feedOne handles the mono case,
 * and feedChannels handles both multichannel layouts.
 */
#include "tierpress/BlockAdapter.h"

#include <algorithm>
#include <cstring>

namespace plug {

BlockAdapter::BlockAdapter(int inputs, int blockSize, int outputs)
    : inputs_(std::max(inputs, 0)),
      outputs_(std::max(outputs, 0)),
      blockSize_(std::max(blockSize, 1)),
      channels_(std::max(inputs_, outputs_)),
      variant_(inputs_ == 1 && outputs_ == 1 ? Variant::OneChannel
               : inputs_ == outputs_         ? Variant::EqualCounts
                                             : Variant::UnequalCounts),
      storage_(2 * static_cast<std::size_t>(channels_) * static_cast<std::size_t>(blockSize_), 0.0f) {
    for (int c = 0; c < channels_; ++c) {
        inputBlocks_.push_back(storage_.data() + static_cast<std::size_t>(c) * blockSize_);
        // Output channel c lives (channels_ + c) * N floats into storage_.
        outputBlocks_.push_back(storage_.data() + static_cast<std::size_t>(channels_ + c) * blockSize_);
    }
}

void BlockAdapter::reset() {
    std::fill(storage_.begin(), storage_.end(), 0.0f);
    fill_ = 0;
}

void BlockAdapter::feed(const float* const* inputs, float* const* outputs, int frames) {
    // Zero or negative frame counts do nothing.
    if (frames <= 0) return;
    if (variant_ == Variant::OneChannel)
        feedOne(inputs, outputs, frames);
    else
        feedChannels(inputs, outputs, frames);
}

void BlockAdapter::feedOne(const float* const* inputs, float* const* outputs, int frames) {
    const float* in = inputs[0];
    float* out = outputs[0];
    float* inBlock = inputBlocks_[0];
    float* outBlock = outputBlocks_[0];
    int done = 0;
    while (done < frames) {
        // A piece stops at the block end. With N = 256, fill_ 200 and 100 frames, 56 frames
        // complete a block and 44 start the next.
        const int piece = std::min(frames - done, blockSize_ - fill_);
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(piece);
        // The host input is copied before the output is written to the same host frames, so a
        // shared host buffer works.
        std::memcpy(inBlock + fill_, in + done, bytes);
        std::memcpy(out + done, outBlock + fill_, bytes);
        fill_ += piece;
        done += piece;
        if (fill_ == blockSize_) {
            processBlock(inputBlocks_.data(), outputBlocks_.data());
            fill_ = 0;
        }
    }
}

// Serves equal and unequal channel counts: every host input is collected, and
// every host output gets its block channel.
void BlockAdapter::feedChannels(const float* const* inputs, float* const* outputs, int frames) {
    int done = 0;
    while (done < frames) {
        const int piece = std::min(frames - done, blockSize_ - fill_);
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(piece);
        // Block channels at or above inputs_ are not written here.
        for (int c = 0; c < inputs_; ++c) std::memcpy(inputBlocks_[c] + fill_, inputs[c] + done, bytes);
        // Output is read at the same position before processBlock can overwrite the block.
        for (int c = 0; c < outputs_; ++c) std::memcpy(outputs[c] + done, outputBlocks_[c] + fill_, bytes);
        fill_ += piece;
        done += piece;
        if (fill_ == blockSize_) {
            processBlock(inputBlocks_.data(), outputBlocks_.data());
            fill_ = 0;
        }
    }
}

}  // namespace plug
