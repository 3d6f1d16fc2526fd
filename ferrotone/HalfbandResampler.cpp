#include "ferrotone/HalfbandResampler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace plug {

namespace {

constexpr int kUpPast = HalfbandResampler::kTaps / 2;    // 59
constexpr int kDownPast = HalfbandResampler::kTaps - 1;  // 118

}  // namespace

const float HalfbandResampler::kDoubledTaps[kOddTaps] = {
    0.635614f,     -0.209208f,     0.122383f,      -0.0841476f,    0.062194f,      -0.0477291f,
    0.0373819f,    -0.0295854f,    0.0235117f,     -0.0186804f,    0.0147905f,     -0.0116405f,
    0.00908734f,   -0.00702371f,   0.00536551f,    -0.00404425f,   0.0030026f,     -0.00219178f,
    0.00156986f,   -0.00110076f,   0.000753566f,   -0.000502044f,  0.000324186f,   -0.000201847f,
    0.000120337f,  -0.0000680261f, 0.0000359345f,  -0.0000173198f, 0.00000728396f, -0.00000254031f,
};

HalfbandResampler::HalfbandResampler(int channels, int blockLength)
    : channels_(channels),
      blockLength_(blockLength),
      upHistory_(channels, kUpPast + blockLength),
      downHistory_(channels, kDownPast + 2 * blockLength) {}

void HalfbandResampler::interpolate(const float* const* inputs, float* const* outputs, int count) {
    count = std::min(count, blockLength_);
    if (count <= 0) return;
    for (int c = 0; c < channels_; ++c) {
        float* x = upHistory_.channel(c);
        std::memcpy(x + kUpPast, inputs[c], sizeof(float) * static_cast<std::size_t>(count));
        float* y = outputs[c];
        // Input i sits at x[59 + i]. Output 2i is the input 30 samples back;
        // output 2i + 1 lies half way between inputs i - 30 and i - 29 and
        // takes the odd-offset taps symmetrically around that point.
        for (int i = 0; i < count; ++i) {
            const float* centre = x + 29 + i;
            float sum = 0.0f;
            for (int t = 0; t < kOddTaps; ++t) sum += kDoubledTaps[t] * (centre[-t] + centre[1 + t]);
            y[2 * i] = centre[0];
            y[2 * i + 1] = sum;
        }
        std::memmove(x, x + count, sizeof(float) * kUpPast);
    }
}

void HalfbandResampler::decimate(const float* const* inputs, float* const* outputs, int count) {
    count = std::min(count, 2 * blockLength_) & ~1;
    if (count <= 0) return;
    for (int c = 0; c < channels_; ++c) {
        float* z = downHistory_.channel(c);
        std::memcpy(z + kDownPast, inputs[c], sizeof(float) * static_cast<std::size_t>(count));
        float* y = outputs[c];
        // Output i is the filtered input at odd position 2i + 1: the centre
        // tap meets z[2i - 58] (even), the odd-offset taps meet odd positions.
        for (int i = 0; i < count / 2; ++i) {
            const float* centre = z + 60 + 2 * i;
            float sum = centre[0];
            for (int t = 0; t < kOddTaps; ++t) sum += kDoubledTaps[t] * (centre[-2 * t - 1] + centre[2 * t + 1]);
            y[i] = 0.5f * sum;
        }
        std::memmove(z, z + count, sizeof(float) * kDownPast);
    }
}

}  // namespace plug
