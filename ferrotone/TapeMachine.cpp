#include "ferrotone/TapeMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plug {

TapeMachine::TapeMachine(int channels, int hostRate)
    : channels_(std::max(channels, 1)),
      paths_{TapeChannel(channels_, hostRate, kBlockLength, false),
             TapeChannel(channels_, hostRate, kBlockLength, true)},
      fadeLength_(std::max(1, static_cast<int>(hostRate * kCrossfadeSeconds + 0.5))),
      scratch_(channels_, kBlockLength) {
    const int l0 = paths_[0].latency();
    const int l1 = paths_[1].latency();
    fasterPath_ = l0 < l1 ? 0 : (l1 < l0 ? 1 : -1);
    if (fasterPath_ >= 0) {
        alignment_.reset(new LatencyDelay(channels_, std::max(l0, l1) + 1));
        alignment_->setDelay(std::abs(l0 - l1));
    }
    // Each path keeps its own emphasis: switching the curves of a path that
    // is playing would step its output.
    paths_[0].setSpeed(0);
    paths_[1].setSpeed(1);
    for (TapeChannel& path : paths_) {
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
    speed_ = speed;
    if (!switchPending_) {
        if (speed != active_) startSwitch();
    } else if (speed == active_) {
        if (countdown_ > 0) {
            switchPending_ = false;
        } else {
            // Both outputs are valid: the same mix, seen from the other side.
            active_ = 1 - active_;
            fadePosition_ = fadeLength_ - fadePosition_;
        }
    }
}

void TapeMachine::startSwitch() {
    const int incoming = 1 - active_;
    // Whatever the idle path holds (limiter gain, envelope, filter histories)
    // belongs to audio long gone.
    paths_[incoming].reset();
    if (incoming == fasterPath_) alignment_->reset();
    switchPending_ = true;
    countdown_ = switchLength();
    fadePosition_ = 0;
}

void TapeMachine::runPath(int path, const float* const* inputs, float* const* outputs, int n) {
    paths_[path].process(inputs, outputs, n);
    if (path == fasterPath_) alignment_->process(outputs, outputs, n);
}

void TapeMachine::process(const float* const* inputs, float* const* outputs, int n) {
    n = std::min(n, kBlockLength);
    if (n <= 0) return;
    if (!switchPending_) {
        runPath(active_, inputs, outputs, n);
        return;
    }
    // The incoming path reads the input before the active one may overwrite
    // it (inputs may be the outputs).
    float* const* incoming = scratch_.channels();
    runPath(1 - active_, inputs, incoming, n);
    runPath(active_, inputs, outputs, n);
    int i = std::min(countdown_, n);
    countdown_ -= i;
    const float step = 1.0f / static_cast<float>(fadeLength_);
    const int fadeEnd = std::min(n, i + fadeLength_ - fadePosition_);
    for (int c = 0; c < channels_; ++c) {
        int position = fadePosition_;
        for (int j = i; j < fadeEnd; ++j) {
            const float t = static_cast<float>(++position) * step;
            outputs[c][j] += t * (incoming[c][j] - outputs[c][j]);
        }
        for (int j = fadeEnd; j < n; ++j) outputs[c][j] = incoming[c][j];
    }
    fadePosition_ += fadeEnd - i;
    if (fadePosition_ >= fadeLength_) {
        active_ = 1 - active_;
        switchPending_ = false;
    }
}

}  // namespace plug
