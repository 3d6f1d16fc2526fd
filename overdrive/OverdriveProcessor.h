// The overdrive chain for one or two channels: input gain, bias, up to three
// soft-clipping stages with a tone stack and the equalisers of the chosen
// style between them, an optional loudspeaker high-cut, a DC blocker and the
// output gain.
// It processes one chunk of at most the length it was built for, in pieces
// that its own work buffers hold.
#pragma once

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
    // steps of one piece of kSubBlockFrames (each step a new filter design);
    // before that they take a new value at once.
    void setBass(float gainDb);
    void setMid(float gainDb);
    void setHi(float gainDb);
    void setDrive(float percent);
    void setInput(float gainDb);
    void setOutput(float gainDb);
    void setSpeaker(float on);
    void setStyle(float style);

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
    // Corner of the DC blocker at the end of the chain: low enough to leave
    // 20 Hz within 0.05 dB, high enough to clear the offset the later stages
    // build from the bias within a few tenths of a second.
    static constexpr double kOutputDcCornerHz = 2.0;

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
    void glideToneGains();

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
    DcBlocker outputDcBlocker_;
    ToneFilter bass_, mid_, hi_;
    // Bass, Mid and Hi gains in dB, one value per piece.
    LinearSmoother toneGains_[3];
    ToneFilter woodyCut_, bluesyNotch_, fatBoost_, bodyCut_, magicNotch_;
    ToneFilter speaker1_, speaker2_;
};

}  // namespace plug
