// Runs the overdrive chain on host blocks of any length: cuts them into
// chunks the processor can hold, and rests the chain once its input has been
// digital silence for kRestSeconds. Where it rests and wakes is counted in
// frames of the signal, so the output does not depend on the block size.
// A switch that changes the chain's structure (Style, Speaker) or a program's
// worth of changes at once is made on the running chain after a copy of it
// was taken; the copy goes on with the old settings, and the next
// kCrossfadeSeconds fade from it to the new sound, so nothing clicks.
#pragma once

#include <cstdint>
#include <vector>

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
    // parameter to the processor and clears its mark. While a crossfade runs
    // the marks wait for the next call after it.
    void applyPendingChanges(OverdriveParameters& store);
    bool isCrossfading() const { return fadePosition_ < fadeFrames_; }

    int latency() const { return 0; }
    void reset() {}
    void suspend() {}

    // The chain that is heard (the incoming one during a crossfade).
    OverdriveProcessor& processor() { return processor_; }
    const OverdriveProcessor& processor() const { return processor_; }
    int maxChunkFrames() const { return processor().maxFrames(); }
    // Silent input frames after which the chain rests (at least the longest
    // chunk, so a run that long never lies inside one chunk).
    int restAfterFrames() const { return restAfterFrames_; }
    bool isResting() const { return silentFrames_ >= restAfterFrames_; }

    static constexpr double kRestSeconds = 1.0;
    static constexpr double kCrossfadeSeconds = 0.01;

private:
    int leadingSilentFrames(float* const* inputs, int offset, int frames) const;
    int trailingSilentFrames(float* const* inputs, int offset, int frames) const;
    void run(float* const* inputs, float* const* outputs, int offset, int frames, bool accumulate);
    void crossfade(const float* const* inputs, float* const* outputs, int frames, bool accumulate);
    static void apply(OverdriveProcessor& p, int32_t parameter, float value);

    OverdriveProcessor processor_;
    OverdriveProcessor outgoing_;  // the sound before a change, while it fades out
    int fadeFrames_;
    int fadePosition_;
    // The outgoing and incoming chains' outputs during a crossfade, a chunk
    // per output channel.
    std::vector<float> fadeOut_;
    std::vector<float> fadeIn_;
    int restAfterFrames_;
    // Consecutive silent input frames so far, up to restAfterFrames_; a new
    // engine rests until its first sound.
    int silentFrames_;
};

}  // namespace plug
