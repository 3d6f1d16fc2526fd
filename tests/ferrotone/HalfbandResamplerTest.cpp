/*
 * Checks the halfband resampler against a filter built directly from its published taps. The
 * interpolator's output must equal a zero-stuffed, doubled input convolved with the full
 * prototype, one sample late. The decimator's output must equal the odd samples of the
 * prototype-filtered input. An up-then-down round trip must return a 1 kHz sine delayed by 59 host
 * samples. Inputs arrive over several calls, so the state carried between calls is exercised, and
 * the GuardedBuffer outputs catch any writes past their ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ferrotone/HalfbandResampler.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

// The full 119-tap prototype: centre 0.5, even offsets 0, odd offsets half
// of the doubled list.
std::vector<double> prototype() {
    std::vector<double> h(HalfbandResampler::kTaps, 0.0);
    const int centre = HalfbandResampler::kTaps / 2;
    h[static_cast<std::size_t>(centre)] = 0.5;
    for (int t = 0; t < HalfbandResampler::kOddTaps; ++t) {
        // Halving undoes the doubled list, and writing each tap on both sides keeps the prototype
        // symmetric about the centre.
        const double tap = HalfbandResampler::kDoubledTaps[t] / 2.0;
        h[static_cast<std::size_t>(centre - 2 * t - 1)] = tap;
        h[static_cast<std::size_t>(centre + 2 * t + 1)] = tap;
    }
    return h;
}

// Direct convolution of x with h (zero history).
double convolveAt(const std::vector<double>& x, const std::vector<double>& h, int n) {
    double sum = 0.0;
    // Indexes outside x count as zero, matching a filter that starts from silence.
    for (int j = 0; j < static_cast<int>(h.size()); ++j)
        if (n - j >= 0 && n - j < static_cast<int>(x.size())) sum += h[static_cast<std::size_t>(j)] * x[static_cast<std::size_t>(n - j)];
    return sum;
}

TEST(HalfbandResampler, InterpolatorEqualsZeroStuffedPrototypeDelayedByOne) {
    const std::vector<float> x = test::noise(300, 0.8);
    HalfbandResampler resampler(1, 64);
    test::GuardedBuffer y(1, 2 * static_cast<int>(x.size()));
    // Five calls of 60 frames, each writing 120 outputs starting at 2 * pos.
    for (int pos = 0; pos < 300; pos += 60) {
        const float* in = x.data() + pos;
        float* out = y.channel(0) + 2 * pos;
        resampler.interpolate(&in, &out, 60);
    }
    EXPECT_EQ(y.damagedGuard(), "");
    std::vector<double> stuffed(2 * x.size(), 0.0);
    // Zero-stuffing halves the average level, so the factor 2 keeps the pass-band gain at one.
    for (std::size_t i = 0; i < x.size(); ++i) stuffed[2 * i] = 2.0 * x[i];
    const std::vector<double> h = prototype();
    // The pair for each input is (input 30 back, the point half way after it):
    // the prototype's 59-sample delay plus one.
    for (int n = 1; n < 600; ++n)
        EXPECT_NEAR(y.at(0, n), convolveAt(stuffed, h, n - 1), 3e-6) << n;  // float sums of 60 products
    // Under the one-sample delay nothing precedes output 0, so it must be exactly zero.
    EXPECT_EQ(y.at(0, 0), 0.0f);
}

TEST(HalfbandResampler, DecimatorKeepsTheOddFilteredSamples) {
    const std::vector<float> z = test::noise(512, 0.8, 99);
    HalfbandResampler resampler(2, 64);
    test::GuardedBuffer y(2, 256);
    // Four calls of 128 input frames, each yielding 64 outputs at pos / 2.
    for (int pos = 0; pos < 512; pos += 128) {
        const float* in[2] = {z.data() + pos, z.data() + pos};
        float* out[2] = {y.channel(0) + pos / 2, y.channel(1) + pos / 2};
        resampler.decimate(in, out, 128);
    }
    EXPECT_EQ(y.damagedGuard(), "");
    const std::vector<double> zd(z.begin(), z.end());
    const std::vector<double> h = prototype();
    for (int i = 0; i < 256; ++i) {
        // Output i is filtered sample 2i + 1, e.g. i = 0 is filtered sample 1.
        EXPECT_NEAR(y.at(0, i), convolveAt(zd, h, 2 * i + 1), 3e-6) << i;  // float sums
        // Identical inputs must give bit-identical channels.
        EXPECT_EQ(y.at(0, i), y.at(1, i));
    }
}

TEST(HalfbandResampler, RoundTripPassesTheAudioBandWithItsLatency) {
    const double rate = 44100.0;
    const std::vector<float> x = test::sine(4410, 1000.0, rate, 0.5);
    HalfbandResampler resampler(1, 441);
    std::vector<float> up(882), y(x.size());
    // Ten calls of 441 frames; each call's 882 upsampled frames are decimated at once, so up is
    // reused.
    for (int pos = 0; pos < 4410; pos += 441) {
        const float* in = x.data() + pos;
        float* u = up.data();
        resampler.interpolate(&in, &u, 441);
        const float* uc = up.data();
        float* out = y.data() + pos;
        resampler.decimate(&uc, &out, 882);
    }
    // 60 samples at the doubled rate plus 29 at the host rate.
    const int latency = HalfbandResampler::kInterpolatorLatency / 2 + HalfbandResampler::kDecimatorLatency;
    EXPECT_EQ(latency, 59);
    // Starting at 200 skips the start-up transient of filters whose history begins at zero.
    for (int i = 200; i < 4410; ++i)
        EXPECT_NEAR(y[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(i - latency)], 1e-3) << i;  // pass-band ripple
}

}  // namespace
}  // namespace plug
