// The change measures tell a click, a gap and a sub-audio swing from a clean
// change, so a suite using them fails when it should.
#include "tests/support/ChangeMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/Signals.h"

namespace plug::test {
namespace {

constexpr double kRate = 44100.0;

TEST(ChangeMeasures, TellAClickAndAGapFromACrossfade) {
    // The change falls on a crest of the tone (150.25 periods in).
    const int frames = static_cast<int>(kRate * 1.5), at = 30118;
    const std::vector<float> tone = sine(frames, 220.0, kRate, 0.25);
    struct Case {
        const char* name;
        float (*gain)(int sinceChange);
        bool clicks, gap;
    };
    const Case cases[] = {
        {"unchanged", [](int) { return 1.0f; }, false, false},
        {"jump to half", [](int i) { return i < 0 ? 1.0f : 0.5f; }, true, false},
        {"10 ms fade to half", [](int i) { return i < 0 ? 1.0f : i > 441 ? 0.5f : 1.0f - 0.5f * i / 441.0f; }, false, false},
        {"20 ms of silence", [](int i) { return i >= 0 && i < 882 ? 0.0f : 1.0f; }, true, true},
        {"180 ms at -40 dB", [](int i) { return i >= 0 && i < 7938 ? 0.01f : 1.0f; }, true, true},
    };
    for (const Case& c : cases) {
        std::vector<float> y = tone;
        for (int i = 0; i < frames; ++i) y[static_cast<std::size_t>(i)] *= c.gain(i - at);
        const ChangeReport r = measureChange(y, at, kRate);
        // Steps of a 220 Hz sine: a jump of half its peak is many times its
        // largest step from one sample to the next.
        EXPECT_EQ(r.stepRatio > 1.5, c.clicks) << c.name << " " << r.stepRatio;
        EXPECT_EQ(r.dipDb > 6.0, c.gap) << c.name << " " << r.dipDb;
        EXPECT_LT(r.highSteadyDb, -100.0) << c.name;
        EXPECT_EQ(r.highDuringDb > -60.0, c.clicks) << c.name << " " << r.highDuringDb;
    }
}

TEST(ChangeMeasures, FindTheSubAudioPartOfASwing) {
    // Two seconds of a 200 Hz tone faded in and out over 50 ms, between
    // half-second silences.
    const int frames = static_cast<int>(kRate * 3), lead = static_cast<int>(kRate / 2), fade = 2205;
    const int tone = static_cast<int>(kRate * 2);
    std::vector<float> y(static_cast<std::size_t>(frames), 0.0f);
    const std::vector<float> s = sine(tone, 200.0, kRate, 0.5);
    for (int i = 0; i < tone; ++i) {
        const double envelope = std::min({1.0, i / double(fade), (tone - i) / double(fade)});
        y[static_cast<std::size_t>(lead + i)] = static_cast<float>(envelope * s[static_cast<std::size_t>(i)]);
    }
    EXPECT_LT(subAudioPeak(y, kRate), 1e-3);
    // An offset switching at 4 Hz under the tone.
    for (int i = lead; i < lead + tone; ++i) y[static_cast<std::size_t>(i)] += ((i - lead) / 5512) % 2 ? 0.2f : -0.2f;
    EXPECT_GT(subAudioPeak(y, kRate), 0.2);
    const std::vector<double> means = windowMeans(y, lead + fade, lead + 5512, 441);
    ASSERT_EQ(means.size(), 7u);
    // 441 frames hold two periods of 200 Hz, so each mean is the offset.
    for (double m : means) EXPECT_NEAR(m, -0.2, 1e-3);
}

}  // namespace
}  // namespace plug::test
