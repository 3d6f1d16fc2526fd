// Runs the overdrive chain on host blocks of any length: cuts them into
// chunks the processor can hold, and rests the chain once its input has been
// digital silence for kRestSeconds. Where it rests and wakes is counted in
// frames of the signal, so the output does not depend on the block size.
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
    // Silent input frames after which the chain rests (at least the longest
    // chunk, so a run that long never lies inside one chunk).
    int restAfterFrames() const { return restAfterFrames_; }
    bool isResting() const { return silentFrames_ >= restAfterFrames_; }

    static constexpr double kRestSeconds = 1.0;

private:
    int leadingSilentFrames(float* const* inputs, int offset, int frames) const;
    int trailingSilentFrames(float* const* inputs, int offset, int frames) const;
    void run(float* const* inputs, float* const* outputs, int offset, int frames, bool accumulate);

    OverdriveProcessor processor_;
    int restAfterFrames_;
    // Consecutive silent input frames so far, up to restAfterFrames_; a new
    // engine rests until its first sound.
    int silentFrames_;
};

}  // namespace plug
