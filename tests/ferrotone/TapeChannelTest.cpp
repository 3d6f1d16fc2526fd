#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ferrotone/TapeChannel.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

constexpr int kBlock = 1024;

std::vector<float> runMono(TapeChannel& channel, const std::vector<float>& x, int block = kBlock) {
    return test::runBlocks(channel, {x}, block)[0];
}

TEST(TapeChannel, LatencyOfEachPath) {
    struct Case {
        int rate;
        bool oversample;
        int workingRate, latency;
    };
    const Case cases[] = {
        {44100, false, 44100, 150}, {44100, true, 88200, 296}, {48000, false, 48000, 167},
        {48000, true, 96000, 319},  {96000, true, 96000, 329},  {8000, true, 16000, 107},
    };
    for (const Case& c : cases) {
        const TapeChannel channel(1, c.rate, kBlock, c.oversample);
        EXPECT_EQ(channel.workingRate(), c.workingRate) << c.rate;
        EXPECT_EQ(channel.oversampled(), c.workingRate != c.rate) << c.rate;
        EXPECT_EQ(channel.latency(), c.latency) << c.rate << " " << c.oversample;
    }
}

TEST(TapeChannel, CrossCorrelationFindsTheReportedLatency) {
    // The dry path dominates a quiet signal.
    for (int rate : {44100, 48000}) {
        for (bool oversample : {false, true}) {
            TapeChannel channel(1, rate, kBlock, oversample);
            channel.setInputGain(1.0f);
            const std::vector<float> x = test::noise(16384, 0.1);
            const std::vector<float> y = runMono(channel, x, 1000);
            const int lag = test::bestLag(x, y, 600);
            EXPECT_EQ(lag, channel.latency()) << rate << " " << oversample;
        }
    }
}

TEST(TapeChannel, SilenceGivesSilence) {
    for (bool oversample : {false, true}) {
        TapeChannel channel(2, 44100, kBlock, oversample);
        const std::vector<float> zero(5000, 0.0f);
        const auto y = test::runBlocks(channel, {zero, zero}, 700);
        EXPECT_EQ(test::peakOf(y[0]), 0.0f);
        EXPECT_EQ(test::peakOf(y[1]), 0.0f);
    }
}

// Fundamental gain in dB of a 1 kHz sine at `levelDb` dBFS.
double fundamentalGainDb(int rate, bool oversample, double levelDb, double* secondHarmonicDb = nullptr) {
    TapeChannel channel(1, rate, kBlock, oversample);
    channel.setInputGain(1.0f);
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    const int length = rate * 2;
    const std::vector<float> y = runMono(channel, test::sine(length, 1000.0, rate, amplitude));
    const int span = rate;  // one second: whole periods of 1 kHz
    const double a1 = test::amplitudeAt(y, length - span, span, 1000.0, rate);
    if (secondHarmonicDb) *secondHarmonicDb = test::decibels(test::amplitudeAt(y, length - span, span, 2000.0, rate));
    return test::decibels(a1 / amplitude);
}

TEST(TapeChannel, QuietSineGainIsTheDryPolynomial) {
    // (1 + k3) = 1.25 is +1.94 dB; the limiter's trims take 0.011 dB and the
    // DC blocker 0.012 dB at 1 kHz.
    for (int rate : {44100, 48000}) {
        const double slow = fundamentalGainDb(rate, false, -30.0);
        const double fast = fundamentalGainDb(rate, true, -30.0);
        EXPECT_NEAR(slow, 1.91, 0.05) << rate;
        EXPECT_NEAR(fast, slow, 0.05) << rate;  // halfband pass-band ripple
    }
}

TEST(TapeChannel, SecondHarmonicGrowsWithTheSquareOfTheLevel) {
    // Below full scale the second harmonic comes from -k2 z^2: it rises 12 dB
    // per 6 dB of input, so its distance to the fundamental shrinks by 6 dB.
    double previousRelative = 0.0;
    for (double levelDb : {-36.0, -30.0, -24.0, -18.0}) {
        double h2Db = 0.0;
        const double gainDb = fundamentalGainDb(44100, false, levelDb, &h2Db);
        const double relative = h2Db - (levelDb + gainDb);
        if (levelDb > -36.0) {
            EXPECT_NEAR(relative - previousRelative, 6.0, 0.3) << levelDb;
        }
        previousRelative = relative;
    }
}

TEST(TapeChannel, OutputCeilingHoldsForAnyInput) {
    // +12 dB input gain and the highest drive (14 dB above the default).
    const float gain = static_cast<float>(std::pow(10.0, 12.0 / 20.0));
    const float drive = static_cast<float>(std::pow(10.0, 14.0 / 20.0));
    std::vector<std::vector<float>> signals = {test::noise(20000, 1.0), test::sine(20000, 60.0, 44100, 1.0),
                                               test::sine(20000, 15000.0, 44100, 1.0), test::noise(20000, 1000.0, 3)};
    std::vector<float> square(20000);
    for (int i = 0; i < 20000; ++i) square[static_cast<std::size_t>(i)] = (i / 50) % 2 ? 1.0f : -1.0f;
    signals.push_back(square);
    for (bool oversample : {false, true}) {
        for (float shape : {0.0f, 1.0f}) {
            for (const std::vector<float>& x : signals) {
                TapeChannel channel(1, 44100, kBlock, oversample);
                channel.setInputGain(gain);
                channel.setDrive(drive);
                channel.setShape(shape);
                channel.setHighFrequencyAdjust(1.0f);
                const std::vector<float> y = runMono(channel, x);
                EXPECT_LE(test::peakOf(y), 0.9997f) << oversample << " " << shape;
                EXPECT_GT(test::peakOf(y), 0.5f) << oversample << " " << shape;
            }
        }
    }
}

TEST(TapeChannel, HighFrequencyAdjustAddsTheHighBand) {
    // h = 10^(6/20) - 1 adds the high band once more: +6 dB where it is at
    // 0 dB (above 10 kHz), little where it is at -30 dB.
    const double h = std::pow(10.0, 6.0 / 20.0) - 1.0;
    struct Case {
        double frequency, boostDb, tolerance;
    };
    const Case cases[] = {{15000.0, 6.0, 0.5}, {100.0, 0.2, 0.2}};
    for (const Case& c : cases) {
        double gains[2];
        for (int k = 0; k < 2; ++k) {
            TapeChannel channel(1, 44100, kBlock, false);
            channel.setInputGain(1.0f);
            channel.setHighFrequencyAdjust(k == 0 ? 0.0f : static_cast<float>(h));
            const std::vector<float> y = runMono(channel, test::sine(88200, c.frequency, 44100, 0.01));
            gains[k] = test::amplitudeAt(y, 44100, 44100, c.frequency, 44100);
        }
        EXPECT_NEAR(test::decibels(gains[1] / gains[0]), c.boostDb, c.tolerance) << c.frequency;
    }
}

TEST(TapeChannel, SpeedChangesTheEmphasisCurves) {
    // The emphasis pair sets how strongly a high tone makes harmonics and how
    // much of them comes back; the latency stays.
    double thirdHarmonic[2];
    for (int speed : {0, 1}) {
        TapeChannel channel(1, 44100, kBlock, false);
        channel.setInputGain(1.0f);
        channel.setSpeed(speed);
        const std::vector<float> y = runMono(channel, test::sine(88200, 4410.0, 44100, 0.5));
        thirdHarmonic[speed] = test::amplitudeAt(y, 44100, 44100, 13230.0, 44100);
        EXPECT_EQ(channel.latency(), 150);
    }
    EXPECT_GT(std::fabs(test::decibels(thirdHarmonic[0] / thirdHarmonic[1])), 3.0);
}

}  // namespace
}  // namespace plug
