/*
 * Implements the engine. process checks the channel pointers, walks the block in chunks of the
 * processor's maxFrames, and splits each chunk into a leading silent run and the rest, handing
 * each part to run. run first spends any remaining crossfade frames mixing the outgoing and
 * incoming processors, then passes what is left to the heard processor alone. applyPendingChanges
 * drains marked parameters from the store, and when a fade is due it copies the current processor
 * into outgoing_ before changing it. silentFrames_ and fadePosition_ carry across calls, so rest
 * and fade boundaries follow signal frames rather than block edges.
 */
#include "overdrive/OverdriveEngine.h"

#include <algorithm>
#include <cmath>

#include "overdrive/OverdriveParameters.h"

namespace plug {

namespace {

// This many parameters changed in one call are a program change (or a loaded
// state) rather than automation, and are crossfaded.
constexpr int kProgramChangeCount = 3;

// Non-positive rates and NaN give 0, because the negated comparison is true for NaN. Rates at or
// above the processor's maximum clamp to that maximum, and the rest truncate, so 44100.7 gives
// 44100.
int wholeHertz(double rate) {
    if (!(rate > 0.0)) return 0;
    if (rate >= OverdriveProcessor::kMaxSampleRateHz) return OverdriveProcessor::kMaxSampleRateHz;
    return static_cast<int>(rate);
}

}  // namespace

// Both processors get identical settings so that outgoing_ can later take processor_'s state.
// fadeFrames_ is at least 1; at 48000 Hz, 0.01 s gives 480. fadePosition_ starts equal to
// fadeFrames_, so no fade runs at first. The fade buffers hold two chunks, one per output channel.
OverdriveEngine::OverdriveEngine(int inputChannels, int outputChannels, int maxChunkFrames, double sampleRate)
    : processor_(inputChannels, outputChannels == 0 ? inputChannels : outputChannels, wholeHertz(sampleRate),
                 maxChunkFrames),
      outgoing_(inputChannels, outputChannels == 0 ? inputChannels : outputChannels, wholeHertz(sampleRate),
                maxChunkFrames),
      fadeFrames_(std::max(1, static_cast<int>(std::lround(processor_.sampleRateHz() * kCrossfadeSeconds)))),
      fadePosition_(fadeFrames_),
      fadeOut_(static_cast<std::size_t>(2 * processor_.maxFrames())),
      fadeIn_(static_cast<std::size_t>(2 * processor_.maxFrames())),
      restAfterFrames_(std::max(OverdriveProcessor::kMaxChunkFrames,
                                static_cast<int>(processor_.sampleRateHz() * kRestSeconds))),
      silentFrames_(restAfterFrames_) {}

// Returns the count of frames from the start where every processed input channel is exactly zero,
// or frames when the whole span is silent.
int OverdriveEngine::leadingSilentFrames(float* const* inputs, int offset, int frames) const {
    const int channels = processor().processedChannels();
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            if (inputs[c][offset + i] != 0.0f) return i;
        }
    }
    return frames;
}

// Mirror of the leading count: 0 when the last frame has sound, frames when the span is all
// silent.
int OverdriveEngine::trailingSilentFrames(float* const* inputs, int offset, int frames) const {
    const int channels = processor().processedChannels();
    for (int i = frames - 1; i >= 0; --i) {
        for (int c = 0; c < channels; ++c) {
            if (inputs[c][offset + i] != 0.0f) return frames - 1 - i;
        }
    }
    return frames;
}

// The second pointer is null for a mono side and is skipped when advancing. The fade takes at most
// its remaining frames: with 100 of 480 left in a 256-frame call, 100 frames are crossfaded and
// 156 are processed normally.
void OverdriveEngine::run(float* const* inputs, float* const* outputs, int offset, int frames, bool accumulate) {
    if (frames <= 0) return;
    const bool twoInputs = processor().processedChannels() > 1;
    const bool twoOutputs = processor().outputChannels() > 1;
    const float* in[2] = {inputs[0] + offset, twoInputs ? inputs[1] + offset : nullptr};
    float* out[2] = {outputs[0] + offset, twoOutputs ? outputs[1] + offset : nullptr};
    int done = 0;
    if (isCrossfading()) {
        done = std::min(frames, fadeFrames_ - fadePosition_);
        crossfade(in, out, done, accumulate);
        for (int c = 0; c < 2; ++c) {
            if (in[c]) in[c] += done;
            if (out[c]) out[c] += done;
        }
    }
    if (done < frames) processor().process(in, out, frames - done, accumulate);
}

// Both chains render into scratch buffers without accumulating, then blend linearly. On the fade's
// last frame the weight is exactly 1, so the output continues seamlessly into the incoming chain
// alone. frames never exceeds a chunk, which is what the scratch buffers hold.
void OverdriveEngine::crossfade(const float* const* inputs, float* const* outputs, int frames, bool accumulate) {
    OverdriveProcessor& incoming = processor_;
    OverdriveProcessor& outgoing = outgoing_;
    const int chunk = incoming.maxFrames();
    float* oldOut[2] = {fadeOut_.data(), fadeOut_.data() + chunk};
    float* newOut[2] = {fadeIn_.data(), fadeIn_.data() + chunk};
    outgoing.process(inputs, oldOut, frames, false);
    incoming.process(inputs, newOut, frames, false);
    const int channels = incoming.outputChannels();
    const float scale = 1.0f / static_cast<float>(fadeFrames_);
    for (int c = 0; c < channels; ++c) {
        float* out = outputs[c];
        for (int i = 0; i < frames; ++i) {
            const float w = static_cast<float>(fadePosition_ + i + 1) * scale;
            const float y = oldOut[c][i] + w * (newOut[c][i] - oldOut[c][i]);
            out[i] = accumulate ? out[i] + y : y;
        }
    }
    fadePosition_ += frames;
}

// A null pointer for any channel in use abandons the whole block, leaving the outputs untouched.
void OverdriveEngine::process(float* const* inputs, float* const* outputs, int frames, bool accumulate) {
    if (!inputs || !outputs || frames <= 0) return;
    const int inputCount = processor().processedChannels();
    const int outputCount = processor().outputChannels();
    for (int c = 0; c < inputCount; ++c) {
        if (!inputs[c]) return;
    }
    for (int c = 0; c < outputCount; ++c) {
        if (!outputs[c]) return;
    }

    const int chunk = processor().maxFrames();
    for (int offset = 0; offset < frames; offset += chunk) {
        const int n = frames - offset < chunk ? frames - offset : chunk;
        const int lead = leadingSilentFrames(inputs, offset, n);
        // The chain keeps running through silence until it has had
        // restAfterFrames_ of it, then rests without advancing any state and
        // wakes on the first frame that is not silent.
        const int awake = std::min(lead, std::max(0, restAfterFrames_ - silentFrames_));
        run(inputs, outputs, offset, awake, accumulate);
        // When accumulating, resting frames add nothing, so the existing output is left as it is.
        if (!accumulate) {
            for (int c = 0; c < outputCount; ++c) {
                float* out = outputs[c] + offset;
                for (int i = awake; i < lead; ++i) out[i] = 0.0f;
            }
        }
        // A wholly silent chunk only grows the silence count, which is capped at restAfterFrames_.
        if (lead == n) {
            silentFrames_ = std::min(restAfterFrames_, silentFrames_ + n);
            continue;
        }
        // This part begins with sound, so it always runs and wakes a resting chain.
        run(inputs, outputs, offset + lead, n - lead, accumulate);
        // A chunk is never longer than restAfterFrames_, so only silence that
        // reaches its end can grow into a rest.
        silentFrames_ = trailingSilentFrames(inputs, offset + lead, n - lead);
    }
}

void OverdriveEngine::applyPendingChanges(OverdriveParameters& store) {
    // While a fade runs nothing is taken, so a second change waits until outgoing_ is free. Each
    // marked value is taken once, which clears its mark.
    if (store.changedCount() <= 0 || isCrossfading()) return;
    float values[kOverdriveParameterCount];
    bool changed[kOverdriveParameterCount] = {};
    int count = 0;
    for (int32_t i = 0; i < kOverdriveParameterCount; ++i) {
        if (!store.isChanged(i)) continue;
        values[i] = store.takeReal(i);
        changed[i] = true;
        ++count;
    }
    OverdriveProcessor& current = processor();
    // Style and Speaker are compared after clamping and truncation; a NaN value counts as the
    // parameter's default.
    const auto truncated = [&](int32_t i) {
        return static_cast<int>(sanitiseOverdriveParameter(i, values[i]));
    };
    // A program's worth of changes at once (a program change or a loaded
    // state), or a switch that changes which filters and stages run.
    const bool structural = (changed[OverdriveParam::kStyle] && truncated(OverdriveParam::kStyle) != current.style()) ||
                            (changed[OverdriveParam::kSpeaker] &&
                             (truncated(OverdriveParam::kSpeaker) != 0) != current.speakerOn());
    const bool fade = current.hasStarted() && (structural || count >= kProgramChangeCount);
    // The copy is taken before any setter runs, so outgoing_ keeps the old settings.
    if (fade) outgoing_.copyStateFrom(current);
    for (int32_t i = 0; i < kOverdriveParameterCount; ++i) {
        if (changed[i]) apply(current, i, values[i]);
    }
    // settle runs only after every value is applied. Setting fadePosition_ to 0 starts the fade on
    // the next run.
    if (fade) {
        current.settle();
        fadePosition_ = 0;
    }
}

void OverdriveEngine::apply(OverdriveProcessor& p, int32_t parameter, float value) {
    switch (parameter) {
        case OverdriveParam::kBass:
            p.setBass(value);
            break;
        case OverdriveParam::kMid:
            p.setMid(value);
            break;
        case OverdriveParam::kHi:
            p.setHi(value);
            break;
        case OverdriveParam::kDrive:
            p.setDrive(value);
            break;
        case OverdriveParam::kInput:
            p.setInput(value);
            break;
        case OverdriveParam::kOutput:
            p.setOutput(value);
            break;
        case OverdriveParam::kSpeaker:
            p.setSpeaker(value);
            break;
        case OverdriveParam::kStyle:
            p.setStyle(value);
            break;
        // Indices without a setter are ignored.
        default:
            break;
    }
}

}  // namespace plug
