// Converts a sample's frames to the bank's rate while they stream in from the
// file, so a load holds the converted sample and a few small blocks, never
// the whole sample twice. The result equals LinearResampler's one-pass
// conversion of the whole sample, step for step: ratios beyond four run as
// steps of four and one for the rest.
// Load-time only: never used on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace plug {

class RateConverter {
public:
    // The widest conversion one step makes.
    static constexpr double kMaxFactor = 4.0;
    // Most steps a conversion takes (4^8 covers every usable pair of rates).
    static constexpr int kMaxSteps = 8;

    // Plans the conversion of `frames` frames of `channels` interleaved
    // channels from `fromRate` to `toRate`. False when no conversion is
    // wanted or possible (equal rates, a step that would give no frames, too
    // many steps): the sample is then kept at the file's rate.
    bool plan(double fromRate, double toRate, int64_t frames, int32_t channels);

    // Frames the whole conversion writes, known once planned.
    int64_t outputFrames() const { return outputFrames_; }
    // Floats the converter's own blocks take (beside the output).
    int64_t scratchFloats() const;

    // Converts the next `frames` input frames and appends the result to
    // `output` (room for outputFrames() frames). Answers false when the
    // blocks cannot be had.
    bool push(const float* input, int64_t frames, float* output);
    // Frames written to `output` so far.
    int64_t written() const { return written_; }

private:
    struct Step {
        double step = 0.0;
        double origin = 0.0;
        int64_t inputFrames = 0;
        int64_t outputFrames = 0;
        int64_t base = 0;  // input frame the next pushed block starts at
        int64_t next = 0;  // next output frame
        std::vector<float> previous;  // the frame before `base`, silence at first
        std::vector<float> block;     // this step's output of one pushed piece
    };

    bool pushStep(std::size_t index, const float* input, int64_t frames, float* output);

    std::vector<Step> steps_;
    int32_t channels_ = 1;
    int64_t outputFrames_ = 0;
    int64_t written_ = 0;
};

}  // namespace plug
