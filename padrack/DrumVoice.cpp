/*
 * Plays one drum hit from a SampleBank sample, mixing it into two outputs. noteOn picks the
 * sample, fixes the left and right gains from velocity, master, pad volume and pan, and chooses
 * either native speed or a fixed pitch step from the pad's tune. render then adds frames through
 * addDirect for native speed or addFramesOf otherwise. After stop, a short linear fade ends the
 * voice. end and onFree clear the pad's sounding mark and leave the voice's group.
 */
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

const KitSample* DrumVoice::playableSample(int32_t noteKey, int32_t noteVelocity) const {
    // No hit can start while the bank is loading.
    if (bank_.isLoading()) return nullptr;
    const KitSample* sample = bank_.sampleFor(noteKey, noteVelocity);
    if (!sample || !sample->data || sample->pad < 0 || sample->pad >= SampleBank::kPadCount) return nullptr;
    return sample;
}

bool DrumVoice::canSound(int32_t noteKey, int32_t noteVelocity) const {
    return playableSample(noteKey, noteVelocity) != nullptr;
}

void DrumVoice::noteOn(int32_t noteKey, int32_t) {
    sample_ = playableSample(noteKey, velocityValue);
    if (!sample_) {
        state = kFinished;
        return;
    }
    data_ = sample_->data.get();
    // Rounds the playable length down to an even count, for example 1001 to 1000 frames.
    frames_ = sample_->length & ~1;
    remaining_ = frames_;
    directIndex_ = 0;
    position_ = 0.0;
    stereo_ = sample_->stereo;
    pad_ = sample_->pad;
    fadeLength_ = 0;
    fadeRemaining_ = 0;

    const double sensitivity = parameters_.padParameter(PadrackParam::kVelocitySensitivity);
    // Sensitivity 0 gives every hit half the channel volume; sensitivity 1 scales fully with
    // velocity.
    const double level = ((1.0 - sensitivity) * 0.5 + sensitivity * velocity) * channelVolume;
    const double master = parameters_.padParameter(PadrackParam::kMasterVolume);
    const double volume = parameters_.padParameter(padVolumeParameter(pad_));
    const double pan = parameters_.padParameter(padPanParameter(pad_));
    // Pan 0.5 gives each side master × volume × level; pan 0 puts twice that on the left and
    // nothing on the right.
    baseLeft_ = master * volume * (1.0 - pan) * 2.0 * level;
    baseRight_ = master * volume * pan * 2.0 * level;
    gainLeft_ = baseLeft_ * sample_->levelLeft;
    gainRight_ = baseRight_ * sample_->levelRight;

    const double tune = parameters_.padParameter(padTuneParameter(pad_));
    pitched_ = true;
    // Tune 0…0.4 maps to steps 0.5…1.0, and 0.6…1.0 maps to 1.0…2.15. For example, tune 1 gives
    // 0.4 × 2.875 + 1 = 2.15.
    if (tune <= kTuneSlowEnd) {
        pitchStep_ = tune * 1.25 + 0.5;
    } else if (tune >= kTuneFastStart) {
        pitchStep_ = (tune - kTuneFastStart) * 2.875 + 1.0;
    } else {
        pitched_ = false;
        pitchStep_ = 1.0;
    }

    // Only samples with a group limit join a voice group. When the group or its add answers null,
    // the voice stays outside any group.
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
    // A voice stopped again (stolen and cut by its group) keeps its fade.
    if (stopping && fadeRemaining_ > 0) return true;
    stopping = true;
    // The fade covers at most the frames left and at least one frame.
    fadeLength_ = std::max(1, std::min(kStealFadeFrames, remaining_));
    fadeRemaining_ = fadeLength_;
    return true;
}

void DrumVoice::onFree() {
    leaveGroup();
    // The pad is unmarked only when a sample was playing.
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
    // A voice with no sample or no frames left finishes on its next render.
    if (!sample_ || remaining_ <= 0) {
        end();
        return;
    }
    if (frames <= 0) return;
    bank_.setPadSounding(pad_, true);
    float* left = outputs[0];
    float* right = outputs[1];
    // A fading voice counts both the fade and the remaining frames down and ends at whichever
    // reaches zero first.
    if (stopping) {
        const int32_t n = std::min(frames, std::min(fadeRemaining_, remaining_));
        if (n > 0) {
            // A false answer means the sample ran out and end was already called.
            if (!addFrames(left, right, n, true)) return;
            fadeRemaining_ -= n;
            remaining_ -= n;
        }
        if (fadeRemaining_ <= 0 || remaining_ <= 0) end();
        return;
    }
    if (!pitched_) {
        const int32_t n = std::min(frames, remaining_);
        addDirect(left, right, n);
        remaining_ -= n;
        if (remaining_ <= 0) end();
        return;
    }
    // The pitched path does not count remaining_ down; it ends when the read position passes the
    // last frame.
    addFrames(left, right, frames, false);
}

void DrumVoice::addDirect(float* PLUG_RESTRICT left, float* PLUG_RESTRICT right, int32_t n) {
    // The common case: constant gains, consecutive frames; written so the loop vectorises.
    const float* PLUG_RESTRICT data = data_ + (stereo_ ? 2 * directIndex_ : directIndex_);
    const double gl = gainLeft_;
    const double gr = gainRight_;
    if (stereo_) {
        for (int32_t k = 0; k < n; ++k) {
            left[k] = static_cast<float>(left[k] + data[2 * k] * gl);
            right[k] = static_cast<float>(right[k] + data[2 * k + 1] * gr);
        }
    } else {
        for (int32_t k = 0; k < n; ++k) {
            const double s = data[k];
            left[k] = static_cast<float>(left[k] + s * gl);
            right[k] = static_cast<float>(right[k] + s * gr);
        }
    }
    // Advances the shared read index that a later fade continues from.
    directIndex_ += n;
}

bool DrumVoice::addFrames(float* left, float* right, int32_t n, bool fading) {
    // One loop per layout keeps the per-frame work to the multiply-adds.
    if (fading) {
        if (pitched_) {
            return stereo_ ? addFramesOf<true, true, true>(left, right, n)
                           : addFramesOf<true, false, true>(left, right, n);
        }
        return stereo_ ? addFramesOf<false, true, true>(left, right, n)
                       : addFramesOf<false, false, true>(left, right, n);
    }
    if (pitched_) {
        return stereo_ ? addFramesOf<true, true, false>(left, right, n)
                       : addFramesOf<true, false, false>(left, right, n);
    }
    return stereo_ ? addFramesOf<false, true, false>(left, right, n)
                   : addFramesOf<false, false, false>(left, right, n);
}

template <bool kPitched, bool kStereo, bool kFading>
bool DrumVoice::addFramesOf(float* left, float* right, int32_t n) {
    const float* data = data_;
    double position = position_;
    int32_t index = directIndex_;
    bool ranOut = false;
    int32_t k = 0;
    for (; k < n; ++k) {
        int32_t i = index;
        if (kPitched) {
            i = static_cast<int32_t>(position);
            // The sample frame is the read position truncated, with no interpolation. Reaching
            // frames_ stops the loop, and frames after it are left untouched.
            if (i >= frames_) {
                ranOut = true;
                break;
            }
            position += pitchStep_;
        } else {
            ++index;
        }
        double gl = gainLeft_;
        double gr = gainRight_;
        if (kFading) {
            // The share falls linearly. For example, a 64-frame fade starts at 64/64 and its last
            // frame gets 1/64.
            const double share = static_cast<double>(fadeRemaining_ - k) / fadeLength_;
            gl *= share;
            gr *= share;
        }
        const double sl = kStereo ? data[2 * i] : data[i];
        const double sr = kStereo ? data[2 * i + 1] : sl;
        left[k] = static_cast<float>(left[k] + sl * gl);
        right[k] = static_cast<float>(right[k] + sr * gr);
    }
    position_ = position;
    directIndex_ = index;
    // Running out ends the voice here and answers false to the caller.
    if (ranOut) end();
    return !ranOut;
}

}  // namespace plug
