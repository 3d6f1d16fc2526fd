/*
 * Runs the host's audio through a band shaper in pieces of at most one block and hides
 * sound-stepping changes behind a short linear crossfade from a second shaper. A setter that would
 * step the sound first calls prepareCrossfade, which copies the running shaper into outgoing_ and
 * raises fadePending_, and only then changes shaper_. The next process call restarts the fade
 * counter. While the counter is below fadeFrames_, each block runs through both shapers and
 * crossfade blends them in scratch_. The blended result is then copied, or added, to the outputs.
 * Every block is first copied into input_ with non-finite samples zeroed, and both shapers read
 * only that copy.
 */
#include "splitcrush/SplitcrushProcessor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace plug {

namespace {
// Converts decibels to linear amplitude as 10^(dB/20), computed in double and narrowed to float;
// for example 0 dB gives 1 and -6 dB gives about 0.501.
float decibelsToGain(float db) { return static_cast<float>(std::pow(10.0, db * 0.05)); }
}  // namespace

// Block size and input count are raised to at least 1 so no buffer or pointer table is empty.
// outputChannels_ reads the already clamped inputChannels_, which relies on the header declaring
// inputChannels_ first. fadeFrames_ is the rounded fade length, e.g. 48000 Hz × 0.01 s = 480
// frames, and is at least 1 so crossfade never divides by zero. fadePosition_ starts equal to
// fadeFrames_, which means no fade is running.
SplitcrushProcessor::SplitcrushProcessor(int blockSize, int inputChannels, double sampleRate,
                                         int outputChannels)
    : inputChannels_(std::max(inputChannels, 1)),
      outputChannels_(outputChannels > 0 ? outputChannels : inputChannels_),
      blockSize_(std::max(blockSize, 1)),
      shaper_(sampleRate, inputChannels_, blockSize_, kBandCount, kFilterOrder),
      outgoing_(sampleRate, inputChannels_, blockSize_, kBandCount, kFilterOrder),
      fadeFrames_(std::max(1, static_cast<int>(std::lround(sampleRate * kCrossfadeSeconds)))),
      fadePosition_(fadeFrames_),
      preset_(ShapePreset::newPresetTemplate()),
      scratch_(static_cast<std::size_t>(inputChannels_ * blockSize_), 0.0f),
      scratchPointers_(static_cast<std::size_t>(inputChannels_)),
      input_(static_cast<std::size_t>(inputChannels_ * blockSize_), 0.0f),
      inputPointers_(static_cast<std::size_t>(inputChannels_)),
      outputPointers_(static_cast<std::size_t>(inputChannels_)),
      fadeScratch_(static_cast<std::size_t>(inputChannels_ * blockSize_), 0.0f),
      fadePointers_(static_cast<std::size_t>(inputChannels_)) {
    // Each channel's pointer addresses its own blockSize_-long slice of the flat buffer; the
    // vectors are not resized after this, so the pointers stay valid.
    for (int c = 0; c < inputChannels_; ++c) {
        scratchPointers_[static_cast<std::size_t>(c)] = &scratch_[static_cast<std::size_t>(c * blockSize_)];
        fadePointers_[static_cast<std::size_t>(c)] = &fadeScratch_[static_cast<std::size_t>(c * blockSize_)];
        inputPointers_[static_cast<std::size_t>(c)] = &input_[static_cast<std::size_t>(c * blockSize_)];
    }
}

SplitcrushProcessor::~SplitcrushProcessor() = default;

void SplitcrushProcessor::process(const float* const* inputs, float* const* outputs, int frames,
                                  bool accumulate) {
    // An empty call changes nothing, not even started_.
    if (frames <= 0) return;
    started_ = true;
    // A fade prepared since the last call starts here. The counter goes back to 0, and the running
    // shaper is told to jumpToTargets once, before any frame of the fade is made.
    if (fadePending_) {
        fadePending_ = false;
        fadePosition_ = 0;
        shaper_.jumpToTargets();
    }
    // For example, 1000 frames with a block size of 256 run as 256, 256, 256 and a last block of
    // 232.
    for (int done = 0; done < frames; done += blockSize_) {
        // Straight into the outputs only when every processed channel has its
        // own output and no crossfade runs; otherwise through the processor's
        // own scratch (never the host's inputs).
        const bool fading = fadePosition_ < fadeFrames_;
        const bool direct = !accumulate && outputChannels_ == inputChannels_ && !fading;
        const int n = std::min(blockSize_, frames - done);
        // An infinite or NaN sample would ring through the band filters (or
        // empty them) for thousands of samples; it counts as silence.
        for (int c = 0; c < inputChannels_; ++c) {
            const float* in = inputs[c] + done;
            float* copy = &input_[static_cast<std::size_t>(c * blockSize_)];
            // NaN fails every comparison, so it is zeroed along with both infinities.
            for (int i = 0; i < n; ++i) copy[i] = std::fabs(in[i]) <= FLT_MAX ? in[i] : 0.0f;
        }
        if (direct) {
            // The shaper writes straight into each host channel at offset `done`.
            for (int c = 0; c < inputChannels_; ++c) outputPointers_[static_cast<std::size_t>(c)] = outputs[c] + done;
            shaper_.process(inputPointers_.data(), outputPointers_.data(), n);
            continue;
        }
        shaper_.process(inputPointers_.data(), scratchPointers_.data(), n);
        if (fading) {
            // The outgoing shaper takes the same cleaned block, so both shapers stay aligned frame
            // for frame.
            outgoing_.process(inputPointers_.data(), fadePointers_.data(), n);
            // If the fade ends inside this block, only its first frames are blended and the rest
            // of the block stays the new sound.
            crossfade(scratchPointers_.data(), n);
        }
        for (int c = 0; c < outputChannels_; ++c) {
            // With 1 input and 2 outputs, both outputs take channel 0. With 3 inputs and 2
            // outputs, channel 2 is processed but not written.
            const float* src = scratchPointers_[static_cast<std::size_t>(std::min(c, inputChannels_ - 1))];
            float* out = outputs[c] + done;
            if (accumulate) {
                for (int i = 0; i < n; ++i) out[i] += src[i];
            } else {
                std::memcpy(out, src, static_cast<std::size_t>(n) * sizeof(float));
            }
        }
    }
}

void SplitcrushProcessor::prepareCrossfade() {
    // Before the first block there is nothing to fade from; while a fade
    // runs, a change lands in the incoming sound.
    if (!started_ || isCrossfading()) return;
    // Must run before the caller changes shaper_: the copy keeps the old settings together with
    // the current filter state, so the outgoing sound carries on without a jump.
    outgoing_.copyStateFrom(shaper_);
    fadePending_ = true;
}

void SplitcrushProcessor::crossfade(float* const* mixed, int frames) {
    // Only the frames still left in the fade are blended.
    const int n = std::min(frames, fadeFrames_ - fadePosition_);
    const float scale = 1.0f / static_cast<float>(fadeFrames_);
    for (int c = 0; c < inputChannels_; ++c) {
        float* y = mixed[c];
        const float* old = fadePointers_[static_cast<std::size_t>(c)];
        for (int i = 0; i < n; ++i) {
            // The weight rises by 1/fadeFrames_ per frame and reaches exactly 1 on the last fade
            // frame. For example, with 480 fade frames it is 1/480 on the first frame and 480/480
            // on the last.
            const float w = static_cast<float>(fadePosition_ + i + 1) * scale;
            y[i] = old[i] + w * (y[i] - old[i]);
        }
    }
    fadePosition_ += n;
}

// Bands count from 1 here; the shaper's band index is one lower.
void SplitcrushProcessor::setBandGainDb(int band, float db) { shaper_.setBandGain(band - 1, decibelsToGain(db)); }
void SplitcrushProcessor::setInputGainDb(float db) { shaper_.setInputGain(decibelsToGain(db)); }
void SplitcrushProcessor::setOutputGainDb(float db) { shaper_.setOutputGain(decibelsToGain(db)); }
void SplitcrushProcessor::setBandDriveDb(int band, float db) { shaper_.setBandDrive(band - 1, decibelsToGain(db)); }

void SplitcrushProcessor::selectShape(int index) {
    // Reselecting the current shape neither fades nor touches the shaper.
    if (index == shaper_.shapeIndex()) return;
    prepareCrossfade();
    shaper_.selectShape(index);
}

void SplitcrushProcessor::setSolo(int band) {
    // Here the solo counts as active only for 0 to kBandCount - 1. An unchanged state, either off
    // and still off or the same band again, is passed on without a fade.
    const bool active = band >= 0 && band < kBandCount;
    if (active == shaper_.soloActive() && (!active || band == shaper_.soloIndex())) {
        shaper_.setSolo(band);
        return;
    }
    prepareCrossfade();
    shaper_.setSolo(band);
}

void SplitcrushProcessor::setEdge(int edge, float hz) {
    // Edges run from 0 to kBandCount inclusive. An index outside that range returns before any
    // fade is prepared.
    if (edge < 0 || edge > kBandCount) return;
    prepareCrossfade();
    shaper_.setEdge(edge, hz);
}

}  // namespace plug
