// What a listener hears from the band distortion when gains are automated and
// when a host hands it a non-finite sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "splitcrush/SplitcrushProcessor.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

constexpr int kRate = 44100;

using test::BoundarySteps;
using test::boundarySteps;

double peakOf(const std::vector<float>& y, int begin, int end) {
    double peak = 0.0;
    for (int i = begin; i < end; ++i) peak = std::max(peak, std::fabs(static_cast<double>(y[static_cast<std::size_t>(i)])));
    return peak;
}

int longestZeroRun(const std::vector<float>& y, int begin, int end) {
    int longest = 0, run = 0;
    for (int i = begin; i < end; ++i) {
        run = y[static_cast<std::size_t>(i)] == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Level of (y - reference) over [begin, end) against the reference, in dB.
double residualDb(const std::vector<float>& y, const std::vector<float>& reference, int begin, int end) {
    double error = 0.0, power = 0.0;
    for (int i = begin; i < end; ++i) {
        const double r = reference[static_cast<std::size_t>(i)];
        const double d = y[static_cast<std::size_t>(i)] - r;
        error += d * d;
        power += r * r;
    }
    return 10.0 * std::log10(std::max(error, 1e-30) / power);
}

// Keeps a measured figure in the test report, under the case's name.
void record(const std::string& name, double value) {
    std::ostringstream text;
    text << value;
    ::testing::Test::RecordProperty(name, text.str());
}

// Runs a mono processor over x in calls of `block`, calling before(p, call)
// ahead of each call.
std::vector<float> run(SplitcrushProcessor& p, const std::vector<float>& x, int block,
                       const std::function<void(SplitcrushProcessor&, int)>& before) {
    std::vector<float> y(x.size());
    for (int call = 0; call * block < static_cast<int>(x.size()); ++call) {
        before(p, call);
        const int n = std::min(block, static_cast<int>(x.size()) - call * block);
        const float* in = x.data() + call * block;
        float* out = y.data() + call * block;
        p.process(&in, &out, n, false);
    }
    return y;
}

TEST(GainAutomation, SweepsWithoutStepsAtCallBoundaries) {
    // One setting ramped across its range, a new value every call.
    struct Sweep {
        const char* name;
        std::function<void(SplitcrushProcessor&, float)> set;
        float from, to;
    };
    const Sweep sweeps[] = {
        {"input gain", [](SplitcrushProcessor& p, float v) { p.setInputGainDb(v); }, -12.0f, 12.0f},
        {"output gain", [](SplitcrushProcessor& p, float v) { p.setOutputGainDb(v); }, -12.0f, 12.0f},
        {"band 2 gain", [](SplitcrushProcessor& p, float v) { p.setBandGainDb(2, v); }, -12.0f, 12.0f},
        {"band 2 drive", [](SplitcrushProcessor& p, float v) { p.setBandDriveDb(2, v); }, -12.0f, 12.0f},
    };
    const int block = 256;
    const int calls = kRate / block;
    // A quiet sine inside band 2, below the curve's knee at the start.
    const std::vector<float> x = test::sine(calls * block, 300.0, kRate, 0.02);
    for (const Sweep& s : sweeps) {
        SCOPED_TRACE(s.name);
        SplitcrushProcessor swept(4096, 1, kRate);
        const std::vector<float> y = run(swept, x, block, [&](SplitcrushProcessor& p, int call) {
            s.set(p, s.from + (s.to - s.from) * static_cast<float>(call) / static_cast<float>(calls - 1));
        });
        const BoundarySteps steps = boundarySteps(y, block, 0, kRate / 10);
        record(std::string(s.name) + "_step_at_boundaries", steps.atBoundaries);
        record(std::string(s.name) + "_step_elsewhere", steps.elsewhere);
        EXPECT_LT(steps.atBoundaries, 2.0 * steps.elsewhere)
            << "at call boundaries " << steps.atBoundaries << ", elsewhere " << steps.elsewhere;
    }
}

TEST(NonFiniteInput, CountsAsSilence) {
    // One bad sample in a sine: the output is the one for a zero in its
    // place. Against the clean sine's output that is a short click, never a
    // spike far above it nor a gap of silence.
    struct Case {
        const char* name;
        float value;
        int at;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{"+inf", inf, 5000}, {"-inf", -inf, 9000}, {"NaN", nan, 5000}, {"NaN at a block start", nan, 8192}};
    const int block = 512;
    const std::vector<float> clean = test::sine(kRate / 2, 440.0, kRate, 0.3);
    SplitcrushProcessor plain(4096, 1, kRate);
    const std::vector<float> cleanOut = run(plain, clean, block, [](SplitcrushProcessor&, int) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> x = clean, zeroed = clean;
        x[static_cast<std::size_t>(c.at)] = c.value;
        zeroed[static_cast<std::size_t>(c.at)] = 0.0f;
        SplitcrushProcessor p(4096, 1, kRate), q(4096, 1, kRate);
        const std::vector<float> y = run(p, x, block, [](SplitcrushProcessor&, int) {});
        const std::vector<float> reference = run(q, zeroed, block, [](SplitcrushProcessor&, int) {});
        const int end = static_cast<int>(y.size());
        const double peakDb = 20.0 * std::log10(peakOf(y, c.at, end) / peakOf(cleanOut, c.at, end));
        record(std::string(c.name) + "_peak_db", peakDb);
        record(std::string(c.name) + "_longest_zero_run", longestZeroRun(y, c.at, end));
        record(std::string(c.name) + "_residual_db", residualDb(y, reference, c.at, end));
        EXPECT_LT(peakDb, 6.0) << "peak against the clean output";
        EXPECT_LE(longestZeroRun(y, c.at, end), longestZeroRun(cleanOut, c.at, end) + 1);
        EXPECT_LT(residualDb(y, reference, c.at, end), -120.0);
    }
}

}  // namespace
}  // namespace plug
