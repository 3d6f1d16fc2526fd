// The signal path of the four-band distortion: a BandShaper with its setters
// in dB, the copy of the current shape preset the effect applies from, and the
// two audio entries (replacing and accumulating).
// A change that would step the sound (a curve, a solo, a band edge) is made
// on the running shaper after a copy of it was taken; the copy goes on with
// the old settings and the next kCrossfadeSeconds fade from it to the new
// sound, so switches and program changes do not click.
#pragma once

#include <vector>

#include "splitcrush/BandShaper.h"
#include "splitcrush/ShapePreset.h"

namespace plug {

class SplitcrushProcessor {
public:
    static constexpr int kBandCount = 4;
    static constexpr int kEdgeCount = kBandCount + 1;
    static constexpr int kFilterOrder = 4;
    static constexpr double kCrossfadeSeconds = 0.01;

    // UI thread: builds the band shaper and every buffer for blocks of up to
    // `blockSize` frames. An output count of 0 or less means "as many as inputs".
    SplitcrushProcessor(int blockSize, int inputChannels, double sampleRate, int outputChannels = 0);
    virtual ~SplitcrushProcessor();

    SplitcrushProcessor(const SplitcrushProcessor&) = delete;
    SplitcrushProcessor& operator=(const SplitcrushProcessor&) = delete;

    // audio thread: writes (or, with `accumulate`, adds to) every output
    // channel; output channel c takes processed channel min(c, inputs - 1).
    // Runs longer than the block size are processed block by block.
    // Non-finite input samples count as silence.
    virtual void process(const float* const* inputs, float* const* outputs, int frames, bool accumulate);

    // audio thread setters. Bands count from 1, edges from 0; out-of-range
    // indices are ignored.
    void setBandGainDb(int band, float db);
    void setInputGainDb(float db);
    void setOutputGainDb(float db);
    void selectShape(int index);
    void setSolo(int band);
    void setBandDriveDb(int band, float db);
    void setEdge(int edge, float hz);
    // Returns the clip flag (0 or 1) and lowers it.
    float takeClipFlag() { return shaper_.takeClipFlag(); }
    // A crossfade is prepared or running; the effect holds further changes
    // until it ends.
    bool isCrossfading() const { return fadePending_ || fadePosition_ < fadeFrames_; }

    // The copy of the current shape preset the effect applies from.
    ShapePreset& presetCopy() { return preset_; }

    int inputChannels() const { return inputChannels_; }
    int outputChannels() const { return outputChannels_; }
    int blockSize() const { return blockSize_; }
    const BandShaper& shaper() const { return shaper_; }

private:
    // Before a change that steps the sound: the outgoing copy is taken once
    // for all the changes of one call.
    void prepareCrossfade();
    // Mixes the outgoing copy's block (in `fadeScratch_`) into `mixed`.
    void crossfade(float* const* mixed, int frames);

    int inputChannels_;
    int outputChannels_;
    int blockSize_;
    BandShaper shaper_;
    BandShaper outgoing_;  // the sound before a change, while it fades out
    int fadeFrames_;
    int fadePosition_;
    bool fadePending_ = false;
    bool started_ = false;
    ShapePreset preset_;
    std::vector<float> scratch_;         // one block per processed channel
    std::vector<float*> scratchPointers_;
    std::vector<float> input_;           // one block per processed channel, made finite
    std::vector<const float*> inputPointers_;
    std::vector<float*> outputPointers_;
    std::vector<float> fadeScratch_;  // the outgoing sound, one block per processed channel
    std::vector<float*> fadePointers_;
};

}  // namespace plug
