// The overdrive chain for one or two channels: input gain, bias, up to three
// soft-clipping stages with a tone stack and the equalisers of the chosen
// style between them, an optional loudspeaker high-cut, a sub-audio high-pass
// and the output gain. The first stage takes away what it makes of the bias
// alone, so silence stays silence from the first sample on.
// It processes one chunk of at most the length it was built for, in pieces
// that its own work buffers hold.
#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/DcBlocker.h"
#include "dsp/LinearSmoother.h"
#include "overdrive/ShaperStage.h"
#include "overdrive/ToneFilter.h"

namespace plug {

class OverdriveProcessor {
public:
    enum class Layout { Mono, MonoToStereo, Stereo };

    // Channel counts outside 1..2 are limited to it (an output count of 0
    // means the input count). Two inputs into one output process the first
    // input only, so a single output never gets a second channel written.
    // `maxFrames` is the longest chunk `process` accepts; it is limited to
    // 1..kMaxChunkFrames, and a value of 0 or less gives kDefaultChunkFrames.
    OverdriveProcessor(int inputChannels, int outputChannels, int sampleRateHz, int maxFrames);

    OverdriveProcessor(const OverdriveProcessor&) = delete;
    OverdriveProcessor& operator=(const OverdriveProcessor&) = delete;

    // Audio thread (or while the engine is built). Parameter values in their
    // own units; out-of-range values are limited and NaN gives the default.
    // Once processing has started, the input and output gains glide to a new
    // value over kGainRampSeconds, and the Bass, Mid and Hi gains likewise in
    // pieces of kSubBlockFrames (the coefficients move sample by sample to
    // each piece's design); before that they take a new value at once.
    void setBass(float gainDb);
    void setMid(float gainDb);
    void setHi(float gainDb);
    void setDrive(float percent);
    void setInput(float gainDb);
    void setOutput(float gainDb);
    void setSpeaker(float on);
    void setStyle(float style);

    // audio thread: becomes a copy of `other` (settings, glides and every
    // filter's history), built for the same channels, rate and chunk length;
    // allocates nothing.
    void copyStateFrom(const OverdriveProcessor& other);
    // audio thread: every glide jumps to its target (drive, gains, tone),
    // for a chain that is faded in rather than heard while it moves.
    void settle();
    bool hasStarted() const { return started_; }

    // audio thread. Processes `frames` frames (at most the built maximum; more
    // are cut off) from the inputs into the outputs, adding to them when
    // `accumulate`.
    void process(const float* const* inputs, float* const* outputs, int frames, bool accumulate);

    Layout layout() const { return layout_; }
    int processedChannels() const { return processedChannels_; }
    int outputChannels() const { return layout_ == Layout::Mono ? 1 : 2; }
    int maxFrames() const { return maxFrames_; }
    int sampleRateHz() const { return sampleRateHz_; }
    int style() const { return style_; }
    bool speakerOn() const { return speaker_ != 0; }
    // The gains the ramps are heading for.
    float inputGain() const { return inputGain_.target(); }
    float outputGain() const { return outputGain_.target(); }

    static constexpr int kDefaultChunkFrames = 1024;
    static constexpr int kMaxChunkFrames = 8192;
    // Lowest and highest sampling rates the filter designs are made for.
    static constexpr int kMinSampleRateHz = 1000;
    static constexpr int kMaxSampleRateHz = 1536000;
    static constexpr double kGainRampSeconds = 0.005;
    // Corner of the DC blocker that ends the one-stage chain: low enough to
    // leave 20 Hz within 0.05 dB.
    static constexpr double kOutputDcCornerHz = 2.0;
    // Corner of the second-order Butterworth high-pass that ends a chain of
    // two or three stages.
    static constexpr double kSubsonicCornerHz = 18.0;
    // Digital silence after which the first stage's blocker forgets its average.
    static constexpr double kSilenceDropSeconds = 0.001;

private:
    // The chain runs over short pieces of the chunk, alternating the channels,
    // so the filter recursions of the two channels overlap in the processor.
    static constexpr int kSubBlockFrames = 16;

    static float sanitise(int parameter, float value);
    void processSubBlock(const float* const* inputs, float* const* outputs, int offset, int frames, bool accumulate);
    void filter(ToneFilter& f, int frames);
    void shape(ShaperStage& s, int frames);
    void setGain(LinearSmoother& gain, float value);
    void setToneGain(int tone, float gainDb);
    // The style filters and stages a setting uses; one that comes into use
    // starts from rest instead of from a history of long ago.
    void restartFiltersComingIntoUse(int oldStyle, int oldSpeaker);
    // Each piece of a glide moves the filters' coefficients sample by sample.
    void glideToneGains(int frames);
    void blockFirstStageAverage(const float* const* inputs, int offset, int frames);

    int sampleRateHz_;
    int maxFrames_;
    int processedChannels_;
    Layout layout_;
    int speaker_ = 0;
    int style_ = 0;
    bool started_ = false;
    LinearSmoother inputGain_;
    LinearSmoother outputGain_;
    float work_[2][kSubBlockFrames] = {};
    float* channels_[2];
    ShaperStage stages_[3];
    DcBlocker dcBlocker_;
    int silenceDropFrames_ = 1;
    // Consecutive frames of digital silence in, counted to one past the drop.
    int silentFrames_ = 0;
    // The end of the chain. With one stage a slow blocker takes what is left
    // of the first stage's average. With more, a high-pass removes the
    // sub-audio swing that the later stages' asymmetric clipping makes of a
    // note's envelope, and leaves 40 Hz within 0.2 dB.
    DcBlocker outputDcBlocker_;
    BiquadSection subsonicFilter_;
    ToneFilter bass_, mid_, hi_;
    // Bass, Mid and Hi gains in dB, one value per piece.
    LinearSmoother toneGains_[3];
    ToneFilter woodyCut_, bluesyNotch_, fatBoost_, bodyCut_, magicNotch_;
    ToneFilter speaker1_, speaker2_;
};

}  // namespace plug
