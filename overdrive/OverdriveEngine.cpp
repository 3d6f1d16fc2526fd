#include "overdrive/OverdriveEngine.h"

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
                 maxChunkFrames) {}

bool OverdriveEngine::isSilent(float* const* inputs, int offset, int frames) const {
    for (int c = 0; c < processor_.processedChannels(); ++c) {
        const float* in = inputs[c] + offset;
        for (int i = 0; i < frames; ++i) {
            if (in[i] != 0.0f) return false;
        }
    }
    return true;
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
        if (isSilent(inputs, offset, n)) {
            // Silence leaves every state as it is: the chain resumes where it stopped.
            if (!accumulate) {
                for (int c = 0; c < outputCount; ++c) {
                    float* out = outputs[c] + offset;
                    for (int i = 0; i < n; ++i) out[i] = 0.0f;
                }
            }
            continue;
        }
        const float* in[2] = {inputs[0] + offset, inputCount > 1 ? inputs[1] + offset : nullptr};
        float* out[2] = {outputs[0] + offset, outputCount > 1 ? outputs[1] + offset : nullptr};
        processor_.process(in, out, n, accumulate);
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
