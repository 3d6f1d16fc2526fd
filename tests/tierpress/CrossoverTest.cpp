#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

#include "tests/support/FilterResponse.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"
#include "tierpress/BandSplitter.h"
#include "tierpress/DelayLine.h"
#include "tierpress/FilterDesigner.h"
#include "tierpress/ZeroPhaseSplitter.h"

namespace plug {
namespace {

#include "tests/tierpress/EllipticReference.inc"

// The design's gain times its sections, each stored as {b1, b2, a1, a2} over
// unit leading coefficients.
double responseDb(const FilterDesign& d, double rate, double hz) {
    std::complex<double> h = d.gain;
    for (int s = 0; s < d.sectionCount; ++s) {
        const double* c = d.coefficients[s];
        const double b[3] = {1.0, c[0], c[1]}, a[3] = {1.0, c[2], c[3]};
        h *= test::biquadResponse(b, a, hz, rate);
    }
    return test::decibels(std::abs(h));
}

TEST(FilterDesigner, MatchesAnIndependentEllipticDesign) {
    for (const EllipticReference& r : kEllipticReferences) {
        SCOPED_TRACE(testing::Message() << r.rate << " Hz, edge " << r.edgeHz);
        FilterDesigner designer;
        FilterDesign d;
        ASSERT_EQ(designer.design(r.rate, -r.rippleDb, -30.0, r.edgeHz, r.edgeHz + 300.0, 4, d),
                  FilterDesigner::kDesigned);
        EXPECT_EQ(designer.order(), r.order);
        EXPECT_EQ(d.sectionCount, (r.order + 1) / 2);
        EXPECT_NEAR(designer.stopHz(), r.stopHz, 1e-6 * r.stopHz);
        if (r.order % 2) {
            EXPECT_EQ(d.coefficients[0][1], 0.0);  // first-order first section
            EXPECT_EQ(d.coefficients[0][3], 0.0);
        }
        for (int i = 0; i < 14; ++i) {
            // Double-precision designs by different derivations agree to well
            // below 1e-6 dB in the passband; deep stopband values (-60 dB) to
            // a few 1e-5 dB.
            const double tolerance = 1e-6 + 1e-6 * std::fabs(r.responseDb[i]);
            EXPECT_NEAR(responseDb(d, r.rate, r.frequencyHz[i]), r.responseDb[i], tolerance)
                << r.frequencyHz[i] << " Hz";
        }
    }
}

TEST(FilterDesigner, EdgesNearHalfTheRateStayFiniteAndStable) {
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        for (double share : {0.3, 0.4, 0.45, 0.48, 0.4899, 0.49, 0.499, 0.5, 0.74}) {
            const double edge = share * rate;
            SCOPED_TRACE(testing::Message() << rate << " Hz, edge " << edge);
            FilterDesigner designer;
            FilterDesign d;
            const int status = designer.design(rate, -0.03, -30.0, edge, edge + 300.0, 4, d);
            if (share >= FilterDesigner::kPassThroughShare) {
                EXPECT_EQ(status, FilterDesigner::kPassThrough);
                EXPECT_EQ(d.sectionCount, 0);
                EXPECT_EQ(d.gain, 1.0);
                continue;
            }
            ASSERT_EQ(status, FilterDesigner::kDesigned);
            EXPECT_LE(designer.order(), 4);
            EXPECT_LT(designer.stopHz(), rate / 2.0);
            EXPECT_TRUE(std::isfinite(d.gain));
            for (int s = 0; s < d.sectionCount; ++s) {
                for (double c : d.coefficients[s]) EXPECT_TRUE(std::isfinite(c));
                // Stable: both poles inside the unit circle (|a2| < 1, |a1| < 1 + a2).
                EXPECT_LT(std::fabs(d.coefficients[s][3]), 1.0);
                EXPECT_LT(std::fabs(d.coefficients[s][2]), 1.0 + d.coefficients[s][3]);
            }
            EXPECT_NEAR(responseDb(d, rate, 0.0), -0.03, 1e-6);  // even order: DC at the ripple floor
        }
    }
}

TEST(FilterDesigner, WidensTheStopbandUntilTheOrderFitsAndRejectsBadInput) {
    FilterDesigner designer;
    FilterDesign d;
    // 1000 Hz with 300 Hz transition needs more than order 4: widened to
    // 1300 * 1.1^k (1730.3 Hz, k = 3).
    ASSERT_EQ(designer.design(44100, -0.03, -30, 1000, 1300, 4, d), FilterDesigner::kDesigned);
    EXPECT_NEAR(designer.stopHz(), 1300 * 1.1 * 1.1 * 1.1, 1e-6);
    const double rippleRatio = std::sqrt((std::pow(10.0, 0.003) - 1.0) / (std::pow(10.0, 3.0) - 1.0));
    EXPECT_GT(FilterDesigner::orderEstimate(1000.0 / (1300 * 1.1 * 1.1), rippleRatio), 4.0);
    EXPECT_LE(FilterDesigner::orderEstimate(1000.0 / (1300 * 1.1 * 1.1 * 1.1), rippleRatio), 4.0);
    EXPECT_GE(designer.attenuationDb(), 30.0);
    const double nan = std::nan("");
    for (const double* args : {(const double[]){0, 1000, 1300}, (const double[]){44100, nan, 1300},
                               (const double[]){44100, 1000, 900}, (const double[]){nan, 1000, 1300},
                               (const double[]){44100, -5, 300}}) {
        EXPECT_EQ(designer.design(args[0], -0.03, -30, args[1], args[2], 4, d),
                  FilterDesigner::kInvalidArguments);
        EXPECT_EQ(d.sectionCount, 0);
    }
}

// Steady-state gain of a sine through one split: the zero-phase lowpass has
// the squared magnitude of its design.
double splitGainDb(ZeroPhaseSplitter& split, double rate, double hz, int blockSize) {
    const int blocks = 40;
    const std::vector<float> x = test::sine(blocks * blockSize, hz, rate, 0.5);
    std::vector<float> y(x.size());
    for (int b = 0; b < blocks; ++b) {
        const float* ip[1] = {x.data() + b * blockSize};
        float* op[1] = {y.data() + b * blockSize};
        split.process(ip, op);
    }
    // The second half, after settling, against the input it came from.
    const int settled = blocks / 2 * blockSize, length = blocks * blockSize - settled;
    return test::decibels(test::rmsOf(y.data() + settled, length) /
                          test::rmsOf(x.data() + settled - split.tailSize(), length));
}

TEST(ZeroPhaseSplitter, HasTheSquaredResponseOfItsDesign) {
    const double rate = 44100;
    ZeroPhaseSplitter split(1, 44100, 512, 256, 1000.0, 4);
    split.setFrequency(1000.0);  // the 0.03 dB design of the reference
    const EllipticReference& r = kEllipticReferences[0];
    for (int i : {1, 2, 3, 6, 7, 9}) {
        // Measured over whole blocks of a sine; the truncated backward tail
        // and float storage add about 0.01 dB in the passband and limit the
        // depth measurable at -68 dB.
        const double expected = 2.0 * r.responseDb[i];
        EXPECT_NEAR(splitGainDb(split, rate, r.frequencyHz[i], 512), expected, 0.02 + 0.02 * std::fabs(expected))
            << r.frequencyHz[i];
        split.reset();
    }
}

TEST(ZeroPhaseSplitter, ReversesEveryOddBlockSampleAndDelaysByTheTail) {
    // With a pass-through design the split is a pure delay of T samples.
    for (int n : {511, 512, 7}) {
        const int t = n / 2;
        ZeroPhaseSplitter split(2, 44100, n, t, 44100 * 0.495, 4);
        EXPECT_EQ(split.design().sectionCount, 0);
        std::vector<float> in0(n), in1(n);
        test::GuardedBuffer out(2, n);
        std::vector<float> history;
        for (int b = 0; b < 4; ++b) {
            for (int i = 0; i < n; ++i) {
                in0[i] = static_cast<float>(b * n + i + 1);
                in1[i] = -in0[i];
                history.push_back(in0[i]);
            }
            const float* ip[2] = {in0.data(), in1.data()};
            split.process(ip, out.pointers());
            for (int i = 0; i < n; ++i) {
                const int source = b * n + i - t;
                const float expected = source >= 0 ? history[source] : 0.0f;
                ASSERT_EQ(out.at(0, i), expected) << n << " " << b << " " << i;
                ASSERT_EQ(out.at(1, i), -expected);
            }
            EXPECT_EQ(out.damagedGuard(), "") << n << " " << b;
        }
    }
}

TEST(DelayLine, DelaysByDWhateverTheCallsInPlaceOrNot) {
    struct Case {
        int delay;
        std::vector<int> calls;
        bool inPlace;
    };
    const Case cases[] = {{0, {64}, false},       {0, {5, 17}, true},   {1, {1, 3}, false},
                          {7, {3, 7, 50}, true},  {1808, {512}, false}, {1808, {512, 1, 3000}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "D " << c.delay << (c.inPlace ? ", in place" : ""));
        DelayLine line(2, c.delay);
        std::vector<float> history;
        for (int k = 0, done = 0; k < 12; ++k) {
            const int count = c.calls[static_cast<std::size_t>(k) % c.calls.size()];
            std::vector<float> in0(count + 2, 9.0f), in1(count + 2, 9.0f), out0(count + 2, 5.0f), out1(count + 2, 5.0f);
            for (int i = 0; i < count; ++i) {
                in0[i + 1] = static_cast<float>(done + i + 1);
                in1[i + 1] = -in0[i + 1];
                history.push_back(in0[i + 1]);
            }
            float* ip[2] = {in0.data(), in1.data()};
            float* op[2] = {c.inPlace ? in0.data() : out0.data(), c.inPlace ? in1.data() : out1.data()};
            line.process(ip, 1, op, 1, count);
            for (int i = 0; i < count; ++i) {
                const int source = done + i - c.delay;
                const float expected = source >= 0 ? history[static_cast<std::size_t>(source)] : 0.0f;
                ASSERT_EQ(op[0][i + 1], expected) << done + i;
                ASSERT_EQ(op[1][i + 1], -expected);
            }
            // Guard samples around the frames.
            EXPECT_EQ(op[0][0], c.inPlace ? 9.0f : 5.0f);
            EXPECT_EQ(op[0][count + 1], c.inPlace ? 9.0f : 5.0f);
            done += count;
        }
    }
}

class PassBands : public BandSplitter {
public:
    using BandSplitter::BandSplitter;
    int calls = 0;
    std::vector<float> firstSamples;

protected:
    void processBands(float* const* const* bands, int count) override {
        ++calls;
        firstSamples.clear();
        for (int b = 0; b < bandCount(); ++b) firstSamples.push_back(bands[b][0][count / 2]);
    }
};

// Runs noise through the tree and checks the sum against the delayed input.
void expectReconstruction(BandSplitter& s, int blocks, double tolerance) {
    const int n = s.blockSize(), c = s.channelCount(), latency = s.latency();
    std::vector<std::vector<float>> history(c);
    test::NoiseSource noise;
    test::GuardedBuffer in(c, n), out(c, n);
    double worst = 0.0;
    for (int b = 0; b < blocks; ++b) {
        for (int ch = 0; ch < c; ++ch) {
            for (int i = 0; i < n; ++i) {
                in.channel(ch)[i] = noise.next(0.8f);
                history[ch].push_back(in.at(ch, i));
            }
        }
        s.process(in.pointers(), out.pointers());
        for (int ch = 0; ch < c; ++ch)
            for (int i = 0; i < n; ++i) {
                const int source = b * n + i - latency;
                const float expected = source >= 0 ? history[ch][source] : 0.0f;
                worst = std::max(worst, std::fabs(static_cast<double>(out.at(ch, i)) - expected));
            }
    }
    EXPECT_LT(worst, tolerance);
    EXPECT_EQ(in.damagedGuard(), "");
    EXPECT_EQ(out.damagedGuard(), "");
}

TEST(BandSplitter, BandsSumToTheInputDelayedByTheLatency) {
    for (int bands = 1; bands <= 5; ++bands)
        for (int n : {512, 511, 64})
            for (int channels : {1, 2}) {
                SCOPED_TRACE(testing::Message() << bands << " bands, N " << n << ", " << channels << " ch");
                PassBands s(44100, channels, n, bands, 4);
                EXPECT_EQ(s.latency(), bands > 1 ? n / 2 : 0);  // the splits run side by side
                // Subtractions of float bands: a few ulps of full scale.
                expectReconstruction(s, 12, 1e-5);
            }
}

TEST(BandSplitter, ReconstructsAtEveryRateWithBordersAnywhere) {
    for (int rate : {44100, 48000, 96000, 192000}) {
        for (double border : {20.0, 200.0, 0.4 * rate, 0.49 * rate, 0.5 * rate, 1e9}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, border " << border);
            PassBands s(rate, 2, 256, 5, 4);
            for (int k = 1; k <= 4; ++k) s.setBorder(border, k);
            EXPECT_LE(s.upperEdge(0), rate / 2.0);
            expectReconstruction(s, 8, 1e-5);
        }
    }
}

// Keeps the level of every band over the blocks it is told to measure.
class BandLevels : public BandSplitter {
public:
    using BandSplitter::BandSplitter;
    bool measuring = false;
    std::vector<double> sums = std::vector<double>(kMaxBands, 0.0);
    int frames = 0;

    double levelDb(int band) const { return test::decibels(std::sqrt(sums[static_cast<std::size_t>(band)] / frames)); }

protected:
    void processBands(float* const* const* bands, int count) override {
        if (!measuring) return;
        for (int b = 0; b < bandCount(); ++b)
            for (int i = 0; i < count; ++i) sums[static_cast<std::size_t>(b)] += static_cast<double>(bands[b][0][i]) * bands[b][0][i];
        frames += count;
    }
};

// The level of each band (dB re a full-scale sine's RMS) for a sine.
std::vector<double> bandLevelsOf(double hz, const double* borders, int bands) {
    const int n = 512, rate = 44100;
    BandLevels s(rate, 1, n, bands, 4, 1808);
    for (int k = 1; k < bands; ++k) s.setBorder(borders[k - 1], k);
    const std::vector<float> x = test::sine(40 * n, hz, rate, 1.0);
    for (int b = 0; b < 40; ++b) {
        s.measuring = b >= 20;
        const float* ip[1] = {x.data() + b * n};
        std::vector<float> out(n);
        float* op[1] = {out.data()};
        s.process(ip, op);
    }
    std::vector<double> levels;
    for (int b = 0; b < bands; ++b) levels.push_back(s.levelDb(b) - test::decibels(std::sqrt(0.5)));
    return levels;
}

// A tone well inside a band comes out of that band whole and out of the
// others at the splits' stopband or passband-ripple level. A border set below
// the one beneath it splits there too, so the band between them stays empty
// and the tone goes on sounding from one band, as with ordered borders.
TEST(BandSplitter, EveryBandHoldsItsOwnRangeAndCrossedBordersEmptyABand) {
    struct Case {
        double borders[3];
        double hz;
        int band;  // where the tone belongs; -1: no band (all below -40 dB)
    };
    const Case cases[] = {{{100, 1000, 4000}, 40, 0},     {{100, 1000, 4000}, 300, 1},
                          {{100, 1000, 4000}, 2000, 2},   {{100, 1000, 4000}, 15000, 3},
                          {{1000, 100, 4000}, 300, 0},    {{1000, 100, 4000}, 2000, 2},
                          {{4000, 1000, 100}, 2000, 0},   {{4000, 1000, 100}, 15000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.borders[0] << "/" << c.borders[1] << "/" << c.borders[2] << " Hz, tone "
                                        << c.hz);
        const std::vector<double> levels = bandLevelsOf(c.hz, c.borders, 4);
        for (int b = 0; b < 4; ++b) {
            if (b == c.band)
                EXPECT_NEAR(levels[static_cast<std::size_t>(b)], 0.0, 0.1) << b;  // squared 0.03 dB ripple
            else
                EXPECT_LT(levels[static_cast<std::size_t>(b)], -40.0) << b;
        }
    }
}

// Keeps every band of channel 0, block after block.
class BandRecorder : public BandSplitter {
public:
    using BandSplitter::BandSplitter;
    std::vector<std::vector<float>> bands = std::vector<std::vector<float>>(kMaxBands);

protected:
    void processBands(float* const* const* b, int count) override {
        for (int j = 0; j < bandCount(); ++j) bands[static_cast<std::size_t>(j)].insert(bands[static_cast<std::size_t>(j)].end(), b[j][0], b[j][0] + count);
    }
};

// The bands of the same splits in a cascade, each split taking what the ones
// below left (band j = split j of the rest, delayed to line up): the shapes
// the side-by-side splits are to keep. Latency (B - 1) T.
std::vector<std::vector<float>> cascadeBands(const std::vector<float>& x, int rate, int n, int tail,
                                             const std::vector<double>& borders) {
    const int bands = static_cast<int>(borders.size()) + 1;
    std::vector<std::vector<float>> out(static_cast<std::size_t>(bands), std::vector<float>(x.size()));
    std::vector<std::unique_ptr<ZeroPhaseSplitter>> splits;
    std::vector<std::unique_ptr<DelayLine>> rests, aligns;
    for (int j = 0; j + 1 < bands; ++j) {
        splits.push_back(std::make_unique<ZeroPhaseSplitter>(1, rate, n, tail, borders[static_cast<std::size_t>(j)], 4));
        splits.back()->setFrequency(borders[static_cast<std::size_t>(j)]);
        rests.push_back(std::make_unique<DelayLine>(1, tail));
        aligns.push_back(std::make_unique<DelayLine>(1, (bands - j - 2) * tail));
    }
    std::vector<float> rest(static_cast<std::size_t>(n)), delayed(rest.size());
    for (std::size_t at = 0; at + static_cast<std::size_t>(n) <= x.size(); at += static_cast<std::size_t>(n)) {
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(at), x.begin() + static_cast<std::ptrdiff_t>(at) + n, rest.begin());
        for (int j = 0; j + 1 < bands; ++j) {
            float* r[1] = {rest.data()};
            float* d[1] = {delayed.data()};
            float* band[1] = {out[static_cast<std::size_t>(j)].data() + at};
            rests[static_cast<std::size_t>(j)]->process(r, 0, d, 0, n);
            splits[static_cast<std::size_t>(j)]->process(r, band);
            for (int i = 0; i < n; ++i) rest[static_cast<std::size_t>(i)] = delayed[static_cast<std::size_t>(i)] - band[0][i];
            aligns[static_cast<std::size_t>(j)]->process(band, 0, band, 0, n);
        }
        std::copy(rest.begin(), rest.end(), out.back().begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

// The factory programs' border sets on noise: every band of the side-by-side
// splits is the cascade's band (lined up for the two latencies) up to the
// splits' passband ripple. Where a lower split passes (0.03 dB below unity
// at worst, its square 0.0069), the cascade hands that remainder to the next
// band and the side-by-side splits to the band above the highest split; so
// a band may differ by about -43 dB of what lies below its lower border, and
// by far less than its own level.
TEST(BandSplitter, BandsKeepTheCascadesShapesUpToThePassbandRipple) {
    const int rate = 44100, n = 512, tail = 1808;
    const std::vector<std::vector<double>> sets = {{256.0, 2048.0},          {65.2, 800.4, 9995.8},
                                                   {79.8, 405.3, 2494.8},    {99.9, 506.6, 5504.5},
                                                   {79.6, 259.6, 7401.5},    {60.4, 800.0},
                                                   {79.7, 452.6, 3034.6},    {60.0, 664.1, 7769.5},
                                                   {79.8, 506.6, 3346.9},    {2494.8},
                                                   {60.0, 250.0, 1000.0, 6000.0}};
    test::NoiseSource noise;
    std::vector<float> x(static_cast<std::size_t>(40 * n));
    for (float& v : x) v = noise.next(0.5);
    const double level = test::rmsOf(x.data(), static_cast<int>(x.size()));
    double worst = -999.0;
    for (const std::vector<double>& borders : sets) {
        const int bands = static_cast<int>(borders.size()) + 1;
        SCOPED_TRACE(testing::Message() << bands << " bands from " << borders[0] << " Hz");
        BandRecorder side(rate, 1, n, bands, 4, tail);
        for (int k = 1; k < bands; ++k) side.setBorder(borders[static_cast<std::size_t>(k - 1)], k);
        ASSERT_EQ(side.latency(), tail);
        std::vector<float> out(static_cast<std::size_t>(n));
        for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(n)) {
            const float* ip[1] = {x.data() + at};
            float* op[1] = {out.data()};
            side.process(ip, op);
        }
        const std::vector<std::vector<float>> cascade = cascadeBands(x, rate, n, tail, borders);
        // Band j at time t: side.bands[j][t + T] against cascade[j][t + (B - 1) T],
        // after the first quarter (both settled).
        const std::size_t late = static_cast<std::size_t>((bands - 1) * tail), from = x.size() / 4;
        for (int j = 0; j < bands; ++j) {
            const std::vector<float>& a = side.bands[static_cast<std::size_t>(j)];
            const std::vector<float>& b = cascade[static_cast<std::size_t>(j)];
            double sum = 0.0, own = 0.0;
            std::size_t count = 0;
            for (std::size_t t = from; t + late < x.size(); ++t, ++count) {
                const double d = static_cast<double>(a[t + static_cast<std::size_t>(tail)]) - b[t + late];
                sum += d * d;
                own += static_cast<double>(b[t + late]) * b[t + late];
            }
            const double differenceDb = test::decibels(std::sqrt(sum / static_cast<double>(count)) / level);
            worst = std::max(worst, differenceDb);
            EXPECT_LT(differenceDb, -50.0) << "band " << j;
            EXPECT_LT(sum, 1e-3 * own) << "band " << j;  // -30 dB of the band's own level
        }
    }
    std::printf("[ measure ] side-by-side bands against the cascade's: largest difference %.1f dB re the input\n", worst);
}

TEST(BandSplitter, DefaultBordersAndBorderLimits) {
    PassBands s(48000, 1, 128, 4, 4);
    const double expected[5] = {20.0, 20.0 * std::pow(1200.0, 0.25), 20.0 * std::pow(1200.0, 0.5),
                                20.0 * std::pow(1200.0, 0.75), 24000.0};
    for (int b = 0; b < 4; ++b) {
        EXPECT_NEAR(s.lowerEdge(b), expected[b], 1e-9 * expected[b]);
        EXPECT_NEAR(s.upperEdge(b), expected[b + 1], 1e-9 * expected[b + 1]);
    }
    s.setBorder(1000.0, 0);
    s.setBorder(1000.0, 4);
    EXPECT_NEAR(s.upperEdge(0), expected[1], 1e-6);
    s.setBorder(99999.0, 3);
    EXPECT_EQ(s.upperEdge(2), 24000.0);
    s.setBorder(3.0, 1);
    EXPECT_EQ(s.upperEdge(0), 20.0);
    s.setBorder(std::nan(""), 2);
    EXPECT_EQ(s.lowerEdge(2), 20.0);
    EXPECT_EQ(s.splitter(0).frequency(), 20.0);
}

TEST(BandSplitter, SoloPassesOneBandAndOutOfRangeSoloSumsAll) {
    PassBands s(44100, 1, 256, 3, 4);
    std::vector<float> in(256), out(256);
    const float* ip[1] = {in.data()};
    float* op[1] = {out.data()};
    for (int i = 0; i < 256; ++i) in[i] = std::sin(0.3f * i);
    for (int solo : {-1, 0, 2, 3, 7}) {
        s.setSolo(solo);
        EXPECT_EQ(s.soloActive(), solo >= 0 && solo < 3) << solo;
        // Once processing has run, the weights move over kSoloRampSeconds
        // (441 samples here); the third block lies past the ramp.
        for (int block = 0; block < 3; ++block) s.process(ip, op);
        double sum = 0.0;
        for (float v : s.firstSamples) sum += v;
        const double expected = s.soloActive() ? s.firstSamples[static_cast<std::size_t>(solo)] : sum;
        EXPECT_NEAR(out[128], expected, 1e-6) << solo;  // float sum of three bands
    }
    PassBands one(44100, 1, 256, 1, 4);
    EXPECT_EQ(one.latency(), 0);
    expectReconstruction(one, 2, 1e-30);  // one band: the input itself
}

}  // namespace
}  // namespace plug
