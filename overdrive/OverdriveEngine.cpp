#include "overdrive/OverdriveEngine.h"

#include <algorithm>

#include "overdrive/OverdriveParameters.h"

namespace plug {

namespace {

int wholeHertz(double rate) {
    if (!(rate > 0.0)) return 0;
    if (rate >= OverdriveProcessor::kMaxSampleRateHz) return OverdriveProcessor::kMaxSampleRateHz;
    return static_cast<int>(rate);
}

}  // namespace

OverdriveEngine::OverdriveEngine(int inputChannels, int outputChannels, int maxChunkFrames, double sampleRate)
    : processor_(inputChannels, outputChannels == 0 ? inputChannels : outputChannels, wholeHertz(sampleRate),
                 maxChunkFrames),
      restAfterFrames_(std::max(OverdriveProcessor::kMaxChunkFrames,
                                static_cast<int>(processor_.sampleRateHz() * kRestSeconds))),
      silentFrames_(restAfterFrames_) {}

int OverdriveEngine::leadingSilentFrames(float* const* inputs, int offset, int frames) const {
    const int channels = processor_.processedChannels();
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            if (inputs[c][offset + i] != 0.0f) return i;
        }
    }
    return frames;
}

int OverdriveEngine::trailingSilentFrames(float* const* inputs, int offset, int frames) const {
    const int channels = processor_.processedChannels();
    for (int i = frames - 1; i >= 0; --i) {
        for (int c = 0; c < channels; ++c) {
            if (inputs[c][offset + i] != 0.0f) return frames - 1 - i;
        }
    }
    return frames;
}

void OverdriveEngine::run(float* const* inputs, float* const* outputs, int offset, int frames, bool accumulate) {
    if (frames <= 0) return;
    const bool twoInputs = processor_.processedChannels() > 1;
    const bool twoOutputs = processor_.outputChannels() > 1;
    const float* in[2] = {inputs[0] + offset, twoInputs ? inputs[1] + offset : nullptr};
    float* out[2] = {outputs[0] + offset, twoOutputs ? outputs[1] + offset : nullptr};
    processor_.process(in, out, frames, accumulate);
}

void OverdriveEngine::process(float* const* inputs, float* const* outputs, int frames, bool accumulate) {
    if (!inputs || !outputs || frames <= 0) return;
    const int inputCount = processor_.processedChannels();
    const int outputCount = processor_.outputChannels();
    for (int c = 0; c < inputCount; ++c) {
        if (!inputs[c]) return;
    }
    for (int c = 0; c < outputCount; ++c) {
        if (!outputs[c]) return;
    }

    const int chunk = processor_.maxFrames();
    for (int offset = 0; offset < frames; offset += chunk) {
        const int n = frames - offset < chunk ? frames - offset : chunk;
        const int lead = leadingSilentFrames(inputs, offset, n);
        // The chain keeps running through silence until it has had
        // restAfterFrames_ of it, then rests without advancing any state and
        // wakes on the first frame that is not silent.
        const int awake = std::min(lead, std::max(0, restAfterFrames_ - silentFrames_));
        run(inputs, outputs, offset, awake, accumulate);
        if (!accumulate) {
            for (int c = 0; c < outputCount; ++c) {
                float* out = outputs[c] + offset;
                for (int i = awake; i < lead; ++i) out[i] = 0.0f;
            }
        }
        if (lead == n) {
            silentFrames_ = std::min(restAfterFrames_, silentFrames_ + n);
            continue;
        }
        run(inputs, outputs, offset + lead, n - lead, accumulate);
        // A chunk is never longer than restAfterFrames_, so only silence that
        // reaches its end can grow into a rest.
        silentFrames_ = trailingSilentFrames(inputs, offset + lead, n - lead);
    }
}

void OverdriveEngine::applyPendingChanges(OverdriveParameters& store) {
    if (store.changedCount() <= 0) return;
    for (int32_t i = 0; i < kOverdriveParameterCount; ++i) {
        if (!store.isChanged(i)) continue;
        const float value = store.takeReal(i);
        switch (i) {
            case OverdriveParam::kBass:
                processor_.setBass(value);
                break;
            case OverdriveParam::kMid:
                processor_.setMid(value);
                break;
            case OverdriveParam::kHi:
                processor_.setHi(value);
                break;
            case OverdriveParam::kDrive:
                processor_.setDrive(value);
                break;
            case OverdriveParam::kInput:
                processor_.setInput(value);
                break;
            case OverdriveParam::kOutput:
                processor_.setOutput(value);
                break;
            case OverdriveParam::kSpeaker:
                processor_.setSpeaker(value);
                break;
            case OverdriveParam::kStyle:
                processor_.setStyle(value);
                break;
            default:
                break;
        }
    }
}

}  // namespace plug
