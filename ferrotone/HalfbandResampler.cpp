#include "ferrotone/HalfbandResampler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace plug {

namespace {

constexpr int kPast = HalfbandResampler::kTaps / 2;  // 59
constexpr int kLanes = 8;

// y[i] = sum over t of doubled tap t x (x[29 + i - t] + x[30 + i + t]): the
// odd-offset taps around the point half way between x[29 + i] and
// x[30 + i]. Eight outputs at a time keep their sums in vector registers.
void oddTaps(const float* x, float* y, int count) {
    const float* taps = HalfbandResampler::kDoubledTaps;
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        float sum[kLanes] = {};
        for (int t = 0; t < HalfbandResampler::kOddTaps; ++t) {
            const float* early = x + 29 + i - t;
            const float* late = x + 30 + i + t;
            for (int j = 0; j < kLanes; ++j) sum[j] += taps[t] * (early[j] + late[j]);
        }
        for (int j = 0; j < kLanes; ++j) y[i + j] = sum[j];
    }
    for (; i < count; ++i) {
        float sum = 0.0f;
        for (int t = 0; t < HalfbandResampler::kOddTaps; ++t) sum += taps[t] * (x[29 + i - t] + x[30 + i + t]);
        y[i] = sum;
    }
}

}  // namespace

const float HalfbandResampler::kDoubledTaps[kOddTaps] = {
    0.635614f,     -0.209208f,     0.122383f,      -0.0841476f,    0.062194f,      -0.0477291f,
    0.0373819f,    -0.0295854f,    0.0235117f,     -0.0186804f,    0.0147905f,     -0.0116405f,
    0.00908734f,   -0.00702371f,   0.00536551f,    -0.00404425f,   0.0030026f,     -0.00219178f,
    0.00156986f,   -0.00110076f,   0.000753566f,   -0.000502044f,  0.000324186f,   -0.000201847f,
    0.000120337f,  -0.0000680261f, 0.0000359345f,  -0.0000173198f, 0.00000728396f, -0.00000254031f,
};

HalfbandResampler::HalfbandResampler(int channels, int blockLength, bool early)
    : channels_(channels),
      blockLength_(blockLength),
      early_(early),
      upHistory_(channels, kPast + blockLength),
      downEven_(channels, kPast + blockLength),
      downOdd_(channels, kPast + blockLength) {}

void HalfbandResampler::reset() {
    upHistory_.clear();
    downEven_.clear();
    downOdd_.clear();
}

void HalfbandResampler::interpolate(const float* const* inputs, float* const* outputs, int count) {
    count = std::min(count, blockLength_);
    if (count <= 0) return;
    for (int c = 0; c < channels_; ++c) {
        float* x = upHistory_.channel(c);
        std::memcpy(x + kPast, inputs[c], sizeof(float) * static_cast<std::size_t>(count));
        float* y = outputs[c];
        // Input i sits at x[59 + i]. Output 2i is the input 30 samples back;
        // output 2i + 1 lies half way between inputs i - 30 and i - 29. The
        // odd outputs are made in the upper half of the output first.
        float* odd = y + count;
        oddTaps(x, odd, count);
        if (early_) {
            // Output 2i is the point between inputs i - 30 and i - 29, output
            // 2i + 1 the input 29 samples back.
            for (int i = 0; i < count; ++i) {
                const float between = odd[i];
                y[2 * i] = between;
                y[2 * i + 1] = x[30 + i];
            }
        } else {
            for (int i = 0; i < count; ++i) {
                const float between = odd[i];
                y[2 * i] = x[29 + i];
                y[2 * i + 1] = between;
            }
        }
        std::memmove(x, x + count, sizeof(float) * kPast);
    }
}

void HalfbandResampler::decimate(const float* const* inputs, float* const* outputs, int count) {
    count = std::min(count, 2 * blockLength_) & ~1;
    if (count <= 0) return;
    const int half = count / 2;
    for (int c = 0; c < channels_; ++c) {
        float* even = downEven_.channel(c);
        float* odd = downOdd_.channel(c);
        const float* z = inputs[c];
        for (int k = 0; k < half; ++k) {
            even[kPast + k] = z[2 * k];
            odd[kPast + k] = z[2 * k + 1];
        }
        // Output i is the filtered input at odd position 2i + 1: the centre
        // tap meets input 2i - 58 (even, at even[30 + i]) and the odd-offset
        // taps meet the odd inputs around it.
        float* y = outputs[c];
        oddTaps(odd, y, half);
        for (int i = 0; i < half; ++i) y[i] = 0.5f * (even[30 + i] + y[i]);
        std::memmove(even, even + half, sizeof(float) * kPast);
        std::memmove(odd, odd + half, sizeof(float) * kPast);
    }
}

}  // namespace plug
