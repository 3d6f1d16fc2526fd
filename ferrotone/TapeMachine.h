// Two tape paths, one at the host rate for 15 ips and one oversampled for
// 30 ips, with a switch between them that keeps the total latency constant
// and crossfades from one path to the other.
#pragma once

#include <memory>

#include "ferrotone/ChannelBuffers.h"
#include "ferrotone/TapeChannel.h"
#include "dsp/LatencyDelay.h"

namespace plug {

class TapeMachine {
public:
    static constexpr int kBlockLength = 1024;
    static constexpr double kCrossfadeSeconds = 0.005;

    TapeMachine(int channels, int hostRate);

    // audio thread (the engine applies parameters there). Each setting but
    // the speed reaches both paths.
    void setInputGain(float gain);
    void setDrive(float gain);
    void setShape(float shape);
    void setHighFrequencyAdjust(float gainDb);
    // 0 = 15 ips (path 0), 1 = 30 ips (path 1); each path keeps its own
    // emphasis. The path for the new speed starts from a clean state, runs on
    // the live signal until its output is valid, then takes over through a
    // linear crossfade. Going back during the crossfade turns it round from
    // where it is.
    void setSpeed(int speed);

    int latency() const;
    int speed() const { return speed_; }
    int activePath() const { return active_; }
    bool switchPending() const { return switchPending_; }
    int pathLatency(int path) const;
    // Samples a newly requested path runs before the crossfade starts.
    int switchLength() const;
    int crossfadeLength() const { return fadeLength_; }

    // audio thread: n <= kBlockLength; inputs may be the outputs.
    void process(const float* const* inputs, float* const* outputs, int n);

private:
    void runPath(int path, const float* const* inputs, float* const* outputs, int n);
    void startSwitch();

    int channels_;
    TapeChannel paths_[2];
    int fasterPath_;  // -1 when both paths have the same latency
    std::unique_ptr<LatencyDelay> alignment_;
    int speed_ = 0;
    int active_ = 0;
    bool switchPending_ = false;
    int countdown_ = 0;  // samples the incoming path still runs before the crossfade
    int fadeLength_;
    int fadePosition_ = 0;  // samples of the crossfade done
    ChannelBuffers scratch_;
};

}  // namespace plug
