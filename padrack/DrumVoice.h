// One-shot playback of a kit sample at the pad's volume, pan and tuning.
// Audio thread.
#pragma once

#include <cstdint>

#include "padrack/Voice.h"

// Promise that two buffers do not overlap (all supported compilers know it).
#define PLUG_RESTRICT __restrict__

namespace plug {

class SampleBank;
class PadParameterSource;
class VoiceGroup;
struct GroupNode;
struct KitSample;

class DrumVoice : public Voice {
public:
    // Frames of the fade a stolen voice plays out.
    static constexpr int32_t kStealFadeFrames = 64;

    DrumVoice(SampleBank& bank, const PadParameterSource& parameters);

    void render(float* const* outputs, int32_t frames) override;
    bool canSound(int32_t noteKey, int32_t noteVelocity) const override;
    void noteOn(int32_t noteKey, int32_t noteVelocity) override;
    bool noteOff() override;
    bool stop() override;
    void onFree() override;

    const KitSample* sample() const { return sample_; }
    double gainLeft() const { return gainLeft_; }
    double gainRight() const { return gainRight_; }
    double pitchStep() const { return pitched_ ? pitchStep_ : 1.0; }

private:
    // The sample a note plays, or null when it plays none.
    const KitSample* playableSample(int32_t noteKey, int32_t noteVelocity) const;
    void end();
    void leaveGroup();
    // Adds frames [0, n) of the output from the current read position, at the
    // voice's gains or, with `fading`, along the steal fade; false when the
    // sample ran out.
    bool addFrames(float* left, float* right, int32_t n, bool fading);
    void addDirect(float* PLUG_RESTRICT left, float* PLUG_RESTRICT right, int32_t n);
    template <bool kPitched, bool kStereo, bool kFading>
    bool addFramesOf(float* left, float* right, int32_t n);

    SampleBank& bank_;
    const PadParameterSource& parameters_;
    const KitSample* sample_ = nullptr;
    const float* data_ = nullptr;
    int32_t frames_ = 0;     // the sample's length rounded down to an even count
    int32_t remaining_ = 0;  // frames the direct path still plays
    int32_t directIndex_ = 0;
    double position_ = 0.0;
    double pitchStep_ = 1.0;
    bool pitched_ = false;
    bool stereo_ = false;
    int32_t pad_ = 0;
    double gainLeft_ = 0.0;
    double gainRight_ = 0.0;
    double baseLeft_ = 0.0;
    double baseRight_ = 0.0;
    // The fade falls linearly from the gains at the steal to 0 over
    // fadeLength_ frames; each frame's gain follows from the frames left, so
    // the ramp is the same however the blocks divide it.
    int32_t fadeLength_ = 0;
    int32_t fadeRemaining_ = 0;
    VoiceGroup* group_ = nullptr;
    GroupNode* groupNode_ = nullptr;
};

}  // namespace plug
