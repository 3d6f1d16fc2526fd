/*
 * Computes a look-ahead compressor gain shared by all channels and applies it to delayed audio.
 * Each sample, the loudest channel's magnitude is squared and feeds a smoothed mean square and a
 * running peak. Every interval_ samples, a mix of the two gives a level that is read from the gain
 * table as the target. The current gain falls toward a lower target with the attack coefficient.
 * It rises with the release coefficient only after hold_ samples without a fall. The audio passes
 * through a per-channel ring buffer of hold_ samples. process keeps all state in locals and writes
 * it back at the end.
 */
#include "tierpress/CompressorStage.h"

#include <algorithm>
#include <cmath>

namespace plug {

namespace {

constexpr float kFloorLevel = 1e-6f;

}  // namespace

float CompressorStage::coefficient(double rate, double ms) {
    // Larger times give coefficients nearer 1, which means slower moves. For example, 48 kHz and
    // 10 ms give exp(-1000 / 480000) ≈ 0.9979.
    return static_cast<float>(std::exp(-1000.0 / (rate * ms)));
}

CompressorStage::CompressorStage(int channels, double rate, double attackMs, double releaseMs,
                                 int interval, float mix)
    : channels_(std::max(channels, 1)),
      rate_(rate > 0.0 ? rate : 44100.0),
      meanCoefficient_(coefficient(rate_, kMeanSquareMs)),
      mix_(mix),
      interval_(std::max(interval, 1)),
      hold_(std::max(static_cast<int>(rate_ * kLookAheadSeconds), 1)),
      delay_(static_cast<std::size_t>(channels_) * static_cast<std::size_t>(hold_), 0.0f) {
    setAttack(attackMs);
    setRelease(releaseMs);
    // A table of ones means unity gain until setTable is called.
    std::fill(table_, table_ + kTableSize, 1.0f);
    reset();
}

void CompressorStage::setAttack(double ms) { attack_ = coefficient(rate_, ms); }
void CompressorStage::setRelease(double ms) { release_ = coefficient(rate_, ms); }
void CompressorStage::setMix(float mix) { mix_ = mix; }

void CompressorStage::setTable(const float* table) {
    std::copy(table, table + kTableSize, table_);
    table_[0] = table_[1];
}

void CompressorStage::reset() {
    meanSquare_ = peakSquare_ = 1e-6f;
    target_ = current_ = 1.0f;
    level_ = 0.0f;
    sampleCounter_ = holdCounter_ = writeIndex_ = 0;
    std::fill(delay_.begin(), delay_.end(), 0.0f);
}

void CompressorStage::process(const float* const* inputs, float* const* outputs, int count) {
    const float cm = meanCoefficient_, ca = attack_, cr = release_, w = mix_;
    float m = meanSquare_, p = peakSquare_, target = target_, current = current_;
    int counter = sampleCounter_, held = holdCounter_, write = writeIndex_;
    const int hold = hold_;
    const bool stereo = channels_ == 2;
    float* line0 = delay_.data();
    float* line1 = stereo ? line0 + hold : nullptr;
    const float* in0 = inputs[0];
    const float* in1 = stereo ? inputs[1] : nullptr;
    float* out0 = outputs[0];
    float* out1 = stereo ? outputs[1] : nullptr;
    for (int i = 0; i < count; ++i) {
        float d;
        if (stereo) {
            d = std::max(std::fabs(in0[i]), std::fabs(in1[i]));
        } else {
            d = 0.0f;
            for (int c = 0; c < channels_; ++c) d = std::max(d, std::fabs(inputs[c][i]));
        }
        // The floor keeps the squares at or above 1e-12.
        d = std::max(d, kFloorLevel);
        const float d2 = d * d;
        // One-pole smoothing of the square; at 48 kHz and 0.8 ms, cm ≈ exp(-0.026) ≈ 0.974.
        m = (1.0f - cm) * d2 + cm * m;
        p = std::max(p, d2);
        if (counter >= interval_) {
            // A mix w of 1 uses only the smoothed mean square, and 0 uses only the interval's
            // peak.
            const float g = std::sqrt(w * m + (1.0f - w) * p);
            level_ = g * current;
            // Levels above 1, or NaN, take the last table entry.
            if (!(g <= 1.0f)) {
                target = table_[kTableSize - 1];
            } else {
                // Read at 254 g; the fraction from the nearest entry may be negative.
                const float q = 254.0f * g;
                // For g = 0.501, q = 127.254, so idx is 127 and the fraction is 0.254. For g =
                // 0.503, q = 127.762 rounds to 128, and the fraction is -0.238. At g = 1, idx is
                // 254, so idx + 1 stays inside the table.
                const int idx = static_cast<int>(std::lrint(q));
                target = table_[idx] + (table_[idx + 1] - table_[idx]) * (q - static_cast<float>(idx));
            }
            // The peak restarts for each interval, at a tiny value rather than zero.
            p = 1e-12f;
            counter = 0;
        }
        ++counter;
        // Any fall in gain restarts the hold, so release waits hold_ samples after the last attack
        // step.
        if (current > target) {
            current = (1.0f - ca) * target + ca * current;
            held = 0;
        } else if (held >= hold) {
            current = (1.0f - cr) * target + cr * current;
        } else {
            ++held;
        }
        // The slot after the write position holds the oldest sample, which gives a delay of hold_
        // - 1. With hold_ = 1, next equals write, and the sample just written is read back with no
        // delay.
        const int next = write + 1 == hold ? 0 : write + 1;
        if (stereo) {
            line0[write] = in0[i];
            line1[write] = in1[i];
            out0[i] = line0[next] * current;
            out1[i] = line1[next] * current;
        } else {
            for (int c = 0; c < channels_; ++c) {
                // Channel c's ring starts c * hold_ floats into delay_.
                float* line = delay_.data() + static_cast<std::size_t>(c) * hold;
                line[write] = inputs[c][i];
                outputs[c][i] = line[next] * current;
            }
        }
        write = next;
    }
    meanSquare_ = m;
    peakSquare_ = p;
    target_ = target;
    current_ = current;
    sampleCounter_ = counter;
    holdCounter_ = held;
    writeIndex_ = write;
}

}  // namespace plug
