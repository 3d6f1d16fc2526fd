#include "padrack/DrumVoice.h"

#include <algorithm>

#include "padrack/PadrackParameters.h"
#include "padrack/SampleBank.h"

namespace plug {

namespace {
// Tune values strictly between these play at the sample's own speed.
constexpr double kTuneSlowEnd = 0.4;
constexpr double kTuneFastStart = 0.6;
}  // namespace

DrumVoice::DrumVoice(SampleBank& bank, const PadParameterSource& parameters)
    : bank_(bank), parameters_(parameters) {}

void DrumVoice::noteOn(int32_t noteKey, int32_t) {
    sample_ = bank_.isLoading() ? nullptr : bank_.sampleFor(noteKey, velocityValue);
    if (!sample_ || !sample_->data || sample_->pad < 0 || sample_->pad >= SampleBank::kPadCount) {
        sample_ = nullptr;
        state = kFinished;
        return;
    }
    data_ = sample_->data.get();
    frames_ = sample_->length & ~1;
    remaining_ = frames_;
    directIndex_ = 0;
    position_ = 0.0;
    stereo_ = sample_->stereo;
    pad_ = sample_->pad;
    fadeRemaining_ = 0;

    const double sensitivity = parameters_.padParameter(kVelocitySensitivity);
    const double level = ((1.0 - sensitivity) * 0.5 + sensitivity * velocity) * channelVolume;
    const double master = parameters_.padParameter(kMasterVolume);
    const double volume = parameters_.padParameter(padVolumeParameter(pad_));
    const double pan = parameters_.padParameter(padPanParameter(pad_));
    baseLeft_ = master * volume * (1.0 - pan) * 2.0 * level;
    baseRight_ = master * volume * pan * 2.0 * level;
    gainLeft_ = baseLeft_ * sample_->levelLeft;
    gainRight_ = baseRight_ * sample_->levelRight;

    const double tune = parameters_.padParameter(padTuneParameter(pad_));
    pitched_ = true;
    if (tune <= kTuneSlowEnd) {
        pitchStep_ = tune * 1.25 + 0.5;
    } else if (tune >= kTuneFastStart) {
        pitchStep_ = (tune - kTuneFastStart) * 2.875 + 1.0;
    } else {
        pitched_ = false;
        pitchStep_ = 1.0;
    }

    if (sample_->groupLimit != 0) {
        group_ = bank_.voiceGroup(sample_->group);
        groupNode_ = group_ ? group_->add(this) : nullptr;
        if (!groupNode_) group_ = nullptr;
    }
}

bool DrumVoice::noteOff() {
    // Drum hits always ring out; only a kit load ends them.
    if (!bank_.isLoading()) return true;
    leaveGroup();
    return false;
}

bool DrumVoice::stop() {
    stopping = true;
    fadeRemaining_ = kStealFadeFrames;
    return true;
}

void DrumVoice::onFree() {
    leaveGroup();
    if (sample_) bank_.setPadSounding(pad_, false);
    sample_ = nullptr;
    data_ = nullptr;
}

void DrumVoice::leaveGroup() {
    if (group_ && groupNode_) group_->remove(groupNode_);
    group_ = nullptr;
    groupNode_ = nullptr;
}

void DrumVoice::end() {
    if (sample_) bank_.setPadSounding(pad_, false);
    state = kFinished;
    stopping = false;
    leaveGroup();
}

void DrumVoice::render(float* const* outputs, int32_t frames) {
    if (!sample_ || remaining_ <= 0) {
        end();
        return;
    }
    if (frames <= 0) return;
    bank_.setPadSounding(pad_, true);
    float* left = outputs[0];
    float* right = outputs[1];
    if (stopping) {
        const int32_t n = std::min(frames, std::min(fadeRemaining_, remaining_));
        if (n > 0) {
            const double stepLeft = gainLeft_ / n;
            const double stepRight = gainRight_ / n;
            if (!addFrames(left, right, n, gainLeft_, gainRight_, stepLeft, stepRight)) return;
            gainLeft_ = 0.0;
            gainRight_ = 0.0;
            fadeRemaining_ -= n;
            remaining_ -= n;
        }
        if (fadeRemaining_ <= 0 || remaining_ <= 0) end();
        return;
    }
    const int32_t n = pitched_ ? frames : std::min(frames, remaining_);
    double gl = gainLeft_;
    double gr = gainRight_;
    if (!addFrames(left, right, n, gl, gr, 0.0, 0.0)) return;
    if (!pitched_) {
        remaining_ -= n;
        if (remaining_ <= 0) end();
    }
}

bool DrumVoice::addFrames(float* left, float* right, int32_t n, double& gl, double& gr, double stepLeft,
                          double stepRight) {
    for (int32_t k = 0; k < n; ++k) {
        int32_t i = 0;
        if (pitched_) {
            i = static_cast<int32_t>(position_);
            if (i >= frames_) {
                end();
                return false;
            }
            position_ += pitchStep_;
        } else {
            i = directIndex_++;
        }
        const double sl = stereo_ ? data_[2 * i] : data_[i];
        const double sr = stereo_ ? data_[2 * i + 1] : sl;
        left[k] = static_cast<float>(left[k] + sl * gl);
        right[k] = static_cast<float>(right[k] + sr * gr);
        gl -= stepLeft;
        gr -= stepRight;
    }
    return true;
}

}  // namespace plug
