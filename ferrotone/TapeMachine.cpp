#include "ferrotone/TapeMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plug {

TapeMachine::TapeMachine(int channels, int hostRate)
    : channels_(std::max(channels, 1)),
      paths_{TapeChannel(channels_, hostRate, kBlockLength, false),
             TapeChannel(channels_, hostRate, kBlockLength, true)},
      scratch_(channels_, kBlockLength) {
    const int l0 = paths_[0].latency();
    const int l1 = paths_[1].latency();
    fasterPath_ = l0 < l1 ? 0 : (l1 < l0 ? 1 : -1);
    if (fasterPath_ >= 0) {
        alignment_.reset(new LatencyDelay(channels_, std::max(l0, l1) + 1));
        alignment_->setDelay(std::abs(l0 - l1));
    }
    for (TapeChannel& path : paths_) {
        path.setSpeed(0);
        path.setInputGain(2.0f);
        path.setDrive(1.0f);
        path.setHighFrequencyAdjust(0.0f);
    }
}

void TapeMachine::setInputGain(float gain) {
    for (TapeChannel& path : paths_) path.setInputGain(gain);
}

void TapeMachine::setDrive(float gain) {
    for (TapeChannel& path : paths_) path.setDrive(gain);
}

void TapeMachine::setShape(float shape) {
    for (TapeChannel& path : paths_) path.setShape(shape);
}

void TapeMachine::setHighFrequencyAdjust(float gainDb) {
    const float amount = static_cast<float>(std::pow(10.0, gainDb / 20.0) - 1.0);
    for (TapeChannel& path : paths_) path.setHighFrequencyAdjust(amount);
}

int TapeMachine::latency() const { return std::max(paths_[0].latency(), paths_[1].latency()); }

int TapeMachine::pathLatency(int path) const { return paths_[path != 0 ? 1 : 0].latency(); }

int TapeMachine::switchLength() const {
    // An idle path holds stale audio (or silence) in its filters, look-ahead
    // buffers and, for the faster path, the alignment delay. Through either
    // path the signal takes the machine's latency, so after that long the
    // incoming output comes from the live signal.
    return latency();
}

void TapeMachine::setSpeed(int speed) {
    speed = speed != 0 ? 1 : 0;
    if (speed == speed_) return;
    if (speed == active_) {
        switchPending_ = false;
    } else {
        switchPending_ = true;
        countdown_ = switchLength();
    }
    speed_ = speed;
    for (TapeChannel& path : paths_) path.setSpeed(speed);
}

void TapeMachine::runPath(int path, const float* const* inputs, float* const* outputs, int n) {
    paths_[path].process(inputs, outputs, n);
    if (path == fasterPath_) alignment_->process(outputs, outputs, n);
}

void TapeMachine::process(const float* const* inputs, float* const* outputs, int n) {
    n = std::min(n, kBlockLength);
    if (n <= 0) return;
    if (switchPending_) {
        // The incoming path reads the input before the active one may
        // overwrite it (inputs may be the outputs).
        runPath(1 - active_, inputs, scratch_.channels(), n);
        runPath(active_, inputs, outputs, n);
        countdown_ -= n;
        if (countdown_ <= 0) {
            active_ = 1 - active_;
            switchPending_ = false;
        }
        return;
    }
    runPath(active_, inputs, outputs, n);
}

}  // namespace plug

