// Runs the overdrive chain on host blocks of any length: cuts them into
// chunks the processor can hold and skips chunks of pure digital silence.
#pragma once

#include "overdrive/OverdriveProcessor.h"

namespace plug {

class OverdriveParameters;

class OverdriveEngine {
public:
    // An output count of 0 means the input count. The sampling rate is
    // truncated to whole hertz for the filter designs.
    OverdriveEngine(int inputChannels, int outputChannels, int maxChunkFrames, double sampleRate);

    // audio thread. Null channel pointers for a channel the layout uses make
    // the call do nothing.
    void process(float* const* inputs, float* const* outputs, int frames, bool accumulate);

    // audio thread (or the thread that builds the engine): hands every marked
    // parameter to the processor and clears its mark.
    void applyPendingChanges(OverdriveParameters& store);

    int latency() const { return 0; }
    void reset() {}
    void suspend() {}

    OverdriveProcessor& processor() { return processor_; }
    const OverdriveProcessor& processor() const { return processor_; }
    int maxChunkFrames() const { return processor_.maxFrames(); }

private:
    bool isSilent(float* const* inputs, int offset, int frames) const;

    OverdriveProcessor processor_;
};

}  // namespace plug
