// One feed-forward gain stage with look-ahead for C channels. The detector
// mixes a smoothed mean square with the peak square of the loudest channel;
// every U samples the gain table gives a target gain, which the current gain
// follows with attack, hold and release. The audio runs through a delay of
// L - 1 samples, so the gain acts on audio not yet heard.
#pragma once

#include <vector>

namespace plug {

class CompressorStage {
public:
    static constexpr int kTableSize = 256;
    static constexpr double kLookAheadSeconds = 0.0021;
    static constexpr double kMeanSquareMs = 0.8;

    CompressorStage(int channels, double rate, double attackMs, double releaseMs, int interval,
                    float mix);

    void setAttack(double ms);
    void setRelease(double ms);
    void setMix(float mix);
    // Copies the table; entry 0 takes the value of entry 1.
    void setTable(const float* table);
    void reset();
    // `count` samples of every channel; inputs may be the outputs.
    void process(const float* const* inputs, float* const* outputs, int count);

    int latency() const { return hold_ - 1; }
    int holdLength() const { return hold_; }
    float level() const { return level_; }
    float currentGain() const { return current_; }
    float targetGain() const { return target_; }

    // exp(-1000 / (rate * ms)).
    static float coefficient(double rate, double ms);

private:
    int channels_;
    double rate_;
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float meanCoefficient_;
    float mix_;
    int interval_;
    int hold_;  // L, at least 1
    float table_[kTableSize];

    float meanSquare_ = 1e-6f;
    float peakSquare_ = 1e-6f;
    float target_ = 1.0f;
    float current_ = 1.0f;
    float level_ = 0.0f;
    int sampleCounter_ = 0;
    int holdCounter_ = 0;
    int writeIndex_ = 0;
    std::vector<float> delay_;  // channels_ x hold_
};

}  // namespace plug
